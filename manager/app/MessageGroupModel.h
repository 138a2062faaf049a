#pragma once
// The message grid grouped by one or more columns: a tree over the grid's sort
// proxy whose top rows are the groups of the first column, each holding the
// groups of the next column and, at the last level, the message rows in the
// order the proxy sorts them. A group row shows the column, the value and how
// many messages it holds; it cannot be selected. Groups follow their values in
// ascending order (descending while the grid is sorted on that column that
// way). The tree is built afresh whenever the list, its order or a grouped cell
// changes; other cell changes reach the views as they are. Without grouped
// columns it is empty.
#include <QAbstractItemModel>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class TMessageSortProxy;

class TMessageGroupModel : public QAbstractItemModel {
  Q_OBJECT

public:
  // ASort sorts the grid's message model; both must outlive this model.
  explicit TMessageGroupModel(TMessageSortProxy *ASort, QObject *parent = nullptr);
  ~TMessageGroupModel() override;

  // Category, Type, Host and Time Stamp can be grouped by.
  static bool IsGroupable(int AColumn);
  // These columns without those that cannot be grouped by and repeats.
  static std::vector<int> GroupableColumns(const std::vector<int> &AColumns);

  // The grouped columns, outermost first; columns that cannot be grouped by
  // and repeated ones are left out. Resets the model.
  void SetGroupColumns(const std::vector<int> &AColumns);
  const std::vector<int> &GroupColumns() const { return FColumns; }

  // Group captions in language 1..5.
  void SetLanguage(int ALanguageID);

  // What a row of this model is.
  bool IsGroup(const QModelIndex &AIndex) const;
  // The list index of a message row; -1 for a group row or no row.
  int ListIndex(const QModelIndex &AIndex) const;
  // The row of a message, in column 0; invalid when the list has no such index.
  QModelIndex IndexOfListIndex(int AListIndex) const;
  // Where the message stands among all messages from top to bottom, whether
  // its group is open or not; -1 for an index the list does not have.
  int DisplayPosition(int AListIndex) const;
  // The values of a group row and the groups around it, outermost first.
  QStringList GroupPath(const QModelIndex &AIndex) const;
  // Every group row, parents before their groups.
  std::vector<QModelIndex> GroupIndexes() const;
  // True while a reset comes from a new list in the grid's model (the rows
  // then hold other messages).
  bool ResettingForNewList() const { return FNewList; }

  QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex &child) const override;
  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;
  // Sorting the tree sorts the grid's proxy; the messages inside each group
  // follow it.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
  struct TNode;
  TNode *NodeOf(const QModelIndex &AIndex) const;
  void Rebuild();
  void Regroup();
  void SourceCellsChanged(const QModelIndex &ATopLeft, const QModelIndex &ABottomRight);
  void GroupRows(TNode &ANode, std::vector<int> &&AListIndexes, size_t ALevel, int &APosition);
  void CaptionsChanged();

  TMessageSortProxy *FSort;
  std::vector<int> FColumns;
  std::unique_ptr<TNode> FRoot;
  // Per list index: the group holding it, its row there and its place from the
  // top.
  struct TLeaf {
    TNode *Group = nullptr;
    int Row = -1;
    int Position = -1;
  };
  std::vector<TLeaf> FLeaves;
  // The group caption's row, read once per language.
  std::string FCaptionFormat;
  bool FNewList = false;
};
