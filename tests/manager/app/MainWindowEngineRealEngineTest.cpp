// The main window's engine commands against the real QuendrelSvc: the ribbon's
// Query fills the grid menu's submenus, and Send To posts the selected rows in
// the order the sorted or grouped grid shows them.
#include "manager/app/EndpointCommands.h"
#include "manager/app/MainWindow.h"
#include "manager/app/MessageGrid.h"
#include "manager/app/MessageGroupModel.h"
#include "manager/dialogs/generators/SetHost.h"
#include "manager/services/EndPointClient.h"

#include "EditScripts.h"
#include "GuiTest.h"
#include "LogCapture.h"
#include "ReceiverMenus.h"
#include "RunningService.h"
#include "foundation/Utilities.h"
#include "manager/services/QtText.h"
#include "model/SysLogMessage.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include <regex>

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
  ASSERT_NE(window.EndpointCommands().SvcCfg(), nullptr);
  EXPECT_EQ(receivermenus::Captions(*window.SendToMenu()),
            (std::vector<std::string>{"All Receivers", "Selected Receivers",
                                      "sink (127.0.0.1:" + std::to_string(sink.Port()) + ")"}));

  // Sorted by the message text, descending: d, c, b, a; rows a, c and d selected.
  QTableView *view = window.tvMessages();
  view->sortByColumn(TMessageGridModel::colMessage, Qt::DescendingOrder);
  QItemSelectionModel *selection = view->selectionModel();
  for (int row : {3, 0, 1})
    selection->select(view->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  receivermenus::Item(*window.SendToMenu(), TEndpointCommands::TagAllReceivers)->trigger();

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
  ASSERT_NE(window.EndpointCommands().SvcCfg(), nullptr);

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
  receivermenus::Item(*window.SendToMenu(), TEndpointCommands::TagAllReceivers)->trigger();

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

// The frames the sink received after the first AFrom bytes (one per line).
std::vector<std::string> FramesAfter(TTcpSink &ASink, size_t AFrom) {
  std::vector<std::string> frames;
  const std::string bytes = ASink.All().substr(AFrom);
  for (size_t start = 0, end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1)
    frames.push_back(bytes.substr(start, end - start));
  return frames;
}

// A BSD frame with host web and tag app[7] and this text.
std::regex WholeFrame(const std::string &AText) {
  return std::regex("<[0-9]+>[A-Z][a-z]{2} [ 1-3][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} web app\\[7\\]: " + AText);
}

TEST_F(MainWindowEngineRealEngineTest, TextOnlyRowsGoOutWithTheirHeaderOnceTheyHaveAHostAndAProcess) {
  using namespace editscripts;
  TTcpSink sink;
  StartEngineFor(sink);
  if (HasFatalFailure())
    return;
  TfmMain window;
  Show(window);
  Find<QToolButton>(window, "btnConnect")->click();
  ASSERT_NE(window.EndpointCommands().SvcCfg(), nullptr);
  // Each line of a text file is a text-only row without host and process.
  const std::string plain = (SettingsDir.path() / "plain.txt").string();
  testsupport::WriteFileBytes(plain, "plain text only line\r\nsecond plain line\r\n");
  const TScript hosts = [](QDialog &dialog) {
    Child<QTabWidget>(dialog, "pcHost")->setCurrentIndex(TfmSetHost::HostNamePage);
    Child<QLineEdit>(dialog, "ebHost")->setText("web");
    Child<QCheckBox>(dialog, "ckbAppendID")->setChecked(false);
    Ok(dialog);
  };
  const TScript severity = [](QDialog &dialog) {
    Child<QComboBox>(dialog, "cbSeverity")->setCurrentIndex(2);
    Ok(dialog);
  };
  const std::string staysTextOnly = RowText(1, 610) + "\n";
  struct TCase {
    const char *what;
    std::vector<std::pair<const char *, TScript>> commands;
    std::vector<std::string> boxes; // after each command: the box, or nothing
    bool whole;                     // the text rows go out with their header
  } cases[] = {
      {"Set Hosts, then Set Process",
       {{"btnSetHosts", hosts}, {"btnSetProcess", Process("app", 7)}},
       {staysTextOnly + "Rows 2-3 lack a process.", ""},
       true},
      {"Set Process, then Set Hosts",
       {{"btnSetProcess", Process("app", 7)}, {"btnSetHosts", hosts}},
       {staysTextOnly + "Rows 2-3 lack a host.", ""},
       true},
      {"Set Severity alone",
       {{"btnSeverity", severity}},
       {staysTextOnly + "Rows 2-3 lack a host and a process."},
       false},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.what);
    // Row 1 is a whole message: the commands treat it as they always have.
    TSysLogMessageCollection messages;
    auto whole = std::make_unique<TBSDSysLogMessage>();
    whole->SetHost("web");
    whole->SetProcess("app");
    whole->SetProcessID(7);
    whole->SetMessageContent("whole message");
    messages.Add(std::move(whole));
    window.Grid().Model().ReplaceMessages(std::move(messages));
    Answers->FileAnswers.push_back(plain);
    window.RibbonButton("btnAppendFromFile")->click();
    ASSERT_EQ(window.Messages().Count(), 3);
    ASSERT_TRUE(window.Messages()[1].SendMessageOnly());
    ASSERT_EQ(window.Messages()[1].Host(), "");

    window.Grid().SelectAll();
    for (size_t i = 0; i < c.commands.size(); ++i) {
      Answers->Asked.clear();
      Answers->ModalScripts.push_back(c.commands[i].second);
      window.RibbonButton(c.commands[i].first)->click();
      const auto boxes = Answers->Texts(TRecordingAnswerService::TKind::Information);
      EXPECT_EQ(boxes,
                c.boxes[i].empty() ? std::vector<std::string>{} : std::vector<std::string>{c.boxes[i]});
      EXPECT_TRUE(Errors().empty()) << Errors().front();
    }
    EXPECT_FALSE(window.Messages()[0].SendMessageOnly());
    EXPECT_EQ(window.Messages()[2].SendMessageOnly(), !c.whole);

    const size_t before = sink.All().size();
    receivermenus::Item(*window.SendToMenu(), TEndpointCommands::TagAllReceivers)->trigger();
    ASSERT_TRUE(enginetest::WaitUntil([&] { return FramesAfter(sink, before).size() == 3; }))
        << sink.All().substr(before);
    const std::vector<std::string> frames = FramesAfter(sink, before);
    EXPECT_TRUE(std::regex_match(frames[0], WholeFrame("whole message"))) << frames[0];
    if (c.whole) {
      EXPECT_TRUE(std::regex_match(frames[1], WholeFrame("plain text only line"))) << frames[1];
      EXPECT_TRUE(std::regex_match(frames[2], WholeFrame("second plain line"))) << frames[2];
    } else {
      EXPECT_EQ(frames[1], "plain text only line");
      EXPECT_EQ(frames[2], "second plain line");
    }
  }
  window.CloseWithoutAsking();
  window.close();
}

} // namespace

#endif // QUENDREL_SVC_PATH
