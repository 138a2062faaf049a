// The main window's engine commands against the real QuendrelSvc on loopback,
// with TCP sinks as its receivers.
#include "manager/app/EndpointCommands.h"
#include "manager/services/AnswerService.h"
#include "manager/services/EndPointClient.h"
#include "manager/services/MyConfig.h"

#include "BusyBox.h"
#include "GuiTest.h"
#include "LogCapture.h"
#include "ReceiverMenus.h"
#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "manager/services/QtText.h"
#include "model/BatchSettings.h"
#include "model/SysLogMessage.h"
#include "tests/support/EngineProcess.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <gtest/gtest.h>

#include <csignal>

// The engine program is part of every build that builds the manager.
#ifdef QUENDREL_SVC_PATH

namespace {

using receivermenus::Captions;
using receivermenus::Item;
using TKind = TRecordingAnswerService::TKind;

// A distinctive value, so finding it in a log line can only mean the saved password was written
// there.
constexpr const char *KPassword = "Pw-Never-In-The-Log";

// Host is the same for each message, so tests tell messages apart by their text alone.
std::unique_ptr<TBaseSysLogMessage> Message(const std::string &text) {
  auto message = std::make_unique<TBSDSysLogMessage>();
  message->SetHost("host1");
  message->SetMessageContent(text);
  return message;
}

// The position of each text in what a sink received; -1 when missing.
std::vector<long> Positions(const std::string &bytes, const std::vector<std::string> &texts) {
  // Only the first occurrence counts. The -1 lets callers prove presence and order together: if
  // the first position is at least 0 and each next one is larger, none of them is missing.
  std::vector<long> out;
  for (const auto &t : texts) {
    const size_t at = bytes.find(t);
    out.push_back(at == std::string::npos ? -1 : static_cast<long>(at));
  }
  return out;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t Count(const std::string &bytes, const std::string &text) {
  size_t n = 0;
  for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1))
    ++n;
  return n;
}

// Runs the commands object against a live engine whose receivers are local sinks, so tests can
// check the menus, the log and the bytes that arrived. Members are destroyed in reverse order, so
// Commands goes before the Grid, Selected and Status that its window callbacks use.
class EndpointCommandsRealEngineTest : public TGuiTest, protected receivermenus::TWindowParts {
protected:
  TTcpSink SinkA, SinkB;
  enginetest::TEngine Engine;
  // Owns the messages; the selection callback hands out plain pointers into it, so rows must stay
  // in place while a command runs.
  std::vector<std::unique_ptr<TBaseSysLogMessage>> Grid;
  std::vector<int> Selected; // grid rows in display order
  std::string Status;
  std::unique_ptr<TEndpointCommands> Commands;

  // The order matters: the sinks' ports go into the engine's configuration, the engine starts, and
  // only then is its port saved in the settings the manager reads.
  void SetUp() override {
    TSysLogSvcConfig config = Engine.NewConfig();
    // The ampersand is deliberate: it has to be escaped in a menu caption but must appear
    // unchanged in the log.
    config.AddReceiver(enginetest::Receiver("sink & a", SinkA.Port()));
    config.AddReceiver(enginetest::Receiver("sink b", SinkB.Port()));
    // Called from SetUp rather than a constructor, so a derived fixture's override runs and its
    // own sinks already exist.
    MoreReceivers(config);
    ASSERT_TRUE(Engine.StartWith(config));

    TQuestroConfig settings;
    settings.Port = static_cast<uint16_t>(Engine.Port);
    settings.UserName = "operator";
    settings.Password = KPassword;
    {
      // This setting lasts only for the block, around the save. Key then sets the same variable
      // for the rest of the test, so later loads use the same key file.
      testsupport::ScopedEnv key("QUENDREL_KEY_FILE", Engine.KeyFile);
      settings.SaveConfig();
    }
    Key = std::make_unique<testsupport::ScopedEnv>("QUENDREL_KEY_FILE", Engine.KeyFile);

    for (const char *text : {"first message", "second message", "third message", "fourth message"})
      Grid.push_back(Message(text));
    // Starts hidden so that a test can see a successful query reveal it.
    BatchJob.setVisible(false);
    // Selected is read at each call, not captured now, so a test can change the selection after
    // SetUp. Its entries index Grid unchecked and must lie between 0 and 3.
    TEndpointCommands::TWindow window = Parts([this] {
      std::vector<const TBaseSysLogMessage *> out;
      for (int row : Selected)
        out.push_back(Grid[static_cast<size_t>(row)].get());
      return out;
    });
    window.SetEndpointStatus = [this](const std::string &text) { Status = text; };
    Commands = std::make_unique<TEndpointCommands>(window);
    // The log capture is shared by the whole process; clearing it keeps lines from earlier tests
    // and from this setup out of the counts.
    TLogCapture::Instance().Clear();
  }

