#include "manager/dialogs/batches/BatchManager.h"

#include "ui_BatchManager.h"

#include "manager/services/AnswerService.h"
#include "manager/services/EndPointCall.h"
#include "manager/services/EndPointClient.h"
#include "manager/services/MyConfig.h"

#include "foundation/Format.h"
#include "foundation/Log.h"
#include "manager/services/QtText.h"
#include "model/RecordText.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>

#include <stdexcept>

namespace {

// The details' values break into lines at ", " where they are wider than their
// column (a batch's receivers), so that no receiver is cut off; the rows grow
// to hold the lines.
class TWrappedRows : public QStyledItemDelegate {
public:
  explicit TWrappedRows(QTreeView *view) : QStyledItemDelegate(view), FView(view) {}

  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    // The view asks without the cell's width; the lines depend on it.
    QStyleOptionViewItem sized(option);
    sized.rect = QRect(0, 0, FView->header()->sectionSize(index.column()), 1);
    return QStyledItemDelegate::sizeHint(sized, index);
  }

protected:
  void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QStyle *style = FView->style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, FView) + 1;
    const int width = option->rect.width() - 2 * margin;
    const QFontMetrics &metrics = option->fontMetrics;
    if (width <= 0 || metrics.horizontalAdvance(option->text) <= width)
      return;
    const QStringList parts = option->text.split(QStringLiteral(", "));
    QString text, line;
    for (qsizetype i = 0; i < parts.size(); ++i) {
      const QString part = parts[i] + (i + 1 < parts.size() ? QStringLiteral(",") : QString());
      const QString longer = line.isEmpty() ? part : line + QLatin1Char(' ') + part;
      if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
        text += line + QChar(QChar::LineSeparator);
        line = part;
      } else {
        line = longer;
      }
    }
    option->text = text + line;
  }

private:
  QTreeView *FView;
};

} // namespace

// The batch names as a one-column table over a copy of the list last read.
class TBatchListModel : public QAbstractTableModel {
public:
  explicit TBatchListModel(QObject *parent) : QAbstractTableModel(parent) {}

  void SetList(const TBatchSettingsList &list) {
    beginResetModel();
    FList = list;
    endResetModel();
  }
  const TBatchSettingsList &List() const { return FList; }
  void SetCaption(const QString &caption) {
    FCaption = caption;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
  }

  int rowCount(const QModelIndex &parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : FList.Count();
  }
  int columnCount(const QModelIndex &parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : 1;
  }
  QVariant data(const QModelIndex &index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= FList.Count() || index.column() != 0)
      return {};
    return Q(FList[index.row()].BatchName());
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
      return FCaption;
    return QAbstractTableModel::headerData(section, orientation, role);
  }

private:
  TBatchSettingsList FList;
  QString FCaption = QStringLiteral("Batch Name");
};

