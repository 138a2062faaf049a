#include "manager/app/MainWindow.h"
#include "foundation/AsciiText.h"
#include "manager/services/QtText.h"

#include "ui_MainWindow.h"

#include "foundation/Exceptions.h"
#include "foundation/FileLogger.h"
#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "foundation/platform/AtomicFile.h"
#include "foundation/platform/FileBytes.h"
#include "foundation/platform/TextCodec.h"
#include "manager/app/BatchCommands.h"
#include "manager/app/EditCommands.h"
#include "manager/app/EndpointCommands.h"
#include "manager/app/MessageFileCommands.h"
#include "manager/app/MessageGrid.h"
#include "manager/app/RibbonCaptions.h"
#include "manager/dialogs/settings/ConfigEdit.h"
#include "manager/dialogs/viewers/HelpGuide.h"
#include "manager/dialogs/viewers/LogViewer.h"
#include "manager/services/AnswerService.h"
#include "manager/services/EndPointCall.h"
#include "manager/services/FileFilter.h"
#include "manager/services/FollowEnd.h"
#include "manager/services/MyConfig.h"
#include "manager/services/QtTranslations.h"
#include "manager/services/ServiceControlManager.h"
#include "manager/services/StringTable.h"
#include "manager/services/UpdateCheck.h"
#include "model/EnginePaths.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

// Form-key sections of this window.
constexpr const char *LanguageSection = "MainForm";
constexpr const char *StateSection = "Main";

// Grid columns whose widths are kept between runs, by their position in the
// grid's model (Category, Type and Time Stamp are not kept).
struct TKeptColumn {
  const char *Value;
  int Column;
};
constexpr TKeptColumn KeptColumns[] = {
    {"SeverityWidth", TMessageGridModel::colSeverity}, {"FacilityWidth", TMessageGridModel::colFacility},
    {"ProcessWidth", TMessageGridModel::colProcess},   {"ProcessIDWidth", TMessageGridModel::colProcessID},
    {"HostWidth", TMessageGridModel::colHost},         {"MessageWidth", TMessageGridModel::colMessage}};

// Every value of the window is kept as text. A stored number counts when the
// text is a whole number; anything else, or a value the store cannot read,
// reads as 0.
int StoredNumber(const char *section, const char *value) {
  try {
    int32_t number = 0;
    return TUtilities::TryStrToInt(TUtilities::GetFormKey(section, value), number) ? number : 0;
  } catch (const std::exception &) {
    return 0;
  }
}

void StoreNumber(const char *section, const char *value, int number) {
  TUtilities::SetFormKey(section, value, std::to_string(number));
}

constexpr int DefaultGridPercent = 75;
constexpr int StartupQueryDelayMs = 100;

// String-table rows of the window.
enum TMainRow {
  rowLanguage = 104,
  rowAvailableLanguages = 105,
  rowLog = 113,
  rowHelp = 114,
  rowViewLog = 116,
  rowGuide = 117,
  rowSendTo = 154,
  rowConfiguration = 155,
  rowSaveToFile = 175,
  rowNoHelpFile = 204,
  rowHome = 205,
  rowRestEndpoint = 206,
  rowQuery = 207,
  rowReload = 208,
  rowBatches = 209,
  rowMessages = 210,
  rowLoadFromFile = 211,
  rowAppendFromFile = 212,
  rowSetCategory = 213,
  rowSetHost = 214,
  rowSetSeverity = 215,
  rowSetFacility = 216,
  rowSetTimestamp = 217,
  rowSetProcess = 218,
  rowTextOnly = 219,
  rowApplicationConfiguration = 220,
  rowManagerConfiguration = 221,
  rowEngineConfiguration = 222,
  rowCurrentEndpoint = 229,
  rowTextOnlyMessage = 230,
  rowBSDMessage = 265,
  rowIETFMessage = 266,
  rowTranslateText = 267,
  rowEditAs = 268,
  rowCloneAs = 269,
  rowCloneAsText = 270,
  rowAllReceivers = 271,
  rowSelectedReceivers = 272,
  rowSaveSelected = 273,
  rowSelectAll = 274,
  rowBatchJob = 275,
  rowUnsavedChanges = 380,
  rowSave = 381,
  rowDiscard = 382,
  rowGoToCreate = 617,
  rowCancel = 3,
  rowNew = 5,
  rowEdit = 6,
  rowDelete = 7,
  rowExport = 10,
  rowCopy = 12,
  rowPaste = 13,
};

