// What the real QuendrelSvc takes and refuses: the receivers of a configuration,
// the numbers of a batch, the names and header fields of messages, the kinds of
// request fields, and a saved-batch index it cannot read at start.
#include "tests/engine/EngineDocuments.h"
#include "tests/support/EngineProcess.h"

#include "model/SysLogSvcConfig.h"
#include "model/SyslogReceiver.h"
#include "model/json/Json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace enginetest;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// The receivers of a GET /Config answer as "name host:port delimiter transport", in order.
std::vector<std::string> ReceiversOf(const std::string &AConfigJson) {
  std::vector<std::string> out;
  const TJSONObject config = TJSONObject::ParseJSONObject(AConfigJson);
  const TJSONArray *receivers = config.GetArray("receivers");
  for (size_t i = 0; receivers && i < receivers->Count(); ++i) {
    const TJSONObject &r = receivers->Items(i).AsObject();
    out.push_back(r.GetValueText("name").value_or("") + " " + r.GetValueText("host").value_or("") + ":" +
                  r.GetValueText("port").value_or("") + " " + r.GetValueText("tcpDelimiter").value_or("") +
                  " " + r.GetValueText("transport").value_or(""));
  }
  return out;
}

// Waits until the engine answers again after a reconfiguration and gives its configuration.
std::string ConfigAfterRestart(TEngine &AEngine, int ARestarts) {
  EXPECT_TRUE(WaitUntil([&] {
    int found = 0;
    for (const auto &line : AEngine.LogLines())
      found += line.find("Starting up for reconfigure") != std::string::npos;
    return found >= ARestarts;
  }));
  EXPECT_TRUE(AEngine.WaitListening());
  std::string body;
  EXPECT_TRUE(WaitUntil([&] {
    auto reply = AEngine.Send("GET", "/Config");
    body = reply.Body;
    return reply.Status == 200;
  }));
  return body;
}

// The real engine with one TCP receiver "lab" on a loopback sink.
class EngineWithOneReceiver : public ::testing::Test {
protected:
  void SetUp() override {
    auto config = engine.NewConfig();
    config.AddReceiver(Receiver("lab", sink.Port()));
    ASSERT_TRUE(engine.StartWith(config));
  }
  TEngine engine;
  TTcpSink sink;
};

} // namespace

// A configuration is taken when the engine can serve it as the reader reads it,
// and refused, naming the receiver, when the reader would make something else
// of it; a refusal leaves the file and the running senders as they were.
TEST_F(EngineWithOneReceiver, PutConfigTakesWhatTheReaderReadsSoundlyAndNamesTheReceiverItRefuses) {
  const std::string address =
      R"({"ip":"127.0.0.1","port":)" + std::to_string(engine.Port) + R"(,"logLevel":5,)";
  const std::string lab = R"({"name":"lab","host":"127.0.0.1","port":)" + std::to_string(sink.Port()) +
                          R"(,"transport":"TCP","tcpDelimiter":"\\LF"})";
  auto body = [&](const std::string &receiver) {
    return address + R"("receivers":[)" + lab + "," + receiver + "]}";
  };

  struct TRefused {
    std::string Receiver, Reason;
  } refused[] = {
      {R"({"name":"zero","host":"h","port":0})", "Receiver zero: invalid port 0"},
      {R"({"name":"big","host":"h","port":70000})", "Receiver big: invalid port 70000"},
      {R"({"name":"text","host":"h","port":"70000"})", "Receiver text: invalid port \"70000\""},
      {R"({"name":"blank","host":"h","port":" 514"})", "Receiver blank: invalid port \" 514\""},
      {R"({"name":"lower","host":"h","port":1,"transport":"tcp"})",
       "Receiver lower: unknown transport \"tcp\""},
      {R"({"name":"file","host":"h","port":1,"transport":"TLSv1.2"})",
       "Receiver file: unknown transport \"TLSv1.2\""},
      {R"({"name":"number","host":"h","port":1,"transport":1})", "Receiver number: unknown transport 1"},
      {R"({"name":"nodelim","host":"h","port":1,"tcpDelimiter":false})",
       "Receiver nodelim: unknown delimiter false"},
      {R"({"name":"cr","host":"h","port":1,"tcpDelimiter":"\\r"})", "Receiver cr: unknown delimiter"},
      {R"({"name":"v6","host":"::1","port":1})", "Receiver v6: host ::1: a host holding ':'"},
      {R"({"name":"hp","host":"h:514","port":1})", "Receiver hp: host h:514: a host holding ':'"},
      {R"({"name":"octet","host":"256.1.1.1","port":1})", "Receiver octet: host 256.1.1.1: an IPv4 address"},
      {R"({"name":"same","host":"127.0.0.1","port":)" + std::to_string(sink.Port()) + "}",
       "Receiver same: another receiver has host 127.0.0.1 and port " + std::to_string(sink.Port())},
      // A flag, identifier or version the reader would have to guess at.
      {R"({"name":"flag","host":"h","port":1,"persistentConnection":"yes"})",
       R"(Receiver flag: persistentConnection "yes" is not a flag (T, True, 1, F, False or 0))"},
      {R"({"name":"strip","host":"h","port":1,"stripNewLine":2})",
       R"(Receiver strip: stripNewLine "2" is not a flag)"},
      {R"({"name":"id","host":"h","port":1,"syslogReceiverId":"abc"})",
       R"(Receiver id: syslogReceiverId "abc" is not a whole number from -2147483648 to 2147483647)"},
      {R"({"name":"version","host":"h","port":1,"version":1.5})",
       R"(Receiver version: version "1.5" is not a whole number)"},
      // A key no receiver has would be dropped, and a default run in its place.
      {R"({"name":"misspelt","host":"h","Port":1})", R"(Receiver 2: "Port" is not a key of a receiver)"},
      // A forward header would go in front of every message, though GET shows none.
      {R"({"name":"fh","host":"h","port":1,"forwardHeader":"FWD","forwardIpList":[]})",
       R"(Receiver fh: forwardHeader "FWD" needs at least one forwarding IP address)"},
      {R"({"name":"fh","host":"h","port":1,"forwardHeader":"FWD"})",
       R"(Receiver fh: forwardHeader "FWD" needs at least one forwarding IP address)"},
  };
  const std::string file = ReadFileBytes(engine.ConfigFile);
  for (const auto &c : refused) {
    auto reply = engine.Send("PUT", "/Config", body(c.Receiver));
    EXPECT_EQ(reply.Status, 500) << c.Receiver;
    EXPECT_NE(reply.Reason.find(c.Reason), std::string::npos) << reply.Reason;
  }
  EXPECT_EQ(ReadFileBytes(engine.ConfigFile), file);
  EXPECT_EQ(TEngine::Find(engine.LogLines(), "Shutting down for reconfigure"), -1);
  // The running sender still delivers.
  EXPECT_EQ(engine.Send("POST", "/MessageSet", MessageSet({BsdMessage("still here", {sink.Port()})})).Status,
            200);
  ASSERT_TRUE(sink.WaitForSize(BsdWire("still here").size() + 1));

  struct TAccepted {
    std::string Receivers;
    std::vector<std::string> Read;
  } accepted[] = {
      // Messages are routed by the host text exactly: two receivers.
      {R"({"name":"upper","host":"LocalHost","port":5601},{"name":"lower","host":"localhost","port":5601})",
       {"upper LocalHost:5601  UDP", "lower localhost:5601  UDP"}},
      // No port is the receiver's default.
      {R"({"name":"default","host":"127.0.0.1","transport":"UDP"})", {"default 127.0.0.1:514  UDP"}},
      // The configuration file's spelling of CR LF reads as CR LF.
      {R"({"name":"crlf","host":"127.0.0.1","port":5602,"transport":"TCP","tcpDelimiter":"\\r\\n"})",
       {"crlf 127.0.0.1:5602 \\n TCP"}},
      {R"({"name":"blank","host":"127.0.0.1","port":5603,"transport":"TCP","tcpDelimiter":"  "})",
       {"blank 127.0.0.1:5603  TCP"}},
      // Every spelling of a flag, the empty text as False, numbers as texts of
      // digits (the port too, by the one rule for whole numbers); null gives a
      // flag no value.
      {R"({"name":"flags","host":"127.0.0.1","port":"+05604","transport":"TCP","persistentConnection":"True",)"
       R"("noDelimOnLast":1,"stripTab":"f","saveToFile":null,"tabToSpace":"","syslogReceiverId":"7",)"
       R"("version":"2"})",
       {"flags 127.0.0.1:5604  TCP"}},
  };
  int restarts = 0;
  for (const auto &c : accepted) {
    auto reply = engine.Send("PUT", "/Config", body(c.Receivers));
    ASSERT_EQ(reply.Status, 200) << c.Receivers << ": " << reply.Reason;
    std::vector<std::string> expected = {"lab 127.0.0.1:" + std::to_string(sink.Port()) + " \\LF TCP"};
    expected.insert(expected.end(), c.Read.begin(), c.Read.end());
    EXPECT_EQ(ReceiversOf(ConfigAfterRestart(engine, ++restarts)), expected) << c.Receivers;
  }
  // The flags of the last configuration taken, as they were read.
  const TJSONObject shown = TJSONObject::ParseJSONObject(engine.Send("GET", "/Config").Body);
  ASSERT_EQ(shown.GetArray("receivers")->Count(), 2u);
  const TJSONObject &flags = shown.GetArray("receivers")->Items(1).AsObject();
  EXPECT_EQ(flags.GetValueText("persistentConnection"), "true");
  EXPECT_EQ(flags.GetValueText("noDelimOnLast"), "true");
  EXPECT_EQ(flags.GetValueText("stripTab"), "false");
  EXPECT_EQ(flags.GetValueText("saveToFile"), "false");
  EXPECT_EQ(flags.GetValueText("tabToSpace"), "false");
  EXPECT_EQ(engine.Stop(), 0);
}

