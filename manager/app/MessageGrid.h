#pragma once
// The main window's message grid: a table model that serves rows and cells
// straight from the window's message list (row i is message i, the model keeps
// no copy of any message or cell), the sort proxy that orders the Host column
// with IPv4 addresses by number and texts as people read them, and the binding
// of both to the window's table view (whole rows, several at once, no editing
// in place), with grouping by columns in a tree shown in the table's place.
#include "model/SysLogMessageCollection.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QObject>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStringList>

#include <vector>

class QAbstractItemView;
class QHeaderView;
class QItemSelection;
class QMenu;
class QTableView;
class QTreeView;
class TGroupByPanel;
class TMessageGroupModel;

class TMessageGridModel : public QAbstractTableModel {
  Q_OBJECT

public:
  // The column's ID is its logical section; moving a column does not change it.
  enum TColumn {
    colCategory,
    colMsgType,
    colHost,
    colSeverity,
    colFacility,
    colTimeStamp,
    colProcess,
    colProcessID,
    colMessage,
    ColumnCount
  };

  // Longest message text a Message cell shows; a longer one shows TooLongText.
  static constexpr int MaxCellText = 32000;
  static constexpr const char *TooLongText = "<Message Content To Large To Display>";
  static constexpr const char *NoneText = "<None>";

  // AMessages stays the caller's and must outlive the model.
  explicit TMessageGridModel(TSysLogMessageCollection *AMessages, QObject *parent = nullptr);

  TSysLogMessageCollection &Messages() { return *FMessages; }
  const TSysLogMessageCollection &Messages() const { return *FMessages; }

  // Puts AMessages in place of the list the grid shows, in one reset.
  void ReplaceMessages(TSysLogMessageCollection &&AMessages);
  // Moves AMessages onto the end of the list as inserted rows.
  void AppendMessages(TSysLogMessageCollection &&AMessages);
  // After the list was changed in place: one notice for every row, or a reset
  // when the number of messages changed.
  void MessagesChanged();

  // Header captions from the string table in the given language.
  void SetLanguage(int ALanguageID);

  // A cell as the grid shows it: text, the Process ID as an int, or a null
  // value for an empty Process ID.
  static QVariant CellValue(const TBaseSysLogMessage &AMessage, int AColumn);
  // The Message cell's tool tip: the whole text of a text-only message, else
  // the whole wire text, never cut.
  static QString MessageHint(const TBaseSysLogMessage &AMessage);

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
  TSysLogMessageCollection *FMessages;
  // The row count the views were last told; the list may differ from it for
  // a moment while a command changes it in place.
  int FRowCount = 0;
  QString FCaptions[ColumnCount];
};

// Sorts the Host column with two dotted quads by their unsigned value and
// other hosts by their text as they are; numbers as numbers, empty cells
// first; every other text as people read it: without regard to case and by the
// rules of the language the grid is shown in (auth, db, Web).
class TMessageSortProxy : public QSortFilterProxyModel {
  Q_OBJECT

public:
  explicit TMessageSortProxy(QObject *parent = nullptr);

  // The ordering itself, on two cell values of a column, with the texts
  // compared by ACollator.
  static bool CellLessThan(int AColumn, const QVariant &ALeft, const QVariant &ARight,
                           const QCollator &ACollator);
  // The same in the grid's first language.
  static bool CellLessThan(int AColumn, const QVariant &ALeft, const QVariant &ARight);
  // How texts compare in a language (1..5): case-blind, by its locale.
  static QCollator TextCollator(int ALanguageID);

  // Texts compare by the rules of this language from now on; a sorted grid is
  // sorted again.
  void SetLanguage(int ALanguageID);
  const QCollator &Collator() const { return FCollator; }

protected:
  bool lessThan(const QModelIndex &source_left, const QModelIndex &source_right) const override;

private:
  QCollator FCollator;
};