namespace {

// The engine did not answer with its batch list (stopped, refused, an error).
class EBatchListNotRead : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

std::string LocalTimeText(TDateTime utc) {
  int year, month, day, hour, minute, second, ms;
  DecodeDateTime(UTCToLocal(utc), year, month, day, hour, minute, second, ms);
  return Format("%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
}

} // namespace

TfmBatchManager::TfmBatchManager(QWidget *owner, int languageId)
    : TfmBaseModalForm(owner), FForm(std::make_unique<Ui::TfmBatchManager>()),
      FModel(new TBatchListModel(this)) {
  setObjectName(QStringLiteral("fmBatchManager"));
  SetUpForm(*FForm);

  FForm->tvBatches->setModel(FModel);
  FForm->tvBatches->verticalHeader()->hide();
  FForm->tvBatches->horizontalHeader()->setStretchLastSection(true);
  FForm->vgBatchSettings->header()->setStretchLastSection(true);
  // A batch's receivers are one line of text that may be longer than the
  // column: it breaks between receivers instead of ending in "...".
  FForm->vgBatchSettings->setItemDelegate(new TWrappedRows(FForm->vgBatchSettings));
  connect(FForm->vgBatchSettings->header(), &QHeaderView::sectionResized, FForm->vgBatchSettings,
          &QTreeView::doItemsLayout);
  // OK is hidden: Enter still reaches it and picks the focused batch.
  btnOK()->hide();
  btnCancel()->setText(QStringLiteral("&Close"));
  FbtnTerminate = AddBarButton(QStringLiteral("Terminate"), QStringLiteral("btnTerminate"));
  FbtnTerminate->setFixedWidth(107);
  setTabOrder(FForm->vgBatchSettings, FbtnTerminate);
  setTabOrder(FbtnTerminate, btnCancel());
  UseLanguage(languageId);

  connect(FbtnTerminate, &QPushButton::clicked, this, &TfmBatchManager::btnTerminateClick);
  connect(FForm->tvBatches->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TfmBatchManager::tvBatchesSelectionChanged);
  connect(FForm->tvBatches->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TfmBatchManager::tvBatchesSelectionChanged);

  try {
    ShowBatchList(*ReadBatchList());
  } catch (const EBatchListNotRead &e) {
    // The box says why the grid is empty, over the window the operator
    // opened it from; the dialog then opens all the same.
    TAnswerService::Current().ShowError(owner, e.what());
  }
}

TfmBatchManager::~TfmBatchManager() = default;

void TfmBatchManager::Localize() {
  const auto how = TEmptyRow::Plain;
  SetCaption(this, TBatchManagerRow::Caption, how);
  SetCaption(gbModal(), TBatchManagerRow::Box, how);
  FModel->SetCaption(Q(Row(TBatchManagerRow::Name)));
  SetCaption(FbtnTerminate, TBatchManagerRow::Terminate, how);
  SetCaption(btnOK(), TBatchManagerRow::OK, how);
  SetCaption(btnCancel(), TBatchManagerRow::Close, how);
}

const TBatchSettingsList &TfmBatchManager::Batches() const { return FModel->List(); }

std::unique_ptr<TBatchSettingsList> TfmBatchManager::ReadBatchList() {
  TQuestroConfig settings;
  settings.LoadConfig();
  TEndpointClient client(settings.EndPoint(), settings.Port, settings.UserName, settings.Password, "Batch");
  LogInfo("GET %s", client.FullURL());
  const std::optional<std::string> body = Call().Get(client);
  if (!body)
    throw TRequestCancelled();
  if (client.ResponseCode() != 200) {
    LogError("Error getting batch list %s. Received error code %d: %s.", *body, client.ResponseCode(),
             client.ResponseText());
    // An empty list without a word would read as "no batch running".
    throw EBatchListNotRead(Call().FailureText(client));
  }
  auto list = std::make_unique<TBatchSettingsList>();
  list->SetAsJSONString(*body);
  return list;
}

void TfmBatchManager::ShowBatchList(const TBatchSettingsList &list) { FModel->SetList(list); }

void TfmBatchManager::ShowBatchDetails(const TBatchSettings &settings) {
  std::string receivers;
  for (int i = 0; i < settings.ReceiverCount(); ++i) {
    const TDestinationHost &host = settings.GetReceiver(i);
    if (i > 0)
      receivers += ", ";
    receivers += Format("%s:%d", host.Host(), static_cast<int>(host.Port()));
  }
  QTreeWidget *grid = FForm->vgBatchSettings;
  grid->clear();
  auto *category = new QTreeWidgetItem(grid, {Q(settings.BatchName())});
  category->setFirstColumnSpanned(true);
  const std::pair<const char *, std::string> rows[] = {
      {"Created", LocalTimeText(settings.BatchCreated())},
      {"Msg Count", std::to_string(settings.MsgCount())},
      {"Repeat", std::to_string(settings.BatchRepeatInterval())},
      {"Randomize", recordtext::BoolText(settings.RandomizeBatchRepeatInterval())},
      {"Receivers", receivers}};
  for (const auto &[caption, value] : rows) {
    auto *row = new QTreeWidgetItem(category, {QString::fromLatin1(caption), Q(value)});
    row->setToolTip(1, row->text(1));
  }
  grid->expandAll();
  grid->resizeColumnToContents(0);
}

int TfmBatchManager::SelectedBatch() const {
  const QModelIndexList rows = FForm->tvBatches->selectionModel()->selectedRows();
  int first = -1;
  for (const QModelIndex &row : rows)
    if (first < 0 || row.row() < first)
      first = row.row();
  return first;
}

void TfmBatchManager::tvBatchesSelectionChanged() {
  const int index = SelectedBatch();
  if (index >= 0 && index < FModel->List().Count())
    ShowBatchDetails(FModel->List()[index]);
}

bool TfmBatchManager::TerminateBatch(const std::string &name) {
  TQuestroConfig settings;
  settings.LoadConfig();
  // The name is one path segment whatever characters it holds.
  TEndpointClient client(settings.EndPoint(), settings.Port, settings.UserName, settings.Password,
                         "Batch/" + TEndpointClient::EncodePathSegment(name));
  LogInfo("DELETE %s", client.FullURL());
  if (!Call().Delete(client))
    return false;
  if (client.ResponseCode() != 200) {
    LogError("Error deleting batch %s. Received error code %d: %s.", name, client.ResponseCode(),
             client.ResponseText());
    // The operator is looking at this dialog, not at the log pane; the list is
    // read again all the same (a batch that ended meanwhile leaves it).
    Call().ShowFailure(client);
  }
  return true;
}

void TfmBatchManager::btnTerminateClick() {
  try {
    const int index = SelectedBatch();
    if (index < 0)
      return;
    if (!TerminateBatch(FModel->List()[index].BatchName()))
      return;
    // A failed read keeps the list shown; the error box says why.
    std::unique_ptr<TBatchSettingsList> list = ReadBatchList();
    FForm->vgBatchSettings->clear();
    ShowBatchList(*list);
  } catch (const TRequestCancelled &) {
    // Logged; the list stays as it was.
  } catch (const std::exception &e) {
    ErrorText(e.what());
  }
}

TEndpointCall TfmBatchManager::Call() {
  // The opening read runs before the dialog shows: its busy box goes over the owner.
  return TEndpointCall(isVisible() ? this : parentWidget(), LanguageID());
}

bool TfmBatchManager::ValidateAndApply() {
  const QModelIndex current = FForm->tvBatches->currentIndex();
  if (!current.isValid() || current.row() >= FModel->List().Count()) {
    ErrorText("You must select a batch.");
    return false;
  }
  FBatchName = FModel->List()[current.row()].BatchName();
  return true;
}