// PUT /Config takes a configuration only: a body with a key the configuration
// does not define (a misspelt "receiver", a message set, a batch) is refused
// naming the key, and neither the running receivers nor the file change. The
// keys it defines apply as they always did: the GET answer put back is taken,
// and {} keeps the endpoint and clears the receivers.
TEST_F(EngineWithOneReceiver, PutConfigTakesOnlyAConfiguration) {
  const std::string file = ReadFileBytes(engine.ConfigFile);
  const std::string shown = engine.Send("GET", "/Config").Body;
  const struct {
    std::string Body, Reason;
  } refused[] = {
      {R"({"receiver":[]})", R"("receiver" is not a key of the configuration)"},
      {MessageSet({BsdMessage("x", {sink.Port()})}), R"("messageSet" is not a key of the configuration)"},
      {BatchJson("b", sink.Port(), 3600), R"("settings" is not a key of the configuration)"},
      {R"({"logLevel":5,"Receivers":[]})", R"("Receivers" is not a key of the configuration)"},
      {R"({"receivers":[{"name":"a","host":"127.0.0.1","port":5605},{"name":"b","hostname":"h"}]})",
       R"(Receiver 2: "hostname" is not a key of a receiver)"},
  };
  for (const auto &c : refused) {
    auto reply = engine.Send("PUT", "/Config", c.Body);
    EXPECT_EQ(reply.Status, 500) << c.Body;
    EXPECT_NE(reply.Reason.find(c.Reason), std::string::npos) << reply.Reason;
  }
  EXPECT_EQ(ReadFileBytes(engine.ConfigFile), file);
  EXPECT_EQ(engine.Send("GET", "/Config").Body, shown);
  EXPECT_EQ(TEngine::Find(engine.LogLines(), "Shutting down for reconfigure"), -1);
  EXPECT_EQ(engine.Send("POST", "/MessageSet", MessageSet({BsdMessage("still here", {sink.Port()})})).Status,
            200);
  ASSERT_TRUE(sink.WaitForSize(BsdWire("still here").size() + 1));

  // Every key GET writes, a forward header with its addresses included, is taken back.
  TJSONObject config = TJSONObject::ParseJSONObject(shown);
  TSyslogReceiver forward;
  forward.SetName("fwd");
  forward.SetHost("127.0.0.1");
  forward.SetPort(5606);
  forward.SetForwardHeader("FWD");
  forward.ForwardIPList() = {"10.1.1.1"};
  config.GetValue("receivers")->AsArray().Add(forward.ToJSONObject());
  auto put = engine.Send("PUT", "/Config", config.ToJSON());
  ASSERT_EQ(put.Status, 200) << put.Reason;
  const std::string after = ConfigAfterRestart(engine, 1);
  EXPECT_EQ(after, config.ToJSON());
  put = engine.Send("PUT", "/Config", after);
  ASSERT_EQ(put.Status, 200) << put.Reason;
  EXPECT_EQ(ConfigAfterRestart(engine, 2), after);
  put = engine.Send("PUT", "/Config", "{}");
  ASSERT_EQ(put.Status, 200) << put.Reason;
  EXPECT_EQ(ReceiversOf(ConfigAfterRestart(engine, 3)), std::vector<std::string>{});
  EXPECT_EQ(engine.Stop(), 0);
}

