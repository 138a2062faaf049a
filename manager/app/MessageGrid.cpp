#include "manager/app/MessageGrid.h"

#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "foundation/platform/TextCodec.h"
#include "manager/services/StringTable.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyle>
#include <QTableView>

#include <algorithm>

namespace {

// String-table rows of the column captions, in column order.
constexpr int CaptionRows[TMessageGridModel::ColumnCount] = {223, 225, 127, 163, 161, 165, 166, 167, 224};
// Designed widths; 0 keeps the view's default.
constexpr int ColumnWidths[TMessageGridModel::ColumnCount] = {96, 0, 117, 103, 103, 102, 138, 101, 377};

QString Text(const std::string &AValue) { return QString::fromStdString(AValue); }

// The width that shows the longest time stamp (IETF, with milliseconds and an
// offset) whole in the grid's font, or the designed width where that is wider.
int TimeStampColumnWidth(const QTableView &AView) {
  const int margin = AView.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &AView) + 1;
  const int text = AView.fontMetrics().horizontalAdvance(QStringLiteral("2026-12-31T23:59:59.999+14:00"));
  return std::max(ColumnWidths[TMessageGridModel::colTimeStamp], text + 2 * margin + 4);
}

// The message text, or the marker when it is too long for one cell. A text of
// at most MaxCellText bytes cannot hold more characters than that, so only
// longer ones are counted.
std::string CellMessageText(const std::string &AContent) {
  if (AContent.size() > static_cast<size_t>(TMessageGridModel::MaxCellText) &&
      Utf8Length(AContent) > static_cast<size_t>(TMessageGridModel::MaxCellText))
    return TMessageGridModel::TooLongText;
  return AContent;
}

QVariant IETFCell(const TIETFSysLogMessage &AMessage, int AColumn) {
  switch (AColumn) {
  case TMessageGridModel::colMsgType:
    return QStringLiteral("IETF");
  case TMessageGridModel::colProcessID:
    return AMessage.ProcessID();
  case TMessageGridModel::colMessage:
    return Text(Format("%s %s %s", AMessage.Header().MessageID(), AMessage.StructuredData().EncodedData(),
                       CellMessageText(AMessage.MessageContent())));
  default:
    return {};
  }
}

} // namespace

// ---- model -------------------------------------------------------------------

TMessageGridModel::TMessageGridModel(TSysLogMessageCollection *AMessages, QObject *parent)
    : QAbstractTableModel(parent), FMessages(AMessages), FRowCount(AMessages->Count()) {
  SetLanguage(TStringTable::FirstLanguage);
}

void TMessageGridModel::ReplaceMessages(TSysLogMessageCollection &&AMessages) {
  beginResetModel();
  *FMessages = std::move(AMessages);
  FRowCount = FMessages->Count();
  endResetModel();
}

void TMessageGridModel::AppendMessages(TSysLogMessageCollection &&AMessages) {
  if (AMessages.Count() == 0)
    return;
  beginInsertRows(QModelIndex(), FRowCount, FRowCount + AMessages.Count() - 1);
  FMessages->Append(std::move(AMessages));
  FRowCount = FMessages->Count();
  endInsertRows();
}

void TMessageGridModel::MessagesChanged() {
  if (FRowCount != FMessages->Count()) {
    beginResetModel();
    FRowCount = FMessages->Count();
    endResetModel();
  } else if (FRowCount > 0) {
    emit dataChanged(index(0, 0), index(FRowCount - 1, ColumnCount - 1));
  }
}

