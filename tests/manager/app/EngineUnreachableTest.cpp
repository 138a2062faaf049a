// Every command that asks the engine, with the engine gone and with an engine
// that takes the connection and never answers: a refused request is reported
// in an error box with its reason (and no success line follows); a request the
// operator cancels changes nothing and shows no box. Either way Batch
// Management and View Log do not open.
#include "manager/app/BatchCommands.h"
#include "manager/app/EndpointCommands.h"
#include "manager/dialogs/viewers/LogViewer.h"
#include "manager/services/AnswerService.h"
#include "manager/services/MyConfig.h"

#include "BatchForm.h"
#include "BusyBox.h"
#include "FakeHttpServer.h"
#include "GuiTest.h"
#include "LogCapture.h"
#include "ReceiverMenus.h"
#include "TestSupport.h"

#include "model/SysLogMessage.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using receivermenus::Captions;
using receivermenus::Item;
using TKind = TRecordingAnswerService::TKind;

std::string ConfigWithOneReceiver() {
  TSysLogSvcConfig config;
  auto receiver = std::make_unique<TSyslogReceiver>();
  receiver->SetName("collector");
  receiver->SetHost("127.0.0.1");
  receiver->SetPort(514);
  config.AddReceiver(std::move(receiver));
  return config.AsJSONString();
}

class EngineUnreachableTest : public TGuiTest, protected receivermenus::TWindowParts {
protected:
  // Answers the first query, so that Send To and Create Batch Job have receivers.
  TFakeHttpServer Answering{[](const TFakeRequest &) {
    TFakeResponse response;
    response.Body = ConfigWithOneReceiver();
    return response;
  }};
  std::vector<std::unique_ptr<TBaseSysLogMessage>> Messages;
  std::unique_ptr<TEndpointCommands> Engine;
  std::unique_ptr<TBatchCommands> Batches;

  struct TCommand {
    const char *Name;
    std::function<void()> Run;
    const char *Resource;
    const char *ErrorLine;
    const char *SuccessLine; // none: the command has none
    // The window the command opens after its box all the same (empty); none: no window.
    const char *OpensEmpty = nullptr;
  };
  std::vector<TCommand> Commands;

  void SetUp() override {
    PointAt(Answering.Port());
    auto message = std::make_unique<TBSDSysLogMessage>();
    message->SetMessageContent("hello");
    Messages.push_back(std::move(message));
    auto selected = [this] {
      std::vector<const TBaseSysLogMessage *> out;
      for (auto &m : Messages)
        out.push_back(m.get());
      return out;
    };
    Engine = std::make_unique<TEndpointCommands>(Parts(selected));
    Batches = std::make_unique<TBatchCommands>(TBatchCommands::TWindow{
        &Window, [] { return 1; }, [this] { return Engine->SvcCfg(); }, selected, {}});
    Engine->btnConnectClick();
    ASSERT_NE(Engine->SvcCfg(), nullptr);

    Commands = {
        {"Query", [this] { Engine->btnConnectClick(); }, "Config", "Error retreiving config",
         "Retrieved configuration info"},
        {"Send To", [this] { Item(SendTo, TEndpointCommands::TagAllReceivers)->trigger(); }, "MessageSet",
         "Error posting message set", "Posted "},
        {"Reload", [this] { Engine->btnReconfigureClick(); }, "Config", "Error reloading config", nullptr},
        {"Batch Management", [this] { Engine->btnQueryBatchesClick(); }, "Batch", "Error getting batch list",
         nullptr, "fmBatchManager"},
        {"View Log", [this] { EXPECT_EQ(TfmLogViewer::ShowForSettings(&Window, 1), QDialog::Rejected); },
         "doc/log?textOnly", " ERROR - ", nullptr},
        {"Create Batch Job",
         [this] {
           batchform::TBatchForm form;
           form.Name = "unreachable";
           Answers->ModalScripts.push_back(
               [form](QDialog &dialog) { batchform::FillBatchDialog(dialog, form); });
           Batches->ppmiBatchJobClick();
         },
         "Batch", "Error sending batch", "Sent batch"},
    };
  }

  void PointAt(int port) {
    TQuestroConfig settings;
    settings.Port = static_cast<uint16_t>(port);
    settings.SaveConfig();
  }
  std::string Url(int port, const std::string &resource) const {
    return "http://127.0.0.1:" + std::to_string(port) + "/" + resource;
  }
  // What a command may have changed: the configuration and the receiver menus.
  std::string State() {
    std::string state = Engine->SvcCfg()->AsJSONString();
    for (const auto &caption : Captions(SendTo))
      state += "|" + caption;
    return state + (SendTo.menuAction()->isVisible() ? "|shown" : "|hidden");
  }
  // No window that shows what the engine holds was opened.
  void ExpectNoViewerOpened() {
    for (const auto &modal : Answers->Texts(TKind::Modal))
      EXPECT_TRUE(modal != "fmBatchManager" && modal != "fmLogViewer") << modal;
  }
};