// The tags of the Send To submenu's items for all and for the selected receivers.
constexpr int SendToAllTag = -2;
constexpr int SendToSelectedTag = -1;

} // namespace

TfmMain::TfmMain(QWidget *owner) : QMainWindow(owner), FUi(std::make_unique<Ui::TfmMain>()) {
  FUi->setupUi(this);
  resize(1234, 788);
  if (QScreen *screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  // The log pane: fixed pitch, 15 pixels; a system without Courier New gets
  // its own fixed-pitch font.
  QFont logFont(QStringLiteral("Courier New"));
  logFont.setStyleHint(QFont::Monospace);
  logFont.setPixelSize(15);
  if (!QFontInfo(logFont).fixedPitch()) {
    logFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    logFont.setPixelSize(15);
  }
  FUi->memLog->setFont(logFont);
  // The selected message on the tool-tip background.
  FUi->ebMessage->setBackgroundRole(QPalette::ToolTipBase);
  QPalette tipPalette = FUi->ebMessage->palette();
  tipPalette.setColor(QPalette::Base, tipPalette.color(QPalette::ToolTipBase));
  tipPalette.setColor(QPalette::Text, tipPalette.color(QPalette::ToolTipText));
  FUi->ebMessage->setPalette(tipPalette);

  FStatusPanel = new QLabel(QStringLiteral("Status Panel"), FUi->sbMain);
  FStatusPanel->setObjectName(QStringLiteral("sbMainPanel"));
  FUi->sbMain->addWidget(FStatusPanel, 1);

  SetGridPercent(DefaultGridPercent);

  FtmStartup = new QTimer(this);
  FtmStartup->setObjectName(QStringLiteral("tmStartup"));
  FtmStartup->setSingleShot(true);
  FtmStartup->setInterval(StartupQueryDelayMs);
  connect(FtmStartup, &QTimer::timeout, this, &TfmMain::StartupQuery);

  FRibbonCaptions = new TRibbonCaptions(FUi->dxrMain);
  BuildMenus();
  SetIcons();

  // Log lines reach the pane through the reception thread, which posts each
  // batch to this window and never waits for it. A batch still posted when the
  // window goes is dropped with the window.
  FLogReceptionThread.SetLogWriteProc([this](std::vector<std::string> lines) {
    QMetaObject::invokeMethod(
        this, [this, lines = std::move(lines)] { WriteLogLines(lines); }, Qt::QueuedConnection);
  });
  TFileLogger::SetFileLogLevel(ConfigLogLevel(), &TLogReceptionThread::Forward);
  FLogReceptionThread.Start();

  FUi->tabMainGroup3->setVisible(FileExists(GuideFilePath()));
  FUi->dxrMain->setCurrentWidget(FUi->tabMain);

  QButtonGroup *languages = FUi->bgLanguage;
  languages->setExclusive(true);
  const std::pair<QToolButton *, int> languageButtons[] = {{FUi->btnEnglish, 1},
                                                           {FUi->btnDeutsche, 2},
                                                           {FUi->btnFrancais, 3},
                                                           {FUi->btnItaliano, 4},
                                                           {FUi->btnDutch, 5}};
  for (const auto &[button, id] : languageButtons) {
    languages->setId(button, id);
    button->setProperty("Tag", id);
  }
  connect(languages, &QButtonGroup::idClicked, this,
          [this](int id) { RunCommand([this, id] { SetLanguage(id); }); });
  const int stored = StoredNumber(LanguageSection, "LanguageID");
  SetLanguage(TStringTable::IsLanguage(stored) ? stored : 1);

  // The log pane follows new lines, also those written before it was laid
  // out, until the operator scrolls away from the newest.
  FLogFollow = new TFollowEnd(FUi->memLog);
  connect(FUi->memLog, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &pos) { FppmLogMemo->popup(FUi->memLog->viewport()->mapToGlobal(pos)); });
  ConnectCommand(FUi->ppmiClearLog, [this] { ppmiClearLogClick(); });
  ConnectCommand(FUi->ppmiSaveLogToFile, [this] { ppmiSaveLogToFileClick(); });
  ConnectCommand(FUi->btnGuide, [this] { btnGuideClick(); });

  CreateCommands();
}

