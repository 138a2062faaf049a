/*
 * Shows the syslog messages of one list in a sortable table or, while grouping columns are set, in
 * a tree. Cell values go from the list through a table model to a sorting proxy; the table reads
 * that proxy directly and the tree reads it through a group model, so a sort reaches both. Rows
 * pass between the views, and out to callers, as indexes into the list, because view rows change
 * with each sort or regrouping. Grouping calls have no effect until AddGrouping has built the
 * panel, tree and header menu. The flags FSwitching, FMirroring and FFormatting keep signal
 * handlers quiet while the grid itself changes the views.
 */
#include "manager/app/MessageGrid.h"
#include "manager/services/QtText.h"

#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "foundation/platform/TextCodec.h"
#include "manager/services/QtTranslations.h"
#include "manager/services/StringTable.h"
#include "model/SyslogGlobal.h"

#include "manager/app/GroupByPanel.h"
#include "manager/app/MessageGroupModel.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>

namespace {

// String-table rows of the column captions, in column order.
constexpr int CaptionRows[TMessageGridModel::ColumnCount] = {223, 225, 127, 163, 161, 165, 166, 167, 224};
// Designed widths; 0 keeps the view's default.
constexpr int ColumnWidths[TMessageGridModel::ColumnCount] = {96, 0, 117, 103, 103, 102, 138, 101, 377};

// The width that shows the longest time stamp (IETF, with milliseconds and an
// offset) whole in the grid's font, or the designed width where that is wider.
int TimeStampColumnWidth(const QTableView &AView) {
  // Qt's item delegates pad a cell's text by the focus frame margin plus one pixel on each side.
  // The width below allows for both sides and adds four spare pixels, so the stamp is not cut with
  // an ellipsis.
  const int margin = AView.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &AView) + 1;
  const int text = AView.fontMetrics().horizontalAdvance(QStringLiteral("2026-12-31T23:59:59.999+14:00"));
  return std::max(ColumnWidths[TMessageGridModel::colTimeStamp], text + 2 * margin + 4);
}

// The message text, or the marker when it is too long for one cell. A text of
// at most MaxCellText bytes cannot hold more characters than that, so only
// longer ones are counted.
std::string CellMessageText(const std::string &AContent) {
  // The byte test comes first, so the characters of a short text are never counted. A text one
  // byte over the limit that holds a two-byte character is still within it and is shown whole.
  if (AContent.size() > static_cast<size_t>(TMessageGridModel::MaxCellText) &&
      Utf8Length(AContent) > static_cast<size_t>(TMessageGridModel::MaxCellText))
    return TMessageGridModel::TooLongText;
  return AContent;
}

// The message kind column spells the kind as the message files do.
QString KindText(TSyslogMessageType AType) {
  // A string_view need not end in a zero, so its length is passed along with its data.
  const std::string_view text = MessageTypeToString(AType);
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Fills the columns an IETF message shows in its own way. An invalid QVariant means "not handled
// here" and sends CellValue on to the shared columns, so a column handled here must return a valid
// value even when it has nothing to show.
QVariant IETFCell(const TIETFSysLogMessage &AMessage, int AColumn) {
  switch (AColumn) {
  case TMessageGridModel::colMsgType:
    return KindText(smtIETF);
  case TMessageGridModel::colProcessID: {
    // The process id as the header carries it: a number, or a text no number
    // stands for ("worker-7"; "-", the nil value, for none).
    const std::string &text = AMessage.Header().ProcessID();
    // A number is returned as an int so that the column sorts by value. The header text must match
    // the number exactly: "42" becomes 42, while "007" stays text because the number would print
    // as "7".
    if (std::to_string(AMessage.ProcessID()) == text)
      return AMessage.ProcessID();
    return text.empty() ? QStringLiteral("-") : Q(text);
  }
  // Only the content is held to the cell limit; the message id and the structured data before it
  // are shown whole.
  case TMessageGridModel::colMessage:
    return Q(Format("%s %s %s", AMessage.Header().MessageID(), AMessage.StructuredData().EncodedData(),
                    CellMessageText(AMessage.MessageContent())));
  default:
    return {};
  }
}

} // namespace

// ---- model -------------------------------------------------------------------

TMessageGridModel::TMessageGridModel(TSysLogMessageCollection *AMessages, QObject *parent)
    : QAbstractTableModel(parent), FMessages(AMessages), FRowCount(AMessages->Count()) {
  // Fills the captions at once, so a header bound before the grid is given a language has texts to
  // show.
  SetLanguage(TStringTable::FirstLanguage);
}

