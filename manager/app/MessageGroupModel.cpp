/*
 * Turns the flat row order of the sort proxy into a tree of TNode objects and answers the view's
 * questions from it. Every index carries a pointer to the node that holds its row, so replacing
 * the nodes makes all earlier indexes unusable, and Rebuild has to run between beginResetModel and
 * endResetModel. Signals from the proxy start the rebuilds, and a sort asked of the tree goes to
 * the proxy and comes back as such a signal. Nodes store list indexes, through which cell values
 * are read from the proxy's source model, while FLeaves leads from a list index back to its row.
 */
#include "manager/app/MessageGroupModel.h"

#include "foundation/Format.h"
#include "manager/app/MessageGrid.h"
#include "manager/services/QtText.h"
#include "manager/services/StringTable.h"

#include <QFont>
#include <QHash>

#include <algorithm>
#include <utility>

namespace {

// String-table row of a group row's caption: column, value, count.
constexpr int GroupCaptionRow = 364;
// data() fills in two texts and an int in this order, so a changed text must keep the fields'
// types and order. A group with caption Host, value web1 and three messages reads "Host: web1
// (Count: 3)".
constexpr const char *GroupCaptionText = "%s: %s (Count: %d)";

} // namespace

// A group, or the root. The rows under a group are its groups, or at the last
// level its messages. Indexes point at the node that holds their row.
struct TMessageGroupModel::TNode {
  // Null in the root alone. The parent owns this node through Groups, so the plain pointer stays
  // valid as long as the node lives.
  TNode *Parent = nullptr;
  // Position in Parent->Groups, which parent() needs to build the index of this group.
  int Row = 0;
  int Column = -1;
  QString Value;
  // Messages at any depth below, unlike Rows(), which counts direct children. A group of two
  // subgroups with 3 and 4 messages has Count 7 and Rows() 2.
  int Count = 0;
  // GroupRows fills either Groups or Messages, never both, and the other methods tell group rows
  // from message rows by whether Groups is empty.
  std::vector<std::unique_ptr<TNode>> Groups;
  // Rows of the source model, not of the proxy.
  std::vector<int> Messages;

  int Rows() const { return static_cast<int>(Groups.empty() ? Messages.size() : Groups.size()); }
};

TMessageGroupModel::TMessageGroupModel(TMessageSortProxy *ASort, QObject *parent)
    : QAbstractItemModel(parent), FSort(ASort), FRoot(std::make_unique<TNode>()) {
  // FColumns is still empty here, so this sets the caption format without regrouping.
  SetLanguage(TStringTable::FirstLanguage);
  // The proxy's reset is passed on in two halves, keeping this model's reset open while the list
  // is replaced. FNewList is set before beginResetModel and cleared after endResetModel because
  // both emit signals whose receivers may ask ResettingForNewList().
  connect(FSort, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    FNewList = true;
    beginResetModel();
  });
  connect(FSort, &QAbstractItemModel::modelReset, this, [this] {
    Rebuild();
    endResetModel();
    FNewList = false;
  });
  // These signals arrive after the proxy has its new order, so Regroup can read it at once.
  // FNewList stays false for them.
  connect(FSort, &QAbstractItemModel::layoutChanged, this, &TMessageGroupModel::Regroup);
  connect(FSort, &QAbstractItemModel::rowsInserted, this, &TMessageGroupModel::Regroup);
  connect(FSort, &QAbstractItemModel::rowsRemoved, this, &TMessageGroupModel::Regroup);
  connect(FSort, &QAbstractItemModel::dataChanged, this, &TMessageGroupModel::SourceCellsChanged);
  // Group rows contain the header's text, so a new header caption changes their cells as well.
  connect(FSort, &QAbstractItemModel::headerDataChanged, this,
          [this](Qt::Orientation AOrientation, int AFirst, int ALast) {
            emit headerDataChanged(AOrientation, AFirst, ALast);
            CaptionsChanged();
          });
  Rebuild();
}

// Defined here, where TNode is complete, because unique_ptr needs the whole type to delete it.
TMessageGroupModel::~TMessageGroupModel() = default;

bool TMessageGroupModel::IsGroupable(int AColumn) {
  return AColumn == TMessageGridModel::colCategory || AColumn == TMessageGridModel::colMsgType ||
         AColumn == TMessageGridModel::colHost || AColumn == TMessageGridModel::colTimeStamp;
}

