/*
 * Shows the columns the grid is grouped by as a row of buttons, and lets columns be dragged in,
 * moved or removed. The panel does not regroup anything itself: it emits ColumnDropped,
 * ColumnRemoved or ClearRequested, and displays whatever ShowColumns is then given.
 * TColumnDragSource starts the drags by watching a widget's mouse events; the panel's own buttons
 * use it too, so moving a column within the area takes the same path as dropping a new one.
 */
#include "manager/app/GroupByPanel.h"

#include "manager/services/QtText.h"
#include "manager/services/StringTable.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolButton>

#include <algorithm>

namespace {

// String-table rows of the area and its menus.
enum TGroupByRow {
  rowDropHint = 360,
  rowRemoveFromGrouping = 362,
  rowClearGrouping = 363,
};

} // namespace

// The column travels as decimal text, so column 3 is the bytes "3". The caller owns the result
// until it hands it to a drag.
QMimeData *TGroupByPanel::ColumnMimeData(int AColumn) {
  auto *data = new QMimeData;
  data->setData(QString::fromLatin1(ColumnMimeType), QByteArray::number(AColumn));
  return data;
}

// Gives -1 for missing data, a foreign format, text that is no number and a negative number, so
// callers need only test for 0 or more.
int TGroupByPanel::ColumnOf(const QMimeData *AData) {
  const QString type = QString::fromLatin1(ColumnMimeType);
  if (!AData || !AData->hasFormat(type))
    return -1;
  bool ok = false;
  const int column = AData->data(type).toInt(&ok);
  return ok && column >= 0 ? column : -1;
}

TGroupByPanel::TGroupByPanel(QWidget *parent)
    : QFrame(parent), FHint(new QLabel(this)), FMenu(new QMenu(this)) {
  setObjectName(QStringLiteral("pnGroupBy"));
  setFrameShape(QFrame::StyledPanel);
  setAcceptDrops(true);
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 3, 6, 3);
  layout->setSpacing(4);
  FHint->setObjectName(QStringLiteral("lbGroupByHint"));
  FHint->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(FHint);
  layout->addStretch(1);
  // Keeps the area as tall when the hint is hidden as when it shows.
  setMinimumHeight(FHint->sizeHint().height() + 16);
  // One button for each column that can be grouped by, made at once so that
  // they take their place in the tab order with the area.
  for (int button = 0; button < ButtonCount; ++button)
    AddButton();

  FMenu->setObjectName(QStringLiteral("ppmGroupBy"));
  // Remove must stay the first action and clear the second, because SetLanguage and ButtonMenu
  // reach them by position.
  auto *remove = FMenu->addAction(QString());
  remove->setObjectName(QStringLiteral("ppmiRemoveFromGrouping"));
  connect(remove, &QAction::triggered, this, [this] {
    if (FMenuColumn >= 0)
      emit ColumnRemoved(FMenuColumn);
  });
  auto *clear = FMenu->addAction(QString());
  clear->setObjectName(QStringLiteral("ppmiClearGrouping"));
  connect(clear, &QAction::triggered, this, &TGroupByPanel::ClearRequested);
  // Comes last because it writes to the hint, both menu actions and the buttons, which must exist
  // by then.
  SetLanguage(TStringTable::FirstLanguage);
}

void TGroupByPanel::SetLanguage(int ALanguageID) {
  FHint->setText(
      Q(TStringTable::RowOr(ALanguageID, rowDropHint, "Drag a column header here to group by that column")));
  setAccessibleName(FHint->text());
  FRemoveText = Q(TStringTable::RowOr(ALanguageID, rowRemoveFromGrouping, "Remove From Grouping"));
  FClearText = Q(TStringTable::RowOr(ALanguageID, rowClearGrouping, "Clear Grouping"));
  const QList<QAction *> items = FMenu->actions();
  items[0]->setText(FRemoveText);
  items[1]->setText(FClearText);
  for (QToolButton *button : FButtons)
    button->setToolTip(FRemoveText);
}

void TGroupByPanel::AddButton() {
  auto *button = new QToolButton(this);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setToolTip(FRemoveText);
  // -1 marks a button that stands for no column. The property is read at each click or drag
  // instead of being captured, because ShowColumns gives the same button to different columns over
  // time.
  button->setProperty("Column", -1);
  button->hide();
  // The menu opens on the click, so that pressing and moving drags the
  // button to another place instead.
  connect(button, &QToolButton::clicked, this, [this, button] {
    ButtonMenu(button->property("Column").toInt())->popup(button->mapToGlobal(QPoint(0, button->height())));
  });
  new TColumnDragSource(button, [button](const QPoint &) { return button->property("Column").toInt(); });
  // The hint has position 0, so the first button goes to 1 and the second to 2, and the stretch
  // stays behind them all.
  static_cast<QHBoxLayout *>(layout())->insertWidget(static_cast<int>(FButtons.size()) + 1, button);
  FButtons.push_back(button);
}