// Moves the new messages into the list object the model already points to, so pointers held to
// that list stay good. The reset makes the proxy and views drop indexes into the old messages.
void TMessageGridModel::ReplaceMessages(TSysLogMessageCollection &&AMessages) {
  beginResetModel();
  *FMessages = std::move(AMessages);
  // The new count must be in place before endResetModel, since the proxy and views ask for
  // rowCount as soon as the reset ends.
  FRowCount = FMessages->Count();
  endResetModel();
}

// Adds rows at the end without a reset, so selections and existing rows survive. With 5 rows and 2
// new ones it announces rows 5 to 6. An empty list returns early, because the announced last row
// would lie before the first.
void TMessageGridModel::AppendMessages(TSysLogMessageCollection &&AMessages) {
  if (AMessages.Count() == 0)
    return;
  beginInsertRows(QModelIndex(), FRowCount, FRowCount + AMessages.Count() - 1);
  FMessages->Append(std::move(AMessages));
  FRowCount = FMessages->Count();
  endInsertRows();
}

// To be called after the list was changed other than through this model. FRowCount holds the count
// the views were last told: a different count resets the model, and an equal one is taken as
// changed cells, so removing one message and adding another only repaints.
void TMessageGridModel::MessagesChanged() {
  if (FRowCount != FMessages->Count()) {
    beginResetModel();
    FRowCount = FMessages->Count();
    endResetModel();
  } else if (FRowCount > 0) {
    emit dataChanged(index(0, 0), index(FRowCount - 1, ColumnCount - 1));
  }
}

// Keeps the captions in FCaptions, so headerData needs no table lookup while painting. The signal
// makes the headers fetch them again.
void TMessageGridModel::SetLanguage(int ALanguageID) {
  for (int column = 0; column < ColumnCount; ++column)
    FCaptions[column] = Q(TStringTable::Row(ALanguageID, CaptionRows[column]));
  emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

// Gives a cell's value, which is also what sorting and grouping work from, so its type matters: an
// int sorts as a number and an invalid value as an empty cell. The order of the tests counts too:
// the category is the same for all kinds, and IETF is tested before the text-only flag.
QVariant TMessageGridModel::CellValue(const TBaseSysLogMessage &AMessage, int AColumn) {
  if (AColumn == colCategory)
    return Q(AMessage.Category());
  // An IETF message is shown in full whatever its text-only flag.
  if (AMessage.Kind() == TSysLogMessageKind::IETF) {
    const auto &ietf = static_cast<const TIETFSysLogMessage &>(AMessage);
    QVariant value = IETFCell(ietf, AColumn);
    if (value.isValid())
      return value;
  } else if (AMessage.SendMessageOnly()) {
    // A text-only message has no header to show, so the remaining columns get the NoneText marker.
    // That is a text, and it sorts as one, unlike the empty process id.
    switch (AColumn) {
    case colMsgType:
      return KindText(smtTXT);
    case colProcessID:
      return {};
    case colMessage:
      return Q(CellMessageText(AMessage.MessageContent()));
    default:
      return QString::fromLatin1(NoneText);
    }
  } else {
    switch (AColumn) {
    case colMsgType:
      return KindText(smtBSD);
    case colProcessID:
      // A BSD header carries "[id]" for every id from 0 up and nothing below.
      return AMessage.ProcessID() < 0 ? QVariant() : QVariant(AMessage.ProcessID());
    case colMessage:
      return Q(CellMessageText(AMessage.MessageContent()));
    default:
      break;
    }
  }
  // The columns both kinds fill alike.
  switch (AColumn) {
  case colHost:
    return Q(AMessage.Host());
  case colSeverity:
    return Q(AMessage.SeverityString());
  case colFacility:
    return Q(AMessage.FacilityString());
  // Zero and any other negative value show as "Now" too, not just -2.
  case colTimeStamp:
    // The editors store -2 for "the time of sending".
    return AMessage.TimeStamp() > 0 ? Q(AMessage.TimeStampString()) : QStringLiteral("Now");
  case colProcess:
    return Q(AMessage.Process());
  default:
    return {};
  }
}

// The hint is not shortened, so it gives the text in full where the cell shows just the too-long
// marker.
QString TMessageGridModel::MessageHint(const TBaseSysLogMessage &AMessage) {
  return Q(AMessage.SendMessageOnly() ? AMessage.MessageContent() : AMessage.EncodedMessage());
}

// The table is flat: a valid parent is a cell, which has no rows below it. The answer is the
// announced count, not the list's live one, as Qt requires between change signals.
int TMessageGridModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : FRowCount; }

int TMessageGridModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant TMessageGridModel::data(const QModelIndex &index, int role) const {
  // The row is checked against the live list, not FRowCount. When the list has shrunk and
  // MessagesChanged has not run yet, a view may still ask for a row that is gone, and it gets an
  // empty value.
  if (!index.isValid() || index.row() >= FMessages->Count())
    return {};
  const TBaseSysLogMessage &message = FMessages->GetMessage(index.row());
  if (role == Qt::DisplayRole)
    return CellValue(message, index.column());
  if (role == Qt::ToolTipRole && index.column() == colMessage)
    return MessageHint(message);
  return {};
}

QVariant TMessageGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Row headers and other roles go to the base class, which numbers the rows from 1.
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
    return FCaptions[section];
  return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- sorting -------------------------------------------------------------------

TMessageSortProxy::TMessageSortProxy(QObject *parent)
    : QSortFilterProxyModel(parent), FCollator(TextCollator(TStringTable::FirstLanguage)) {}

QCollator TMessageSortProxy::TextCollator(int ALanguageID) {
  // The order follows the language the operator reads, never the process
  // locale.
  QCollator collator{LanguageLocale(ALanguageID)};
  // "Router" and "router" compare as equal.
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  return collator;
}

// The rows would otherwise keep the former language's order until the next sort. With no sort
// column they are in list order, which no language affects.
void TMessageSortProxy::SetLanguage(int ALanguageID) {
  FCollator = TextCollator(ALanguageID);
  if (sortColumn() >= 0)
    invalidate();
}

// For callers without a language of their own: compares by the first language's rules, with a
// collator built at the first call and then reused.
bool TMessageSortProxy::CellLessThan(int AColumn, const QVariant &ALeft, const QVariant &ARight) {
  static const QCollator collator = TextCollator(TStringTable::FirstLanguage);
  return CellLessThan(AColumn, ALeft, ARight, collator);
}

// Two empty cells are equal, so neither is less than the other; sorting needs that to hold.
bool TMessageSortProxy::CellLessThan(int AColumn, const QVariant &ALeft, const QVariant &ARight,
                                     const QCollator &ACollator) {
  // Empty cells (a BSD process id below 0) come first.
  if (!ALeft.isValid() || !ARight.isValid())
    return !ALeft.isValid() && ARight.isValid();
  if (AColumn == TMessageGridModel::colHost) {
    uint32_t left = 0;
    uint32_t right = 0;
    if (TUtilities::TryDottedQuadToUInt32(S(ALeft.toString()), left) &&
        TUtilities::TryDottedQuadToUInt32(S(ARight.toString()), right))
      return left < right;
    // Host names sort as the other text columns do.
    return ACollator.compare(ALeft.toString(), ARight.toString()) < 0;
  }
  // Two numeric process ids compare by value, 9 before 10. A number beside a text such as
  // "worker-7" compares as text.
  if (ALeft.typeId() == QMetaType::Int && ARight.typeId() == QMetaType::Int)
    return ALeft.toInt() < ARight.toInt();
  return ACollator.compare(ALeft.toString(), ARight.toString()) < 0;
}

// With the default sort role this compares what the cells show, so a content too long for its cell
// takes part as the marker and not by its own text.
bool TMessageSortProxy::lessThan(const QModelIndex &source_left, const QModelIndex &source_right) const {
  return CellLessThan(source_left.column(), sourceModel()->data(source_left, sortRole()),
                      sourceModel()->data(source_right, sortRole()), FCollator);
}

// ---- the bound grid --------------------------------------------------------------

namespace {

// String-table rows of the headers' menu.
enum TGridMenuRow {
  rowGroupByColumn = 361,
  rowRemoveFromGrouping = 362,
  rowClearGrouping = 363,
};

} // namespace

