// The message grid grouped by columns: the group-by area and the headers' menu,
// groups in the grid's order with their counts, several levels, the selection
// in the order the groups show it, and the flat table back after ungrouping.
#include "manager/app/GroupByPanel.h"
#include "manager/app/MessageGrid.h"
#include "manager/app/MessageGroupModel.h"
#include "manager/services/QtText.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace {

using TModel = TMessageGridModel;

struct TSample {
  const char *Host;
  const char *Category;
  const char *Text;
};

// List index i holds the message "m<i>".
const TSample Samples[] = {
    {"10.0.0.10", "web", "m0"}, {"10.0.0.9", "Auth", "m1"}, {"10.0.0.10", "db", "m2"},
    {"10.0.0.9", "Auth", "m3"}, {"mailhost", "web", "m4"},
};

class GroupingTest : public ::testing::Test {
protected:
  GroupingTest() {
    for (const TSample &sample : Samples) {
      auto message = std::make_unique<TBSDSysLogMessage>();
      message->SetHost(sample.Host);
      message->SetCategory(sample.Category);
      message->SetMessageContent(sample.Text);
      FMessages.Add(std::move(message));
    }
    auto *layout = new QVBoxLayout(&FHolder);
    FTable = new QTableView(&FHolder);
    layout->addWidget(FTable);
    FGrid = std::make_unique<TMessageGrid>(FTable, &FMessages);
    FGrid->AddGrouping();
    FTree = FGrid->GroupedView();
    FHolder.resize(900, 500);
    FHolder.show();
  }

  TMessageGroupModel &Groups() { return *FGrid->Groups(); }

  // The grid as the tree shows it, top to bottom with every group open: the
  // group captions, and each message's text indented by its depth.
  std::vector<std::string> Shown() {
    std::vector<std::string> rows;
    std::function<void(const QModelIndex &, int)> walk = [&](const QModelIndex &AParent, int ADepth) {
      for (int row = 0; row < Groups().rowCount(AParent); ++row) {
        const QModelIndex index = Groups().index(row, 0, AParent);
        if (Groups().IsGroup(index)) {
          rows.push_back(std::string(2 * ADepth, ' ') + S(index.data().toString()));
          walk(index, ADepth + 1);
        } else {
          rows.push_back(std::string(2 * ADepth, ' ') +
                         S(index.siblingAtColumn(TModel::colMessage).data().toString()));
        }
      }
    };
    walk(QModelIndex(), 0);
    return rows;
  }