// The first occurrence decides a column's place: Host, Severity, Host, Category gives Host,
// Category.
std::vector<int> TMessageGroupModel::GroupableColumns(const std::vector<int> &AColumns) {
  std::vector<int> columns;
  for (int column : AColumns)
    if (IsGroupable(column) && std::find(columns.begin(), columns.end(), column) == columns.end())
      columns.push_back(column);
  return columns;
}

void TMessageGroupModel::SetGroupColumns(const std::vector<int> &AColumns) {
  beginResetModel();
  FColumns = GroupableColumns(AColumns);
  Rebuild();
  endResetModel();
}

// Regrouping uses the proxy's collator as it is at this moment, so the proxy needs its new
// language before this call.
void TMessageGroupModel::SetLanguage(int ALanguageID) {
  FCaptionFormat = TStringTable::RowOr(ALanguageID, GroupCaptionRow, GroupCaptionText);
  // The order of the groups follows the language too.
  if (!FColumns.empty())
    Regroup();
}

// ---- the tree ----

void TMessageGroupModel::Regroup() {
  beginResetModel();
  Rebuild();
  endResetModel();
}

// The caller must have begun a model reset, since the old nodes are destroyed in the first line.
void TMessageGroupModel::Rebuild() {
  FRoot = std::make_unique<TNode>();
  FLeaves.clear();
  // Not grouped, the tree is not shown: it holds nothing then.
  if (FColumns.empty())
    return;
  const QAbstractItemModel *messages = FSort->sourceModel();
  // Sized by the source, not the proxy, because it is addressed by list index. A message the proxy
  // does not show keeps the default leaf: no group, row and position -1.
  FLeaves.assign(messages ? static_cast<size_t>(messages->rowCount()) : 0, TLeaf());
  std::vector<int> order;
  order.reserve(FLeaves.size());
  for (int row = 0; row < FSort->rowCount(); ++row) {
    const int listIndex = FSort->mapToSource(FSort->index(row, 0)).row();
    if (listIndex >= 0 && static_cast<size_t>(listIndex) < FLeaves.size())
      order.push_back(listIndex);
  }
  // One counter shared by the whole recursion, so positions run on from group to group.
  int position = 0;
  GroupRows(*FRoot, std::move(order), 0, position);
}

// Splits the messages by the column of this level and calls itself for each value, depth first,
// until the columns are used up. That order makes APosition count from top to bottom.
void TMessageGroupModel::GroupRows(TNode &ANode, std::vector<int> &&AListIndexes, size_t ALevel,
                                   int &APosition) {
  ANode.Count = static_cast<int>(AListIndexes.size());
  if (ALevel == FColumns.size()) {
    // If the first group holds list indexes 4, 1, 7, they get rows 0, 1, 2 and positions 0, 1, 2;
    // the next last-level group starts again at row 0 but at position 3. This must come before the
    // list is moved away below.
    for (size_t row = 0; row < AListIndexes.size(); ++row)
      FLeaves[static_cast<size_t>(AListIndexes[row])] = {&ANode, static_cast<int>(row), APosition++};
    ANode.Messages = std::move(AListIndexes);
    return;
  }

  // The messages of each value, in the order the proxy shows them.
  const int column = FColumns[ALevel];
  const QAbstractItemModel *messages = FSort->sourceModel();
  struct TBucket {
    QVariant Value;
    std::vector<int> ListIndexes;
  };
  std::vector<TBucket> buckets;
  // Holds places in buckets rather than pointers, which would dangle when the vector grows. The
  // key is the exact text, so Web and web become separate groups.
  QHash<QString, size_t> bucketOf;
  for (int listIndex : AListIndexes) {
    QVariant value = messages->index(listIndex, column).data();
    const QString text = value.toString();
    auto found = bucketOf.constFind(text);
    if (found == bucketOf.constEnd()) {
      found = bucketOf.insert(text, buckets.size());
      buckets.push_back({std::move(value), {}});
    }
    buckets[*found].ListIndexes.push_back(listIndex);
  }

  // Values in the grid's order for that column; values that compare alike
  // (Web, web) by their exact text.
  const QCollator &collator = FSort->Collator();
  auto less = [column, &collator](const QVariant &ALeft, const QVariant &ARight) {
    if (TMessageSortProxy::CellLessThan(column, ALeft, ARight, collator))
      return true;
    if (TMessageSortProxy::CellLessThan(column, ARight, ALeft, collator))
      return false;
    return ALeft.toString() < ARight.toString();
  };
  const bool descending = FSort->sortColumn() == column && FSort->sortOrder() == Qt::DescendingOrder;
  std::stable_sort(buckets.begin(), buckets.end(), [&](const TBucket &ALeft, const TBucket &ARight) {
    // Descending swaps the operands instead of negating the result; a negated test would be true
    // for equal values, which a sort's comparison must not be.
    return descending ? less(ARight.Value, ALeft.Value) : less(ALeft.Value, ARight.Value);
  });

  ANode.Groups.reserve(buckets.size());
  for (TBucket &bucket : buckets) {
    auto group = std::make_unique<TNode>();
    group->Parent = &ANode;
    // Taken before the group is added, so the current size is the row it will get.
    group->Row = static_cast<int>(ANode.Groups.size());
    group->Column = column;
    group->Value = bucket.Value.toString();
    // The leaves and subgroups store this node's address during the call. Moving the unique_ptr
    // into Groups afterwards does not move the node, so those addresses hold.
    GroupRows(*group, std::move(bucket.ListIndexes), ALevel + 1, APosition);
    ANode.Groups.push_back(std::move(group));
  }
}