// Both models are children of the grid and go with it. The view and the message list belong to the
// caller, and the model keeps the list's address, so the list must outlive the grid.
TMessageGrid::TMessageGrid(QTableView *AView, TSysLogMessageCollection *AMessages, QObject *parent)
    : QObject(parent), FView(AView), FModel(new TMessageGridModel(AMessages, this)),
      FProxy(new TMessageSortProxy(this)) {
  FProxy->setSourceModel(FModel);
  FView->setSelectionBehavior(QAbstractItemView::SelectRows);
  FView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FView->setModel(FProxy);
  // Rows stay in list order until the operator clicks a header.
  FView->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  // Switching sorting on sorts at once by the header's indicator, so the indicator must already
  // stand at -1 here.
  FView->setSortingEnabled(true);
  // Section sizes set before the model is bound are lost.
  for (int column = 0; column < TMessageGridModel::ColumnCount; ++column)
    if (ColumnWidths[column] > 0)
      FView->horizontalHeader()->resizeSection(column, ColumnWidths[column]);
  // Comes after the loop because it replaces the designed width set there.
  FView->horizontalHeader()->resizeSection(TMessageGridModel::colTimeStamp, TimeStampColumnWidth(*FView));
  // Must follow setModel, which gives the view the selection model that WatchView connects to.
  WatchView(FView);
}

// Passes a view's selection, current row and context menu on as the grid's own signals. To be
// called once for each view, after its model is set.
void TMessageGrid::WatchView(QAbstractItemView *AView) {
  // Only the view on screen speaks for the grid.
  QItemSelectionModel *selection = AView->selectionModel();
  connect(selection, &QItemSelectionModel::currentRowChanged, this, [this, AView] {
    if (AView == ActiveView())
      emit CurrentRowChanged(CurrentRow());
  });
  connect(selection, &QItemSelectionModel::selectionChanged, this, [this, AView] {
    if (AView == ActiveView())
      emit SelectionChanged();
  });
  AView->setContextMenuPolicy(Qt::CustomContextMenu);
  // An item view gives this position in its viewport's coordinates, so it is mapped from the
  // viewport; mapping from the view would be off by the header.
  connect(AView, &QWidget::customContextMenuRequested, this, [this, AView](const QPoint &APos) {
    emit ContextMenuRequested(AView->viewport()->mapToGlobal(APos));
  });
}

// The grouping columns decide, not which widget is visible. In ShowGrouping the answer therefore
// changes as soon as the group model takes its new columns, before the views are swapped.
QAbstractItemView *TMessageGrid::ActiveView() const {
  if (FGroups && !FGroups->GroupColumns().empty())
    return FTree;
  return FView;
}

// ---- grouping ----