// An engine started from a hand-edited file (hosts that differ in case only, a
// receiver without a Port attribute) answers GET, and takes that answer back
// unchanged.
TEST(EngineRequestRules, TheConfigurationAnEngineShowsIsOneItTakesBack) {
  TEngine engine;
  TTcpSink sink;
  auto config = engine.NewConfig();
  auto upper = Receiver("upper", sink.Port(), sltTCP, sdlNewLine);
  upper->SetHost("LocalHost");
  config.AddReceiver(std::move(upper));
  auto lower = Receiver("lower", sink.Port(), sltTCP, sdlNewLine);
  lower->SetHost("localhost");
  config.AddReceiver(std::move(lower));
  config.AddReceiver(Receiver("noport", 9, sltUDP));
  engine.WriteConfig(config);
  // A receiver without a Port attribute is read with the default port.
  std::string xml = ReadFileBytes(engine.ConfigFile);
  const size_t noport = xml.find("Name=\"noport\"");
  ASSERT_NE(noport, std::string::npos);
  const size_t port = xml.find(" Port=\"9\"", noport);
  ASSERT_NE(port, std::string::npos);
  xml.erase(port, std::string(" Port=\"9\"").size());
  ASSERT_NE(xml.find("TCPDelimiter=\"\\r\\n\""), std::string::npos) << xml;
  // Flags given the empty text read as False.
  const size_t flags = xml.find("Name=\"lower\"");
  for (const std::string flag : {"StripTab", "PersistentConnection", "NoDelimOnLast"}) {
    const size_t at = xml.find(" " + flag + "=\"False\"", flags);
    ASSERT_NE(at, std::string::npos) << flag;
    xml.replace(at, flag.size() + 9, " " + flag + "=\"\"");
  }
  WriteFileBytes(engine.ConfigFile, xml);
  engine.Start();
  ASSERT_TRUE(engine.WaitListening());

  auto shown = engine.Send("GET", "/Config");
  ASSERT_EQ(shown.Status, 200);
  const std::string lab = std::to_string(sink.Port());
  EXPECT_EQ(ReceiversOf(shown.Body), (std::vector<std::string>{"upper LocalHost:" + lab + " \\n TCP",
                                                               "lower localhost:" + lab + " \\n TCP",
                                                               "noport 127.0.0.1:514 \\LF UDP"}));
  auto reply = engine.Send("PUT", "/Config", shown.Body);
  EXPECT_EQ(reply.Status, 200) << reply.Reason;
  EXPECT_EQ(ConfigAfterRestart(engine, 1), shown.Body);
  EXPECT_LT(TEngine::Find(engine.LogLines(), "cannot be used"), 0);
  EXPECT_EQ(engine.Stop(), 0);
}