void TMessageGridModel::SetLanguage(int ALanguageID) {
  for (int column = 0; column < ColumnCount; ++column)
    FCaptions[column] = Text(TStringTable::Row(ALanguageID, CaptionRows[column]));
  emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

QVariant TMessageGridModel::CellValue(const TBaseSysLogMessage &AMessage, int AColumn) {
  if (AColumn == colCategory)
    return Text(AMessage.Category());
  // An IETF message is shown in full whatever its text-only flag.
  if (AMessage.Kind() == TSysLogMessageKind::IETF) {
    const auto &ietf = static_cast<const TIETFSysLogMessage &>(AMessage);
    QVariant value = IETFCell(ietf, AColumn);
    if (value.isValid())
      return value;
  } else if (AMessage.SendMessageOnly()) {
    switch (AColumn) {
    case colMsgType:
      return QStringLiteral("TXT");
    case colProcessID:
      return {};
    case colMessage:
      return Text(CellMessageText(AMessage.MessageContent()));
    default:
      return QString::fromLatin1(NoneText);
    }
  } else {
    switch (AColumn) {
    case colMsgType:
      return QStringLiteral("BSD");
    case colProcessID:
      return AMessage.ProcessID() < 1 ? QVariant() : QVariant(AMessage.ProcessID());
    case colMessage:
      return Text(CellMessageText(AMessage.MessageContent()));
    default:
      break;
    }
  }
  // The columns both kinds fill alike.
  switch (AColumn) {
  case colHost:
    return Text(AMessage.Host());
  case colSeverity:
    return Text(AMessage.SeverityString());
  case colFacility:
    return Text(AMessage.FacilityString());
  case colTimeStamp:
    // The editors store -2 for "the time of sending".
    return AMessage.TimeStamp() > 0 ? Text(AMessage.TimeStampString()) : QStringLiteral("Now");
  case colProcess:
    return Text(AMessage.Process());
  default:
    return {};
  }
}

QString TMessageGridModel::MessageHint(const TBaseSysLogMessage &AMessage) {
  return Text(AMessage.SendMessageOnly() ? AMessage.MessageContent() : AMessage.EncodedMessage());
}

int TMessageGridModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : FRowCount; }

int TMessageGridModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant TMessageGridModel::data(const QModelIndex &index, int role) const {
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
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
    return FCaptions[section];
  return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- sorting -------------------------------------------------------------------

bool TMessageSortProxy::CellLessThan(int AColumn, const QVariant &ALeft, const QVariant &ARight) {
  // Empty cells (a Process ID below 1) come first.
  if (!ALeft.isValid() || !ARight.isValid())
    return !ALeft.isValid() && ARight.isValid();
  if (AColumn == TMessageGridModel::colHost) {
    uint32_t left = 0;
    uint32_t right = 0;
    if (TUtilities::TryDottedQuadToUInt32(ALeft.toString().toStdString(), left) &&
        TUtilities::TryDottedQuadToUInt32(ARight.toString().toStdString(), right))
      return left < right;
  }
  if (ALeft.typeId() == QMetaType::Int && ARight.typeId() == QMetaType::Int)
    return ALeft.toInt() < ARight.toInt();
  return ALeft.toString().compare(ARight.toString(), Qt::CaseSensitive) < 0;
}

bool TMessageSortProxy::lessThan(const QModelIndex &source_left, const QModelIndex &source_right) const {
  return CellLessThan(source_left.column(), sourceModel()->data(source_left, sortRole()),
                      sourceModel()->data(source_right, sortRole()));
}

// ---- the bound grid --------------------------------------------------------------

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
  FView->setSortingEnabled(true);
  // Section sizes set before the model is bound are lost.
  for (int column = 0; column < TMessageGridModel::ColumnCount; ++column)
    if (ColumnWidths[column] > 0)
      FView->horizontalHeader()->resizeSection(column, ColumnWidths[column]);
  FView->horizontalHeader()->resizeSection(TMessageGridModel::colTimeStamp, TimeStampColumnWidth(*FView));

  QItemSelectionModel *selection = FView->selectionModel();
  connect(selection, &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex &current) { emit CurrentRowChanged(ListIndexOfRow(current.row())); });
  connect(selection, &QItemSelectionModel::selectionChanged, this, [this] { emit SelectionChanged(); });
}

std::vector<int> TMessageGrid::SelectedRows() const {
  // selectedRows() comes in the order of clicking; the grid's order is the
  // proxy's.
  std::vector<int> viewRows;
  for (const QModelIndex &index : FView->selectionModel()->selectedRows())
    viewRows.push_back(index.row());
  std::sort(viewRows.begin(), viewRows.end());
  viewRows.erase(std::unique(viewRows.begin(), viewRows.end()), viewRows.end());
  std::vector<int> rows;
  rows.reserve(viewRows.size());
  for (int viewRow : viewRows) {
    const int listIndex = ListIndexOfRow(viewRow);
    if (listIndex >= 0)
      rows.push_back(listIndex);
  }
  return rows;
}

int TMessageGrid::CurrentRow() const { return ListIndexOfRow(FView->selectionModel()->currentIndex().row()); }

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