  // Receivers the engine has after the two sinks.
  virtual void MoreReceivers(TSysLogSvcConfig &) {}

  // A pointer so that SetUp decides when the variable is set. Declared after Commands and Engine,
  // it is released before them.
  std::unique_ptr<testsupport::ScopedEnv> Key;

  std::string Url(const std::string &resource) const {
    return "http://127.0.0.1:" + std::to_string(Engine.Port) + "/" + resource;
  }
  void ExpectNoPasswordLogged() {
    for (const auto &line : TLogCapture::Instance().Lines())
      EXPECT_EQ(line.find(KPassword), std::string::npos) << line;
  }
};

TEST_F(EndpointCommandsRealEngineTest, QueryFillsBothSubmenusAndLogsTheConfiguration) {
  EXPECT_FALSE(SendTo.menuAction()->isVisible());
  Commands->btnConnectClick();
  ASSERT_NE(Commands->SvcCfg(), nullptr);
  // Qt reads a single ampersand in a caption as a shortcut marker, so the name "sink & a" has to
  // appear as "sink && a".
  const auto a = "sink && a (127.0.0.1:" + std::to_string(SinkA.Port()) + ")";
  const auto b = "sink b (127.0.0.1:" + std::to_string(SinkB.Port()) + ")";
  // The two group items come first, so receiver n stands at caption index n + 2.
  const std::vector<std::string> items = {"All Receivers", "Selected Receivers", a, b};
  EXPECT_EQ(Captions(SendTo), items);
  EXPECT_EQ(Captions(Export), items);
  EXPECT_TRUE(SendTo.menuAction()->isVisible());
  EXPECT_TRUE(Export.menuAction()->isVisible());
  EXPECT_TRUE(BatchJob.isVisible());
  EXPECT_EQ(Status, "http://127.0.0.1:" + std::to_string(Engine.Port));
  // Waits for the last of the lines counted below, so the counts are not taken while the
  // configuration is still being logged.
  ASSERT_TRUE(TLogCapture::Instance().WaitFor("Receiver[1] Forward"));
  for (const std::string &line :
       {"Retrieving configuration info from service on " + Status, "GET " + Url("Config"),
        "Retrieved configuration info from service on " + Status, std::string("  Receiver Count: 2"),
        std::string("    Receiver[0] Name = sink & a"), std::string("    Receiver[1] Transport = TCP"),
        std::string("    Receiver[1] Delimiter = \\n"), std::string("    Receiver[1] NoDelimOnLast = False"),
        std::string("    Receiver[1] ForwardedHeader = None")})
    EXPECT_EQ(TLogCapture::Instance().Matching(line).size(), 1u) << line;
  ExpectNoPasswordLogged();
}