  // Selects messages in the grouped view, in this order of clicking.
  void SelectInTree(std::initializer_list<int> AListIndexes) {
    for (int listIndex : AListIndexes)
      FTree->selectionModel()->select(Groups().IndexOfListIndex(listIndex),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  QModelIndex GroupRow(int ARow, const QModelIndex &AParent = QModelIndex()) {
    return Groups().index(ARow, 0, AParent);
  }

  void TriggerHeaderItem(int AColumn, const char *AName) {
    QMenu *menu = FGrid->HeaderMenu(AColumn);
    ASSERT_NE(menu, nullptr);
    QAction *item = menu->findChild<QAction *>(AName);
    ASSERT_NE(item, nullptr) << AName;
    ASSERT_TRUE(item->isEnabled()) << AName;
    item->trigger();
  }

  bool Enabled(int AColumn, const char *AName) {
    return FGrid->HeaderMenu(AColumn)->findChild<QAction *>(AName)->isEnabled();
  }

  void Drop(int AColumn, int AX) {
    TGroupByPanel *panel = FGrid->GroupByPanel();
    std::unique_ptr<QMimeData> data(TGroupByPanel::ColumnMimeData(AColumn));
    const QPoint at(AX, panel->height() / 2);
    QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &drop);
  }

  TSysLogMessageCollection FMessages;
  QWidget FHolder;
  QTableView *FTable = nullptr;
  std::unique_ptr<TMessageGrid> FGrid;
  QTreeView *FTree = nullptr;
};

TEST_F(GroupingTest, GroupByHostShowsTheGroupsInHostOrderAndUngroupingRestoresTheTable) {
  EXPECT_TRUE(FTable->isVisible());
  EXPECT_FALSE(FTree->isVisible());
  EXPECT_TRUE(FGrid->GroupByPanel()->findChild<QLabel *>("lbGroupByHint")->isVisible());
  // Tab order: the area's buttons, then the grid in either view.
  std::vector<QWidget *> inOrder;
  for (QWidget *widget = FGrid->GroupByPanel()->Buttons().front(); inOrder.size() < 6;
       widget = widget->nextInFocusChain())
    if (widget->focusPolicy() & Qt::TabFocus)
      inOrder.push_back(widget);
  const std::vector<QToolButton *> &buttons = FGrid->GroupByPanel()->Buttons();
  EXPECT_EQ(inOrder, (std::vector<QWidget *>{buttons[0], buttons[1], buttons[2], buttons[3], FTable, FTree}));
  EXPECT_TRUE(Enabled(TModel::colHost, "ppmiGroupByColumn"));
  EXPECT_FALSE(Enabled(TModel::colHost, "ppmiUngroupColumn"));
  EXPECT_FALSE(Enabled(TModel::colHost, "ppmiClearGrouping"));

  TriggerHeaderItem(TModel::colHost, "ppmiGroupByColumn");
  EXPECT_EQ(FGrid->GroupColumns(), std::vector<int>{TModel::colHost});
  EXPECT_EQ(FGrid->GroupByPanel()->Columns(), std::vector<int>{TModel::colHost});
  EXPECT_EQ(FGrid->GroupByPanel()->ColumnButton(TModel::colHost)->text(), "Host");
  EXPECT_FALSE(FGrid->GroupByPanel()->findChild<QLabel *>("lbGroupByHint")->isVisible());
  EXPECT_FALSE(FTable->isVisible());
  EXPECT_TRUE(FTree->isVisible());
  EXPECT_EQ(FGrid->ActiveView(), FTree);
  // Addresses by number; the messages of a group in the grid's order.
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Host: 10.0.0.9 (Count: 2)", "  m1", "  m3",
                                               "Host: 10.0.0.10 (Count: 2)", "  m0", "  m2",
                                               "Host: mailhost (Count: 1)", "  m4"}));
  EXPECT_TRUE(FTree->isExpanded(GroupRow(0)));
  EXPECT_TRUE(FTree->isFirstColumnSpanned(0, QModelIndex()));
  // The views share their column widths.
  EXPECT_EQ(FTree->header()->sectionSize(TModel::colMessage), 377);
  FTree->header()->resizeSection(TModel::colHost, 150);
  EXPECT_EQ(FTable->horizontalHeader()->sectionSize(TModel::colHost), 150);

  // Two rows of the second group and one of the first, clicked bottom up.
  SelectInTree({2, 0, 3});
  EXPECT_EQ(FGrid->SelectedRows(), (std::vector<int>{3, 0, 2}));

  EXPECT_FALSE(Enabled(TModel::colHost, "ppmiGroupByColumn"));
  TriggerHeaderItem(TModel::colHost, "ppmiUngroupColumn");
  EXPECT_TRUE(FGrid->GroupColumns().empty());
  EXPECT_TRUE(FTable->isVisible());
  EXPECT_FALSE(FTree->isVisible());
  EXPECT_EQ(FGrid->ActiveView(), FTable);
  EXPECT_TRUE(FGrid->GroupByPanel()->Columns().empty());
  EXPECT_EQ(FTable->model()->rowCount(), 5);
  EXPECT_EQ(FTable->horizontalHeader()->sectionSize(TModel::colHost), 150);
  // The same messages stay selected, now in list order.
  EXPECT_EQ(FGrid->SelectedRows(), (std::vector<int>{0, 2, 3}));
}