// An engine starts from a file whose receivers it cannot all use as written
// (a port outside 1 to 65535, an unknown transport, delimiter or flag, a host it
// cannot address, a repeated host and port). Each is named once in the log with
// the reason the configuration editor's PUT would give (a port as the file
// writes it), runs no sender and takes no message: a message for it is an
// unknown destination, and the listeners on the ports it names get nothing.
// GET /Config shows the receivers that run, and that answer put back is taken;
// until then the file stays as it was.
TEST(EngineRequestRules, AReceiverTheStartCannotUseRunsNoSenderAndTakesNoMessage) {
  TEngine engine;
  TUdpSink good;
  TUdpSink quic;
  TTcpSink delimited;
  TUdpSink flagged;
  TUdpSink forwarded;
  auto config = engine.NewConfig();
  config.AddReceiver(Receiver("good", good.Port(), sltUDP));
  engine.WriteConfig(config);
  std::string xml = ReadFileBytes(engine.ConfigFile);
  const size_t end = xml.find("</SysLogSenders>");
  ASSERT_NE(end, std::string::npos) << xml;
  const std::string goodPort = std::to_string(good.Port());
  const std::string wrapped = std::to_string(good.Port() + 65536);
  struct Case {
    const char *Name;
    std::string Attributes, Reason;
    // Where a message for it would go: host and port ("" for a port no
    // message can name).
    std::string Host, Port;
  } cases[] = {
      {"wide", R"(Host="127.0.0.1" Port=")" + wrapped + R"(")",
       R"(Port ")" + wrapped + R"(" is not a whole number from 1 to 65535)", "", ""},
      {"negative", R"(Host="127.0.0.1" Port="-1")", R"(Port "-1" is not a whole number from 1 to 65535)", "",
       ""},
      {"zero", R"(Host="127.0.0.1" Port="0" Transport="bogus")",
       R"(Port "0" is not a whole number from 1 to 65535; unknown transport "bogus")", "", ""},
      {"quic", R"(Host="127.0.0.1" Port=")" + std::to_string(quic.Port()) + R"(" Transport="QUIC")",
       R"(unknown transport "QUIC")", "127.0.0.1", std::to_string(quic.Port())},
      {"delimited",
       R"(Host="127.0.0.1" Port=")" + std::to_string(delimited.Port()) +
           R"(" Transport="TCP" TCPDelimiter="\Q")",
       R"(unknown delimiter "\\Q")", "127.0.0.1", std::to_string(delimited.Port())},
      {"flagged", R"(Host="127.0.0.1" Port=")" + std::to_string(flagged.Port()) + R"(" StripTab="yes")",
       R"(StripTab "yes" is not a flag (T, True, 1, F, False or 0))", "127.0.0.1",
       std::to_string(flagged.Port())},
      {"six", R"(Host="::1" Port="514")",
       "host ::1: a host holding ':' cannot be written as host:port (use a host name or an IPv4 address)",
       "::1", "514"},
      {"empty", R"(Host="" Port="514")", "no host", "", ""},
      {"octet", R"(Host="256.1.1.1" Port="514")", "host 256.1.1.1: an IPv4 address has numbers from 0 to 255",
       "256.1.1.1", "514"},
      {"again", R"(Host="127.0.0.1" Port=")" + goodPort + R"(")",
       "another receiver has host 127.0.0.1 and port " + goodPort, "", ""},
      // It would send "FWD  <133>..." while GET showed it without a header.
      {"forward",
       R"(Host="127.0.0.1" Port=")" + std::to_string(forwarded.Port()) + R"(" ForwardHeader="FWD")",
       R"(ForwardHeader "FWD" needs at least one forwarding IP address)", "127.0.0.1",
       std::to_string(forwarded.Port())},
  };
  std::string added;
  for (const auto &c : cases)
    added += "<SysLogSender Name=\"" + std::string(c.Name) + "\" " + c.Attributes + "/>";
  xml.insert(end, added);
  WriteFileBytes(engine.ConfigFile, xml);
  engine.Start();
  ASSERT_TRUE(engine.WaitListening());
  // The senders start after the endpoint.
  ASSERT_TRUE(engine.LogHas("SysLog player started"));
  const auto lines = engine.LogLines();
  // Each is named by its place among the file's receivers, counted from 1
  // ("good" is the first).
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string line = "ERROR - Receiver[" + std::to_string(i + 2) + "] " + cases[i].Name +
                             " cannot be used: " + cases[i].Reason;
    int count = 0;
    for (const auto &l : lines)
      if (l.find("ERROR - ") != std::string::npos && l.find(cases[i].Name) != std::string::npos)
        ++count;
    EXPECT_GE(TEngine::Find(lines, line), 0) << line;
    EXPECT_EQ(count, 1) << cases[i].Name;
  }
  EXPECT_LT(TEngine::Find(lines, "good cannot be used"), 0);

  // A message for a receiver that does not run is refused (for its host where
  // no receiver can have that host); the one for the receiver that runs goes
  // out once, though "again" named its host and port.
  for (const auto &c : cases) {
    if (c.Port.empty())
      continue;
    const std::string message =
        R"({"type":"BSD","text":"x","sendTo":[{"host":")" + c.Host + R"(","port":)" + c.Port + "}]}";
    const auto refused = engine.Send("POST", "/MessageSet", MessageSet({message}));
    EXPECT_EQ(refused.Status, 500) << c.Name;
    const std::string reason = c.Reason.rfind("host ", 0) == 0
                                   ? R"(Message 1: "sendTo" )" + c.Reason
                                   : "Unknown destination " + c.Host + ":" + c.Port;
    EXPECT_NE(refused.Reason.find(reason), std::string::npos) << refused.Reason;
  }
  const auto sent = engine.Send("POST", "/MessageSet", MessageSet({BsdMessage("hello", {good.Port()})}));
  EXPECT_EQ(sent.Status, 200) << sent.Reason;
  EXPECT_TRUE(WaitUntil([&] { return good.Count() >= 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(good.Datagrams(), std::vector<std::string>{BsdWire("hello")});
  EXPECT_EQ(quic.Count(), 0u);
  EXPECT_EQ(delimited.ConnectionCount(), 0u);
  EXPECT_EQ(flagged.Count(), 0u);
  EXPECT_EQ(forwarded.Count(), 0u);

  // What runs is what GET shows; the file is as it was until a PUT replaces it.
  const auto shown = engine.Send("GET", "/Config");
  ASSERT_EQ(shown.Status, 200);
  EXPECT_EQ(ReceiversOf(shown.Body), std::vector<std::string>{"good 127.0.0.1:" + goodPort + " \\LF UDP"});
  EXPECT_EQ(ReadFileBytes(engine.ConfigFile), xml);
  const auto put = engine.Send("PUT", "/Config", shown.Body);
  EXPECT_EQ(put.Status, 200) << put.Reason;
  EXPECT_EQ(ConfigAfterRestart(engine, 1), shown.Body);
  EXPECT_EQ(ReadFileBytes(engine.ConfigFile).find("quic"), std::string::npos);
  EXPECT_EQ(engine.Stop(), 0);
}

// Every number the batch settings define plays; texts and fractions, flags
// that are no spelling of true or false and start times in any other form than
// 14 digits are refused naming the batch, the field and the value, and start
// nothing.
TEST_F(EngineWithOneReceiver, PutBatchTakesEveryNumberTheSettingsDefine) {
  auto batch = [&](const std::string &AName, const std::string &AKey, const std::string &AValue,
                   const std::string &AStart = "") {
    std::string body = BatchJson(AName, sink.Port(), 3600);
    body.replace(body.find(R"("startTime":"")"), 14, R"("startTime":")" + AStart + "\"");
    const std::string quoted = "\"" + AKey + "\":";
    const size_t at = body.find(quoted) + quoted.size();
    return body.replace(at, body.find_first_of(",}", at) - at, AValue);
  };
  const std::string number = "\" is not a whole number from -2147483648 to 2147483647";
  const std::string flag = "\" is not a flag (T, True, 1, F, False or 0)";
  const std::string start = R"(" is not a date and time of 14 digits "YYYYMMDDhhnnss")";
  struct TCase {
    std::string Key, Value, Reason;
  } refused[] = {
      {"messageInterval", R"("abc")", "messageInterval \"abc" + number},
      {"messageInterval", "1.5", "messageInterval \"1.5" + number},
      {"messageInterval", R"("1.5")", "messageInterval \"1.5" + number},
      {"messageInterval", "null", "messageInterval \"null" + number},
      {"messageInterval", "true", "messageInterval \"true" + number},
      {"repeatUnit", "2.5", "repeatUnit \"2.5" + number},
      {"repeatUnit", R"("days")", "repeatUnit \"days" + number},
      {"repeatUnit", "1e20", "repeatUnit \"1e20" + number},
      {"repeatInterval", "2147483648", "repeatInterval \"2147483648" + number},
      {"repeatCount", R"("")", "repeatCount \"" + number},
      {"receiverSendPattern", R"("all")", "receiverSendPattern \"all" + number},
      // A flag that is no spelling of true or false would play otherwise than asked.
      {"randomizeMessageOrder", R"("yes")", "randomizeMessageOrder \"yes" + flag},
      {"randomizeMessageInterval", "2", "randomizeMessageInterval \"2" + flag},
      {"randomizeRepeatInterval", "[]", "randomizeRepeatInterval \"[]" + flag},
      {"cronJob", R"("on")", "cronJob \"on" + flag},
      // A start time is the 14 digits of a local date and time, no other form.
      {"startTime", R"("2026121812000")", "startTime \"2026121812000" + start},
      {"startTime", R"("20261218120000x")", "startTime \"20261218120000x" + start},
      {"startTime", R"("2026-12-18 12:00:00")", "startTime \"2026-12-18 12:00:00" + start},
      {"startTime", R"("20261232120000")", "startTime \"20261232120000" + start},
  };
  for (const auto &c : refused) {
    auto reply = engine.Send("PUT", "/Batch", batch("refused", c.Key, c.Value));
    EXPECT_EQ(reply.Status, 500) << c.Key << "=" << c.Value;
    EXPECT_NE(reply.Reason.find("Batch refused: " + c.Reason), std::string::npos) << reply.Reason;
  }
  EXPECT_EQ(engine.Send("GET", "/Batch").Body, R"({"batches":[]})");

  // 0 or less sends the whole cycle at once.
  auto now = engine.Send("PUT", "/Batch", batch("atonce", "messageInterval", "-1"));
  EXPECT_EQ(now.Status, 200) << now.Reason;
  ASSERT_TRUE(sink.WaitForSize(BsdWire("from batch").size() + 1));
  EXPECT_TRUE(engine.LogHas("  MessageSendInterval = -1000 msec"));
  // A unit other than 0 (minutes) and 1 (hours) counts as days.
  auto days = engine.Send("PUT", "/Batch", batch("later", "repeatUnit", "5", "20991231000000"));
  EXPECT_EQ(days.Status, 200) << days.Reason;
  EXPECT_TRUE(engine.LogHas("  BatchRepeatInterval = 3600 days"));
  const TJSONObject list = TJSONObject::ParseJSONObject(engine.Send("GET", "/Batch").Body);
  ASSERT_EQ(list.GetArray("batches")->Count(), 2u);
  std::map<std::string, std::string> shown;
  for (size_t i = 0; i < 2; ++i) {
    const TJSONObject &s = list.GetArray("batches")->Items(i).AsObject();
    shown[s.GetValueText("name").value_or("")] =
        s.GetValueText("messageInterval").value_or("") + " " + s.GetValueText("repeatUnit").value_or("");
  }
  EXPECT_EQ(shown, (std::map<std::string, std::string>{{"atonce", "-1 2"}, {"later", "0 5"}}));
  EXPECT_EQ(engine.Stop(), 0);
}

