/*
 * Drives TfmMain through its widgets, looked up by object name, and checks captions, stored window
 * state, start-up lines, ribbon commands and the log pane. The fixture blanks the stored form
 * keys, moves the settings path into a temporary directory and swaps in a fake service query, so a
 * test sets up its starting state first and then builds the window that reads it. Expected
 * captions come from TStringTable rows, dialogs are replaced by scoped recording answers, and
 * start-up lines are read from the shared log capture. Form keys, the guide path and the default
 * service query live outside the window, so a test that changes them affects the windows built
 * after it.
 */
#include "manager/app/MainWindow.h"
#include "manager/app/ManagerApplication.h"
#include "manager/services/QtText.h"

#include "GuiTest.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "tests/manager/FakeHttpServer.h"

#include "foundation/Exceptions.h"
#include "foundation/FileLogger.h"
#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "manager/services/AnswerService.h"
#include "manager/services/MyConfig.h"
#include "manager/services/ServiceControlManager.h"
#include "manager/services/StringTable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using guitest::Child;

// The text of a log line after its time stamp, thread id and level tag.
std::string LineText(const std::string &line) {
  // Cuts at the first separator, so a message that itself holds " - " stays whole: "stamp - a - b"
  // gives "a - b". A line with no separator comes back unchanged.
  const size_t at = line.find(" - ");
  return at == std::string::npos ? line : line.substr(at + 3);
}

// The "Main" window-state values and the language, blank (as on a fresh machine).
void ForgetWindowState() {
  // LogFileSaveFileDir is blanked too, because the log-saving test expects its first file question
  // to have no initial folder.
  for (const char *value :
       {"Maximized", "FormWidth", "FormHeight", "SeverityWidth", "FacilityWidth", "ProcessWidth",
        "ProcessIDWidth", "HostWidth", "MessageWidth", "GridPct", "LogFileSaveFileDir"})
    TUtilities::SetFormKey("Main", value, "");
  // A blank id makes the next window start in English, language 1, which the tests with literal
  // English texts count on.
  TUtilities::SetFormKey("MainForm", "LanguageID", "");
}

// What the service manager says about the engine, for the start-up checks.
class TFakeServiceQuery : public IServiceStateQuery {
public:
  TFakeServiceQuery(std::string load, std::string active)
      : FLoad(std::move(load)), FActive(std::move(active)) {}
  // Gives the same state whatever service name is asked for. Answered is true in each reply, so
  // these tests exercise the load and active states and not the case of a query that got no
  // answer.
  TAnswer Query(const std::string &) override {
    TAnswer answer;
    answer.Answered = true;
    answer.LoadState = FLoad;
    answer.ActiveState = FActive;
    return answer;
  }

private:
  std::string FLoad, FActive;
};

// Every test gets its own fixture object, and with it a fresh temporary directory and no settings
// file until the test writes one. Tests build their own windows, because the stored state must be
// in place before the constructor runs.
class MainWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ForgetWindowState();
    SetConfigFilePath((FDir / "QuestroConfig.xml").string());
    // The previous query has to be fetched before the fake replaces it, or TearDown would put the
    // fake back and leave it in force for later tests.
    FPreviousQuery = TServiceControlManager::DefaultQuery();
    TServiceControlManager::SetDefaultQuery(std::make_shared<TFakeServiceQuery>("loaded", "active"));
  }
  void TearDown() override {
    TServiceControlManager::SetDefaultQuery(FPreviousQuery);
    std::error_code ec;
    // This path comes from TfmMain and not from the temporary directory, so the file is removed by
    // hand. With the error_code overload a file that was not created does not throw.
    std::filesystem::remove(TfmMain::ServiceConfigPath(), ec);
  }

  void WriteSettings(bool queryOnStartup, const std::string &ip = "10.1.2.3") {
    TQuestroConfig config;
    config.IP = ip;
    config.Port = 7443;
    config.Protocol = "HTTPS";
    config.LogLevel = LOG_DEBUG;
    config.QueryServiceOnStartup = queryOnStartup;
    config.SaveConfig();
  }

  testsupport::TempDir FDir;
  // Holds the query that was in force before the test, for TearDown to restore.
  std::shared_ptr<IServiceStateQuery> FPreviousQuery;
};

// ---- language ----