TfmMain::~TfmMain() {
  // First of all: no more batches are posted to a window on its way out.
  FLogReceptionThread.Stop();
  // The grid reads the list, which goes before the window's children do.
  delete FGrid;
}

void TfmMain::CreateCommands() {
  // The command classes of the ribbon and the grid's menu are created here;
  // each connects the buttons and menu items it serves.
  FGrid = new TMessageGrid(FUi->tvMessages, &FMessages, this);
  FGrid->AddGrouping();
  FGrid->SetLanguage(FLanguageID);
  connect(this, &TfmMain::LanguageChanged, FGrid, &TMessageGrid::SetLanguage);
  // The grid's menu, in the flat and in the grouped view alike.
  connect(FGrid, &TMessageGrid::ContextMenuRequested, this, [this](const QPoint &globalPos) {
    RunCommand([this] { emit MessageGridPopup(); });
    FppmMessageGrid->popup(globalPos);
  });
  FFileCommands = new TMessageFileCommands(
      this, *FGrid, [this](bool unsaved) { SetUnsaved(unsaved); }, this);
  FFileCommands->SetMayReplaceList([this] { return MayDropChanges(); });
  FFileCommands->SetLanguageID([this] { return LanguageID(); });
  ConnectCommand(FUi->btnLoadFromFile, [this] { FFileCommands->LoadFromFile(); });
  ConnectCommand(FUi->btnAppendFromFile, [this] { FFileCommands->AppendFromFile(); });
  ConnectCommand(FUi->btnSaveToFile, [this] { FFileCommands->SaveToFile(); });
  ConnectCommand(FUi->ppmiSaveToFile, [this] { FFileCommands->SaveSelectedToFile(); });
  FEndpointCommands = TEndpointCommands::Install(*this);
  TEditCommands::Install(*this);
  TBatchCommands::Install(*this);

  ConnectCommand(FUi->btnQuestroSettings, [this] { btnQuestroSettingsClick(); });
  ConnectCommand(FUi->btnLogFile, [this] { TfmLogViewer::ShowForSettings(this, FLanguageID); });
}

void TfmMain::btnQuestroSettingsClick() {
  // Whatever the dialog's outcome, the status bar names the endpoint the
  // settings file now holds; a dialog that cannot be built still ends there.
  struct TRefresh {
    TfmMain *Window;
    ~TRefresh() { Window->UpdateStatusBar(); }
  } refresh{this};
  TfmConfigEdit dialog(this, FLanguageID);
  dialog.ShowModal();
}

// ---- menus and icons ----