TEST_F(EndpointCommandsRealEngineTest, SendToAllReceiversDeliversTheSelectedRowsInDisplayOrder) {
  Commands->btnConnectClick();
  Selected = {2, 0, 3}; // as the grid shows them, top to bottom
  Item(SendTo, TEndpointCommands::TagAllReceivers)->trigger();
  ASSERT_TRUE(
      TLogCapture::Instance().WaitFor("Posted 3 message(s) to engine for distribution to 2 host(s)."));
  // Rows 2, 0 and 3 of Grid, in that order; row 1, the second message, must stay out.
  const std::vector<std::string> order = {"third message", "first message", "fourth message"};
  for (auto *sink : {&SinkA, &SinkB}) {
    // The engine delivers on its own time after accepting the post, so the sink is polled. Each
    // text holds the word "message" once, which makes its count the number of messages.
    ASSERT_TRUE(enginetest::WaitUntil([&] { return Count(sink->All(), "message") >= 3; }));
    const auto at = Positions(sink->All(), order);
    EXPECT_TRUE(at[0] >= 0 && at[0] < at[1] && at[1] < at[2]) << sink->All();
    EXPECT_EQ(Count(sink->All(), "second message"), 0u);
    // The wait accepts three or more; this exact count catches a message delivered twice.
    EXPECT_EQ(Count(sink->All(), "message"), 3u) << sink->All();
  }
  // One request serves both receivers, since the engine does the distribution.
  EXPECT_EQ(TLogCapture::Instance().Matching("POST " + Url("MessageSet")).size(), 1u);
  ExpectNoPasswordLogged();
}

TEST_F(EndpointCommandsRealEngineTest, SelectedReceiversGoThroughThePicker) {
  Commands->btnConnectClick();
  Selected = {1};
  // Cancel sends nothing.
  Answers->ModalScripts.push_back(
      [](QDialog &picker) { picker.findChild<QPushButton *>("btnCancel")->click(); });
  Item(SendTo, TEndpointCommands::TagSelectedReceivers)->trigger();
  EXPECT_TRUE(TLogCapture::Instance().Matching("POST").empty());
  // Only the ticked receiver gets the message.
  Answers->ModalScripts.push_back([](QDialog &picker) {
    // Item 1 is sink b, as the picker lists receivers in configuration order.
    picker.findChild<QListWidget *>("ckReceivers")->item(1)->setCheckState(Qt::Checked);
    picker.findChild<QPushButton *>("btnOK")->click();
  });
  Item(SendTo, TEndpointCommands::TagSelectedReceivers)->trigger();
  ASSERT_TRUE(
      TLogCapture::Instance().WaitFor("Posted 1 message(s) to engine for distribution to 1 host(s)."));
  ASSERT_TRUE(SinkB.WaitForSize(1));
  // One receiver by its own item, to show the first sink still works.
  Item(SendTo, 0)->trigger();
  // A receiver's tag is its index, so 0 sends to sink a without the picker.
  ASSERT_TRUE(enginetest::WaitUntil([&] { return Count(SinkA.All(), "second message") == 1; }));
  // Sink b still holds only the copy sent through the picker.
  EXPECT_EQ(Count(SinkB.All(), "second message"), 1u);
  // Two pickers, one cancelled and one accepted; the send to a single receiver opened no dialog.
  EXPECT_EQ(Answers->Texts(TKind::Modal), (std::vector<std::string>{"fmReceiverSelect", "fmReceiverSelect"}));
}