// A ribbon caption as it stands: its lines joined by the blank each break
// replaced, or after a hyphen by nothing.
QString JoinedLines(QString text) {
  // The hyphen case must go first. "Query Quendrel\nEndpoint" becomes "Query Quendrel Endpoint"
  // and "a-\nb" becomes "a-b"; in the other order the second would turn into "a- b" and no longer
  // match its row.
  return text.replace(QStringLiteral("-\n"), QStringLiteral("-"))
      .replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// Pairs a widget's object name with the string table row that holds its caption in each language.
struct TCaptionRow {
  const char *Name;
  int Row;
};

const TCaptionRow RibbonButtonRows[] = {
    {"btnConnect", 207},         {"btnReconfigure", 208},    {"btnQueryBatches", 209},
    {"btnLogFile", 116},         {"btnLoadFromFile", 211},   {"btnAppendFromFile", 212},
    {"btnSaveToFile", 175},      {"btnCategory", 213},       {"btnSetHosts", 214},
    {"btnSeverity", 215},        {"btnFacility", 216},       {"btnSetTimestamp", 217},
    {"btnSetProcess", 218},      {"btnTextOnly", 219},       {"btnGuide", 117},
    {"btnQuestroSettings", 221}, {"btnServiceSettings", 222}};

const TCaptionRow GroupCaptionRows[] = {{"tabMainGroup1Caption", 206},
                                        {"tabMainGroup2Caption", 210},
                                        {"tabMainGroup3Caption", 114},
                                        {"tabSettingsGroup1Caption", 220},
                                        {"tbLanguageGroup1Caption", 104}};

// Four of the bars use the same row as the caption of their ribbon group. The language bar
// differs: its title is row 105, while its group caption is row 104.
const TCaptionRow BarRows[] = {{"toolBarConnect", 206},
                               {"toolBarMessages", 210},
                               {"toolBarHelp", 114},
                               {"toolbarSettings", 220},
                               {"barLanguage", 105}};

// Lists items whose text follows the language. Items with a fixed text, such as ppmiCloneAsIETF
// and ppmiClearLog, are left out and checked against literals after the language loop.
const TCaptionRow MenuItemRows[] = {
    {"ppmiSendTo", 154},        {"ppmiExport", 10},       {"ppmiNew", 5},
    {"ppmiBSDMessage", 265},    {"ppmiIETFMessage", 266}, {"ppmiTextOnlyMessage", 230},
    {"ppmiTranslateText", 267}, {"ppmiEdit", 6},          {"ppmiEditAs", 268},
    {"ppmiCloneAs", 269},       {"ppmiCloneAsText", 270}, {"ppmiDelete", 7},
    {"ppmiSaveToFile", 273},    {"ppmiSelectAll", 274},   {"ppmiBatchJob", 275},
    {"ppmiCopyMessage", 12},    {"ppmiPasteMessage", 13}};

// The order is the language id less one, so id 2 is btnDeutsche at index 1. A new language has to
// be added at the index its id gives.
const char *const LanguageButtons[] = {"btnEnglish", "btnDeutsche", "btnFrancais", "btnItaliano", "btnDutch"};

TEST_F(MainWindowTest, EachLanguageButtonRelabelsTheRibbonTabsMenusAndLogTab) {
  TfmMain window;
  window.show();
  auto *ribbon = Child<QTabWidget>(window, "dxrMain");
  auto *pages = Child<QTabWidget>(window, "MainPageControl");
  // Every language, then back to the first, through the buttons themselves.
  for (int language : {2, 3, 4, 5, 1}) {
    // The window starts in language 1, so beginning with 2 and ending with 1 makes each click a
    // real change, including the return to English.
    SCOPED_TRACE(language);
    auto *button = Child<QToolButton>(window, LanguageButtons[language - 1]);
    button->click();
    EXPECT_EQ(window.LanguageID(), language);
    EXPECT_EQ(TUtilities::GetFormKey("MainForm", "LanguageID"), std::to_string(language));
    // Checks that the clicked button is checked and the other four are not. The comparison is
    // between pointers, which works because both sides are elements of the same array.
    for (const char *name : LanguageButtons)
      EXPECT_EQ(Child<QToolButton>(window, name)->isChecked(), name == LanguageButtons[language - 1]) << name;

    for (const auto &[name, row] : RibbonButtonRows) {
      auto *ribbonButton = Child<QToolButton>(window, name);
      // A long caption is shown over lines; the hint is the caption itself.
      EXPECT_EQ(S(JoinedLines(ribbonButton->text())), TStringTable::Row(language, row)) << name;
      EXPECT_EQ(S(ribbonButton->toolTip()), TStringTable::Row(language, row)) << name;
      // Screen readers get the accessible name, so it has to match the hint, which has no line
      // breaks, and not the wrapped button text.
      EXPECT_EQ(ribbonButton->accessibleName(), ribbonButton->toolTip()) << name;
    }
    for (const auto &[name, row] : GroupCaptionRows)
      EXPECT_EQ(S(Child<QLabel>(window, name)->text()), TStringTable::Row(language, row)) << name;
    for (const auto &[name, row] : BarRows)
      EXPECT_EQ(S(Child<QWidget>(window, name)->windowTitle()), TStringTable::Row(language, row)) << name;
    for (const auto &[name, row] : MenuItemRows)
      EXPECT_EQ(S(Child<QAction>(window, name)->text()), TStringTable::Row(language, row)) << name;
    EXPECT_EQ(S(ribbon->tabText(0)), TStringTable::Row(language, 205));
    EXPECT_EQ(S(ribbon->tabText(1)), TStringTable::Row(language, 155));
    EXPECT_EQ(S(ribbon->tabText(2)), TStringTable::Row(language, 104));
    EXPECT_EQ(S(pages->tabText(0)), TStringTable::Row(language, 113));
  }
  // Names of languages and of the message forms are the same in every language.
  EXPECT_EQ(S(Child<QToolButton>(window, "btnFrancais")->text()), "Français");
  EXPECT_EQ(S(Child<QAction>(window, "ppmiCloneAsIETF")->text()), "IETF");
  EXPECT_EQ(S(Child<QAction>(window, "ppmiClearLog")->text()), "Clear");
}

TEST_F(MainWindowTest, RibbonCaptionsShowWholeAtTheDesignedWidthInEveryLanguage) {
  // With the Help group shown: the widest the Home tab gets.
  const std::string guide = (FDir / "GettingStartedGuide.pdf").string();
  // The file must exist before the window is built, otherwise the Help group stays hidden and the
  // Home tab is measured without it.
  testsupport::WriteFileBytes(guide, "%PDF-1.4\n");
  // The path is static and outlives this window, so it is reset at the end of the test. The checks
  // in between are EXPECTs, which let the test run on to that reset even when one fails.
  TfmMain::SetGuideFilePath(guide);
  TfmMain window;
  window.resize(1234, 788);
  window.show();
  auto *ribbon = Child<QTabWidget>(window, "dxrMain");
  for (int language : {1, 2, 3, 4, 5}) {
    window.SetLanguage(language);
    for (int page = 0; page < ribbon->count(); ++page) {
      SCOPED_TRACE(testing::Message() << "language " << language << ", page " << page);
      ribbon->setCurrentIndex(page);
      // Switching the page or the language only schedules new layout work. Posted events are
      // delivered and the event loop run before measuring, or the widths could still be those of
      // the previous page or language.
      QApplication::sendPostedEvents();
      QApplication::processEvents();
      for (QToolButton *button : ribbon->widget(page)->findChildren<QToolButton *>()) {
        // A hidden button has not been laid out for this page, so its width says nothing about a
        // cut caption.
        if (!button->isVisible())
          continue;
        // A button narrower than it asks to be cuts its caption short.
        EXPECT_GE(button->width(), button->sizeHint().width()) << S(button->objectName());
        if (!button->toolTip().isEmpty()) {
          EXPECT_EQ(JoinedLines(button->text()), button->toolTip()) << S(button->objectName());
        }
      }
    }
  }
  // A wider window takes the captions back to at most two lines.
  ribbon->setCurrentIndex(0);
  window.SetLanguage(3);
  window.resize(1900, 788);
  QApplication::processEvents();
  QApplication::processEvents();
  // Counts line breaks, not lines: one break is two lines. Hidden buttons are included here,
  // because the text is checked and not the width.
  for (QToolButton *button : ribbon->widget(0)->findChildren<QToolButton *>())
    EXPECT_LE(button->text().count(QLatin1Char('\n')), 1) << S(button->objectName());
  TfmMain::SetGuideFilePath("");
}

TEST_F(MainWindowTest, StoredLanguageOutsideOneToFiveStartsInEnglishAndIsWrittenBack) {
  // 0 and 6 lie just outside the valid range, -3 is negative, and "abc" and the blank are not
  // numbers. All five have to end in the same fallback.
  for (const char *stored : {"0", "6", "abc", "", "-3"}) {
    SCOPED_TRACE(stored);
    TUtilities::SetFormKey("MainForm", "LanguageID", stored);
    TfmMain window;
    EXPECT_EQ(window.LanguageID(), 1);
    EXPECT_TRUE(Child<QToolButton>(window, "btnEnglish")->isChecked());
    EXPECT_EQ(S(Child<QToolButton>(window, "btnConnect")->toolTip()), "Query Quendrel Endpoint");
    // The button text carries the break that the hint above does not have. "View Log" below is
    // short enough to stay on one line.
    EXPECT_EQ(S(Child<QToolButton>(window, "btnConnect")->text()), "Query Quendrel\nEndpoint");
    EXPECT_EQ(S(Child<QToolButton>(window, "btnLogFile")->text()), "View Log");
    // No SetLanguage call comes before this, so the constructor itself must have replaced the bad
    // value with "1".
    EXPECT_EQ(TUtilities::GetFormKey("MainForm", "LanguageID"), "1");
  }
  // The counterpart: a valid stored id has to be honoured, so the fallback cannot pass by starting
  // every window in English.
  TUtilities::SetFormKey("MainForm", "LanguageID", "4");
  TfmMain italian;
  EXPECT_EQ(italian.LanguageID(), 4);
  EXPECT_TRUE(Child<QToolButton>(italian, "btnItaliano")->isChecked());
}

TEST_F(MainWindowTest, TheWindowCarriesTheProductNameTheBoxesAreGiven) {
  // The program names the application after the product (TManagerApplication),
  // which the window system shows on a box without a title of its own.
  TfmMain window;
  EXPECT_EQ(S(window.windowTitle()), TManagerApplication::ProductName);
}

TEST_F(MainWindowTest, SetLanguageRefusesOtherIdsAndKeepsTheCurrentLanguage) {
  TfmMain window;
  window.SetLanguage(3);
  for (int id : {0, 6, -1}) {
    try {
      window.SetLanguage(id);
      // Reached only if SetLanguage returned without throwing, so an id that is silently accepted
      // fails the test.
      ADD_FAILURE() << "no exception for " << id;
    } catch (const EArgumentException &e) {
      EXPECT_EQ(std::string(e.what()), "Invalid Language ID: " + std::to_string(id));
    }
  }
  // The last accepted id, 3, has to survive in the window and in the stored key, so a refused id
  // must be turned down before anything is changed.
  EXPECT_EQ(window.LanguageID(), 3);
  EXPECT_EQ(TUtilities::GetFormKey("MainForm", "LanguageID"), "3");
}

TEST_F(MainWindowTest, SendToItemsForAllAndSelectedFollowTheLanguageButExportKeepsItsOwn) {
  TfmMain window;
  // Builds an item by hand with its tag in the action's data: -2 for all receivers, -1 for the
  // selected ones, 0 for a single receiver.
  auto addItem = [](QMenu *menu, const char *text, int tag) {
    QAction *item = menu->addAction(QString::fromUtf8(text));
    item->setData(tag);
    return item;
  };
  QAction *all = addItem(window.SendToMenu(), "All Receivers", -2);
  QAction *selected = addItem(window.SendToMenu(), "Selected Receivers", -1);
  QAction *receiver = addItem(window.SendToMenu(), "collector:514", 0);
  // Has the same text and tag as the first Send To item, so only the menu it belongs to can tell
  // the two apart.
  QAction *exportAll = addItem(window.ExportMenu(), "All Receivers", -2);
  window.SetLanguage(2);
  EXPECT_EQ(S(all->text()), TStringTable::Row(2, 271));
  EXPECT_EQ(S(selected->text()), TStringTable::Row(2, 272));
  // Shows that the text really changed. If row 271 held the English words in language 2, the
  // comparison with the table alone would pass without any relabelling.
  EXPECT_NE(all->text(), QStringLiteral("All Receivers"));
  EXPECT_EQ(S(receiver->text()), "collector:514");
  EXPECT_EQ(S(exportAll->text()), "All Receivers");
}

TEST_F(MainWindowTest, HelpGroupIsShownOnlyWithTheGuideAndLanguageNeverChangesThat) {
  const std::string guide = (FDir / "GettingStartedGuide.pdf").string();
  // Both halves of the test use this one path. In between only the file's existence changes, so
  // the visibility of the group can depend on nothing else here.
  TfmMain::SetGuideFilePath(guide);
  {
    TfmMain window;
    window.show();
    EXPECT_FALSE(Child<QWidget>(window, "tabMainGroup3")->isVisible());
    window.SetLanguage(2);
    EXPECT_FALSE(Child<QWidget>(window, "tabMainGroup3")->isVisible());
    // Without the guide its button (had it been reached) says so.
    TScopedRecordingAnswers answers;
    // click() needs an enabled button, not a visible one, so the command can be run although its
    // group is hidden.
    Child<QToolButton>(window, "btnGuide")->click();
    ASSERT_EQ(answers->Texts(TRecordingAnswerService::TKind::Error).size(), 1u);
    EXPECT_EQ(answers->Texts(TRecordingAnswerService::TKind::Error)[0],
              FormatRow(TStringTable::Row(2, 204).c_str(), guide));
  }
  // Written before the second window is built. The test does not ask an open window to notice a
  // guide that appears later.
  testsupport::WriteFileBytes(guide, "%PDF-1.4\n");
  {
    TfmMain window;
    window.show();
    EXPECT_TRUE(Child<QWidget>(window, "tabMainGroup3")->isVisible());
    window.SetLanguage(5);
    EXPECT_TRUE(Child<QWidget>(window, "tabMainGroup3")->isVisible());
  }
  TfmMain::SetGuideFilePath("");
}

// ---- window state ----

TEST_F(MainWindowTest, BadStoredStateLeavesTheDesignedLayout) {
  // "12px" begins with a valid number, so the value must be rejected as a whole and not read as
  // 12. Zero and -40 are numbers, but no usable size, width or split.
  for (const char *bad : {"", "abc", "0", "-40", "12px"}) {
    SCOPED_TRACE(bad);
    for (const char *value : {"Maximized", "FormWidth", "FormHeight", "SeverityWidth", "FacilityWidth",
                              "ProcessWidth", "ProcessIDWidth", "HostWidth", "MessageWidth", "GridPct"})
      TUtilities::SetFormKey("Main", value, bad);
    TfmMain window;
    // Taken after construction and before the show, then compared after it, so a bad width applied
    // by showing the window would be noticed.
    const int designedColumn = window.tvMessages()->horizontalHeader()->sectionSize(3);
    window.show();
    EXPECT_FALSE(window.isMaximized());
    EXPECT_EQ(window.size(), QSize(1234, 788));
    EXPECT_EQ(window.tvMessages()->horizontalHeader()->sectionSize(3), designedColumn);
    EXPECT_EQ(window.GridPercent(), 75);
  }
  // A split of 100 or more would leave no log pane at all.
  for (const char *bad : {"100", "250"}) {
    TUtilities::SetFormKey("Main", "GridPct", bad);
    TfmMain window;
    window.show();
    EXPECT_EQ(window.GridPercent(), 75) << bad;
  }
}

TEST_F(MainWindowTest, ClosingSavesTheStateAndTheNextWindowOpensTheSameWay) {
  {
    // The inner scope closes and destroys this window before the keys are read and the second
    // window is built, so the second can learn the layout only from the stored values.
    TfmMain window;
    window.show();
    window.resize(1000, 600);
    QHeaderView *header = window.tvMessages()->horizontalHeader();
    // Indexed by column. The zeros are fillers for columns 0, 1 and 5, which the loop leaves
    // alone. The widths all differ, down to 90 against 91, so two columns stored under each
    // other's key would be found.
    const int widths[] = {0, 0, 150, 90, 91, 0, 140, 80, 300};
    for (int column : {2, 3, 4, 6, 7, 8})
      header->resizeSection(column, widths[column]);
    window.SetGridPercent(60);
    window.close();
  }
  EXPECT_EQ(TUtilities::GetFormKey("Main", "Maximized"), "0");
  EXPECT_EQ(TUtilities::GetFormKey("Main", "FormWidth"), "1000");
  EXPECT_EQ(TUtilities::GetFormKey("Main", "FormHeight"), "600");
  EXPECT_EQ(TUtilities::GetFormKey("Main", "HostWidth"), "150");
  EXPECT_EQ(TUtilities::GetFormKey("Main", "MessageWidth"), "300");
  EXPECT_EQ(TUtilities::GetFormKey("Main", "GridPct"), "60");

  TfmMain again;
  again.show();
  EXPECT_EQ(again.size(), QSize(1000, 600));
  QHeaderView *header = again.tvMessages()->horizontalHeader();
  const std::pair<int, int> expected[] = {{2, 150}, {3, 90}, {4, 91}, {6, 140}, {7, 80}, {8, 300}};
  for (const auto &[column, width] : expected)
    EXPECT_EQ(header->sectionSize(column), width) << column;
  EXPECT_EQ(again.GridPercent(), 60);
}

TEST_F(MainWindowTest, MaximizedWindowIgnoresTheStoredSizeButKeepsColumnsAndSplit) {
  // The stored size is set to 640 by 480 although it must not be used: with blank values the test
  // could not tell an ignored size from a missing one.
  TUtilities::SetFormKey("Main", "Maximized", "1");
  TUtilities::SetFormKey("Main", "FormWidth", "640");
  TUtilities::SetFormKey("Main", "FormHeight", "480");
  TUtilities::SetFormKey("Main", "HostWidth", "222");
  TUtilities::SetFormKey("Main", "GridPct", "40");
  TfmMain window;
  window.show();
  EXPECT_TRUE(window.isMaximized());
  EXPECT_NE(window.size(), QSize(640, 480));
  EXPECT_EQ(window.tvMessages()->horizontalHeader()->sectionSize(2), 222);
  EXPECT_EQ(window.GridPercent(), 40);
  window.close();
  EXPECT_EQ(TUtilities::GetFormKey("Main", "Maximized"), "1");
  // Closing overwrites the stored 640 with the width the window has at that moment, so the earlier
  // normal size is not kept.
  EXPECT_EQ(TUtilities::GetFormKey("Main", "FormWidth"), std::to_string(window.width()));
}

// ---- start-up ----

TEST_F(MainWindowTest, StartupChecksRunInOrderOnFirstShowOnly) {
  // One machine state and the exact lines it has to produce. Load and Active feed the fake query;
  // Settings and ServiceConfig say which of the two files exist.
  struct Case {
    const char *Name;
    const char *Load, *Active;
    bool Settings, ServiceConfig;
    std::vector<std::string> Expected;
  };
  const std::string settings = ConfigFilePath();
  const std::string serviceConfig = TfmMain::ServiceConfigPath();
  const std::string version = "Application Started. Version: " + TBuildVersion::Current().ToString();
  const Case cases[] = {
      {"fresh machine",
       "not-found",
       "inactive",
       false,
       false,
       {version, "Application config file not yet created.",
        "  Go to Configuration -> Manager Configuration to create it.",
        "Service config file " + serviceConfig + " not found.",
        "  Go to Configuration -> Distribution Engine Configuration to create it.",
        "SysLog Service not installed on local machine."}},
      {"running engine",
       "loaded",
       "active",
       true,
       true,
       {version, "Found application config file " + settings + ".",
        "Service config file " + serviceConfig + " exists.", "SysLog Service installed and running."}},
      {"stopped engine",
       "loaded",
       "inactive",
       true,
       false,
       {version, "Found application config file " + settings + ".",
        "Service config file " + serviceConfig + " not found.",
        "  Go to Configuration -> Distribution Engine Configuration to create it.",
        "SysLog Service installed but not running."}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    // Both files are removed at the start of each round. Without this the "stopped engine" case
    // would find the service config file left by "running engine".
    std::filesystem::remove(settings);
    std::filesystem::remove(serviceConfig);
    if (c.Settings)
      WriteSettings(false);
    if (c.ServiceConfig) {
      std::filesystem::create_directories(std::filesystem::path(serviceConfig).parent_path());
      testsupport::WriteFileBytes(serviceConfig, "<QuendrelConfig/>");
    }
    TServiceControlManager::SetDefaultQuery(std::make_shared<TFakeServiceQuery>(c.Load, c.Active));
    TfmMain window;
    // Cleared after construction, so the captured lines are those written from the first show on.
    // The hide and second show that follow must add none.
    TLogCapture::Instance().Clear();
    window.show();
    window.hide();
    window.show();
    std::vector<std::string> texts;
    for (const std::string &line : TLogCapture::Instance().Lines())
      texts.push_back(LineText(line));
    // Comparing the whole list checks order, wording and number at once; a check repeated by the
    // second show would appear as extra lines.
    EXPECT_EQ(texts, c.Expected);
    // Without settings the label stays and nothing follows the equals sign.
    const std::string endpoint = c.Settings ? "https://10.1.2.3:7443" : "";
    EXPECT_EQ(S(window.StatusText()), "Current Quendrel = " + endpoint);
  }
}

TEST_F(MainWindowTest, TheStartLinesNameTheConfigurationCommandsInTheWindowsLanguage) {
  std::filesystem::remove(ConfigFilePath());
  for (int language = 1; language <= 5; ++language) {
    SCOPED_TRACE(language);
    TUtilities::SetFormKey("MainForm", "LanguageID", std::to_string(language));
    TfmMain window;
    TLogCapture::Instance().Clear();
    window.show();
    std::vector<std::string> pointers;
    // The pointer lines are the ones whose text starts with two blanks. rfind with position 0 can
    // match only at the start, so blanks further along a line do not count.
    for (const std::string &line : TLogCapture::Instance().Lines())
      if (LineText(line).rfind("  ", 0) == 0)
        pointers.push_back(LineText(line));
    // Where the window's own ribbon creates each file: tab, then command.
    auto pointer = [language](int command) {
      // Row 617 is a format with two places, first the tab caption and then the command caption,
      // both in the same language as the sentence.
      return "  " + FormatRow(TStringTable::Row(language, 617).c_str(), TStringTable::Row(language, 155),
                              TStringTable::Row(language, command));
    };
    // Both files are missing here, so both pointers are expected, the settings command (row 221)
    // before the engine command (row 222).
    EXPECT_EQ(pointers, (std::vector<std::string>{pointer(221), pointer(222)}));
    // The tab and the command it names, as the window shows them.
    EXPECT_EQ(S(Child<QTabWidget>(window, "dxrMain")->tabText(1)), TStringTable::Row(language, 155));
    EXPECT_EQ(S(Child<QToolButton>(window, "btnQuestroSettings")->toolTip()),
              TStringTable::Row(language, 221));
    window.close();
  }
}

TEST_F(MainWindowTest, StatusBarShowsTheEndpointOnlyForAReadableSettingsFileWithAnAddress) {
  // An address of blanks only counts as no address, although the file is readable and its port and
  // protocol are set.
  WriteSettings(false, "  ");
  EXPECT_EQ(TfmMain::EndpointDisplay(), "");
  testsupport::WriteFileBytes(ConfigFilePath(), "<not xml");
  EXPECT_EQ(TfmMain::EndpointDisplay(), "");
  // These are the values used when the file cannot be parsed: the debug log level and no query at
  // start-up.
  EXPECT_EQ(TfmMain::ConfigLogLevel(), LOG_DEBUG);
  EXPECT_FALSE(TfmMain::ConfigQueryOnStartup());
  WriteSettings(true, "collector.example");
  EXPECT_EQ(TfmMain::EndpointDisplay(), "https://collector.example:7443");
  TfmMain window;
  window.SetLanguage(2);
  window.UpdateStatusBar();
  EXPECT_EQ(S(window.StatusText()),
            FormatRow(TStringTable::Row(2, 229).c_str(), std::string("https://collector.example:7443")));
}

TEST_F(MainWindowTest, QueryOnStartupClicksQueryOnceShortlyAfterTheFirstShow) {
  // The endpoint does not answer: the query's error box is answered here.
  TScopedRecordingAnswers answers;
  for (bool query : {false, true}) {
    SCOPED_TRACE(query);
    WriteSettings(query);
    TfmMain window;
    int clicks = 0;
    // Counts the button's own signal, so the test sees that a query was triggered whatever its
    // outcome.
    QObject::connect(Child<QToolButton>(window, "btnConnect"), &QAbstractButton::clicked,
                     [&clicks] { ++clicks; });
    window.show();
    // The timer can fire only in the event loop, which has not run since the show, so even with
    // the setting on the count is still 0.
    EXPECT_EQ(clicks, 0);
    // The query waits for the start-up timer, which runs once and only when asked.
    auto *startup = window.findChild<QTimer *>("tmStartup");
    ASSERT_NE(startup, nullptr);
    EXPECT_EQ(startup->isActive(), query);
    // Waits for both the stopped timer and the expected count, up to 10 seconds. Without the
    // setting both hold at once and the wait ends immediately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !startup->isActive() && clicks == (query ? 1 : 0); }, 10000));
    window.hide();
    window.show();
    // A second show starts no timer, so no second query can come.
    EXPECT_FALSE(startup->isActive());
    QApplication::processEvents();
    EXPECT_EQ(clicks, query ? 1 : 0);
  }
}

// ---- commands ----

TEST_F(MainWindowTest, CommandThatThrowsEndsInTheErrorBoxAndTheWindowStaysUsable) {
  TfmMain window;
  window.show();
  TScopedRecordingAnswers answers;
  auto *button = Child<QToolButton>(window, "btnCategory");
  int runs = 0;
  window.ConnectCommand(button, [&runs] {
    // Only the first run throws. The second click shows that the command is still connected after
    // a failure, and the single recorded error shows that the good run opened no box.
    if (++runs == 1)
      throw std::runtime_error("The list cannot be read.");
  });
  button->click();
  button->click();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(answers->Texts(TRecordingAnswerService::TKind::Error),
            std::vector<std::string>{"The list cannot be read."});
  Child<QToolButton>(window, "btnDeutsche")->click();
  EXPECT_EQ(window.LanguageID(), 2);
}

TEST_F(MainWindowTest, SettingsButtonOpensTheSettingsDialogAndThenRenamesTheEndpoint) {
  TfmMain window;
  window.SetLanguage(3);
  // Written after the window was built, so the endpoint can reach the status bar only by the file
  // being read again once the dialog is done.
  WriteSettings(false, "collector.example");
  TScopedRecordingAnswers answers;
  Child<QToolButton>(window, "btnQuestroSettings")->click();
  ASSERT_EQ(answers->Texts(TRecordingAnswerService::TKind::Modal), std::vector<std::string>{"fmConfigEdit"});
  EXPECT_EQ(S(window.StatusText()),
            FormatRow(TStringTable::Row(3, 229).c_str(), std::string("https://collector.example:7443")));
  // A settings file the dialog cannot read: its error, and the status bar
  // still follows the file (no endpoint now).
  testsupport::WriteFileBytes(ConfigFilePath(), "<broken");
  Child<QToolButton>(window, "btnQuestroSettings")->click();
  // The first click opened the dialog without an error, so a count of one belongs to the click on
  // the broken file.
  EXPECT_EQ(answers->Texts(TRecordingAnswerService::TKind::Error).size(), 1u);
  EXPECT_EQ(S(window.StatusText()), FormatRow(TStringTable::Row(3, 229).c_str(), std::string()));
}

TEST_F(MainWindowTest, GuideButtonOpensOneGuideWindowPerClickAndClosingTheWindowClosesThem) {
  // The build puts the guide beside the programs, this test among them.
  ASSERT_TRUE(std::filesystem::exists(TfmMain::GuideFilePath()));
  // Counts visible windows only, because a closed guide may remain in the list of top-level
  // widgets until it is deleted.
  auto guides = [] {
    int open = 0;
    for (QWidget *window : QApplication::topLevelWidgets())
      if (window->objectName() == QStringLiteral("fmHelpGuide") && window->isVisible())
        ++open;
    return open;
  };
  TfmMain window;
  window.show();
  EXPECT_TRUE(Child<QWidget>(window, "tabMainGroup3")->isVisible());
  TScopedRecordingAnswers answers;
  Child<QToolButton>(window, "btnGuide")->click();
  Child<QToolButton>(window, "btnGuide")->click();
  EXPECT_TRUE(answers->Texts(TRecordingAnswerService::TKind::Error).empty());
  EXPECT_EQ(guides(), 2);
  // The guides are top-level windows, so closing the main window has to close them explicitly for
  // the count to drop from 2 to 0.
  window.close();
  EXPECT_EQ(guides(), 0);
}

TEST_F(MainWindowTest, ViewLogButtonShowsTheEngineLogForTheSettings) {
  TfmMain window;
  TScopedRecordingAnswers answers;
  // Without settings there is no endpoint to ask: the error box says why.
  Child<QToolButton>(window, "btnLogFile")->click();
  EXPECT_EQ(answers->Texts(TRecordingAnswerService::TKind::Error).size(), 1u);
  EXPECT_TRUE(answers->Texts(TRecordingAnswerService::TKind::Modal).empty());
  // An engine that does not answer: the error box names the reason, and no
  // empty viewer opens.
  TQuestroConfig config;
  config.IP = "127.0.0.1";
  config.Protocol = "HTTP";
  // A free port has no listener, so on the loopback address the connection is refused at once
  // instead of running into a time-out.
  config.Port = static_cast<uint16_t>(testsupport::FreeTcpPort());
  config.SaveConfig();
  Child<QToolButton>(window, "btnLogFile")->click();
  const auto errors = answers->Texts(TRecordingAnswerService::TKind::Error);
  // The recorder keeps everything since it was created, so the count is 1 from the missing
  // settings plus 1 from this click. It is an ASSERT because errors[1] is read next.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[1].find("Connection refused"), std::string::npos) << errors[1];
  EXPECT_TRUE(answers->Texts(TRecordingAnswerService::TKind::Modal).empty());
  // The engine answers: the viewer opens.
  TFakeHttpServer engine([](const TFakeRequest &) {
    TFakeResponse response;
    response.Body = "one log line\r\n";
    return response;
  });
  // The same window is used throughout, so the new port has to be picked up from the settings file
  // at the click and not remembered from an earlier one.
  config.Port = static_cast<uint16_t>(engine.Port());
  config.SaveConfig();
  Child<QToolButton>(window, "btnLogFile")->click();
  EXPECT_EQ(answers->Texts(TRecordingAnswerService::TKind::Modal), std::vector<std::string>{"fmLogViewer"});
  EXPECT_EQ(answers->Texts(TRecordingAnswerService::TKind::Error).size(), 2u);
}

TEST_F(MainWindowTest, SaveToFileButtonIsTheUnsavedChangesMark) {
  TfmMain window;
  auto *save = Child<QToolButton>(window, "btnSaveToFile");
  // With nothing changed yet the button starts disabled. The enabled state and Unsaved() have to
  // agree after each SetUnsaved call.
  EXPECT_FALSE(save->isEnabled());
  EXPECT_FALSE(window.Unsaved());
  window.SetUnsaved(true);
  EXPECT_TRUE(save->isEnabled());
  EXPECT_TRUE(window.Unsaved());
  window.SetUnsaved(false);
  EXPECT_FALSE(save->isEnabled());
}

// ---- log pane ----

std::vector<std::string> PaneLines(TfmMain &window, const std::string &text) {
  // Each text block of the pane is one log line. The search covers the whole line, and the matches
  // are returned without their prefix, in pane order.
  std::vector<std::string> out;
  for (QTextBlock block = window.memLog()->document()->begin(); block.isValid(); block = block.next()) {
    const std::string line = S(block.text());
    if (line.find(text) != std::string::npos)
      out.push_back(LineText(line));
  }
  return out;
}

TEST_F(MainWindowTest, LogPaneIsReadOnlyFixedPitchAndDoesNotWrap) {
  TfmMain window;
  QPlainTextEdit *log = window.memLog();
  EXPECT_TRUE(log->isReadOnly());
  EXPECT_EQ(log->lineWrapMode(), QPlainTextEdit::NoWrap);
  // QFontInfo describes the font actually in use, while QFont holds only the request, so this also
  // catches a substitute that is not fixed pitch.
  EXPECT_TRUE(QFontInfo(log->font()).fixedPitch());
  EXPECT_TRUE(window.ebMessage()->isReadOnly());
}

TEST_F(MainWindowTest, LogPaneFollowsNewLinesUnlessTheOperatorScrolledUp) {
  TfmMain window;
  // Lines written before the window is shown and laid out: it opens at the
  // newest one.
  for (int i = 1; i <= 200; ++i)
    window.WriteLogLine("early line " + std::to_string(i));
  window.show();
  QApplication::processEvents();
  QScrollBar *bar = window.memLog()->verticalScrollBar();
  // If the lines fitted into the pane, value and maximum would both be 0 and the checks below
  // would pass without showing anything about scrolling.
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  window.WriteLogLine("Posted 1 message(s)");
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), bar->maximum());

  // Scrolled up to read: new lines come in below, the place stays.
  bar->setValue(10);
  for (int i = 0; i < 20; ++i)
    window.WriteLogLine("while reading " + std::to_string(i));
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), 10);
  // Confirms that the end lies beyond 10, so the unchanged position means the pane stayed put and
  // not that it followed to the end.
  EXPECT_LT(bar->value(), bar->maximum());

  // Back at the end, it follows again.
  bar->setValue(bar->maximum());
  window.WriteLogLine("Posted 2 message(s)");
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(MainWindowTest, LogLinesFromManyThreadsArriveInOrderAndNoneIsLostWhileTheWindowCloses) {
  // Held by pointer so that it can be closed while the threads log and still be read afterwards;
  // closing must not destroy it.
  auto window = std::make_unique<TfmMain>();
  window->show();
  constexpr int Threads = 8;
  constexpr int PerThread = 400;
  std::atomic<int> started{0};
  std::vector<std::thread> loggers;
  for (int t = 0; t < Threads; ++t)
    loggers.emplace_back([t, &started] {
      ++started;
      for (int i = 0; i < PerThread; ++i)
        LogInfo("hand-over %d %d", t, i);
    });
  // Every thread has to be running before the close below, or some might write all their lines
  // afterwards and the hand-over during closing would not be tested.
  while (started < Threads)
    std::this_thread::yield();
  window->close();
  for (std::thread &logger : loggers)
    logger.join();
  TFileLogger::PurgeLog();
  // The pane fills as the posted batches are run.
  for (int round = 0; round < 500 && PaneLines(*window, "hand-over ").size() < Threads * PerThread; ++round)
    QTest::qWait(10);
  const std::vector<std::string> lines = PaneLines(*window, "hand-over ");
  ASSERT_EQ(lines.size(), static_cast<size_t>(Threads * PerThread));
  // The number expected next from each thread. Lines of different threads may mix freely, but 0,
  // 1, 2 and so on must come in sequence within a thread; a gap or a repeat shows as a mismatch.
  int next[Threads] = {};
  for (const std::string &line : lines) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "hand-over %d %d", &t, &i), 2) << line;
    // Has to come before next[t] is used, since a garbled line could give an index outside the
    // array.
    ASSERT_TRUE(t >= 0 && t < Threads) << line;
    EXPECT_EQ(i, next[t]) << "thread " << t;
    next[t] = i + 1;
  }
  window.reset();
}