void TfmMain::BuildMenus() {
  auto submenu = [](QMenu *parent, const char *name, const char *caption) {
    auto *menu = new QMenu(QString::fromUtf8(caption), parent);
    menu->setObjectName(QString::fromUtf8(name));
    menu->menuAction()->setObjectName(QString::fromUtf8(name));
    parent->addMenu(menu);
    return menu;
  };

  FppmMessageGrid = new QMenu(this);
  FppmMessageGrid->setObjectName(QStringLiteral("ppmMessageGrid"));
  FSendToMenu = submenu(FppmMessageGrid, "ppmiSendTo", "Send To");
  FSendToMenu->menuAction()->setVisible(false);
  FExportMenu = submenu(FppmMessageGrid, "ppmiExport", "Export");
  FNewMenu = submenu(FppmMessageGrid, "ppmiNew", "New");
  FNewMenu->addActions(
      {FUi->ppmiBSDMessage, FUi->ppmiIETFMessage, FUi->ppmiTextOnlyMessage, FUi->ppmiTranslateText});
  FppmMessageGrid->addAction(FUi->ppmiEdit);
  FppmMessageGrid->addAction(FUi->ppmiEditAs);
  FUi->ppmiEditAs->setVisible(false);
  FCloneAsMenu = submenu(FppmMessageGrid, "ppmiCloneAs", "Clone As...");
  FCloneAsMenu->addActions({FUi->ppmiCloneAsBSD, FUi->ppmiCloneAsIETF, FUi->ppmiCloneAsText});
  FppmMessageGrid->addActions({FUi->ppmiDelete, FUi->ppmiSaveToFile, FUi->ppmiSelectAll, FUi->ppmiBatchJob,
                               FUi->ppmiCopyMessage, FUi->ppmiPasteMessage});
  FUi->ppmiDelete->setVisible(false);

  FppmLogMemo = new QMenu(this);
  FppmLogMemo->setObjectName(QStringLiteral("ppmLogMemo"));
  FppmLogMemo->addActions({FUi->ppmiClearLog, FUi->ppmiSaveLogToFile});
}

void TfmMain::SetIcons() {
  // Offscreen and on desktops without an icon theme the style's own icons
  // are what is there.
  QStyle *s = style();
  const std::pair<QToolButton *, QStyle::StandardPixmap> icons[] = {
      {FUi->btnConnect, QStyle::SP_BrowserReload},
      {FUi->btnReconfigure, QStyle::SP_DialogApplyButton},
      {FUi->btnQueryBatches, QStyle::SP_FileDialogListView},
      {FUi->btnLogFile, QStyle::SP_FileDialogContentsView},
      {FUi->btnLoadFromFile, QStyle::SP_DialogOpenButton},
      {FUi->btnAppendFromFile, QStyle::SP_FileDialogNewFolder},
      {FUi->btnSaveToFile, QStyle::SP_DialogSaveButton},
      {FUi->btnCategory, QStyle::SP_FileDialogDetailedView},
      {FUi->btnSetHosts, QStyle::SP_FileDialogToParent},
      {FUi->btnSeverity, QStyle::SP_MessageBoxWarning},
      {FUi->btnFacility, QStyle::SP_MessageBoxInformation},
      {FUi->btnSetTimestamp, QStyle::SP_MediaSkipForward},
      {FUi->btnSetProcess, QStyle::SP_MediaPlay},
      {FUi->btnTextOnly, QStyle::SP_FileIcon},
      {FUi->btnGuide, QStyle::SP_DialogHelpButton},
      {FUi->btnQuestroSettings, QStyle::SP_FileDialogInfoView},
      {FUi->btnServiceSettings, QStyle::SP_DirIcon},
  };
  for (const auto &[button, pixmap] : icons)
    button->setIcon(s->standardIcon(pixmap));
}

// ---- accessors ----

std::vector<const TBaseSysLogMessage *> TfmMain::SelectedMessages() {
  std::vector<const TBaseSysLogMessage *> messages;
  for (int index : FGrid->SelectedRows())
    messages.push_back(&FMessages[index]);
  return messages;
}

QTableView *TfmMain::tvMessages() const { return FUi->tvMessages; }
QLineEdit *TfmMain::ebMessage() const { return FUi->ebMessage; }
QPlainTextEdit *TfmMain::memLog() const { return FUi->memLog; }

QToolButton *TfmMain::RibbonButton(const QString &name) const {
  return FUi->dxrMain->findChild<QToolButton *>(name);
}

void TfmMain::SetUnsaved(bool unsaved) {
  FUnsaved = unsaved;
  FUi->btnSaveToFile->setEnabled(unsaved);
}

bool TfmMain::MayDropChanges() {
  if (!FUnsaved)
    return true;
  enum { Save, Discard, Cancel };
  const int answer = TAnswerService::Current().Ask(this, TStringTable::Row(FLanguageID, rowUnsavedChanges),
                                                   {TStringTable::Row(FLanguageID, rowSave),
                                                    TStringTable::Row(FLanguageID, rowDiscard),
                                                    TStringTable::Row(FLanguageID, rowCancel)});
  if (answer == Save)
    return FFileCommands->SaveToFile();
  return answer == Discard;
}