void TMessageGrid::AddGrouping() {
  QWidget *holder = FView->parentWidget();
  auto *layout = holder ? qobject_cast<QBoxLayout *>(holder->layout()) : nullptr;
  // Grouping needs a box layout around the table to place the panel and the tree. Without one, or
  // on a second call, nothing changes.
  if (FGroups || !layout)
    return;
  // The panel takes the table's place and pushes it one down, so the table's position is asked for
  // again when the tree is inserted.
  const int at = layout->indexOf(FView);
  FPanel = new TGroupByPanel(holder);
  layout->insertWidget(at, FPanel);
  connect(FPanel, &TGroupByPanel::ColumnDropped, this,
          [this](int AColumn, int ALevel) { GroupBy(AColumn, ALevel); });
  connect(FPanel, &TGroupByPanel::ColumnRemoved, this, &TMessageGrid::Ungroup);
  connect(FPanel, &TGroupByPanel::ClearRequested, this, [this] { SetGroupColumns({}); });

  FGroups = new TMessageGroupModel(FProxy, this);
  FTree = new QTreeView(holder);
  // Tab order: the area's buttons, then the grid, whichever view shows it.
  QWidget *previous = FView->previousInFocusChain();
  // Each button goes right after the widget before it, so the chain runs from the table's former
  // predecessor through the buttons to the table.
  for (QToolButton *button : FPanel->Buttons()) {
    QWidget::setTabOrder(previous, button);
    previous = button;
  }
  QWidget::setTabOrder(FView, FTree);
  FTree->setObjectName(QStringLiteral("tvGroupedMessages"));
  FTree->setSelectionBehavior(QAbstractItemView::SelectRows);
  FTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FTree->setUniformRowHeights(true);
  FTree->setAllColumnsShowFocus(true);
  FTree->setWordWrap(false);
  FTree->setIndentation(14);
  FTree->setModel(FGroups);
  QHeaderView *treeHeader = FTree->header();
  QHeaderView *tableHeader = FView->horizontalHeader();
  treeHeader->setSectionsMovable(false);
  treeHeader->setStretchLastSection(tableHeader->stretchLastSection());
  treeHeader->setHighlightSections(false);
  treeHeader->setDefaultAlignment(tableHeader->defaultAlignment());
  // The tree sorts through the same proxy; it starts in the table's order.
  treeHeader->setSortIndicator(FProxy->sortColumn(), FProxy->sortOrder());
  FTree->setSortingEnabled(true);
  MirrorHeader(tableHeader, treeHeader);
  // The tree gets the table's stretch factor, so whichever view is shown fills the same space.
  layout->insertWidget(layout->indexOf(FView) + 1, FTree, layout->stretch(layout->indexOf(FView)));
  FTree->hide();
  WatchView(FTree);
  FTree->installEventFilter(this);

  // One set of column widths for both views, kept between runs from the table.
  for (auto [from, to] : {std::pair{tableHeader, treeHeader}, std::pair{treeHeader, tableHeader}}) {
    // Resizing the other header fires its own signal, which would come straight back; FMirroring
    // stops that echo. The capture "to = to" makes a copy, since C++17 lambdas cannot capture a
    // structured binding by name.
    connect(from, &QHeaderView::sectionResized, this, [this, to = to](int ASection, int, int ASize) {
      if (FMirroring)
        return;
      FMirroring = true;
      to->resizeSection(ASection, ASize);
      FMirroring = false;
    });
  }
  for (QHeaderView *header : {tableHeader, treeHeader}) {
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this,
            [this, header](const QPoint &APos) { ShowHeaderMenu(header, APos); });
    new TColumnDragSource(header->viewport(),
                          [this, header](const QPoint &APos) { return DraggableColumnAt(header, APos); });
  }

  FHeaderMenu = new QMenu(FView);
  FHeaderMenu->setObjectName(QStringLiteral("ppmGridHeader"));
  // The order of the three items matters: HeaderMenu and SetLanguage reach them by position. They
  // have no text until SetLanguage runs at the end of this method.
  auto item = [this](const char *AName, auto AHandler) {
    QAction *action = FHeaderMenu->addAction(QString());
    action->setObjectName(QString::fromLatin1(AName));
    connect(action, &QAction::triggered, this, AHandler);
    return action;
  };
  item("ppmiGroupByColumn", [this] { GroupBy(FHeaderMenuColumn); });
  item("ppmiUngroupColumn", [this] { Ungroup(FHeaderMenuColumn); });
  item("ppmiClearGrouping", [this] { SetGroupColumns({}); });

  // Groups open unless the operator closed them; the selection outlives a
  // regrouping (a sort, an edit of a grouped cell), not a new list.
  connect(FTree, &QTreeView::collapsed, this, [this](const QModelIndex &AIndex) {
    if (!FFormatting)
      FClosedGroups.insert(FGroups->GroupPath(AIndex));
  });
  connect(FTree, &QTreeView::expanded, this, [this](const QModelIndex &AIndex) {
    if (!FFormatting)
      FClosedGroups.remove(FGroups->GroupPath(AIndex));
  });
  // Runs while the old indexes can still be read and keeps the selection as list indexes. For a
  // new list nothing is kept, as the same numbers would name other messages; during a switch
  // ShowGrouping keeps the selection itself.
  connect(FGroups, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    FKeptRows.clear();
    FKeptCurrent = -1;
    if (!FSwitching && ActiveView() == FTree && !FGroups->ResettingForNewList()) {
      FKeptRows = SelectedRows();
      FKeptCurrent = CurrentRow();
    }
  });
  // The tree connected to this signal earlier, in setModel, so it has already taken up the new
  // rows when they are formatted and selected here.
  connect(FGroups, &QAbstractItemModel::modelReset, this, [this] {
    if (FSwitching || ActiveView() != FTree)
      return;
    FormatTree();
    if (!FKeptRows.empty() || FKeptCurrent >= 0)
      SelectListIndexes(FKeptRows, FKeptCurrent);
  });
  SetLanguage(FLanguageID);
}

std::vector<int> TMessageGrid::GroupColumns() const {
  return FGroups ? FGroups->GroupColumns() : std::vector<int>();
}

void TMessageGrid::SetGroupColumns(const std::vector<int> &AColumns) {
  if (!FGroups)
    return;
  const std::vector<int> columns = TMessageGroupModel::GroupableColumns(AColumns);
  // Setting the same columns again must not reach ShowGrouping, which would forget the closed
  // groups.
  if (columns == FGroups->GroupColumns())
    return;
  ShowGrouping(columns);
}