TEST_F(EndpointCommandsRealEngineTest, ExportedFilePostedToTheEngineDeliversTheSameMessages) {
  Commands->btnConnectClick();
  Selected = {3, 1};
  const std::string file = (Engine.Dir.path() / "out" / "set.json").string();
  // The folder must exist before the export writes there, as the file dialog is answered by a
  // script.
  std::filesystem::create_directories(Engine.Dir.path() / "out");
  Answers->FileAnswers = {file};
  Item(Export, TEndpointCommands::TagAllReceivers)->trigger();
  EXPECT_TRUE(TLogCapture::Instance().Matching("POST").empty());
  // The folder is remembered, not the file name.
  EXPECT_EQ(TUtilities::GetFormKey("Main", "LastExportFileDir"), (Engine.Dir.path() / "out").string());
  const std::string text = testsupport::ReadFileBytes(file);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  // Equal counts mean that each line feed follows a carriage return, so no bare line feed got in.
  EXPECT_EQ(Count(text, "\r\n"), Count(text, "\n"));

  // The file's bytes are posted unchanged and without the manager, so the export has to be a
  // complete request body, destinations included.
  TEndpointClient client("http://127.0.0.1", Engine.Port, "", "", "MessageSet");
  client.Post(text);
  ASSERT_EQ(client.ResponseCode(), 200) << client.ResponseText();
  for (auto *sink : {&SinkA, &SinkB}) {
    ASSERT_TRUE(enginetest::WaitUntil([&] { return Count(sink->All(), "message") >= 2; }));
    const auto at = Positions(sink->All(), {"fourth message", "second message"});
    EXPECT_TRUE(at[0] >= 0 && at[0] < at[1]) << sink->All();
    // The export was for All Receivers, so each sink gets both selected messages and nothing more.
    EXPECT_EQ(Count(sink->All(), "message"), 2u);
  }
}

TEST_F(EndpointCommandsRealEngineTest, ConfigurationEditorChangesAReceiverAndTheNextQueryShowsIt) {
  Commands->btnConnectClick();
  // Preselects the running service as the source, so the first script only has to click OK.
  TUtilities::SetFormKey("SvcConfigSource", "Source", "Service");
  TTcpSink sinkC;
  Answers->ModalScripts.push_back([](QDialog &source) { source.findChild<QPushButton *>("btnOK")->click(); });
  // The scripts are used in the order the dialogs open. Triggering ppmiEdit opens the receiver
  // dialog, so the third script runs inside this one, before the click on btnOK below.
  Answers->ModalScripts.push_back([](QDialog &editor) {
    auto *view = editor.findChild<QTableView *>("tvSenders");
    // Row 1 is sink b, the receiver this test turns into sink c.
    view->setCurrentIndex(view->model()->index(1, 0));
    editor.findChild<QAction *>("ppmiEdit")->trigger();
    editor.findChild<QPushButton *>("btnOK")->click();
  });
  const int portC = sinkC.Port();
  Answers->ModalScripts.push_back([portC](QDialog &receiver) {
    receiver.findChild<QLineEdit *>("ebName")->setText("sink c");
    receiver.findChild<QSpinBox *>("nePort")->setValue(portC);
    receiver.findChild<QPushButton *>("btnOK")->click();
  });
  Commands->btnServiceSettingsClick();
  EXPECT_TRUE(Answers->Texts(TKind::Error).empty());
  EXPECT_EQ(Answers->Texts(TKind::Information),
            std::vector<std::string>{"Configuration sent to " + Url("Config") + "."});
  // The query after OK shows the receiver as the engine has it now.
  ASSERT_NE(Commands->SvcCfg(), nullptr);
  // Still two: the receiver was edited in place, not added next to the old one.
  ASSERT_EQ(Commands->SvcCfg()->Receivers().Count(), 2);
  EXPECT_EQ(Commands->SvcCfg()->Receivers()[1].Name(), "sink c");
  EXPECT_EQ(Captions(SendTo)[3], "sink c (127.0.0.1:" + std::to_string(portC) + ")");
  EXPECT_EQ(TLogCapture::Instance().Matching("Retrieved configuration info").size(), 2u);
  EXPECT_TRUE(TLogCapture::Instance().Matching("Error retreiving config").empty());
  // The engine sends to the changed receiver.
  Selected = {0};
  // Tag 1 now stands for sink c, so the menu item must follow the new port.
  Item(SendTo, 1)->trigger();
  ASSERT_TRUE(enginetest::WaitUntil([&] { return Count(sinkC.All(), "first message") == 1; }));
  ExpectNoPasswordLogged();
}

