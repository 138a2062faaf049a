// The main window's engine commands against the real QuendrelSvc: the ribbon's
// Query fills the grid menu's submenus, and Send To posts the selected rows in
// the order the sorted grid shows them.
#include "manager/app/EngineCommands.h"
#include "manager/app/MainWindow.h"
#include "manager/app/MessageGrid.h"
#include "manager/services/EndPointClient.h"

#include "GuiTest.h"
#include "ReceiverMenus.h"
#include "RunningService.h"
#include "TestLog.h"
#include "foundation/Utilities.h"
#include "model/SysLogMessage.h"

#include <QItemSelectionModel>
#include <QMenu>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

#ifdef QUENDREL_SVC_PATH

namespace {

class MainWindowEngineRealEngineTest : public TGuiTest {
protected:
  void SetUp() override { TUtilities::SetFormKey("MainForm", "LanguageID", ""); }

  TScopedRunningService FRunningService;
};

TEST_F(MainWindowEngineRealEngineTest, SendToAllReceiversPostsTheSelectedRowsInDisplayOrder) {
  TTcpSink sink;
  enginetest::TEngine &engine = StartEngine();
  {
    // One TCP receiver: the sink.
    TSysLogSvcConfig config = engine.NewConfig();
    config.AddReceiver(enginetest::Receiver("sink", sink.Port()));
    TEndpointClient client("http://127.0.0.1", engine.Port, "", "", "Config");
    client.Put(config.AsJSONString());
    ASSERT_EQ(client.ResponseCode(), 200) << client.ResponseText();
    ASSERT_TRUE(enginetest::WaitUntil([&] { return engine.LogHas("Starting up for reconfigure"); }));
    ASSERT_TRUE(engine.WaitListening());
  }

  TfmMain window;
  TSysLogMessageCollection messages;
  for (const char *text : {"msg-b", "msg-d", "msg-a", "msg-c"}) {
    auto message = std::make_unique<TBSDSysLogMessage>();
    message->SetHost("host1");
    message->SetMessageContent(text);
    messages.Add(std::move(message));
  }
  window.Grid().Model().ReplaceMessages(std::move(messages));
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

  ASSERT_TRUE(testlog::WaitFor("Posted 3 message(s) to engine for distribution to 1 host(s)."));
  ASSERT_TRUE(enginetest::WaitUntil([&] { return sink.All().find("msg-a") != std::string::npos; }));
  const std::string bytes = sink.All();
  const size_t d = bytes.find("msg-d"), c = bytes.find("msg-c"), a = bytes.find("msg-a");
  EXPECT_TRUE(d != std::string::npos && d < c && c < a) << bytes;
  EXPECT_EQ(bytes.find("msg-b"), std::string::npos) << bytes;
  window.close();
}

} // namespace

#endif // QUENDREL_SVC_PATH