// Adds a column at a level, or moves it there if it is already grouped. A negative level, or one
// past the end, puts it last.
void TMessageGrid::GroupBy(int AColumn, int ALevel) {
  if (!TMessageGroupModel::IsGroupable(AColumn))
    return;
  std::vector<int> columns = GroupColumns();
  size_t level = ALevel < 0 ? columns.size() : static_cast<size_t>(ALevel);
  if (auto found = std::find(columns.begin(), columns.end(), AColumn); found != columns.end()) {
    // The level counts places before the column is taken out, so taking it from an earlier place
    // shifts the target down by one. Moving column 1 of {1, 3, 5} to level 2 leaves {3, 5},
    // inserts at 1 and gives {3, 1, 5}.
    if (static_cast<size_t>(found - columns.begin()) < level)
      --level;
    columns.erase(found);
  }
  columns.insert(columns.begin() + static_cast<std::ptrdiff_t>(std::min(level, columns.size())), AColumn);
  SetGroupColumns(columns);
}

// A column that is not grouped leaves the list as it was, and SetGroupColumns then does nothing.
void TMessageGrid::Ungroup(int AColumn) {
  std::vector<int> columns = GroupColumns();
  columns.erase(std::remove(columns.begin(), columns.end(), AColumn), columns.end());
  SetGroupColumns(columns);
}

// Changes the grouping and swaps the views if needed. Selection, current row and focus are read
// first, because the model reset clears the selection and hiding a view takes its focus away.
void TMessageGrid::ShowGrouping(const std::vector<int> &AColumns) {
  const std::vector<int> rows = SelectedRows();
  const int current = CurrentRow();
  QAbstractItemView *before = ActiveView();
  const bool focused = before->hasFocus();
  // The remembered paths belong to the old grouping columns.
  FClosedGroups.clear();
  // Keeps the reset handlers out while the views are half swapped; the steps they would do follow
  // once at the end.
  FSwitching = true;
  FGroups->SetGroupColumns(AColumns);
  FSwitching = false;
  QAbstractItemView *after = ActiveView();
  if (after != before) {
    QHeaderView *from = before == FTree ? FTree->header() : FView->horizontalHeader();
    QHeaderView *to = after == FTree ? FTree->header() : FView->horizontalHeader();
    MirrorHeader(from, to);
    after->show();
    before->hide();
    if (focused)
      after->setFocus();
  }
  ShowPanelColumns();
  FormatTree();
  SelectListIndexes(rows, current);
}

// The titles come from the model's captions, so a language change must reach the model before this
// runs.
void TMessageGrid::ShowPanelColumns() {
  std::vector<std::pair<int, QString>> shown;
  for (int column : FGroups->GroupColumns())
    shown.emplace_back(column, FModel->headerData(column, Qt::Horizontal).toString());
  FPanel->ShowColumns(shown);
}

void TMessageGrid::MirrorHeader(QHeaderView *AFrom, QHeaderView *ATo) {
  FMirroring = true;
  for (int column = 0; column < TMessageGridModel::ColumnCount; ++column)
    ATo->resizeSection(column, AFrom->sectionSize(column));
  FMirroring = false;
  // Both views sort through the proxy: showing its order starts no sort.
  ATo->setSortIndicator(FProxy->sortColumn(), FProxy->sortOrder());
}

// Restores what a reset of the group model loses: the group rows spanning all columns and which
// groups are open. FFormatting covers both steps, as the handlers would otherwise change
// FClosedGroups while it is being read.
void TMessageGrid::FormatTree() {
  if (ActiveView() != FTree)
    return;
  FFormatting = true;
  const std::vector<QModelIndex> groups = FGroups->GroupIndexes();
  for (const QModelIndex &group : groups)
    FTree->setFirstColumnSpanned(group.row(), group.parent(), true);
  FTree->expandAll();
  if (!FClosedGroups.isEmpty())
    for (const QModelIndex &group : groups)
      if (FClosedGroups.contains(FGroups->GroupPath(group)))
        FTree->collapse(group);
  FFormatting = false;
}