TEST_F(EndpointCommandsRealEngineTest, BatchManagerListsABatchAndTerminatesIt) {
  TReplayBatch batch;
  batch.Settings().SetBatchName("night run");
  batch.Settings().SetBatchRepeatInterval(3600);
  batch.Settings().AddReceiver(std::make_unique<TDestinationHost>("", "127.0.0.1", SinkA.Port()));
  batch.AddMessage(Message("batch message"));
  {
    // The batch goes to the engine directly, so the manager can learn of it only through its own
    // query.
    TEndpointClient client("http://127.0.0.1", Engine.Port, "", "", "Batch");
    client.Put(batch.AsJSONString());
    ASSERT_EQ(client.ResponseCode(), 200) << client.ResponseText();
  }
  std::vector<std::string> shown, after;
  // Capturing by reference is fine here because the script runs within btnQueryBatchesClick, while
  // both vectors are alive.
  Answers->ModalScripts.push_back([&](QDialog &manager) {
    auto *grid = manager.findChild<QTableView *>("tvBatches");
    for (int i = 0; i < grid->model()->rowCount(); ++i)
      shown.push_back(S(grid->model()->index(i, 0).data().toString()));
    grid->selectRow(0);
    manager.findChild<QPushButton *>("btnTerminate")->click();
    // Read again with the dialog still open, to see that the terminated batch leaves the grid at
    // once.
    for (int i = 0; i < grid->model()->rowCount(); ++i)
      after.push_back(S(grid->model()->index(i, 0).data().toString()));
  });
  Commands->btnQueryBatchesClick();
  EXPECT_EQ(shown, std::vector<std::string>{"night run"});
  EXPECT_TRUE(after.empty());
  // The batch name becomes part of the path, so its space is sent as %20.
  EXPECT_EQ(TLogCapture::Instance().Matching("DELETE " + Url("Batch/night%20run")).size(), 1u);
  // Asks the engine itself, since an empty grid alone would not prove that the batch is gone
  // there.
  TEndpointClient client("http://127.0.0.1", Engine.Port, "", "", "Batch");
  TBatchSettingsList list;
  list.SetAsJSONString(client.Get());
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(EndpointCommandsRealEngineTest, WithTheEngineStoppedEachCommandLogsItsErrorAndKeepsTheConfiguration) {
  Commands->btnConnectClick();
  ASSERT_NE(Commands->SvcCfg(), nullptr);
  // Kept as text to compare at the end, because a failed query must not replace the configuration
  // or the menus.
  const std::string before = Commands->SvcCfg()->AsJSONString();
  const auto menus = Captions(SendTo);
  EXPECT_EQ(Engine.Stop(), 0);
  // Removes the first query's success lines, which would otherwise match the checks for no success
  // below.
  TLogCapture::Instance().Clear();
  Selected = {0};

  Commands->btnConnectClick();
  Item(SendTo, TEndpointCommands::TagAllReceivers)->trigger();
  Commands->btnReconfigureClick();
  Answers->ModalScripts.push_back([](QDialog &source) { source.findChild<QPushButton *>("btnOK")->click(); });
  TUtilities::SetFormKey("SvcConfigSource", "Source", "Service");
  Commands->btnServiceSettingsClick();
  Commands->btnQueryBatchesClick();

  // Both the query and the settings command fail to read Config, yet the first text is expected
  // once: the settings command reports through its box without repeating that line.
  for (const std::string &line :
       {std::string("Error retreiving config. Error Code -1: "),
        "Error posting message set to " + Url("MessageSet") + ". Error Code -1: ",
        std::string("Error reloading config. Error Code -1: "), std::string("Error getting batch list ")})
    EXPECT_EQ(TLogCapture::Instance().Matching(line).size(), 1u) << line;
  // Each command says so in an error box with the reason; the editor does not
  // open, the batch manager opens after its box on an empty list.
  const auto errors = Answers->Texts(TKind::Error);
  // One entry for each command above, in the order they ran: query, send, reconfigure, service
  // settings, batches. Reordering the commands means reordering this list.
  const std::vector<std::string> urls = {Url("Config"), Url("MessageSet"), Url("Config"), Url("Config"),
                                         Url("Batch")};
  ASSERT_EQ(errors.size(), urls.size());
  for (size_t i = 0; i < urls.size(); ++i) {
    EXPECT_NE(errors[i].find(urls[i]), std::string::npos) << errors[i];
    // Nothing listens on the port once the engine has stopped, so the connection is refused at
    // once rather than timing out.
    EXPECT_NE(errors[i].find("Connection refused"), std::string::npos) << errors[i];
  }
  EXPECT_EQ(Answers->Texts(TKind::Modal), (std::vector<std::string>{"fmSvcConfigSource", "fmBatchManager"}));
  for (const char *success : {"Retrieved configuration info", "Posted "})
    EXPECT_TRUE(TLogCapture::Instance().Matching(success).empty()) << success;
  EXPECT_EQ(Commands->SvcCfg()->AsJSONString(), before);
  EXPECT_EQ(Captions(SendTo), menus);
  EXPECT_TRUE(SendTo.menuAction()->isVisible());
  ExpectNoPasswordLogged();
}

TEST_F(EndpointCommandsRealEngineTest, ADestinationTheEngineNoLongerHasIsNamedWithTheWayOut) {
  Commands->btnConnectClick();
  ASSERT_NE(Commands->SvcCfg(), nullptr);
  // Someone else takes sink b out of the engine's configuration.
  TSysLogSvcConfig changed;
  // Copies through JSON so that deleting a receiver leaves the configuration held by Commands, and
  // thus its menu, as it was.
  changed.SetAsJSONString(Commands->SvcCfg()->AsJSONString());
  changed.Receivers().Delete(1);
  // Loads what SetUp saved, which gives this client the same address and credentials as the
  // manager.
  TQuestroConfig settings;
  settings.LoadConfig();
  TEndpointClient put(settings.EndPoint(), settings.Port, settings.UserName, settings.Password, "Config");
  put.Put(changed.AsJSONString());
  ASSERT_EQ(put.ResponseCode(), 200) << put.ResponseText();
  // The engine may take up the new configuration after answering the PUT, so the test polls until
  // sink b is gone before it sends.
  ASSERT_TRUE(enginetest::WaitUntil([&] {
    TEndpointClient get(settings.EndPoint(), settings.Port, settings.UserName, settings.Password, "Config");
    const std::string body = get.Get();
    return get.ResponseCode() == 200 && body.find("sink b") == std::string::npos;
  }));

  // The menu still offers sink b.
  Selected = {0};
  Item(SendTo, 1)->trigger();
  ASSERT_TRUE(TLogCapture::Instance().WaitFor("Error posting message set"));
  const std::string destination = "127.0.0.1:" + std::to_string(SinkB.Port());
  EXPECT_EQ(Answers->Texts(TKind::Error),
            std::vector<std::string>{FormatRow(RowText(1, 455).c_str(), destination)});
  // The check above takes its wording from the text table, so this one pins the wording itself;
  // otherwise a changed row would pass unnoticed.
  EXPECT_EQ(FormatRow(RowText(1, 455).c_str(), destination),
            "the engine has no receiver " + destination + "; Query to refresh the receiver list");
}

// An engine configuration kept from before the manager refused such hosts: one
// receiver at "::1", which no destination text host:port can carry for the engine.
class EndpointCommandsIpv6ReceiverTest : public EndpointCommandsRealEngineTest {
protected:
  TTcpSink SinkV6;
  // The unusable receiver sits between usable ones, so the test also shows that those after it are
  // still served and that the remaining indexes close up.
  void MoreReceivers(TSysLogSvcConfig &config) override {
    auto receiver = enginetest::Receiver("sink v6", SinkV6.Port());
    receiver->SetHost("::1");
    config.AddReceiver(std::move(receiver));
    config.AddReceiver(enginetest::Receiver("sink c", SinkC.Port()));
  }
  TTcpSink SinkC;
};

// The engine runs no sender for that receiver and does not show it, so the
// menus offer the three it runs, and All Receivers reaches each of them once
// without a box. (A manager shown such a receiver leaves it out with a box:
// EndpointCommandsTest, against an engine that answers with one.)
TEST_F(EndpointCommandsIpv6ReceiverTest, AReceiverTheEngineCannotUseIsNeitherShownNorSentTo) {
  Commands->btnConnectClick();
  ASSERT_NE(Commands->SvcCfg(), nullptr);
  // Four receivers were configured; the one at ::1 is left out of the engine's answer.
  ASSERT_EQ(Commands->SvcCfg()->Receivers().Count(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Commands->SvcCfg()->Receivers()[i].Host(), "127.0.0.1");
  Selected = {0, 1};
  Item(SendTo, TEndpointCommands::TagAllReceivers)->trigger();
  ASSERT_TRUE(
      TLogCapture::Instance().WaitFor("Posted 2 message(s) to engine for distribution to 3 host(s)."));
  EXPECT_TRUE(Answers->Texts(TKind::Error).empty());
  for (auto *sink : {&SinkA, &SinkB, &SinkC}) {
    // Waits for the total first, then checks each text, so a message sent twice in place of the
    // other would fail.
    ASSERT_TRUE(enginetest::WaitUntil([&] { return Count(sink->All(), "message") >= 2; }));
    EXPECT_EQ(Count(sink->All(), "first message"), 1u);
    EXPECT_EQ(Count(sink->All(), "second message"), 1u);
  }
  EXPECT_TRUE(SinkV6.All().empty());
  // The engine's own log must name the receiver and its host, so leaving it out is not silent.
  EXPECT_GE(enginetest::TEngine::Find(Engine.LogLines(), "] sink v6 cannot be used: host ::1: "), 0);
}

TEST_F(EndpointCommandsRealEngineTest, AFrozenEngineLeavesTheWindowAliveAndCancelEndsTheQuery) {
  Commands->btnConnectClick();
  ASSERT_NE(Commands->SvcCfg(), nullptr);
  const std::string before = Commands->SvcCfg()->AsJSONString();
  const auto menus = Captions(SendTo);
  TLogCapture::Instance().Clear();
  // The engine still takes connections, and answers none.
  ASSERT_TRUE(testsupport::FreezeProcess(Engine.Pid));
  // Declared before the timer, which is therefore destroyed first and cannot call a lambda that
  // refers to a dead counter.
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
  ticker.start(10);
  {
    // Has to exist before the click, because btnConnectClick does not return until the query has
    // ended.
    busybox::TWatcher watcher;
    Commands->btnConnectClick();
    EXPECT_EQ(watcher.Seen(), 1);
  }
  // Only EXPECT checks stand between the freeze and this line, so no failure can return early and
  // leave the engine frozen.
  ASSERT_EQ(::kill(Engine.Pid, SIGCONT), 0);
  // Ten ticks at 10 ms mean that the event loop kept running for about 100 ms while the query
  // waited.
  EXPECT_GE(ticks, 10);
  // Cancelling is the operator's choice, so it leaves a log line but no error box.
  EXPECT_TRUE(Answers->Texts(TKind::Error).empty());
  EXPECT_EQ(TLogCapture::Instance().Matching("GET " + Url("Config") + " cancelled by the operator").size(),
            1u);
  EXPECT_TRUE(TLogCapture::Instance().Matching("Retrieved configuration info").empty());
  EXPECT_EQ(Commands->SvcCfg()->AsJSONString(), before);
  EXPECT_EQ(Captions(SendTo), menus);
  // Running again, the engine answers the next query.
  Commands->btnConnectClick();
  // The log was cleared before the freeze and the cancelled query added no such line, so the one
  // match belongs to this last query.
  EXPECT_EQ(TLogCapture::Instance().Matching("Retrieved configuration info").size(), 1u);
}

} // namespace

#endif // QUENDREL_SVC_PATH