void TfmMain::CloseWithoutAsking() {
  FCloseWithoutAsking = true;
  close();
}

void TfmMain::SetStatusEndpoint(const std::string &endpoint) {
  FStatusEndpoint = endpoint;
  FStatusPanel->setText(Q(FormatRow(TStringTable::Row(FLanguageID, rowCurrentEndpoint).c_str(), endpoint)));
}

void TfmMain::UpdateStatusBar() { SetStatusEndpoint(EndpointDisplay()); }

QString TfmMain::StatusText() const { return FStatusPanel->text(); }

void TfmMain::RunCommand(const std::function<void()> &command) {
  // No command starts while a request waits for its answer.
  if (TEndpointCall::Waiting())
    return;
  RunShowingFailure(this, LanguageID(), command);
}

void TfmMain::ConnectCommand(QAbstractButton *button, std::function<void()> command) {
  connect(button, &QAbstractButton::clicked, this,
          [this, command = std::move(command)] { RunCommand(command); });
}

void TfmMain::ConnectCommand(QAction *action, std::function<void()> command) {
  connect(action, &QAction::triggered, this, [this, command = std::move(command)] { RunCommand(command); });
}

// ---- language ----

void TfmMain::SetLanguage(int languageId) {
  if (!TStringTable::IsLanguage(languageId))
    throw EArgumentException(Format("Invalid Language ID: %d", languageId));
  FLanguageID = languageId;
  StoreNumber(LanguageSection, "LanguageID", languageId);
  auto row = [languageId](int n) { return Q(TStringTable::Row(languageId, n)); };
  Ui::TfmMain &ui = *FUi;

  const std::pair<QToolButton *, int> buttons[] = {
      {ui.btnConnect, rowQuery},
      {ui.btnReconfigure, rowReload},
      {ui.btnQueryBatches, rowBatches},
      {ui.btnLogFile, rowViewLog},
      {ui.btnLoadFromFile, rowLoadFromFile},
      {ui.btnAppendFromFile, rowAppendFromFile},
      {ui.btnSaveToFile, rowSaveToFile},
      {ui.btnCategory, rowSetCategory},
      {ui.btnSetHosts, rowSetHost},
      {ui.btnSeverity, rowSetSeverity},
      {ui.btnFacility, rowSetFacility},
      {ui.btnSetTimestamp, rowSetTimestamp},
      {ui.btnSetProcess, rowSetProcess},
      {ui.btnTextOnly, rowTextOnly},
      {ui.btnGuide, rowGuide},
      {ui.btnQuestroSettings, rowManagerConfiguration},
      {ui.btnServiceSettings, rowEngineConfiguration},
  };
  for (const auto &[button, n] : buttons)
    FRibbonCaptions->SetCaption(button, row(n));

  // Tabs and bars take their row even when it is empty; a group keeps its
  // caption then.
  const std::pair<QWidget *, int> tabs[] = {
      {ui.tabMain, rowHome}, {ui.tabSettings, rowConfiguration}, {ui.tbLanguage, rowLanguage}};
  for (const auto &[page, n] : tabs)
    ui.dxrMain->setTabText(ui.dxrMain->indexOf(page), row(n));
  ui.MainPageControl->setTabText(ui.MainPageControl->indexOf(ui.tsLog), row(rowLog));
  const std::pair<QWidget *, int> bars[] = {{ui.toolBarConnect, rowRestEndpoint},
                                            {ui.toolBarMessages, rowMessages},
                                            {ui.toolBarHelp, rowHelp},
                                            {ui.toolbarSettings, rowApplicationConfiguration},
                                            {ui.barLanguage, rowAvailableLanguages}};
  for (const auto &[bar, n] : bars) {
    bar->setWindowTitle(row(n));
    bar->setAccessibleName(bar->windowTitle());
  }
  const std::pair<QLabel *, int> groups[] = {{ui.tabMainGroup1Caption, rowRestEndpoint},
                                             {ui.tabMainGroup2Caption, rowMessages},
                                             {ui.tabMainGroup3Caption, rowHelp},
                                             {ui.tabSettingsGroup1Caption, rowApplicationConfiguration},
                                             {ui.tbLanguageGroup1Caption, rowLanguage}};
  for (const auto &[caption, n] : groups)
    if (const QString text = row(n); !text.isEmpty())
      caption->setText(text);

  const std::pair<QAction *, int> items[] = {
      {FSendToMenu->menuAction(), rowSendTo},
      {FExportMenu->menuAction(), rowExport},
      {FNewMenu->menuAction(), rowNew},
      {ui.ppmiBSDMessage, rowBSDMessage},
      {ui.ppmiIETFMessage, rowIETFMessage},
      {ui.ppmiTextOnlyMessage, rowTextOnlyMessage},
      {ui.ppmiTranslateText, rowTranslateText},
      {ui.ppmiEdit, rowEdit},
      {ui.ppmiEditAs, rowEditAs},
      {FCloneAsMenu->menuAction(), rowCloneAs},
      {ui.ppmiCloneAsText, rowCloneAsText},
      {ui.ppmiDelete, rowDelete},
      {ui.ppmiSaveToFile, rowSaveSelected},
      {ui.ppmiSelectAll, rowSelectAll},
      {ui.ppmiBatchJob, rowBatchJob},
      {ui.ppmiCopyMessage, rowCopy},
      {ui.ppmiPasteMessage, rowPaste},
  };
  for (const auto &[item, n] : items)
    item->setText(row(n));

  // The Send To items for all and for the selected receivers; the items of
  // single receivers carry their names and the Export submenu keeps the
  // language it was built in.
  for (QAction *item : FSendToMenu->actions()) {
    bool ok = false;
    const int tag = item->data().toInt(&ok);
    if (!ok)
      continue;
    if (tag == SendToAllTag) {
      const QString text = row(rowAllReceivers);
      item->setText(text.isEmpty() ? QStringLiteral("All Receivers") : text);
    } else if (tag == SendToSelectedTag) {
      const QString text = row(rowSelectedReceivers);
      item->setText(text.isEmpty() ? QStringLiteral("Selected Receivers") : text);
    }
  }

  if (QAbstractButton *button = ui.bgLanguage->button(languageId))
    button->setChecked(true);
  // The status bar names the same endpoint in the new language; Qt's own
  // dialogs and buttons speak it too.
  if (FStatusEndpoint)
    SetStatusEndpoint(*FStatusEndpoint);
  UseQtTranslations(languageId);
  FRibbonCaptions->Fit();
  emit LanguageChanged(languageId);
}