// Every reader of a port takes 1 to 65535 and refuses anything else with the
// field and the value as given: a port past 16 bits, or a negative one, whose
// low 16 bits name the running receiver's port reaches nothing. The file's
// readers are checked at the start (AReceiverTheStartCannotUseRunsNoSender...
// here, a configuration that cannot start in EndpointGuardsTest).
TEST_F(EngineWithOneReceiver, APortOutsideOneTo65535IsRefusedByEveryRequestReader) {
  const std::string lab = R"({"name":"lab","host":"127.0.0.1","port":)" + std::to_string(sink.Port()) +
                          R"(,"transport":"TCP","tcpDelimiter":"\\LF"})";
  const std::string file = ReadFileBytes(engine.ConfigFile);
  for (const int port : {sink.Port() + 65536, sink.Port() - 65536, -1, 0, 65536}) {
    const std::string text = std::to_string(port);
    SCOPED_TRACE(text);
    std::string batch = BatchJson("wrap", sink.Port(), 3600);
    const std::string receiver = R"("port":)" + std::to_string(sink.Port()) + "}]";
    batch.replace(batch.find(receiver), receiver.size(), R"("port":)" + text + "}]");
    const struct {
      std::string Path, Body, Reason;
    } refused[] = {
        {"/Batch", batch, "Batch receiver 1: port \"" + text + "\" is not a whole number from 1 to 65535"},
        {"/Config",
         R"({"ip":"127.0.0.1","port":)" + std::to_string(engine.Port) + R"(,"logLevel":5,"receivers":[)" +
             lab + R"(,{"name":"far","host":"127.0.0.1","port":)" + text + "}]}",
         "Receiver far: invalid port " + text},
        {"/Config", R"({"port":)" + text + "}", "Invalid endpoint port " + text},
    };
    for (const auto &c : refused) {
      auto reply = engine.Send("PUT", c.Path, c.Body);
      EXPECT_EQ(reply.Status, 500) << c.Body;
      EXPECT_NE(reply.Reason.find(c.Reason), std::string::npos) << reply.Reason;
    }
  }
  EXPECT_EQ(ReadFileBytes(engine.ConfigFile), file);
  EXPECT_EQ(engine.Send("GET", "/Batch").Body, R"({"batches":[]})");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(sink.Bytes(), "");
  EXPECT_EQ(engine.Stop(), 0);
}

// A saved-batch index the engine cannot read ends the start with a FATAL line
// naming the file, the batch and the reason, at every log level ("0" too).
TEST(EngineRequestRules, ASavedBatchIndexThatStopsTheStartSaysWhyInTheLog) {
  struct TCase {
    std::string Index, Reason;
  } cases[] = {
      {R"(<?xml version="1.0"?><CronJobs><CronJob Name="Weekly" StartTime="2023-XYZ-10 12:34:56"/></CronJobs>)",
       "Batch Weekly: StartTime \"2023-XYZ-10 12:34:56\" is not a date and time: "},
      {"<?xml version=\"1.0\"?>\n<CronJobs>\n  <CronJob Name=\"Weekly\"\n</CronJobs>",
       "XML parse error at line 4, column "},
      {R"(<?xml version="1.0"?><CronJobs><CronJob Name="Weekly" MsgInterval="ten"/></CronJobs>)",
       "Batch Weekly: MsgInterval \"ten\" is not a whole number from -2147483648 to 2147483647"},
      {R"(<?xml version="1.0"?><CronJobs><CronJob Name="Daily" RandomizeMsgOrder="yes"/></CronJobs>)",
       "Batch Daily: RandomizeMsgOrder \"yes\" is not a flag (T, True, 1, F, False or 0)"},
  };
  for (const int level : {5, 0}) {
    for (const auto &c : cases) {
      SCOPED_TRACE("log level " + std::to_string(level) + ": " + c.Reason);
      TEngine engine;
      auto config = engine.NewConfig();
      config.SetLogLevel(level);
      engine.WriteConfig(config);
      const std::string index = EngineDataFolder((engine.Dir / "data").string()) + "/Cron/CronIndex.xml";
      fs::create_directories(fs::path(index).parent_path());
      WriteFileBytes(index, c.Index);
      engine.Start();
      EXPECT_NE(engine.WaitExit(), 0);
      EXPECT_FALSE(PortAccepts(engine.Port));
      const auto lines = engine.LogLines();
      // The debug line before it is there at the highest level only.
      const int cron = level == 5 ? TEngine::Find(lines, "Initialise Cron Thread") : 0;
      ASSERT_GE(cron, 0);
      const int fatal =
          TEngine::Find(lines, " FATAL - Error loading cron index file " + index + ": " + c.Reason, cron);
      EXPECT_GE(fatal, level == 5 ? cron + 1 : 0) << (lines.empty() ? std::string() : lines.back());
    }
  }
}