// Prepares the menu for one column and returns it without showing it; null before AddGrouping. The
// column is stored because the items' handlers read it when they are triggered.
QMenu *TMessageGrid::HeaderMenu(int AColumn) {
  if (!FHeaderMenu)
    return nullptr;
  FHeaderMenuColumn = AColumn;
  const std::vector<int> columns = GroupColumns();
  const bool grouped = std::find(columns.begin(), columns.end(), AColumn) != columns.end();
  const QList<QAction *> items = FHeaderMenu->actions();
  items[0]->setEnabled(TMessageGroupModel::IsGroupable(AColumn) && !grouped);
  items[1]->setEnabled(grouped);
  items[2]->setEnabled(!columns.empty());
  return FHeaderMenu;
}

void TMessageGrid::ShowHeaderMenu(QHeaderView *AHeader, const QPoint &APos) {
  const int column = AHeader->logicalIndexAt(APos);
  // Past the last section there is no column, and no menu opens.
  if (column >= 0)
    HeaderMenu(column)->popup(AHeader->viewport()->mapToGlobal(APos));
}

int TMessageGrid::DraggableColumnAt(const QHeaderView *AHeader, const QPoint &APos) const {
  const int column = AHeader->logicalIndexAt(APos);
  if (!TMessageGroupModel::IsGroupable(column))
    return -1;
  // A press at a section's edge resizes it.
  const int margin = AHeader->style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, AHeader) + 1;
  const int left = AHeader->sectionViewportPosition(column);
  const int right = left + AHeader->sectionSize(column);
  // With a margin of 5, a section from 100 to 160 can be dragged from 105 to 154.
  if (APos.x() - left < margin || right - APos.x() <= margin)
    return -1;
  return column;
}

// ---- selection ----

std::vector<int> TMessageGrid::SelectedRows() const {
  // The selection comes in the order of clicking; the grid's order is the
  // proxy's, and while grouped the groups' from top to bottom, open or closed.
  // Whole-row ranges are read as they are (selectedRows() tests every row of a
  // large selection one by one).
  const QAbstractItemView *view = ActiveView();
  const QItemSelectionModel *selection = view->selectionModel();
  const bool grouped = view == FTree;
  const int last = TMessageGridModel::ColumnCount - 1;
  std::vector<std::pair<int, int>> shown; // (place on screen, list index)
  for (const QItemSelectionRange &range : selection->selection()) {
    // A range that covers part of the columns counts for a row only when the whole row is
    // selected, perhaps by several ranges together.
    const bool wholeRows = range.left() <= 0 && range.right() >= last;
    for (int row = range.top(); row <= range.bottom(); ++row) {
      if (!wholeRows && !selection->isRowSelected(row, range.parent()))
        continue;
      if (grouped) {
        // A group row stands for no message: its list index is below 0 and it is left out.
        const int listIndex = FGroups->ListIndex(FGroups->index(row, 0, range.parent()));
        if (listIndex >= 0)
          shown.emplace_back(FGroups->DisplayPosition(listIndex), listIndex);
      } else if (const int listIndex = ListIndexOfRow(row); listIndex >= 0) {
        shown.emplace_back(row, listIndex);
      }
    }
  }
  // Sorting by place gives the order on screen. A row whose cells lie in two ranges was added
  // twice, and the pairs are now neighbours, so unique drops the second.
  std::sort(shown.begin(), shown.end());
  shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
  std::vector<int> rows;
  rows.reserve(shown.size());
  for (const auto &[place, listIndex] : shown)
    rows.push_back(listIndex);
  return rows;
}

int TMessageGrid::CurrentRow() const {
  const QAbstractItemView *view = ActiveView();
  const QModelIndex current = view->selectionModel()->currentIndex();
  // Without a current index the row is -1, which ListIndexOfRow passes on as -1.
  return view == FTree ? FGroups->ListIndex(current) : ListIndexOfRow(current.row());
}