// ---- window state ----

int TfmMain::GridPercent() const {
  const QList<int> sizes = FUi->MainSplitter->sizes();
  const int sum = sizes.size() == 2 ? sizes[0] + sizes[1] : 0;
  return sum > 0 ? static_cast<int>((100LL * sizes[0] + sum / 2) / sum) : 0;
}

void TfmMain::SetGridPercent(int percent) {
  // The splitter shares out its height in proportion to these sizes. Before
  // the window is laid out it has no height yet: sizes that small would fall
  // below the panes' minimum heights, and the split would be lost.
  const int total = std::max(FUi->MainSplitter->height(), 10000);
  FUi->MainSplitter->setSizes({total * percent / 100, total - total * percent / 100});
}

void TfmMain::SaveFormState() {
  const bool maximized = isMaximized();
  TUtilities::SetFormKey(StateSection, "Maximized", maximized ? "1" : "0");
  StoreNumber(StateSection, "FormWidth", width());
  StoreNumber(StateSection, "FormHeight", height());
  const QHeaderView *header = FUi->tvMessages->horizontalHeader();
  for (const TKeptColumn &column : KeptColumns)
    if (column.Column < header->count())
      StoreNumber(StateSection, column.Value, header->sectionSize(column.Column));
  if (const int percent = GridPercent(); percent > 0)
    StoreNumber(StateSection, "GridPct", percent);
}