// A message whose structured data does not read whole as RFC 5424 refuses its
// whole set or batch, naming the message, the element and the reason; nothing
// is queued.
TEST_F(EngineWithOneReceiver, StructuredDataThatCannotGoOutWholeRefusesTheSetOrBatch) {
  auto ietf = [&](const std::string &AData) {
    return R"({"type":"IETF","facility":"LocalUseZero","severity":"Notice","version":1,"host":"web01",)"
           R"("process":"app","processId":42,"messageId":"ID1","structuredData":")" +
           AData + R"(","text":"sd","sendTo":[)" + Dest(sink.Port()) + "]}";
  };
  struct TCase {
    std::string Data, Reason;
  } cases[] = {
      {R"([ok a=\"1\"][@1 a=\"1\"])",
       "Message 2: structured data element 2 (@1): the SD-ID \"@1\" is neither"},
      {R"([ok =\"1\"])",
       "Message 2: structured data element 1 (ok): \"=\"1\"\" is no name=\"value\" parameter"},
      // An SD-NAME has at most 32 characters.
      {R"([ok a=\"1\"][)" + std::string(33, 'x') + R"( a=\"1\"])",
       "Message 2: structured data element 2 (" + std::string(33, 'x') + "): the SD-ID \"" +
           std::string(33, 'x') + "\" is neither"},
      // What the reader cannot take whole is refused, never cut to what it can.
      {R"([a b=\"1\"] [c d=\"2\"])", "Message 2: structured data element 1 (a): it is followed by \" [c d="},
      {R"([x a=1])", "Message 2: structured data element 1 (x): \"a=1\" is no name=\"value\" parameter"},
      {R"([x@abc a=\"1\"])", "Message 2: structured data element 1 (x@abc): the SD-ID \"x@abc\" is neither"},
      {"garbage", "Message 2: structured data element 1: the text \"garbage\" does not begin an element"},
      {R"([x a=\"1\")", "Message 2: structured data element 1 (x): no ']' closes the element"},
      {R"([x a=\"1\"]garbage)", "Message 2: structured data element 1 (x): it is followed by \"garbage\""},
  };
  for (const auto &c : cases) {
    auto set =
        engine.Send("POST", "/MessageSet", MessageSet({BsdMessage("first", {sink.Port()}), ietf(c.Data)}));
    EXPECT_EQ(set.Status, 500) << c.Data;
    EXPECT_NE(set.Reason.find(c.Reason), std::string::npos) << set.Reason;
    std::string batch = BatchJson("sd", sink.Port(), 3600);
    batch.insert(batch.size() - 2, "," + ietf(c.Data));
    auto put = engine.Send("PUT", "/Batch", batch);
    EXPECT_EQ(put.Status, 500) << c.Data;
    EXPECT_NE(put.Reason.find(c.Reason), std::string::npos) << put.Reason;
  }
  EXPECT_EQ(engine.Send("GET", "/Batch").Body, R"({"batches":[]})");
  // A good set after the refused ones is the first and only thing the receiver gets.
  EXPECT_EQ(engine.Send("POST", "/MessageSet", MessageSet({ietf(R"([ok a=\"1\"])")})).Status, 200);
  ASSERT_TRUE(WaitUntil([&] { return sink.Bytes().find('\n') != std::string::npos; }));
  const std::string received = sink.Bytes();
  EXPECT_EQ(received.find("first"), std::string::npos) << received;
  EXPECT_NE(received.find(R"(ID1 [ok a="1"] sd)"), std::string::npos) << received;
  EXPECT_EQ(engine.Stop(), 0);
}

