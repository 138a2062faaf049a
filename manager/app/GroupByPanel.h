#pragma once
// The group-by area above the message grid: a column header dropped onto it
// groups the grid by that column, at the place among the grouped columns where
// it is dropped. It shows one button per grouped column, outermost first; a
// button can be dragged to another place, and its menu ungroups that column or
// all of them. The area only shows and reports; the grid decides what is
// grouped.
//
// TColumnDragSource starts the drag of a grid column from a header section or
// from one of the area's buttons.
#include <QFrame>
#include <QPoint>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QLabel;
class QMenu;
class QMimeData;
class QToolButton;

class TGroupByPanel : public QFrame {
  Q_OBJECT

public:
  // What a dragged grid column carries: its column number.
  static constexpr const char *ColumnMimeType = "application/x-quendrel-grid-column";
  static QMimeData *ColumnMimeData(int AColumn);
  // The column a drag carries; -1 for anything else.
  static int ColumnOf(const QMimeData *AData);

  explicit TGroupByPanel(QWidget *parent = nullptr);

  // The grouped columns with their captions, outermost first.
  void ShowColumns(const std::vector<std::pair<int, QString>> &AColumns);
  std::vector<int> Columns() const;
  // The button of a grouped column; nullptr when it is not grouped.
  QToolButton *ColumnButton(int AColumn) const;
  // The menu a column's button opens (Remove From Grouping, Clear Grouping).
  QMenu *ButtonMenu(int AColumn);
  // The place among the buttons that a drop at this x position takes.
  int LevelAt(int AX) const;
  // Every button, shown or not, left to right.
  const std::vector<QToolButton *> &Buttons() const { return FButtons; }

  void SetLanguage(int ALanguageID);

signals:
  // A column was dropped to be grouped at this level (0 is the outermost).
  void ColumnDropped(int AColumn, int ALevel);
  void ColumnRemoved(int AColumn);
  void ClearRequested();

protected:
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;

private:
  // As many as there are columns to group by.
  static constexpr int ButtonCount = 4;
  void AddButton();

  QLabel *FHint;
  // One button per grouped column; the first FShown are in use.
  std::vector<QToolButton *> FButtons;
  size_t FShown = 0;
  QMenu *FMenu;
  QString FRemoveText;
  QString FClearText;
  int FMenuColumn = -1;
};

class TColumnDragSource : public QObject {
  Q_OBJECT

public:
  // Drags from AWidget carry the column that AColumnAt names for the point
  // where the mouse went down; -1 there starts no drag.
  TColumnDragSource(QWidget *AWidget, std::function<int(const QPoint &)> AColumnAt);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QWidget *FWidget;
  std::function<int(const QPoint &)> FColumnAt;
  QPoint FStart;
  int FColumn = -1;
};