// A change in a grouped column can move messages between groups and needs a rebuild; otherwise the
// tree's shape stays and the views just repaint.
void TMessageGroupModel::SourceCellsChanged(const QModelIndex &ATopLeft, const QModelIndex &ABottomRight) {
  for (int column : FColumns)
    if (column >= ATopLeft.column() && column <= ABottomRight.column()) {
      Regroup();
      return;
    }
  // The groups stand; the rows of each last-level group hear of the change.
  std::vector<TNode *> pending{FRoot.get()};
  while (!pending.empty()) {
    TNode *node = pending.back();
    pending.pop_back();
    for (auto &group : node->Groups)
      pending.push_back(group.get());
    // Neighbouring proxy rows may lie in different groups, so the changed row range is not
    // translated: all rows of the group are reported, limited to the changed columns.
    if (node->Groups.empty() && !node->Messages.empty())
      emit dataChanged(createIndex(0, ATopLeft.column(), node),
                       createIndex(node->Rows() - 1, ABottomRight.column(), node));
  }
}

void TMessageGroupModel::CaptionsChanged() {
  for (const QModelIndex &group : GroupIndexes())
    emit dataChanged(group, group);
}

// ---- what a row is ----

TMessageGroupModel::TNode *TMessageGroupModel::NodeOf(const QModelIndex &AIndex) const {
  // Null means a message row, an invalid index or one of another model, whose internal pointer
  // would not be a TNode. The root is never returned; callers treat it separately.
  if (!AIndex.isValid() || AIndex.model() != this)
    return nullptr;
  auto *holder = static_cast<TNode *>(AIndex.internalPointer());
  if (holder->Groups.empty() || AIndex.row() >= static_cast<int>(holder->Groups.size()))
    return nullptr;
  return holder->Groups[static_cast<size_t>(AIndex.row())].get();
}

bool TMessageGroupModel::IsGroup(const QModelIndex &AIndex) const { return NodeOf(AIndex) != nullptr; }

int TMessageGroupModel::ListIndex(const QModelIndex &AIndex) const {
  if (!AIndex.isValid() || AIndex.model() != this)
    return -1;
  const auto *holder = static_cast<const TNode *>(AIndex.internalPointer());
  if (!holder->Groups.empty() || AIndex.row() >= static_cast<int>(holder->Messages.size()))
    return -1;
  return holder->Messages[static_cast<size_t>(AIndex.row())];
}

QModelIndex TMessageGroupModel::IndexOfListIndex(int AListIndex) const {
  if (AListIndex < 0 || static_cast<size_t>(AListIndex) >= FLeaves.size())
    return {};
  const TLeaf &leaf = FLeaves[static_cast<size_t>(AListIndex)];
  // No group is set for a message the proxy does not show, which gives an invalid index.
  return leaf.Group ? createIndex(leaf.Row, 0, leaf.Group) : QModelIndex();
}