// A name outside the vocabulary and a header the wire cannot carry refuse the
// whole set or batch, naming the message and the field; nothing is queued. What
// the header rule takes goes out exactly, and a text-only message sends its text
// as it stands.
TEST_F(EngineWithOneReceiver, NamesAndHeadersTheWireCannotCarryRefuseTheSetOrBatch) {
  const std::string bsd = BsdMessage("x", {sink.Port()});
  const std::string ietf = IetfMessage(sink.Port());
  const std::string text = WithValue(bsd, "type", R"("TXT")");
  struct TCase {
    std::string Message, Reason;
  } refused[] = {
      // Names read by name.
      {WithValue(bsd, "facility", R"("LocalUse0")"),
       R"(Message 2: facility "LocalUse0" is no facility name)"},
      {WithValue(bsd, "severity", R"("Warn")"), R"(Message 2: severity "Warn" is no severity name)"},
      {WithValue(ietf, "facility", R"("localUseZero")"), R"(Message 2: facility "localUseZero" is no)"},
      {WithValue(ietf, "severity", R"("")"), R"(Message 2: severity "" is no severity name)"},
      {WithValue(bsd, "type", R"("ietf")"), "Message 2: Invalid Message Type ietf"},
      // Header fields that would not go out as one word, or not as US-ASCII.
      {WithValue(bsd, "host", R"("my host")"), R"(Message 2: host "my host" holds a blank or a control)"},
      {WithValue(bsd, "process", R"("my app")"), R"(Message 2: process "my app" holds a blank)"},
      {WithValue(bsd, "host", R"("a\u0001b")"), R"(Message 2: host ")"},
      {WithValue(bsd, "process", R"("a\u00a0b")"), R"(Message 2: process ")"},
      {WithValue(ietf, "host", R"("my host")"), R"(Message 2: host "my host" holds a blank)"},
      {WithValue(ietf, "process", R"("my\tapp")"), R"(Message 2: process ")"},
      {WithValue(ietf, "processId", R"("1 2")"), R"(Message 2: processId "1 2" holds a blank)"},
      {WithValue(ietf, "messageId", R"("ID 1")"), R"(Message 2: messageId "ID 1" holds a blank)"},
      {WithValue(ietf, "host", R"("h\u00e9")"), "outside printable US-ASCII"},
      {WithValue(ietf, "messageId", R"("\u007f")"), R"(Message 2: messageId ")"},
      // Version, offset and time stamp.
      {WithValue(ietf, "version", "0"), R"(Message 2: version "0" is not a number from 1 to 999)"},
      {WithValue(ietf, "version", R"("")"), R"(Message 2: version "" is not a number)"},
      {WithValue(ietf, "version", "1000"), R"(Message 2: version "1000" is not a number)"},
      {WithValue(ietf, "version", R"("01")"), R"(Message 2: version "01" is not a number)"},
      {WithValue(ietf, "offsetHour", "24"),
       R"(Message 2: offsetHour "24" is not a whole number from -23 to 23)"},
      {WithValue(ietf, "offsetHour", "-24"), R"(Message 2: offsetHour "-24" is not a whole number from -23)"},
      {WithValue(WithValue(ietf, "timeStamp", R"("9999-12-31 23:00:00.000")"), "offsetHour", "14"),
       "Message 2: timeStamp 10000-01-01T13:00:00.000+14:00 would be written past the year 9999"},
      // A text-only message without text would be an empty frame.
      {WithValue(text, "text", R"("")"), "Message 2: text is empty"},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.Message);
    auto set =
        engine.Send("POST", "/MessageSet", MessageSet({BsdMessage("first", {sink.Port()}), c.Message}));
    EXPECT_EQ(set.Status, 500);
    EXPECT_NE(set.Reason.find(c.Reason), std::string::npos) << set.Reason;
    std::string batch = BatchJson("header", sink.Port(), 3600);
    batch.insert(batch.size() - 2, "," + c.Message);
    auto put = engine.Send("PUT", "/Batch", batch);
    EXPECT_EQ(put.Status, 500);
    EXPECT_NE(put.Reason.find(c.Reason), std::string::npos) << put.Reason;
  }
  EXPECT_EQ(engine.Send("GET", "/Batch").Body, R"({"batches":[]})");
  EXPECT_EQ(sink.Bytes(), "");

  // At the edges of the rule, and every spelling the readers took before (a
  // letter beyond ASCII goes out in the wire's code page, as every text does).
  const std::string edge = WithValue(
      WithValue(WithValue(WithValue(ietf, "timeStamp", R"("9999-12-31 00:00:00.000")"), "offsetHour", "23"),
                "offsetMin", "59"),
      "version", "999");
  const std::vector<std::pair<std::string, std::string>> accepted = {
      {edge, "<133>999 9999-12-31T23:59:00.000+23:59 web01 app 42 ID1 - ok"},
      {WithValue(WithValue(ietf, "offsetHour", "-23"), "facility", R"("Kernel")"),
       "<5>1 2024-03-04T11:11:12.000-23:00 web01 app 42 ID1 - ok"},
      {WithValue(bsd, "host", R"("h\u00f4te")"), "<133>Mar  5 10:11:12 h\xF4te app[42]: x"},
      {WithValue(WithValue(text, "text", R"("free  text\twith <html> and h\u00e9")"), "severity",
                 R"("Debug")"),
       "free  text\twith <html> and h\xE9"},
      {WithValue(WithValue(bsd, "type", R"("")"), "severity", R"("Emergency")"),
       "<128>Mar  5 10:11:12 web01 app[42]: x"},
  };
  std::string expected;
  for (const auto &[message, wire] : accepted) {
    auto reply = engine.Send("POST", "/MessageSet", MessageSet({message}));
    EXPECT_EQ(reply.Status, 200) << message << ": " << reply.Reason;
    expected += wire + "\n";
  }
  ASSERT_TRUE(sink.WaitForSize(expected.size()));
  EXPECT_EQ(sink.Bytes(), expected);
  EXPECT_EQ(engine.Stop(), 0);
}