void TfmMain::RestoreFormState() {
  // A stored number counts only when it is above 0; anything else (missing,
  // not a number, 0 or negative) leaves the designed layout.
  auto stored = [](const char *value) { return StoredNumber(StateSection, value); };
  if (stored("Maximized") == 1) {
    setWindowState(windowState() | Qt::WindowMaximized);
  } else {
    const int width = stored("FormWidth");
    const int height = stored("FormHeight");
    if (width > 0 || height > 0) {
      resize(width > 0 ? width : this->width(), height > 0 ? height : this->height());
      if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    }
  }
  QHeaderView *header = FUi->tvMessages->horizontalHeader();
  for (const TKeptColumn &column : KeptColumns)
    if (const int width = stored(column.Value); width > 0 && column.Column < header->count())
      header->resizeSection(column.Column, width);
  // The split is a share of the whole: 100 or more would leave no room for the
  // log pane, so it counts as bad too.
  if (const int percent = stored("GridPct"); percent > 0 && percent < 100)
    SetGridPercent(percent);
}

// ---- settings file ----

namespace {
// A freshly loaded settings file; nothing when it is missing or unreadable.
std::optional<TQuestroConfig> LoadedSettings() {
  if (!FileExists(ConfigFilePath()))
    return std::nullopt;
  try {
    TQuestroConfig config;
    config.LoadConfig();
    return config;
  } catch (const std::exception &) {
    return std::nullopt;
  }
}
} // namespace

int TfmMain::ConfigLogLevel() {
  const std::optional<TQuestroConfig> config = LoadedSettings();
  return config ? config->LogLevel : LOG_DEBUG;
}

bool TfmMain::ConfigQueryOnStartup() {
  const std::optional<TQuestroConfig> config = LoadedSettings();
  return config && config->QueryServiceOnStartup;
}

std::string TfmMain::EndpointDisplay() {
  const std::optional<TQuestroConfig> config = LoadedSettings();
  if (!config || TrimBlanks(config->IP).empty())
    return {};
  return Format("%s:%d", config->EndPoint(), static_cast<int>(config->Port));
}

std::string TfmMain::ServiceConfigPath() { return DefaultConfigFileName(); }

namespace {
std::string &GuidePathOverride() {
  static std::string path;
  return path;
}
} // namespace

std::string TfmMain::GuideFilePath() {
  const std::string &path = GuidePathOverride();
  return path.empty() ? TUtilities::ExecutableDir() + "/GettingStartedGuide.pdf" : path;
}

void TfmMain::SetGuideFilePath(const std::string &path) { GuidePathOverride() = path; }

// ---- first showing ----

void TfmMain::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  if (FShown)
    return;
  FShown = true;
  RunCommand([this] { FormShow(); });
}

void TfmMain::FormShow() {
  int32_t major = 0, minor = 0, release = 0, build = 0;
  TUtilities::GetVersionInfo(TUtilities::ExecutablePath(), major, minor, release, build);
  LogInfo("Application Started. Version: %d.%d.%d.%d", major, minor, release, build);
  // The TLS library is the system's own OpenSSL here; there is no library
  // folder to point a loader at.

  RestoreFormState();

  // Where the window's own ribbon creates a missing file, in its language.
  const auto goToCreate = [this](TMainRow ACommand) {
    return "  " + FormatRow(TStringTable::Row(FLanguageID, rowGoToCreate).c_str(),
                            TStringTable::Row(FLanguageID, rowConfiguration),
                            TStringTable::Row(FLanguageID, ACommand));
  };
  if (FileExists(ConfigFilePath())) {
    LogInfo("Found application config file %s.", ConfigFilePath());
  } else {
    LogWarn("Application config file not yet created.");
    LogWarn(goToCreate(rowManagerConfiguration));
  }

  const std::string serviceConfig = ServiceConfigPath();
  if (FileExists(serviceConfig)) {
    LogInfo("Service config file %s exists.", serviceConfig);
  } else {
    LogWarn("Service config file %s not found.", serviceConfig);
    LogWarn(goToCreate(rowEngineConfiguration));
  }

  {
    TServiceControlManager probe(TServiceControlManager::EngineServiceName);
    if (!probe.Installed())
      LogWarn("SysLog Service not installed on local machine.");
    else if (probe.Started())
      LogInfo("SysLog Service installed and running.");
    else
      LogWarn("SysLog Service installed but not running.");
  }

  UpdateStatusBar();

  if (ConfigQueryOnStartup())
    FtmStartup->start();

  CheckForNewVersion();
}