TEST_F(GroupingTest, AGroupRowSelectsNothingAndIsNoCurrentMessage) {
  FGrid->GroupBy(TModel::colHost);
  QApplication::processEvents();
  EXPECT_EQ(Groups().flags(GroupRow(1)) & Qt::ItemIsSelectable, Qt::NoItemFlags);

  // A click on the second group's row.
  const QRect groupRect = FTree->visualRect(GroupRow(1));
  QTest::mouseClick(FTree->viewport(), Qt::LeftButton, Qt::NoModifier, groupRect.center());
  EXPECT_TRUE(FGrid->SelectedRows().empty());
  EXPECT_TRUE(FTree->selectionModel()->selectedIndexes().isEmpty());
  EXPECT_EQ(FGrid->CurrentRow(), -1);

  // A click on its first message, then Shift and a click on the first group
  // row: only the messages between are selected.
  QTest::mouseClick(FTree->viewport(), Qt::LeftButton, Qt::NoModifier,
                    FTree->visualRect(Groups().IndexOfListIndex(0)).center());
  EXPECT_EQ(FGrid->SelectedRows(), std::vector<int>{0});
  EXPECT_EQ(FGrid->CurrentRow(), 0);
  QTest::mouseClick(FTree->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                    FTree->visualRect(GroupRow(0)).center());
  EXPECT_EQ(FGrid->SelectedRows(), (std::vector<int>{1, 3, 0}));

  // Select All takes every message, also under a closed group, and no group.
  FTree->collapse(GroupRow(2));
  FGrid->SelectAll();
  EXPECT_EQ(FGrid->SelectedRows(), (std::vector<int>{1, 3, 0, 2, 4}));
  for (const QModelIndex &index : FTree->selectionModel()->selectedIndexes())
    EXPECT_FALSE(Groups().IsGroup(index));
  // Ctrl+A too.
  FTree->selectionModel()->clear();
  QTest::keyClick(FTree, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(FGrid->SelectedRows(), (std::vector<int>{1, 3, 0, 2, 4}));
}

TEST_F(GroupingTest, SeveralLevelsInTheOrderChosenSortedAsTheGridIs) {
  // Only Category, Type, Host and Time Stamp can be grouped by.
  for (int column = 0; column < TModel::ColumnCount; ++column) {
    SCOPED_TRACE(column);
    const bool groupable = column == TModel::colCategory || column == TModel::colMsgType ||
                           column == TModel::colHost || column == TModel::colTimeStamp;
    EXPECT_EQ(TMessageGroupModel::IsGroupable(column), groupable);
    EXPECT_EQ(Enabled(column, "ppmiGroupByColumn"), groupable);
  }
  FGrid->GroupBy(TModel::colSeverity);
  EXPECT_TRUE(FGrid->GroupColumns().empty());

  FGrid->GroupBy(TModel::colCategory);
  FGrid->GroupBy(TModel::colHost);
  EXPECT_EQ(FGrid->GroupColumns(), (std::vector<int>{TModel::colCategory, TModel::colHost}));
  EXPECT_EQ(Shown(),
            (std::vector<std::string>{"Category: Auth (Count: 2)", "  Host: 10.0.0.9 (Count: 2)", "    m1",
                                      "    m3", "Category: db (Count: 1)", "  Host: 10.0.0.10 (Count: 1)",
                                      "    m2", "Category: web (Count: 2)", "  Host: 10.0.0.10 (Count: 1)",
                                      "    m0", "  Host: mailhost (Count: 1)", "    m4"}));
  EXPECT_TRUE(FTree->isExpanded(GroupRow(0, GroupRow(2))));

  // Host moved to the outer level.
  FGrid->GroupBy(TModel::colHost, 0);
  EXPECT_EQ(FGrid->GroupColumns(), (std::vector<int>{TModel::colHost, TModel::colCategory}));
  EXPECT_EQ(FGrid->GroupByPanel()->Columns(), (std::vector<int>{TModel::colHost, TModel::colCategory}));

  // Sorting by the message sorts inside the groups; the groups stay in order.
  FTree->sortByColumn(TModel::colMessage, Qt::DescendingOrder);
  EXPECT_EQ(Shown(),
            (std::vector<std::string>{"Host: 10.0.0.9 (Count: 2)", "  Category: Auth (Count: 2)", "    m3",
                                      "    m1", "Host: 10.0.0.10 (Count: 2)", "  Category: db (Count: 1)",
                                      "    m2", "  Category: web (Count: 1)", "    m0",
                                      "Host: mailhost (Count: 1)", "  Category: web (Count: 1)", "    m4"}));
  EXPECT_EQ(FTable->model()->index(0, TModel::colMessage).data().toString(), "m4");
  SelectInTree({0, 1, 3});
  EXPECT_EQ(FGrid->SelectedRows(), (std::vector<int>{3, 1, 0}));

  // Sorting by a grouped column turns its groups round.
  FTree->sortByColumn(TModel::colHost, Qt::DescendingOrder);
  EXPECT_EQ(Shown().front(), "Host: mailhost (Count: 1)");
  EXPECT_EQ(FGrid->SelectedRows(), (std::vector<int>{0, 3, 1}));

  // The flat table shows the same order afterwards.
  FGrid->SetGroupColumns({});
  EXPECT_EQ(FTable->horizontalHeader()->sortIndicatorSection(), TModel::colHost);
  EXPECT_EQ(FTable->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_EQ(FGrid->SelectedRows(), (std::vector<int>{0, 3, 1}));
}

TEST_F(GroupingTest, TheSelectionAndClosedGroupsOutliveAnEditThatRegroups) {
  FGrid->GroupBy(TModel::colHost);
  SelectInTree({1, 0});
  FTree->selectionModel()->setCurrentIndex(Groups().IndexOfListIndex(0), QItemSelectionModel::NoUpdate);
  FTree->collapse(GroupRow(0)); // 10.0.0.9

  // m2 moves from 10.0.0.10 to 10.0.0.9, as Set Hosts does it.
  FMessages[2].SetHost("10.0.0.9");
  FGrid->Model().MessagesChanged();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Host: 10.0.0.9 (Count: 3)", "  m1", "  m2", "  m3",
                                               "Host: 10.0.0.10 (Count: 1)", "  m0",
                                               "Host: mailhost (Count: 1)", "  m4"}));
  EXPECT_FALSE(FTree->isExpanded(GroupRow(0)));
  EXPECT_TRUE(FTree->isExpanded(GroupRow(1)));
  EXPECT_EQ(FGrid->SelectedRows(), (std::vector<int>{1, 0}));
  EXPECT_EQ(FGrid->CurrentRow(), 0);

  // An edit of another column changes the cells and nothing else.
  FMessages[0].SetMessageContent("m0 edited");
  FGrid->Model().MessagesChanged();
  EXPECT_EQ(Groups().IndexOfListIndex(0).siblingAtColumn(TModel::colMessage).data().toString(), "m0 edited");
  EXPECT_EQ(FGrid->SelectedRows(), (std::vector<int>{1, 0}));

  // A new list keeps the grouping and drops the selection.
  TSysLogMessageCollection loaded;
  auto message = std::make_unique<TBSDSysLogMessage>();
  message->SetHost("10.1.1.1");
  message->SetMessageContent("new");
  loaded.Add(std::move(message));
  FGrid->Model().ReplaceMessages(std::move(loaded));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Host: 10.1.1.1 (Count: 1)", "  new"}));
  EXPECT_TRUE(FGrid->SelectedRows().empty());
  EXPECT_EQ(FGrid->CurrentRow(), -1);
}

