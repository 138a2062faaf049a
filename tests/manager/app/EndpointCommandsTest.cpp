// The engine commands against a fake endpoint: what a query keeps when its
// answer is bad, the receiver submenus, and what Send To and Export refuse.
#include "manager/app/EndpointCommands.h"
#include "manager/services/AnswerService.h"
#include "manager/services/HostFaultText.h"
#include "manager/services/MyConfig.h"

#include "FakeHttpServer.h"
#include "GuiTest.h"
#include "LogCapture.h"
#include "ReceiverMenus.h"
#include "TestSupport.h"

#include "foundation/Utilities.h"
#include "model/SysLogMessage.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <mutex>

namespace {

using receivermenus::Captions;
using receivermenus::Item;
using TKind = TRecordingAnswerService::TKind;

// Builds an engine configuration whose receivers keep the order of the list, each on port 514. An
// empty list gives a configuration without receivers. The tests turn the result into JSON, as the
// body the endpoint serves or as a file to load.
TSysLogSvcConfig Config(const std::vector<std::pair<std::string, std::string>> &receivers) {
  TSysLogSvcConfig config;
  for (const auto &[name, host] : receivers) {
    auto r = std::make_unique<TSyslogReceiver>();
    r->SetName(name);
    r->SetHost(host);
    r->SetPort(514);
    config.AddReceiver(std::move(r));
  }
  return config;
}

// The order of the members matters: the endpoint's handler uses Lock and ConfigBody, so both are
// declared before it and outlive it. Commands holds pointers to the window and the menus and comes
// after them, so it is destroyed first.
class EndpointCommandsTest : public TGuiTest {
protected:
  testsupport::TempDir Dir;
  // Guards ConfigBody, which the handler reads and Answer() replaces while the endpoint is
  // running.
  std::mutex Lock;
  std::string ConfigBody = Config({{"a", "10.0.0.1"}}).AsJSONString();
  TFakeHttpServer Endpoint{[this](const TFakeRequest &request) {
    std::lock_guard<std::mutex> guard(Lock);
    TFakeResponse response;
    // Only a query gets the configuration as its body; a POST or PUT gets the default response.
    if (request.Method == "GET")
      response.Body = ConfigBody;
    return response;
  }};
  QWidget Window;
  QMenu SendTo{"Send To"}, Export{"Export"};
  std::vector<std::unique_ptr<TBaseSysLogMessage>> Messages;
  std::unique_ptr<TEndpointCommands> Commands;
  // Read through a callback, so a test can switch the language after Commands has been built: 1 is
  // English, 2 is German.
  int Language = 1;