void TfmMain::StartupQuery() {
  FtmStartup->stop();
  // The query runs exactly as a click on Query Quendrel Endpoint does.
  FUi->btnConnect->click();
}

void TfmMain::closeEvent(QCloseEvent *event) {
  // A question that fails keeps the window, and with it the list.
  bool mayClose = FCloseWithoutAsking;
  if (!mayClose)
    RunCommand([this, &mayClose] { mayClose = MayDropChanges(); });
  if (!mayClose) {
    event->ignore();
    return;
  }
  RunCommand([this] { SaveFormState(); });
  // The guide windows have no owner; they go with the main window.
  TfmHelpGuide::CloseAll();
  QMainWindow::closeEvent(event);
}

// ---- update check ----

void TfmMain::CheckForNewVersion() {
  const std::string site = TUpdateCheck::SiteFromEnvironment();
  if (site.empty())
    return;
  QPointer<TfmMain> self(this);
  TUpdateCheck::Start(site, TBuildVersion::Current(), [self](const TBuildVersion &remote) {
    // The only thing that crosses back to the GUI thread. The application object
    // outlives the window, and the window is looked at only there, so a window
    // that is gone by then simply misses the news.
    QMetaObject::invokeMethod(
        qApp,
        [self, remote] {
          if (self)
            self->WMNewVersion(remote.Major, remote.Minor, remote.Release, remote.Build);
        },
        Qt::QueuedConnection);
  });
}

void TfmMain::WMNewVersion(quint32 major, quint32 minor, quint32 release, quint32 build) {
  TBuildVersion version{major, minor, release, build};
  TAnswerService::Current().ShowInformation(
      this, TUpdateCheck::NewVersionText(FLanguageID, version, TUpdateCheck::SiteFromEnvironment()));
}

// ---- log pane ----

void TfmMain::WriteLogLine(const std::string &line) {
  FLogFollow->Change([&] { FUi->memLog->appendPlainText(Q(line)); });
}

void TfmMain::WriteLogLines(const std::vector<std::string> &lines) {
  for (const std::string &line : lines)
    WriteLogLine(line);
}

void TfmMain::ppmiClearLogClick() { FUi->memLog->clear(); }

void TfmMain::ppmiSaveLogToFileClick() {
  TFileChoice choice;
  choice.DefaultExt = "log";
  choice.Filter = FileFilter(FLanguageID, LogFilter);
  const std::string folder = TUtilities::GetFormKey(StateSection, "LogFileSaveFileDir");
  if (!IsBlank(folder))
    choice.InitialDir = TrimBlanks(folder);
  const std::optional<std::string> fileName = TAnswerService::Current().ChooseSaveFile(this, choice);
  if (!fileName)
    return;
  TUtilities::SetFormKey(StateSection, "LogFileSaveFileDir",
                         std::filesystem::path(*fileName).parent_path().string());
  std::string text;
  const QStringList lines = FUi->memLog->toPlainText().split(QLatin1Char('\n'));
  if (!FUi->memLog->document()->isEmpty())
    for (const QString &line : lines) {
      text += S(line);
      text += "\r\n";
    }
  atomicfile::WriteFileAtomically(*fileName, EncodeTextFile(text), 0644);
}

// ---- guide ----

void TfmMain::btnGuideClick() {
  const std::string path = GuideFilePath();
  if (!FileExists(path)) {
    TAnswerService::Current().ShowError(
        this, FormatRow(TStringTable::Row(FLanguageID, rowNoHelpFile).c_str(), path));
    return;
  }
  // Each click opens another free-standing guide window.
  TfmHelpGuide::Open(path, this);
}