int TMessageGroupModel::DisplayPosition(int AListIndex) const {
  if (AListIndex < 0 || static_cast<size_t>(AListIndex) >= FLeaves.size())
    return -1;
  return FLeaves[static_cast<size_t>(AListIndex)].Position;
}

// Climbs from the group to the root, putting each value in front. A message row gives an empty
// path, because NodeOf returns null for it.
QStringList TMessageGroupModel::GroupPath(const QModelIndex &AIndex) const {
  QStringList path;
  for (const TNode *node = NodeOf(AIndex); node && node != FRoot.get(); node = node->Parent)
    path.prepend(node->Value);
  return path;
}

std::vector<QModelIndex> TMessageGroupModel::GroupIndexes() const {
  std::vector<QModelIndex> indexes;
  std::vector<TNode *> pending{FRoot.get()};
  while (!pending.empty()) {
    TNode *node = pending.back();
    pending.pop_back();
    // Pushed last to first so that the stack returns them in display order: A with subgroups A1
    // and A2, then B, comes out as A, A1, A2, B.
    for (auto group = node->Groups.rbegin(); group != node->Groups.rend(); ++group) {
      pending.push_back(group->get());
    }
    if (node != FRoot.get())
      indexes.push_back(createIndex(node->Row, 0, node->Parent));
  }
  return indexes;
}

// ---- the model ----

QModelIndex TMessageGroupModel::index(int row, int column, const QModelIndex &parent) const {
  if (column < 0 || column >= columnCount() || row < 0)
    return {};
  // A message row as parent has no node, so it gets no children.
  TNode *holder = parent.isValid() ? NodeOf(parent) : FRoot.get();
  if (!holder || row >= holder->Rows())
    return {};
  return createIndex(row, column, holder);
}

QModelIndex TMessageGroupModel::parent(const QModelIndex &child) const {
  if (!child.isValid())
    return {};
  // The pointer is the node holding the child's row, which is already the parent. What remains is
  // to find that node's own row in its parent; rows held by the root are top rows and have none.
  const auto *holder = static_cast<const TNode *>(child.internalPointer());
  if (holder == FRoot.get() || !holder->Parent)
    return {};
  return createIndex(holder->Row, 0, holder->Parent);
}

int TMessageGroupModel::rowCount(const QModelIndex &parent) const {
  if (!parent.isValid())
    return FRoot->Rows();
  // By Qt's convention the children hang under column 0 alone.
  if (parent.column() != 0)
    return 0;
  const TNode *node = NodeOf(parent);
  return node ? node->Rows() : 0;
}

int TMessageGroupModel::columnCount(const QModelIndex &) const { return TMessageGridModel::ColumnCount; }

bool TMessageGroupModel::hasChildren(const QModelIndex &parent) const { return rowCount(parent) > 0; }

QVariant TMessageGroupModel::data(const QModelIndex &index, int role) const {
  if (const TNode *group = NodeOf(index)) {
    if (index.column() != 0)
      return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
      const std::string caption = S(FSort->headerData(group->Column, Qt::Horizontal).toString());
      return Q(FormatRow(FCaptionFormat.c_str(), caption, S(group->Value), group->Count));
    }
    if (role == Qt::FontRole) {
      QFont font;
      font.setBold(true);
      return font;
    }
    return {};
  }
  const int listIndex = ListIndex(index);
  const QAbstractItemModel *messages = FSort->sourceModel();
  if (listIndex < 0 || !messages)
    return {};
  // Read from the source with the role passed through, since a list index is a source row and not
  // a proxy row.
  return messages->index(listIndex, index.column()).data(role);
}

QVariant TMessageGroupModel::headerData(int section, Qt::Orientation orientation, int role) const {
  return FSort->headerData(section, orientation, role);
}

Qt::ItemFlags TMessageGroupModel::flags(const QModelIndex &index) const {
  if (!index.isValid())
    return Qt::NoItemFlags;
  // A group row can be the current row (to open or close it from the
  // keyboard) but is never part of the selection.
  if (IsGroup(index))
    return Qt::ItemIsEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// Nothing is rebuilt here: the proxy's layoutChanged calls Regroup, so indexes taken before a sort
// must not be used after it.
void TMessageGroupModel::sort(int column, Qt::SortOrder order) { FSort->sort(column, order); }