  void SetUp() override {
    TQuestroConfig settings;
    settings.Port = static_cast<uint16_t>(Endpoint.Port());
    settings.SaveConfig();
    TEndpointCommands::TWindow window;
    window.Window = &Window;
    window.SendTo = &SendTo;
    window.Export = &Export;
    window.LanguageID = [this] { return Language; };
    // The list is rebuilt on each call, so messages added after SetUp count as selected. The
    // pointers are borrowed from Messages and hold only as long as it keeps the messages.
    window.SelectedMessages = [this] {
      std::vector<const TBaseSysLogMessage *> out;
      for (auto &m : Messages)
        out.push_back(m.get());
      return out;
    };
    Commands = std::make_unique<TEndpointCommands>(window);
    TLogCapture::Instance().Clear();
  }
  void Answer(const std::string &body) {
    std::lock_guard<std::mutex> guard(Lock);
    ConfigBody = body;
  }
  size_t Requests(const char *method) {
    size_t n = 0;
    for (const auto &r : Endpoint.Requests())
      n += r.Method == method;
    return n;
  }
  size_t Posts() { return Requests("POST"); }
  void SelectOneMessage() {
    auto message = std::make_unique<TBSDSysLogMessage>();
    message->SetMessageContent("hello");
    Messages.push_back(std::move(message));
  }
};

TEST_F(EndpointCommandsTest, AnAnswerThatIsNoConfigurationKeepsTheLastOne) {
  Commands->btnConnectClick();
  // Stops the test here on a null configuration, as the next line dereferences it.
  ASSERT_NE(Commands->SvcCfg(), nullptr);
  // Kept as text and not as a pointer, so that the comparison is by content even if a query
  // replaces the object.
  const std::string before = Commands->SvcCfg()->AsJSONString();
  const auto menus = Captions(SendTo);
  // The first body does not parse at all; the second is valid JSON but an array where an object is
  // expected.
  for (const char *body : {"not json", "[1,2]"}) {
    Answer(body);
    Commands->btnConnectClick();
    EXPECT_EQ(Commands->SvcCfg()->AsJSONString(), before) << body;
    EXPECT_EQ(Captions(SendTo), menus) << body;
  }
  // One box for each of the two bad answers, and none for the good query before them.
  EXPECT_EQ(Answers->Texts(TKind::Error).size(), 2u);
}

TEST_F(EndpointCommandsTest, SubmenusFollowTheReceiversOfTheLastQuery) {
  Answer(Config({}).AsJSONString());
  Commands->btnConnectClick();
  EXPECT_FALSE(SendTo.menuAction()->isVisible());
  EXPECT_FALSE(Export.menuAction()->isVisible());
  Answer(Config({{"x", "10.0.0.1"}, {"y", "10.0.0.2"}}).AsJSONString());
  Commands->btnConnectClick();
  const std::vector<std::string> items = {"All Receivers", "Selected Receivers", "x (10.0.0.1:514)",
                                          "y (10.0.0.2:514)"};
  EXPECT_EQ(Captions(SendTo), items);
  EXPECT_EQ(Captions(Export), items);
  EXPECT_TRUE(SendTo.menuAction()->isVisible());
  EXPECT_TRUE(Export.menuAction()->isVisible());
}

TEST_F(EndpointCommandsTest, SendToWithoutASelectedMessageShowsTheErrorAndSendsNothing) {
  Commands->btnConnectClick();
  // Drops what the query logged, so the empty log checked below speaks for Send To alone.
  TLogCapture::Instance().Clear();
  Item(SendTo, TEndpointCommands::TagAllReceivers)->trigger();
  EXPECT_EQ(Answers->Texts(TKind::Error), std::vector<std::string>{"You must select a message."});
  EXPECT_EQ(Posts(), 0u);
  EXPECT_TRUE(TLogCapture::Instance().Lines().empty());
}

TEST_F(EndpointCommandsTest, AReceiverTheEngineCannotAddressIsLeftOutAndTheOthersGetTheMessages) {
  // One usable receiver among three that fail for different reasons: a colon in the host, a number
  // above 255 and a leading zero.
  Answer(Config({{"v6", "::1"}, {"v4", "10.0.0.1"}, {"octet", "10.0.0.300"}, {"lead", "127.0.0.010"}})
             .AsJSONString());
  Commands->btnConnectClick();
  SelectOneMessage();
  // One box covers all the receivers left out: the heading, then a line of host:port and reason
  // for each in configuration order, with no line break at the end.
  const std::string leftOut =
      "These receivers were left out, the engine cannot send to their host:\r\n"
      "::1:514: a host holding ':' cannot be written as host:port (use a host name or an IPv4 address)\r\n"
      "10.0.0.300:514: an IPv4 address has numbers from 0 to 255\r\n"
      "127.0.0.010:514: an IPv4 address is written as four decimal numbers from 0 to 255 without leading "
      "zeros (such as 127.0.0.10)";
  Item(SendTo, TEndpointCommands::TagAllReceivers)->trigger();
  EXPECT_EQ(Answers->Texts(TKind::Error), std::vector<std::string>{leftOut});
  ASSERT_EQ(Posts(), 1u);
  const std::string body = Endpoint.Requests().back().Body;
  EXPECT_NE(body.find("10.0.0.1"), std::string::npos) << body;
  EXPECT_EQ(body.find("::1"), std::string::npos) << body;
  EXPECT_EQ(body.find("10.0.0.300"), std::string::npos) << body;
  EXPECT_EQ(body.find("127.0.0.010"), std::string::npos) << body;
  EXPECT_EQ(TLogCapture::Instance().Matching("Receiver ::1:514 left out: ").size(), 1u);

  // On its own such a receiver leaves nothing to send or export.
  Answers->Asked.clear();
  // A file name is ready for the chooser, so an export that got that far would write set.json. The
  // checks below show that the chooser was not even asked.
  Answers->FileAnswers = {(Dir.path() / "set.json").string()};
  // Item 0 is the first receiver of the configuration, here v6 with the host ::1.
  Item(SendTo, 0)->trigger();
  Item(Export, 0)->trigger();
  const std::string alone = "These receivers were left out, the engine cannot send to their host:\r\n"
                            "::1:514: a host holding ':' cannot be written as host:port (use a host name or "
                            "an IPv4 address)";
  EXPECT_EQ(Answers->Texts(TKind::Error), (std::vector<std::string>{alone, alone}));
  // Still the one POST from the send to all receivers above.
  EXPECT_EQ(Posts(), 1u);
  EXPECT_FALSE(std::filesystem::exists(Dir.path() / "set.json"));
  EXPECT_TRUE(Answers->Texts(TKind::SaveFile).empty());

  // In German the box is German throughout, the reasons included; in English
  // they read as the engine words them.
  Language = 2;
  Answers->Asked.clear();
  Item(SendTo, TEndpointCommands::TagAllReceivers)->trigger();
  using Row = THostFaultRow;
  auto row = [](int ALanguage, Row ARow) { return RowText(ALanguage, static_cast<int>(ARow)); };
  EXPECT_EQ(Answers->Texts(TKind::Error),
            std::vector<std::string>{RowText(2, static_cast<int>(TEndpointCommandsRow::ReceiversLeftOut)) +
                                     "\r\n::1:514: " + row(2, Row::Colon) +
                                     "\r\n10.0.0.300:514: " + row(2, Row::Ipv4Octet) +
                                     "\r\n127.0.0.010:514: " + row(2, Row::Ipv4Form)});
  // The check above takes its expected text from the string table and would pass if a German row
  // held the English reason; this one would not.
  EXPECT_EQ(Answers->Texts(TKind::Error)[0].find(ReceiverHostFaultText(TReceiverHostFault::Colon)),
            std::string::npos);
  // Ties the English rows to the engine's own wording, including the reason for an empty host,
  // which no box above shows.
  EXPECT_EQ(row(1, Row::Empty), ReceiverHostFaultText(TReceiverHostFault::Empty));
  EXPECT_EQ(row(1, Row::Colon), ReceiverHostFaultText(TReceiverHostFault::Colon));
  EXPECT_EQ(row(1, Row::Ipv4Octet), ReceiverHostFaultText(TReceiverHostFault::Ipv4Octet));
  EXPECT_EQ(row(1, Row::Ipv4Form), ReceiverHostFaultText(TReceiverHostFault::Ipv4Form));
}

TEST_F(EndpointCommandsTest, ExportNeedsNoEngineButASettingsFile) {
  // The query has to come while the endpoint still answers, because it fills the Export submenu
  // used below.
  Commands->btnConnectClick();
  SelectOneMessage();
  // The endpoint is gone: the export is written all the same.
  TQuestroConfig settings;
  settings.Port = static_cast<uint16_t>(testsupport::FreeTcpPort());
  settings.SaveConfig();
  const std::string file = (Dir.path() / "set.json").string();
  Answers->FileAnswers = {file};
  Item(Export, TEndpointCommands::TagAllReceivers)->trigger();
  const std::string text = testsupport::ReadFileBytes(file);
  auto document = TJSONValue::ParseJSONValue(text);
  ASSERT_TRUE(document && document->IsObject()) << text;
  const TJSONArray *set = document->AsObject().GetArray("messageSet");
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->Count(), 1u);
  // One selected message and one configured receiver give one entry in the set with one target.
  EXPECT_EQ(set->Items(0).AsObject().GetArray("sendTo")->Count(), 1u);
  // Cancelling the chooser writes nothing; a missing settings file shows the error.
  std::filesystem::remove(file);
  // The first export used up the only queued file name, so this chooser is answered as cancelled.
  Item(Export, TEndpointCommands::TagAllReceivers)->trigger();
  EXPECT_FALSE(std::filesystem::exists(file));
  std::filesystem::remove(ConfigFilePath());
  // With a file name queued again, only the missing settings file can stop this export.
  Answers->FileAnswers = {file};
  Item(Export, TEndpointCommands::TagAllReceivers)->trigger();
  EXPECT_FALSE(std::filesystem::exists(file));
  // The count covers the whole test, so the first export and the cancelled one showed no error
  // box.
  EXPECT_EQ(Answers->Texts(TKind::Error).size(), 1u);
}