TEST_F(MainWindowTest, WindowGoesWhileLinesAreStillArrivingAndLaterLinesAreDropped) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> loggers;
  for (int t = 0; t < 4; ++t)
    loggers.emplace_back([&stop] {
      // The limit of 20000 lines ends the threads even if the flag is not set, and the flag ends
      // them early once the windows are done.
      for (int i = 0; i < 20000 && !stop; ++i)
        LogDebug("busy line");
    });
  for (int round = 0; round < 5; ++round) {
    auto window = std::make_unique<TfmMain>();
    window->show();
    // Runs the event loop briefly so the window takes in some lines while the threads go on
    // writing, which makes it likely that more are pending when it is destroyed.
    QTest::qWait(20);
    // Batches are still posted to it; it must go without waiting for them.
    window.reset();
  }
  // Runs what is left in the queue after the last window is gone. Nothing in it may still reach a
  // destroyed window.
  QApplication::processEvents();
  stop = true;
  for (std::thread &logger : loggers)
    logger.join();
  LogInfo("after the window");
  TFileLogger::PurgeLog();
  QApplication::processEvents();
  // The line still reaches the log capture; with no window left, only the pane misses it.
  EXPECT_TRUE(TLogCapture::Instance().WaitFor("after the window"));
}

TEST_F(MainWindowTest, LogPaneSavesItsLinesWithCrLfAndClears) {
  TfmMain window;
  window.WriteLogLine("first line");
  window.WriteLogLine("zweite Zeile ä");
  const std::string file = (FDir / "saved" / "manager.log").string();
  // The folder has to exist before the save; this test creates it and does not rely on the window
  // doing so.
  std::filesystem::create_directories(FDir / "saved");
  {
    TScopedRecordingAnswers answers;
    answers->FileAnswers.push_back(file);
    Child<QAction>(window, "ppmiSaveLogToFile")->trigger();
    // Checked with ASSERT because the next lines read element 0.
    ASSERT_EQ(answers->Asked.size(), 1u);
    EXPECT_EQ(answers->Asked[0].Choice.DefaultExt, "log");
    EXPECT_EQ(answers->Asked[0].Choice.Filter, "Log Files (*.log)|*.log|All Files (*.*)|*.*");
    EXPECT_EQ(answers->Asked[0].Choice.InitialDir, "");
  }
  // The last line ends with CR LF too, and the umlaut must come out as the same bytes as in the
  // literal. Lines passed to WriteLogLine get no time stamp, so the file holds the bare text.
  EXPECT_EQ(testsupport::ReadFileBytes(file), "first line\r\nzweite Zeile ä\r\n");
  EXPECT_EQ(TUtilities::GetFormKey("Main", "LogFileSaveFileDir"), (FDir / "saved").string());
  {
    // The next save starts in that folder; cancelling writes nothing.
    TScopedRecordingAnswers answers;
    // An empty optional stands for a cancelled chooser. The recorder is new in this block, so
    // element 0 below is this second question and not the first.
    answers->FileAnswers.push_back(std::nullopt);
    Child<QAction>(window, "ppmiSaveLogToFile")->trigger();
    EXPECT_EQ(answers->Asked.at(0).Choice.InitialDir, (FDir / "saved").string());
  }
  Child<QAction>(window, "ppmiClearLog")->trigger();
  EXPECT_TRUE(window.memLog()->toPlainText().isEmpty());
}

} // namespace