// The model and proxy bound to the window's table view, and, once grouping is
// added, the group-by area above it and the tree that shows the groups in the
// table's place while the grid is grouped. Both views share the order, the
// column widths and the selection; the commands read the selection from here,
// whichever view shows it.
class TMessageGrid : public QObject {
  Q_OBJECT

public:
  // AView shows the list; AMessages stays the caller's and must outlive the grid.
  TMessageGrid(QTableView *AView, TSysLogMessageCollection *AMessages, QObject *parent = nullptr);

  // Puts the group-by area above the table and the grouped view (hidden until
  // the grid is grouped) beside it in the table's layout, and gives both
  // views' headers the menu to group and ungroup. Needs the table in a box
  // layout; does nothing otherwise.
  void AddGrouping();

  QTableView *View() const { return FView; }
  // The grouped view and the group-by area; nullptr until AddGrouping.
  QTreeView *GroupedView() const { return FTree; }
  TGroupByPanel *GroupByPanel() const { return FPanel; }
  // The view the grid shows now: the table, or the tree while grouped.
  QAbstractItemView *ActiveView() const;
  TMessageGridModel &Model() { return *FModel; }
  TMessageSortProxy &Proxy() { return *FProxy; }
  TMessageGroupModel *Groups() const { return FGroups; }
  TSysLogMessageCollection &Messages() { return FModel->Messages(); }

  // ---- grouping ----
  // The grouped columns, outermost first; empty when the grid is flat.
  std::vector<int> GroupColumns() const;
  // Groups by these columns (those that cannot be grouped by are left out);
  // none shows the flat table again. The selection stays.
  void SetGroupColumns(const std::vector<int> &AColumns);
  // Groups by a column at a level (0 the outermost; past the last, the
  // innermost); a grouped column moves there.
  void GroupBy(int AColumn, int ALevel = -1);
  void Ungroup(int AColumn);
  // The headers' menu for a column, its items shown and enabled for it.
  QMenu *HeaderMenu(int AColumn);

  // ---- selection ----
  // List indexes of the selected rows, top to bottom as the grid now shows
  // them, grouped or not; group rows select nothing.
  std::vector<int> SelectedRows() const;
  // List index of the current row; -1 when there is none or it is a group.
  int CurrentRow() const;
  // Selects every message row, also those in closed groups.
  void SelectAll();
  // Selects these messages (list indexes) and makes ACurrent the current row.
  void SelectListIndexes(const std::vector<int> &AListIndexes, int ACurrent = -1);
  // The list index of a row of the table (a proxy row), and back; -1 when none.
  int ListIndexOfRow(int AViewRow) const;
  int RowOfListIndex(int AListIndex) const;

  void SetLanguage(int ALanguageID);

signals:
  // The current row moved; AListIndex is -1 when there is no current row.
  void CurrentRowChanged(int AListIndex);
  void SelectionChanged();
  // The grid was right-clicked (in either view) at this screen position.
  void ContextMenuRequested(const QPoint &AGlobalPos);

protected:
  // Ctrl+A in the grouped view selects what Select All selects.
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void WatchView(QAbstractItemView *AView);
  void ShowHeaderMenu(QHeaderView *AHeader, const QPoint &APos);
  int DraggableColumnAt(const QHeaderView *AHeader, const QPoint &APos) const;
  void ShowGrouping(const std::vector<int> &AColumns);
  // The grouped columns on the area's buttons, with their captions.
  void ShowPanelColumns();
  void MirrorHeader(QHeaderView *AFrom, QHeaderView *ATo);
  void FormatTree();

  QTableView *FView;
  TMessageGridModel *FModel;
  TMessageSortProxy *FProxy;
  TMessageGroupModel *FGroups = nullptr;
  QTreeView *FTree = nullptr;
  TGroupByPanel *FPanel = nullptr;
  QMenu *FHeaderMenu = nullptr;
  int FHeaderMenuColumn = -1;
  int FLanguageID = 1;
  // Groups the operator closed, by their values, kept while the grouping stays.
  QSet<QStringList> FClosedGroups;
  // The selection across a rebuild of the groups.
  std::vector<int> FKeptRows;
  int FKeptCurrent = -1;
  bool FFormatting = false;
  bool FMirroring = false;
  bool FSwitching = false;
};