void TMessageGrid::SelectAll() {
  if (ActiveView() != FTree) {
    FView->selectAll();
    return;
  }
  // Every message row, also under closed groups; the groups stay unselected.
  QItemSelection selection;
  const int last = TMessageGridModel::ColumnCount - 1;
  // The first child tells whether a group holds messages or further groups. One that holds groups
  // is passed over, since its messages are reached through the inner groups.
  for (const QModelIndex &group : FGroups->GroupIndexes())
    if (const int rows = FGroups->rowCount(group); rows > 0 && !FGroups->IsGroup(FGroups->index(0, 0, group)))
      selection.select(FGroups->index(0, 0, group), FGroups->index(rows - 1, last, group));
  FTree->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

bool TMessageGrid::eventFilter(QObject *watched, QEvent *event) {
  // The tree's own Select All takes the open rows only.
  if (watched == FTree && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent *>(event)->matches(QKeySequence::SelectAll)) {
    SelectAll();
    // Reporting the key as handled keeps it from the tree, whose own selection would replace this
    // one.
    return true;
  }
  return QObject::eventFilter(watched, event);
}

// Replaces the active view's selection with the given messages; an empty list clears it. Indexes
// with no row in the view are skipped.
void TMessageGrid::SelectListIndexes(const std::vector<int> &AListIndexes, int ACurrent) {
  QAbstractItemView *view = ActiveView();
  const bool grouped = view == FTree;
  auto indexOf = [this, grouped](int AListIndex) {
    if (grouped)
      return FGroups->IndexOfListIndex(AListIndex);
    const int row = RowOfListIndex(AListIndex);
    return row < 0 ? QModelIndex() : FProxy->index(row, 0);
  };
  // Neighbouring rows become one range.
  std::vector<QModelIndex> indexes;
  for (int listIndex : AListIndexes)
    if (QModelIndex index = indexOf(listIndex); index.isValid())
      indexes.push_back(index);
  // Rows with the same internal pointer are taken as siblings under one parent. The order of the
  // pointers means nothing; it just brings siblings together, sorted by row.
  std::sort(indexes.begin(), indexes.end(), [](const QModelIndex &ALeft, const QModelIndex &ARight) {
    return ALeft.internalPointer() != ARight.internalPointer()
               ? ALeft.internalPointer() < ARight.internalPointer()
               : ALeft.row() < ARight.row();
  });
  QItemSelection selection;
  const int last = TMessageGridModel::ColumnCount - 1;
  // Rows 2, 3, 4 and 7 of one parent become the ranges 2 to 4 and 7. Each range spans all columns,
  // which SelectedRows can then read without testing row by row.
  for (size_t first = 0; first < indexes.size();) {
    size_t end = first + 1;
    while (end < indexes.size() && indexes[end].internalPointer() == indexes[first].internalPointer() &&
           indexes[end].row() == indexes[end - 1].row() + 1)
      ++end;
    const QModelIndex &top = indexes[first];
    selection.select(top, top.siblingAtRow(indexes[end - 1].row()).siblingAtColumn(last));
    first = end;
  }
  QItemSelectionModel *model = view->selectionModel();
  model->select(selection, QItemSelectionModel::ClearAndSelect);
  // Comes after the selection and uses NoUpdate, so that moving the current row leaves the
  // selection alone. An index without a row, such as -1, moves nothing.
  if (const QModelIndex current = indexOf(ACurrent); current.isValid())
    model->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
}

// Turns a table row into a list index, and RowOfListIndex does the reverse; both give -1 when out
// of range. With the table sorted, row 0 may be message 12 of the list.
int TMessageGrid::ListIndexOfRow(int AViewRow) const {
  if (AViewRow < 0 || AViewRow >= FProxy->rowCount())
    return -1;
  return FProxy->mapToSource(FProxy->index(AViewRow, 0)).row();
}

int TMessageGrid::RowOfListIndex(int AListIndex) const {
  if (AListIndex < 0 || AListIndex >= FModel->rowCount())
    return -1;
  return FProxy->mapFromSource(FModel->index(AListIndex, 0)).row();
}

void TMessageGrid::SetLanguage(int ALanguageID) {
  // Kept even before grouping exists, because AddGrouping applies it to the parts it creates.
  FLanguageID = ALanguageID;
  FModel->SetLanguage(ALanguageID);
  FProxy->SetLanguage(ALanguageID);
  if (!FGroups)
    return;
  FGroups->SetLanguage(ALanguageID);
  FPanel->SetLanguage(ALanguageID);
  // Must come after FModel->SetLanguage, as the panel's titles are read from the model's captions.
  ShowPanelColumns();
  const QList<QAction *> items = FHeaderMenu->actions();
  // The English text stands in when the language has no such row.
  items[0]->setText(Q(TStringTable::RowOr(ALanguageID, rowGroupByColumn, "Group By This Column")));
  items[1]->setText(Q(TStringTable::RowOr(ALanguageID, rowRemoveFromGrouping, "Remove From Grouping")));
  items[2]->setText(Q(TStringTable::RowOr(ALanguageID, rowClearGrouping, "Clear Grouping")));
}