// A request field of the wrong kind is refused with its name; what the readers
// read in a defined way is taken: a port as a text of digits, a null transport or
// delimiter as an absent one, a batch's "framing" and "msgCount" as texts of digits.
TEST_F(EngineWithOneReceiver, RequestsNameTheFieldTheyRefuseAndTakeWhatReadsSoundly) {
  const std::string lab = R"({"name":"lab","host":"127.0.0.1","port":)" + std::to_string(sink.Port()) +
                          R"(,"transport":"TCP","tcpDelimiter":"\\LF"})";
  auto config = [&](const std::string &APort, const std::string &AReceivers) {
    return R"({"ip":"127.0.0.1","port":)" + APort + R"(,"logLevel":5,"receivers":)" + AReceivers + "}";
  };
  const std::string port = std::to_string(engine.Port);
  // A batch whose "messages" is AValue.
  auto messages = [&](const std::string &AValue) {
    const std::string batch = BatchJson("kinds", sink.Port(), 3600);
    const std::string key = R"("messages":)";
    return batch.substr(0, batch.find(key) + key.size()) + AValue + "}";
  };
  auto level = [&](const std::string &ALevel) {
    return R"({"ip":"127.0.0.1","port":)" + port + R"(,"logLevel":)" + ALevel + R"(,"receivers":[)" + lab +
           "]}";
  };
  const std::string file = ReadFileBytes(engine.ConfigFile);
  const struct {
    std::string Verb, Path, Body, Reason;
  } refused[] = {
      {"PUT", "/Config", config(port, "null"), R"("receivers" is not an array)"},
      {"PUT", "/Config", config(port, R"({"name":"lab"})"), R"("receivers" is not an array)"},
      {"PUT", "/Config",
       config(port,
              "[" + lab +
                  R"(,{"name":"fw","host":"h","port":1,"forwardHeader":"X","forwardIpList":"1.1.1.1"}])"),
       R"(Receiver fw: "forwardIpList" "1.1.1.1" is not an array)"},
      {"PUT", "/Config", config(R"("80x")", "[" + lab + "]"), R"(Invalid endpoint port "80x")"},
      // Places count from 1, as messages do; a value shows as given (null is not "").
      {"PUT", "/Config", config(port, "[" + lab + ",2]"), "Receiver 2 is not an object"},
      {"POST", "/MessageSet",
       MessageSet({BsdMessage("x", {sink.Port()}),
                   WithValue(BsdMessage("x", {}), "sendTo", R"([{"host":"127.0.0.1","port":null}])")}),
       R"(Message 2: port "null" is not a whole number from 1 to 65535)"},
      {"PUT", "/Batch",
       [&] {
         std::string batch = BatchJson("nullport", sink.Port(), 3600);
         const std::string receiver = R"("port":)" + std::to_string(sink.Port()) + "}]";
         return batch.replace(batch.find(receiver), receiver.size(), R"("port":null}])");
       }(),
       R"(Batch receiver 1: port "null" is not a whole number from 1 to 65535)"},
      // A log level is 0 (none) to 5 (debug): anything else would log otherwise
      // than asked, and 0 would drop the lines that count unsent messages.
      {"PUT", "/Config", level(R"("abc")"), R"(logLevel "abc" is not a whole number from 0 to 5)"},
      {"PUT", "/Config", level("2.5"), R"(logLevel "2.5" is not a whole number from 0 to 5)"},
      {"PUT", "/Config", level("1e20"), R"(logLevel "1e20" is not a whole number from 0 to 5)"},
      {"PUT", "/Config", level("-1"), R"(logLevel "-1" is not a whole number from 0 to 5)"},
      {"PUT", "/Config", level("7"), R"(logLevel "7" is not a whole number from 0 to 5)"},
      {"PUT", "/Config", level("null"), R"(logLevel "null" is not a whole number from 0 to 5)"},
      {"PUT", "/Config", level(R"(5,"outboundQueueCountThreshold":-1)"),
       R"(outboundQueueCountThreshold "-1" is not a whole number from 0 to 4294967295)"},
      // A set without its array, or with another kind of value, says so.
      {"POST", "/MessageSet", R"({"messageset":[)" + BsdMessage("x", {sink.Port()}) + "]}",
       R"("messageSet" is missing)"},
      {"POST", "/MessageSet", R"({"messageSet":null})", R"("messageSet" null is not an array)"},
      {"POST", "/MessageSet", R"({"messageSet":{"type":"BSD"}})",
       R"("messageSet" {"type":"BSD"} is not an array)"},
      {"PUT", "/Batch", messages("5"), R"("messages" 5 is not an array)"},
      {"PUT", "/Batch", messages("null"), R"("messages" null is not an array)"},
      {"PUT", "/Batch", R"({"settings":[],"messages":[]})", R"("settings" [] is not an object)"},
      {"POST", "/MessageSet", MessageSet({WithValue(BsdMessage("x", {}), "sendTo", R"({"host":"h"})")}),
       R"(Message 1: "sendTo" is not an array of destination objects)"},
      {"POST", "/MessageSet",
       MessageSet({BsdMessage("x", {}), WithValue(BsdMessage("x", {}), "sendTo", "null")}),
       R"(Message 2: "sendTo" is not an array of destination objects)"},
      {"POST", "/MessageSet", MessageSet({WithValue(BsdMessage("x", {}), "sendTo", "[2]")}),
       R"(Message 1: "sendTo" is not an array of destination objects)"},
      {"PUT", "/Batch",
       [&] {
         std::string batch = BatchJson("sendto", sink.Port(), 3600);
         return batch.insert(batch.size() - 2, "," + WithValue(BsdMessage("x", {}), "sendTo", R"("h")"));
       }(),
       R"(Message 2: "sendTo" is not an array of destination objects)"},
  };
  for (const auto &c : refused) {
    auto reply = engine.Send(c.Verb, c.Path, c.Body);
    EXPECT_EQ(reply.Status, 500) << c.Body;
    EXPECT_NE(reply.Reason.find(c.Reason), std::string::npos) << reply.Reason;
    EXPECT_EQ(reply.Reason.find("invalid cast"), std::string::npos) << reply.Reason;
  }
  EXPECT_EQ(ReadFileBytes(engine.ConfigFile), file);
  EXPECT_EQ(engine.Send("GET", "/Batch").Body, R"({"batches":[]})");
  EXPECT_EQ(sink.Bytes(), "");

  // The batch settings the engine does not play by read as numbers too; the
  // engine counts the messages itself.
  std::string batch = BatchJson("texts", sink.Port(), 3600);
  batch.replace(batch.find(R"("framing":0)"), 11, R"("framing":"1","msgCount":"7")");
  auto put = engine.Send("PUT", "/Batch", batch);
  EXPECT_EQ(put.Status, 200) << put.Reason;
  const TJSONObject list = TJSONObject::ParseJSONObject(engine.Send("GET", "/Batch").Body);
  ASSERT_EQ(list.GetArray("batches")->Count(), 1u);
  const TJSONObject &shown = list.GetArray("batches")->Items(0).AsObject();
  EXPECT_EQ(shown.GetValueText("framing"), "1");
  EXPECT_EQ(shown.GetValueText("msgCount"), "1");

  // The endpoint's port as a text; a null transport and delimiter read as absent ones.
  auto reply = engine.Send(
      "PUT", "/Config",
      config("\"" + port + "\"", "[" + lab +
                                     R"(,{"name":"plain","host":"127.0.0.1","port":5604,"transport":null,)"
                                     R"("tcpDelimiter":null}])"));
  ASSERT_EQ(reply.Status, 200) << reply.Reason;
  const std::string after = ConfigAfterRestart(engine, 1);
  EXPECT_EQ(TJSONObject::ParseJSONObject(after).GetValueText("port"), port);
  EXPECT_EQ(ReceiversOf(after),
            (std::vector<std::string>{"lab 127.0.0.1:" + std::to_string(sink.Port()) + " \\LF TCP",
                                      "plain 127.0.0.1:5604  UDP"}));
  EXPECT_EQ(engine.Stop(), 0);
}