TEST_F(GroupingTest, AHeaderDroppedOnTheAreaGroupsAtThatPlace) {
  TGroupByPanel *panel = FGrid->GroupByPanel();
  Drop(TModel::colHost, 10);
  EXPECT_EQ(FGrid->GroupColumns(), std::vector<int>{TModel::colHost});
  QApplication::processEvents();
  // Before the Host button, and after it.
  Drop(TModel::colCategory, 1);
  EXPECT_EQ(FGrid->GroupColumns(), (std::vector<int>{TModel::colCategory, TModel::colHost}));
  Drop(TModel::colTimeStamp, panel->width() - 2);
  EXPECT_EQ(FGrid->GroupColumns(),
            (std::vector<int>{TModel::colCategory, TModel::colHost, TModel::colTimeStamp}));
  // A column that cannot be grouped by changes nothing.
  Drop(TModel::colMessage, 1);
  EXPECT_EQ(FGrid->GroupColumns().size(), 3u);
  // Something that is no column is refused.
  QMimeData text;
  text.setText("Host");
  QDragEnterEvent enter(QPoint(1, 1), Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(panel, &enter);
  EXPECT_FALSE(enter.isAccepted());

  // A button's menu ungroups its column, or all of them.
  QMenu *menu = panel->ButtonMenu(TModel::colHost);
  menu->findChild<QAction *>("ppmiRemoveFromGrouping")->trigger();
  EXPECT_EQ(FGrid->GroupColumns(), (std::vector<int>{TModel::colCategory, TModel::colTimeStamp}));
  EXPECT_EQ(panel->ColumnButton(TModel::colHost), nullptr);
  panel->ButtonMenu(TModel::colCategory)->findChild<QAction *>("ppmiClearGrouping")->trigger();
  EXPECT_TRUE(FGrid->GroupColumns().empty());
  EXPECT_TRUE(FTable->isVisible());
}

TEST_F(GroupingTest, DraggingAGroupableHeaderCarriesItsColumnAndSortsNothing) {
  // The drag itself needs a windowing system (offscreen it ends at once); what
  // it carries is what the area takes, see the drop test.
  QHeaderView *header = FTable->horizontalHeader();
  auto dragFrom = [header](const QPoint &AFrom) -> int {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, AFrom);
    const QPoint to = AFrom + QPoint(0, -30);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), header->viewport()->mapToGlobal(QPointF(to)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &move);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, to);
    const QDrag *drag = header->viewport()->findChild<QDrag *>();
    return drag ? TGroupByPanel::ColumnOf(drag->mimeData()) : -1;
  };
  auto middleOf = [header](int AColumn) {
    return QPoint(header->sectionViewportPosition(AColumn) + header->sectionSize(AColumn) / 2,
                  header->height() / 2);
  };
  EXPECT_EQ(dragFrom(middleOf(TModel::colHost)), TModel::colHost);
  EXPECT_EQ(dragFrom(middleOf(TModel::colTimeStamp)), TModel::colTimeStamp);
  // A column that cannot be grouped by, and a section's edge (where a press
  // resizes it), start no drag.
  EXPECT_EQ(dragFrom(middleOf(TModel::colSeverity)), -1);
  EXPECT_EQ(dragFrom(QPoint(header->sectionViewportPosition(TModel::colHost) + 1, header->height() / 2)), -1);
  // Let go of away from the header: no click, so no sort.
  EXPECT_EQ(FGrid->Proxy().sortColumn(), -1);
  EXPECT_EQ(header->sortIndicatorSection(), -1);
  // A plain click still sorts.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, middleOf(TModel::colHost));
  EXPECT_EQ(FGrid->Proxy().sortColumn(), TModel::colHost);
}

TEST_F(GroupingTest, CaptionsAndMenusFollowTheLanguage) {
  FGrid->GroupBy(TModel::colCategory);
  FGrid->SetLanguage(2);
  EXPECT_EQ(GroupRow(0).data().toString(), "Kategorie: Auth (Anzahl: 2)");
  EXPECT_EQ(FGrid->GroupByPanel()->ColumnButton(TModel::colCategory)->text(), "Kategorie");
  QMenu *menu = FGrid->HeaderMenu(TModel::colHost);
  EXPECT_EQ(menu->findChild<QAction *>("ppmiGroupByColumn")->text(), "Nach dieser Spalte gruppieren");
  EXPECT_EQ(menu->findChild<QAction *>("ppmiClearGrouping")->text(), "Gruppierung aufheben");
  FGrid->SetGroupColumns({});
  EXPECT_EQ(FGrid->GroupByPanel()->findChild<QLabel *>("lbGroupByHint")->text(),
            "Ziehen Sie eine Spaltenüberschrift hierher, um nach dieser Spalte zu gruppieren");
}

} // namespace