TEST_F(EndpointCommandsTest, EngineConfigurationFromAFileIsPutWithoutAQueryAfterIt) {
  // The engine configuration from a file: OK puts it to the engine, no query follows.
  const std::string file = (Dir.path() / "engine.json").string();
  testsupport::WriteFileBytes(file, Config({{"f", "10.0.0.9"}}).AsJSONString());
  // These stored values preset the two dialogs, the source and the file name, so the scripts below
  // need only press OK. They must be saved before the command opens the dialogs.
  TUtilities::SetFormKey("VarnelConfigEdit", "FileName", file);
  TUtilities::SetFormKey("SvcConfigSource", "Source", "File");
  // The scripts are used in the order they are queued: the source chooser first, then the editor.
  Answers->ModalScripts.push_back([](QDialog &source) { source.findChild<QPushButton *>("btnOK")->click(); });
  Answers->ModalScripts.push_back([](QDialog &editor) { editor.findChild<QPushButton *>("btnOK")->click(); });
  Commands->btnServiceSettingsClick();
  EXPECT_EQ(Answers->Texts(TKind::Modal),
            (std::vector<std::string>{"fmSvcConfigSource", "fmVarnelConfigEdit"}));
  EXPECT_EQ(Requests("PUT"), 1u);
  EXPECT_EQ(Requests("GET"), 0u);
  // This test never queries, and putting a configuration to the engine does not make it the one
  // held here.
  EXPECT_EQ(Commands->SvcCfg(), nullptr);
  // Cancel in the chooser ends the command.
  Commands->btnServiceSettingsClick();
  // Only the source chooser was added to the two dialogs of the first run; had the editor opened
  // too, there would be four.
  EXPECT_EQ(Answers->Texts(TKind::Modal).size(), 3u);
  EXPECT_EQ(Requests("PUT"), 1u);
}

} // namespace