TEST_F(EngineUnreachableTest, EachCommandShowsTheReasonInAnErrorBoxAndNoSuccessLine) {
  const int port = testsupport::FreeTcpPort();
  PointAt(port);
  const std::string before = State();
  for (const TCommand &command : Commands) {
    SCOPED_TRACE(command.Name);
    Answers->Asked.clear();
    TLogCapture::Instance().Clear();
    command.Run();
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Error received from Endpoint " + Url(port, command.Resource) +
                             ".\r\nError Code -1: Connection refused.");
    EXPECT_EQ(TLogCapture::Instance().Matching(command.ErrorLine).size(), 1u);
    if (command.SuccessLine) {
      EXPECT_TRUE(TLogCapture::Instance().Matching(command.SuccessLine).empty());
    }
    if (command.OpensEmpty) {
      // The box comes first, and the window then opens on what it could not read.
      EXPECT_EQ(Answers->Asked.front().Kind, TKind::Error);
      EXPECT_EQ(Answers->Texts(TKind::Modal), std::vector<std::string>{command.OpensEmpty});
    } else {
      ExpectNoViewerOpened();
    }
    EXPECT_EQ(State(), before);
  }
}

TEST_F(EngineUnreachableTest, EachCommandCancelledWhileTheEngineIsSilentChangesNothing) {
  TSilentListener silent;
  PointAt(silent.Port());
  const std::string before = State();
  for (const TCommand &command : Commands) {
    SCOPED_TRACE(command.Name);
    Answers->Asked.clear();
    TLogCapture::Instance().Clear();
    busybox::TWatcher watcher;
    command.Run();
    EXPECT_EQ(watcher.Seen(), 1);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(TLogCapture::Instance().Matching("cancelled by the operator").size(), 1u);
    EXPECT_EQ(TLogCapture::Instance().Matching(" ERROR - ").size(), 0u);
    if (command.SuccessLine) {
      EXPECT_TRUE(TLogCapture::Instance().Matching(command.SuccessLine).empty());
    }
    ExpectNoViewerOpened();
    EXPECT_EQ(State(), before);
  }
}

TEST_F(EngineUnreachableTest, TheBatchDialogStaysOpenWithWhatWasTypedUntilTheEngineTakesTheBatch) {
  TSilentListener silent;
  batchform::TBatchForm form;
  form.Name = "kept batch";
  form.Repeat = true;
  form.RepeatCount = 3;
  form.RepeatSeconds = 7;
  std::vector<bool> open;
  Answers->ModalScripts.push_back([&](QDialog &dialog) {
    auto after = [&](const char *what) {
      SCOPED_TRACE(what);
      open.push_back(dialog.result() != QDialog::Accepted);
      // Everything typed is there for the next OK.
      EXPECT_EQ(dialog.findChild<QLineEdit *>("ebBatchName")->text(), "kept batch");
      EXPECT_EQ(dialog.findChild<QSpinBox *>("neRepeatCount")->value(), 3);
      EXPECT_EQ(dialog.findChild<QSpinBox *>("neRepeatInterval")->value(), 7);
    };
    batchform::FillBatchDialog(dialog, form); // and OK, with the engine gone
    after("engine gone");
    PointAt(silent.Port());
    {
      busybox::TWatcher watcher;
      dialog.findChild<QPushButton *>("btnOK")->click();
    }
    after("wait cancelled");
    PointAt(Answering.Port());
    dialog.findChild<QPushButton *>("btnOK")->click();
    after("engine back");
  });
  PointAt(testsupport::FreeTcpPort());
  Batches->ppmiBatchJobClick();
  EXPECT_EQ(open, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(Errors().size(), 1u); // the engine gone; the cancel shows no box
  EXPECT_EQ(TLogCapture::Instance().Matching("Sent batch kept batch to distribution engine").size(), 1u);
}

TEST_F(EngineUnreachableTest, NoCommandStartsWhileARequestWaitsWhateverStartsIt) {
  TSilentListener silent;
  PointAt(silent.Port());
  TLogCapture::Instance().Clear();
  // An assistive technology's action reaches the command without an input
  // event: Send To, Reload and Create Batch Job while Query waits.
  bool fired = false;
  QTimer::singleShot(100, [&] {
    fired = true;
    Item(SendTo, TEndpointCommands::TagAllReceivers)->trigger();
    Engine->btnReconfigureClick();
    Batches->ppmiBatchJobClick();
  });
  busybox::TWatcher watcher;
  Engine->btnConnectClick();
  EXPECT_TRUE(fired);
  EXPECT_EQ(watcher.Seen(), 1);
  EXPECT_TRUE(TLogCapture::Instance().Matching("POST ").empty());
  EXPECT_TRUE(TLogCapture::Instance().Matching("PUT ").empty());
  EXPECT_TRUE(Answers->Texts(TKind::Modal).empty());
  EXPECT_EQ(TLogCapture::Instance().Matching("cancelled by the operator").size(), 1u);
}

} // namespace
