#pragma once
// The main window's message grid: a table model that serves rows and cells
// straight from the window's message list (row i is message i, the model keeps
// no copy of any message or cell), the sort proxy that orders the Host column
// with IPv4 addresses by number, and the binding of both to the window's
// table view (whole rows, several at once, no editing in place).
#include "model/SysLogMessageCollection.h"

#include <QAbstractTableModel>
#include <QObject>
#include <QSortFilterProxyModel>

#include <vector>

class QItemSelection;
class QTableView;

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

// Sorts the Host column with two dotted quads by their unsigned value, every
// other pair by value (numbers as numbers, texts as texts, empty cells first).
class TMessageSortProxy : public QSortFilterProxyModel {
  Q_OBJECT

public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

  // The ordering itself, on two cell values of a column.
  static bool CellLessThan(int AColumn, const QVariant &ALeft, const QVariant &ARight);

protected:
  bool lessThan(const QModelIndex &source_left, const QModelIndex &source_right) const override;
};

// The model and proxy bound to the window's table view.
class TMessageGrid : public QObject {
  Q_OBJECT

public:
  // AView shows the list; AMessages stays the caller's and must outlive the grid.
  TMessageGrid(QTableView *AView, TSysLogMessageCollection *AMessages, QObject *parent = nullptr);

  QTableView *View() const { return FView; }
  TMessageGridModel &Model() { return *FModel; }
  TMessageSortProxy &Proxy() { return *FProxy; }
  TSysLogMessageCollection &Messages() { return FModel->Messages(); }

  // List indexes of the selected rows, top to bottom as the grid now sorts them.
  std::vector<int> SelectedRows() const;
  // List index of the current row; -1 when there is none.
  int CurrentRow() const;
  // The list index of a row on screen (a proxy row), and back; -1 when none.
  int ListIndexOfRow(int AViewRow) const;
  int RowOfListIndex(int AListIndex) const;

  void SetLanguage(int ALanguageID) { FModel->SetLanguage(ALanguageID); }

signals:
  // The current row moved; AListIndex is -1 when there is no current row.
  void CurrentRowChanged(int AListIndex);
  void SelectionChanged();

private:
  QTableView *FView;
  TMessageGridModel *FModel;
  TMessageSortProxy *FProxy;
};
