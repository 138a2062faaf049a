// Create Batch Job in the main window: it does nothing before a query, asks for
// a selection, and after Query puts the selected rows, in the order the sorted
// grid shows them, to the engine's Batch resource for the receivers chosen.
#include "manager/app/EndpointCommands.h"
#include "manager/app/MainWindow.h"
#include "manager/app/MessageGrid.h"

#include "FakeHttpServer.h"
#include "GuiTest.h"
#include "RunningService.h"
#include "foundation/Utilities.h"
#include "model/BatchSettings.h"
#include "model/SysLogSvcConfig.h"

#include <QAction>
#include <QDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

#include <mutex>

namespace {

using TKind = TRecordingAnswerService::TKind;

class MainWindowBatchTest : public TGuiTest {
protected:
  void SetUp() override {
    TUtilities::SetFormKey("MainForm", "LanguageID", "");
    TQuestroConfig settings;
    settings.Port = static_cast<uint16_t>(Endpoint.Port());
    settings.SaveConfig();
    TSysLogSvcConfig config;
    auto receiver = std::make_unique<TSyslogReceiver>();
    receiver->SetName("siem");
    receiver->SetHost("siem.test");
    receiver->SetPort(514);
    config.AddReceiver(std::move(receiver));
    ConfigBody = config.AsJSONString();

    TSysLogMessageCollection messages;
    for (const char *text : {"msg-b", "msg-d", "msg-a", "msg-c"}) {
      auto message = std::make_unique<TBSDSysLogMessage>();
      message->SetHost("host1");
      message->SetMessageContent(text);
      messages.Add(std::move(message));
    }
    Window.Grid().Model().ReplaceMessages(std::move(messages));
    // Sorted by the text, descending: d, c, b, a.
    Window.tvMessages()->sortByColumn(TMessageGridModel::colMessage, Qt::DescendingOrder);
  }

  void SelectShown(std::initializer_list<int> rows) {
    QTableView *view = Window.tvMessages();
    for (int row : rows)
      view->selectionModel()->select(view->model()->index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  std::vector<TFakeRequest> Puts() {
    std::vector<TFakeRequest> puts;
    for (const TFakeRequest &request : Endpoint.Requests())
      if (request.Method == "PUT")
        puts.push_back(request);
    return puts;
  }

  std::string ConfigBody;
  TFakeHttpServer Endpoint{[this](const TFakeRequest &request) {
    TFakeResponse response;
    if (request.Method == "GET")
      response.Body = ConfigBody;
    return response;
  }};
  TScopedRunningService FRunningService;
  TfmMain Window;
};

TEST_F(MainWindowBatchTest, BatchJobPutsTheSelectedRowsInDisplayOrder) {
  QAction *batchJob = Find<QAction>(Window, "ppmiBatchJob");
  SelectShown({3, 0, 1}); // a, d, c

  // Before a query there are no receivers: nothing is asked and nothing sent.
  batchJob->trigger();
  EXPECT_TRUE(Answers->Texts(TKind::Modal).empty());

  Window.RibbonButton("btnConnect")->click();
  ASSERT_TRUE(Errors().empty()) << Errors().front();
  ASSERT_NE(Window.EndpointCommands().SvcCfg(), nullptr);

  Answers->ModalScripts.push_back([](QDialog &dialog) {
    Find<QLineEdit>(dialog, "ebBatchName")->setText("from-window");
    auto *receivers = Find<QListWidget>(dialog, "ckReceivers");
    ASSERT_EQ(receivers->count(), 1);
    receivers->item(0)->setCheckState(Qt::Checked);
    Find<QPushButton>(dialog, "btnOK")->click();
  });
  batchJob->trigger();
  ASSERT_TRUE(Errors().empty()) << Errors().front();
  const std::vector<TFakeRequest> puts = Puts();
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_NE(puts[0].Target.find("Batch"), std::string::npos) << puts[0].Target;
  TReplayBatch batch;
  batch.SetAsJSONString(puts[0].Body);
  EXPECT_EQ(batch.Settings().BatchName(), "from-window");
  ASSERT_EQ(batch.Settings().ReceiverCount(), 1);
  EXPECT_EQ(batch.Settings().GetReceiver(0).Host(), "siem.test");
  ASSERT_EQ(batch.MessageCount(), 3);
  EXPECT_EQ(batch.GetMessage(0).MessageContent(), "msg-d");
  EXPECT_EQ(batch.GetMessage(1).MessageContent(), "msg-c");
  EXPECT_EQ(batch.GetMessage(2).MessageContent(), "msg-a");

  // Without a selected row the command says so and sends nothing.
  Window.tvMessages()->selectionModel()->clear();
  batchJob->trigger();
  EXPECT_EQ(Errors(), std::vector<std::string>{"You must select at least one message."});
  EXPECT_EQ(Puts().size(), 1u);
}

} // namespace
