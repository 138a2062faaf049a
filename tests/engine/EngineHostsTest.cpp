// A host is the address it shows, in the real QuendrelSvc: a receiver's host,
// a message's destination and a batch's receiver that the system's look-up
// would read as another address (127.0.0.010 is 127.0.0.8 to it, 127.1 is
// 127.0.0.1) are refused where they are read, and nothing reaches the address
// such a text would have gone to.
#include "tests/engine/EngineDocuments.h"
#include "tests/support/EngineProcess.h"

#include "model/SysLogSvcConfig.h"
#include "model/SyslogReceiver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace enginetest;
using testsupport::ReadFileBytes;

namespace {

const std::string Hint = "an IPv4 address is written as four decimal numbers from 0 to 255 without leading "
                         "zeros (such as 127.0.0.10)";

std::string MessageTo(const std::string &AText, const std::string &AHost, int APort) {
  return WithValue(BsdMessage(AText, {}), "sendTo",
                   R"([{"host":")" + AHost + R"(","port":)" + std::to_string(APort) + "}]");
}

} // namespace

TEST(EngineHosts, AHostThatReadsAsAnotherAddressIsRefusedWhereverItIsRead) {
  TEngine engine;
  // 127.0.0.010 would be 127.0.0.8 and 127.1 would be 127.0.0.1 to the look-up:
  // receivers listen on those addresses too, to show that nothing goes there.
  TUdpSink shown("127.0.0.10");
  TUdpSink octal("127.0.0.8", shown.Port());
  TUdpSink named;
  const int port = shown.Port();
  const int namedPort = named.Port();
  auto config = engine.NewConfig();
  const struct {
    const char *Name, *Host;
    int Port;
    bool Runs;
  } receivers[] = {
      {"plain", "127.0.0.10", port, true},     {"name", "localhost", namedPort, true},
      {"octal", "127.0.0.010", port, false},   {"short", "127.1", namedPort, false},
      {"hex", "0x7f.0.0.1", namedPort, false},
  };
  for (const auto &r : receivers) {
    auto receiver = Receiver(r.Name, r.Port, sltUDP);
    receiver->SetHost(r.Host);
    config.AddReceiver(std::move(receiver));
  }
  ASSERT_TRUE(engine.StartWith(config));
  ASSERT_TRUE(engine.LogHas("SysLog player started"));

  // At start: each such receiver is unusable, with its one ERROR line.
  const auto lines = engine.LogLines();
  for (const auto &r : receivers) {
    const std::string line =
        "] " + std::string(r.Name) + " cannot be used: host " + std::string(r.Host) + ": " + Hint;
    int count = 0;
    for (const auto &l : lines)
      count += l.find("ERROR - ") != std::string::npos &&
               l.find("] " + std::string(r.Name) + " ") != std::string::npos;
    EXPECT_EQ(count, r.Runs ? 0 : 1) << r.Name;
    EXPECT_EQ(TEngine::Find(lines, line) >= 0, !r.Runs) << line;
  }

  // POST /MessageSet: a set naming such a host is refused whole.
  for (const auto &r : receivers) {
    if (r.Runs)
      continue;
    const auto reply = engine.Send(
        "POST", "/MessageSet",
        MessageSet({MessageTo("first", "127.0.0.10", port), MessageTo("second", r.Host, r.Port)}));
    EXPECT_EQ(reply.Status, 500) << r.Host;
    EXPECT_NE(reply.Reason.find(std::string(R"(Message 2: "sendTo" host )") + r.Host + ": " + Hint),
              std::string::npos)
        << reply.Reason;
  }
  // A plain address is used as it stands, a name as the resolver answers.
  auto sent = engine.Send(
      "POST", "/MessageSet",
      MessageSet({MessageTo("to plain", "127.0.0.10", port), MessageTo("to name", "localhost", namedPort)}));
  ASSERT_EQ(sent.Status, 200) << sent.Reason;

  // PUT /Batch: a batch for such a host starts nothing.
  std::string batch = BatchJson("hosts", port, 3600);
  batch.replace(batch.find(R"("host":"127.0.0.1")"), 18, R"("host":"127.0.0.010")");
  const auto putBatch = engine.Send("PUT", "/Batch", batch);
  EXPECT_EQ(putBatch.Status, 500);
  EXPECT_NE(putBatch.Reason.find(R"("receivers" host 127.0.0.010: )" + Hint), std::string::npos)
      << putBatch.Reason;
  EXPECT_EQ(engine.Send("GET", "/Batch").Body, R"({"batches":[]})");

  // PUT /Config: a receiver with such a host, or such an endpoint address,
  // changes nothing.
  const std::string file = ReadFileBytes(engine.ConfigFile);
  const std::string shownConfig = engine.Send("GET", "/Config").Body;
  const std::string endpoint = R"({"ip":"127.0.0.1","port":)" + std::to_string(engine.Port) + ",";
  const struct {
    std::string Body, Reason;
  } refused[] = {
      {endpoint + R"("receivers":[{"name":"lead","host":"127.0.0.010","port":514}]})",
       "Receiver lead: host 127.0.0.010: " + Hint},
      {endpoint + R"("receivers":[{"name":"short","host":"127.1","port":514}]})",
       "Receiver short: host 127.1: " + Hint},
      {endpoint + R"("receivers":[{"name":"hex","host":"0x7f.0.0.1","port":514}]})",
       "Receiver hex: host 0x7f.0.0.1: " + Hint},
      {endpoint + R"("receivers":[{"name":"more","host":"1.2.3.4.5","port":514}]})",
       "Receiver more: host 1.2.3.4.5: " + Hint},
      {R"({"ip":"127.0.0.010","port":)" + std::to_string(engine.Port) + "}",
       "Invalid endpoint address 127.0.0.010"},
  };
  for (const auto &c : refused) {
    const auto reply = engine.Send("PUT", "/Config", c.Body);
    EXPECT_EQ(reply.Status, 500) << c.Body;
    EXPECT_NE(reply.Reason.find(c.Reason), std::string::npos) << reply.Reason;
  }
  EXPECT_EQ(ReadFileBytes(engine.ConfigFile), file);
  EXPECT_EQ(engine.Send("GET", "/Config").Body, shownConfig);
  EXPECT_EQ(TEngine::Find(engine.LogLines(), "Shutting down for reconfigure"), -1);

  // Each accepted message arrived once, where its text points; nothing went to
  // 127.0.0.8, nor a second time to 127.0.0.1.
  ASSERT_TRUE(WaitUntil([&] { return shown.Count() >= 1 && named.Count() >= 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(shown.Datagrams(), std::vector<std::string>{BsdWire("to plain")});
  EXPECT_EQ(named.Datagrams(), std::vector<std::string>{BsdWire("to name")});
  EXPECT_EQ(octal.Count(), 0u);
  EXPECT_EQ(engine.Stop(), 0);
}
