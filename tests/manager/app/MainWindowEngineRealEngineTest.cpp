// The main window's engine commands against the real QuendrelSvc: the ribbon's
// Query fills the grid menu's submenus, and Send To posts the selected rows in
// the order the sorted or grouped grid shows them.
#include "manager/app/EngineCommands.h"
#include "manager/app/MainWindow.h"
#include "manager/app/MessageGrid.h"
#include "manager/app/MessageGroupModel.h"
#include "manager/services/EndPointClient.h"

#include "GuiTest.h"
#include "LogCapture.h"
#include "ReceiverMenus.h"
#include "RunningService.h"
#include "foundation/Utilities.h"
#include "manager/services/QtText.h"
#include "model/SysLogMessage.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#ifdef QUENDREL_SVC_PATH

namespace {

class MainWindowEngineRealEngineTest : public TGuiTest {
protected:
  void SetUp() override { TUtilities::SetFormKey("MainForm", "LanguageID", ""); }

  // Starts the engine with one TCP receiver: the sink.
  void StartEngineFor(const TTcpSink &sink) {
    enginetest::TEngine &engine = StartEngine();
    TSysLogSvcConfig config = engine.NewConfig();
    config.AddReceiver(enginetest::Receiver("sink", sink.Port()));
    TEndpointClient client("http://127.0.0.1", engine.Port, "", "", "Config");
    client.Put(config.AsJSONString());
    ASSERT_EQ(client.ResponseCode(), 200) << client.ResponseText();
    ASSERT_TRUE(enginetest::WaitUntil([&] { return engine.LogHas("Starting up for reconfigure"); }));
    ASSERT_TRUE(engine.WaitListening());
  }

  // Messages with these hosts and texts, in list order.
  static TSysLogMessageCollection
  Messages(const std::vector<std::pair<const char *, const char *>> &hostsAndTexts) {
    TSysLogMessageCollection messages;
    for (const auto &[host, text] : hostsAndTexts) {
      auto message = std::make_unique<TBSDSysLogMessage>();
      message->SetHost(host);
      message->SetMessageContent(text);
      messages.Add(std::move(message));
    }
    return messages;
  }

  TScopedRunningService FRunningService;
};

TEST_F(MainWindowEngineRealEngineTest, SendToAllReceiversPostsTheSelectedRowsInDisplayOrder) {
  TTcpSink sink;
  StartEngineFor(sink);
  if (HasFatalFailure())
    return;

  TfmMain window;
  window.Grid().Model().ReplaceMessages(
      Messages({{"host1", "msg-b"}, {"host1", "msg-d"}, {"host1", "msg-a"}, {"host1", "msg-c"}}));
  Show(window);

  Find<QToolButton>(window, "btnConnect")->click();
  ASSERT_NE(window.EngineCommands().SvcCfg(), nullptr);
  EXPECT_EQ(receivermenus::Captions(*window.SendToMenu()),
            (std::vector<std::string>{"All Receivers", "Selected Receivers",
                                      "sink (127.0.0.1:" + std::to_string(sink.Port()) + ")"}));

  // Sorted by the message text, descending: d, c, b, a; rows a, c and d selected.
  QTableView *view = window.tvMessages();
  view->sortByColumn(TMessageGridModel::colMessage, Qt::DescendingOrder);
  QItemSelectionModel *selection = view->selectionModel();
  for (int row : {3, 0, 1})
    selection->select(view->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  receivermenus::Item(*window.SendToMenu(), TEngineCommands::TagAllReceivers)->trigger();

  ASSERT_TRUE(
      TLogCapture::Instance().WaitFor("Posted 3 message(s) to engine for distribution to 1 host(s)."));
  ASSERT_TRUE(enginetest::WaitUntil([&] { return sink.All().find("msg-a") != std::string::npos; }));
  const std::string bytes = sink.All();
  const size_t d = bytes.find("msg-d"), c = bytes.find("msg-c"), a = bytes.find("msg-a");
  EXPECT_TRUE(d != std::string::npos && d < c && c < a) << bytes;
  EXPECT_EQ(bytes.find("msg-b"), std::string::npos) << bytes;
  window.close();
}

TEST_F(MainWindowEngineRealEngineTest, SendToFromTheGroupedGridPostsTheRowsInTheGroupsOrder) {
  TTcpSink sink;
  StartEngineFor(sink);
  if (HasFatalFailure())
    return;

  TfmMain window;
  window.Grid().Model().ReplaceMessages(Messages(
      {{"10.0.0.10", "msg-a"}, {"10.0.0.9", "msg-b"}, {"10.0.0.10", "msg-c"}, {"10.0.0.9", "msg-d"}}));
  Show(window);
  Find<QToolButton>(window, "btnConnect")->click();
  ASSERT_NE(window.EngineCommands().SvcCfg(), nullptr);

  // Grouped by Host from the header's menu: 10.0.0.9 (b, d) above 10.0.0.10
  // (a, c). Rows a, d and b selected in that order of clicking.
  TMessageGrid &grid = window.Grid();
  grid.HeaderMenu(TMessageGridModel::colHost)->findChild<QAction *>("ppmiGroupByColumn")->trigger();
  QTreeView *tree = Find<QTreeView>(window, "tvGroupedMessages");
  ASSERT_TRUE(tree->isVisible());
  EXPECT_FALSE(window.tvMessages()->isVisible());
  for (int listIndex : {0, 3, 1})
    tree->selectionModel()->select(grid.Groups()->IndexOfListIndex(listIndex),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // The message line shows the first selected message as the groups show it.
  EXPECT_NE(S(window.ebMessage()->text()).find("msg-b"), std::string::npos);
  // A right click in the grouped view opens the grid's menu for that selection.
  emit tree->customContextMenuRequested(QPoint(5, 5));
  EXPECT_TRUE(window.ppmMessageGrid()->isVisible());
  EXPECT_TRUE(Find<QAction>(window, "ppmiSaveToFile")->isVisible());
  EXPECT_FALSE(Find<QAction>(window, "ppmiEdit")->isVisible());
  window.ppmMessageGrid()->close();
  receivermenus::Item(*window.SendToMenu(), TEngineCommands::TagAllReceivers)->trigger();

  ASSERT_TRUE(
      TLogCapture::Instance().WaitFor("Posted 3 message(s) to engine for distribution to 1 host(s)."));
  ASSERT_TRUE(enginetest::WaitUntil([&] { return sink.All().find("msg-a") != std::string::npos; }));
  const std::string bytes = sink.All();
  const size_t b = bytes.find("msg-b"), d = bytes.find("msg-d"), a = bytes.find("msg-a");
  EXPECT_TRUE(b != std::string::npos && b < d && d < a) << bytes;
  EXPECT_EQ(bytes.find("msg-c"), std::string::npos) << bytes;

  // Ungrouped, the table is back with the same rows selected, in list order.
  grid.HeaderMenu(TMessageGridModel::colHost)->findChild<QAction *>("ppmiClearGrouping")->trigger();
  EXPECT_TRUE(window.tvMessages()->isVisible());
  EXPECT_FALSE(tree->isVisible());
  EXPECT_EQ(grid.SelectedRows(), (std::vector<int>{0, 1, 3}));
  window.close();
}

} // namespace

#endif // QUENDREL_SVC_PATH