void TGroupByPanel::ShowColumns(const std::vector<std::pair<int, QString>> &AColumns) {
  // Buttons are kept and reused, never deleted here: the one being dragged
  // is still in its drag when the drop regroups the grid.
  while (FButtons.size() < AColumns.size())
    AddButton();
  // The first FShown buttons are in use, in grouping order, and the rest are hidden spares.
  // Columns, ColumnButton and LevelAt rely on this and look no further.
  FShown = AColumns.size();
  for (size_t at = 0; at < FButtons.size(); ++at) {
    QToolButton *button = FButtons[at];
    if (at < AColumns.size()) {
      const auto &[column, caption] = AColumns[at];
      button->setProperty("Column", column);
      button->setObjectName(QStringLiteral("btnGroupBy%1").arg(column));
      button->setText(caption);
    } else {
      button->setProperty("Column", -1);
      button->setObjectName(QString());
    }
    button->setVisible(at < AColumns.size());
  }
  FHint->setVisible(AColumns.empty());
}

std::vector<int> TGroupByPanel::Columns() const {
  std::vector<int> columns;
  for (size_t at = 0; at < FShown; ++at)
    columns.push_back(FButtons[at]->property("Column").toInt());
  return columns;
}

QToolButton *TGroupByPanel::ColumnButton(int AColumn) const {
  for (size_t at = 0; at < FShown; ++at)
    if (FButtons[at]->property("Column").toInt() == AColumn)
      return FButtons[at];
  return nullptr;
}

// One menu serves every button and the empty area. The column is kept in FMenuColumn because popup
// returns at once and the choice comes later; -1 hides the remove item.
QMenu *TGroupByPanel::ButtonMenu(int AColumn) {
  FMenuColumn = AColumn;
  FMenu->actions()[0]->setVisible(AColumn >= 0);
  return FMenu;
}

// Counts the buttons whose centre lies left of the drop. With centres at 50 and 150, a drop at 20
// gives level 0, at 100 level 1 and at 200 level 2, behind the last. A button being moved is
// counted like the others.
int TGroupByPanel::LevelAt(int AX) const {
  int level = 0;
  for (size_t at = 0; at < FShown; ++at)
    if (FButtons[at]->geometry().center().x() < AX)
      ++level;
  return level;
}

void TGroupByPanel::dragEnterEvent(QDragEnterEvent *event) {
  if (ColumnOf(event->mimeData()) >= 0)
    event->acceptProposedAction();
}

void TGroupByPanel::dragMoveEvent(QDragMoveEvent *event) {
  if (ColumnOf(event->mimeData()) >= 0)
    event->acceptProposedAction();
}

void TGroupByPanel::dropEvent(QDropEvent *event) {
  const int column = ColumnOf(event->mimeData());
  if (column < 0)
    return;
  event->acceptProposedAction();
  emit ColumnDropped(column, LevelAt(event->position().toPoint().x()));
}

void TGroupByPanel::contextMenuEvent(QContextMenuEvent *event) {
  // With nothing grouped there is nothing to clear, so no menu opens.
  if (FShown > 0)
    ButtonMenu(-1)->popup(event->globalPos());
}

// ---- dragging a column ----

TColumnDragSource::TColumnDragSource(QWidget *AWidget, std::function<int(const QPoint &)> AColumnAt)
    : QObject(AWidget), FWidget(AWidget), FColumnAt(std::move(AColumnAt)) {
  // The source is a child of the widget it watches, so it is deleted together with it.
  AWidget->installEventFilter(this);
}

bool TColumnDragSource::eventFilter(QObject *watched, QEvent *event) {
  if (watched != FWidget)
    return false;
  switch (event->type()) {
  case QEvent::MouseButtonPress: {
    auto *mouse = static_cast<QMouseEvent *>(event);
    // Remembers which column was pressed, or -1 for another button or a spot without a column. The
    // press still reaches the widget, so a plain click works as usual.
    FColumn = mouse->button() == Qt::LeftButton ? FColumnAt(mouse->position().toPoint()) : -1;
    FStart = mouse->position().toPoint();
    return false;
  }
  case QEvent::MouseButtonRelease:
    FColumn = -1;
    return false;
  case QEvent::MouseMove: {
    auto *mouse = static_cast<QMouseEvent *>(event);
    // Below the platform's drag distance the movement still counts as a click. A move of 4 across
    // and 3 down measures 7, which is not enough where the distance is 10.
    if (FColumn < 0 || !(mouse->buttons() & Qt::LeftButton) ||
        (mouse->position().toPoint() - FStart).manhattanLength() < QApplication::startDragDistance())
      return false;
    // Copied and cleared first, because the release sent below passes through this same filter and
    // resets FColumn, and exec handles further events until the drop.
    const int column = FColumn;
    FColumn = -1;
    // The widget lets go of the press far away from itself (beyond any
    // scrolled-away header section), so it neither sorts nor clicks nor stays
    // pressed.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-1e6, -1e6), mouse->globalPosition(),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(FWidget, &release);
    auto *drag = new QDrag(FWidget);
    drag->setMimeData(TGroupByPanel::ColumnMimeData(column));
    drag->exec(Qt::MoveAction);
    // The move is consumed, so the widget does not also act on it.
    return true;
  }
  default:
    return false;
  }
}
