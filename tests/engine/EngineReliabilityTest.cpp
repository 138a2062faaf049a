// The real QuendrelSvc under the conditions that could lose messages or take
// the endpoint down: a receiver that reads slowly while the engine stops or
// reconfigures, a receiver that restarts, requests the engine cannot serve, and
// more messages than the engine may hold.
#include "TestSupport.h"
#include "tests/engine/EngineDocuments.h"
#include "tests/support/EngineProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <regex>
#include <thread>
#include <vector>

using namespace enginetest;
using testsupport::ReadFileBytes;

namespace {

// A TCP receiver that takes a few kilobytes at a time with pauses in between,
// like a collector that cannot keep up; it can also take nothing at all, and
// be killed and started again on the same port.
class TSlowReceiver {
public:
  explicit TSlowReceiver(size_t bytesPerRead = 8192, int pauseMs = 20, int port = 0)
      : FBytesPerRead(bytesPerRead), FPauseMs(pauseMs) {
    const auto listener = testsupport::ListenOnLoopback(SOCK_STREAM, static_cast<uint16_t>(port));
    FFd = listener.Fd;
    FPort = listener.Port;
    FThread = std::thread([this] { Loop(); });
  }
  ~TSlowReceiver() { Kill(); }
  // Closes the listener and every connection at once, as a crashing receiver would.
  void Kill() {
    if (FStop.exchange(true))
      return;
    ::shutdown(FFd, SHUT_RDWR);
    ::close(FFd);
    FThread.join();
    {
      std::lock_guard<std::mutex> g(FLock);
      for (int c : FClients)
        ::shutdown(c, SHUT_RDWR);
    }
    for (auto &t : FReaders)
      t.join();
  }
  int Port() const { return FPort; }
  std::string Bytes() {
    std::lock_guard<std::mutex> g(FLock);
    return FBytes;
  }
  // Every connection accepted so far has been closed by the engine and read to its end.
  bool AllClosed() {
    std::lock_guard<std::mutex> g(FLock);
    return !FClients.empty() && FEnded == FClients.size();
  }

private:
  void Loop() {
    while (!FStop) {
      int c = ::accept(FFd, nullptr, nullptr);
      if (c < 0)
        return;
      {
        std::lock_guard<std::mutex> g(FLock);
        FClients.push_back(c);
      }
      FReaders.emplace_back([this, c] {
        std::vector<char> buf(FBytesPerRead);
        while (!FStop) {
          ssize_t n = ::recv(c, buf.data(), buf.size(), 0);
          if (n <= 0)
            break;
          {
            std::lock_guard<std::mutex> g(FLock);
            FBytes.append(buf.data(), static_cast<size_t>(n));
          }
          for (int waited = 0; waited < FPauseMs && !FStop; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::close(c);
        std::lock_guard<std::mutex> g(FLock);
        ++FEnded;
      });
    }
  }
  size_t FBytesPerRead;
  int FPauseMs;
  int FFd = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::thread FThread;
  std::vector<std::thread> FReaders;
  std::vector<int> FClients;
  size_t FEnded = 0;
  std::mutex FLock;
  std::string FBytes;
};

std::unique_ptr<TSyslogReceiver> OctetReceiver(const std::string &name, int port, bool persistent) {
  return Receiver(name, port, sltTCP, sdlNone, persistent);
}

// "message <from>" .. "message <from + count - 1>", each padded with pad dots.
std::string NumberedSet(int from, int count, int port, size_t pad = 0) {
  std::vector<std::string> messages;
  messages.reserve(static_cast<size_t>(count));
  for (int i = from; i < from + count; ++i)
    messages.push_back(BsdMessage("message " + std::to_string(i) + std::string(pad, '.'), {port}));
  return MessageSet(messages);
}

// Splits an octet-counted stream into its frames; false when it ends inside one.
bool OctetFrames(const std::string &stream, std::vector<std::string> &frames) {
  size_t pos = 0;
  while (pos < stream.size()) {
    size_t space = stream.find(' ', pos);
    if (space == std::string::npos)
      return false;
    size_t length = std::stoul(stream.substr(pos, space - pos));
    if (space + 1 + length > stream.size())
      return false;
    frames.push_back(stream.substr(space + 1, length));
    pos = space + 1 + length;
  }
  return true;
}

// The sum of the counts in every log line that says messages were not sent.
int CountedAsNotSent(const std::vector<std::string> &lines) {
  static const std::regex flush(R"(\[Senders\] (?:Stopped with )?(\d+) of \d+ message\(s\) of a flush)");
  static const std::regex queued(R"(\[Senders\] Stopped with (\d+) (?:queued )?message\(s\) for )");
  int total = 0;
  for (const auto &line : lines) {
    std::smatch m;
    if (std::regex_search(line, m, flush) || std::regex_search(line, m, queued))
      total += std::stoi(m[1]);
  }
  return total;
}

// Starts the engine at warning level with one receiver that takes a byte a
// minute and sends that never time out, under the given cap (NAME=VALUE):
// what is posted stays held.
bool StartHeldBy(TEngine &AEngine, const TSlowReceiver &AStuck, const std::string &ACap) {
  auto config = AEngine.NewConfig();
  config.SetLogLevel(3);
  config.AddReceiver(OctetReceiver("stuck", AStuck.Port(), true));
  return AEngine.StartWith(config, {ACap, "QUENDREL_SEND_TIMEOUT_MS=600000"});
}

} // namespace

// Stopping or reconfiguring while a slow receiver has a backlog never cuts a
// frame on its stream, and every message that did not reach it is counted in
// the log at warning level.
class EngineStopWithBacklog : public ::testing::TestWithParam<const char *> {};

TEST_P(EngineStopWithBacklog, CutsNoFrameAndCountsEveryMessageNotSent) {
  const std::string how = GetParam();
  TEngine engine;
  TSlowReceiver slow(16384, 20);
  auto config = engine.NewConfig();
  config.SetLogLevel(3); // warnings and worse: what an operator sees by default
  config.AddReceiver(OctetReceiver("slow", slow.Port(), true));
  ASSERT_TRUE(engine.StartWith(config));
  // Far more than the socket buffers on both sides hold.
  const int sets = 4, perSet = 5000;
  const size_t pad = 1000;
  for (int s = 0; s < sets; ++s)
    ASSERT_EQ(engine.Send("POST", "/MessageSet", NumberedSet(s * perSet, perSet, slow.Port(), pad)).Status,
              200);
  ASSERT_TRUE(WaitUntil([&] { return slow.Bytes().size() > 100000; }));
  if (how == std::string("SIGTERM")) {
    EXPECT_EQ(engine.Stop(), 0);
  } else {
    EXPECT_EQ(engine.Send("POST", "/Config").Status, 200);
    // The reconfiguration stops the endpoint; it is back once the engine has restarted.
    WaitUntil([&] { return !PortAccepts(engine.Port); });
    ASSERT_TRUE(WaitUntil([&] { return PortAccepts(engine.Port); }));
    EXPECT_EQ(engine.Stop(), 0);
  }
  // What the receiver's buffers still hold is read to the end of each connection.
  ASSERT_TRUE(WaitUntil([&] { return slow.AllClosed(); }, std::chrono::seconds(120)));
  std::vector<std::string> frames;
  EXPECT_TRUE(OctetFrames(slow.Bytes(), frames)) << "the stream ends inside a frame";
  // Whole messages, in the order posted (a reconfiguration may leave gaps).
  static const std::regex whole(R"(<133>Mar  5 10:11:12 web01 app\[42\]: message (\d+)\.{1000})");
  int previous = -1;
  for (const auto &frame : frames) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(frame, m, whole)) << frame;
    ASSERT_GT(std::stoi(m[1]), previous);
    previous = std::stoi(m[1]);
  }
  const int notSent = CountedAsNotSent(engine.LogLines());
  if (how == std::string("SIGTERM")) {
    EXPECT_GT(notSent, 0);
  }
  EXPECT_EQ(static_cast<int>(frames.size()) + notSent, sets * perSet)
      << frames.size() << " arrived, " << notSent << " counted as not sent";
  if (HasFailure())
    for (const auto &line : engine.LogLines())
      std::cerr << line << "\n";
}

INSTANTIATE_TEST_SUITE_P(StopAndReconfigure, EngineStopWithBacklog,
                         ::testing::Values("SIGTERM", "POSTConfig"));

// A receiver that goes away in the middle of a stream and comes back: each
// flush the engine could not deliver is logged with its count, and delivery
// resumes once the receiver is back.
TEST(EngineReliability, ARestartingReceiverHasEveryDroppedFlushCounted) {
  TEngine engine;
  auto first = std::make_unique<TSlowReceiver>(65536, 0);
  const int port = first->Port();
  auto config = engine.NewConfig();
  config.SetLogLevel(3);
  config.AddReceiver(OctetReceiver("restarting", port, true));
  ASSERT_TRUE(engine.StartWith(config));
  ASSERT_EQ(engine.Send("POST", "/MessageSet", NumberedSet(0, 1000, port)).Status, 200);
  ASSERT_TRUE(WaitUntil([&] { return first->Bytes().size() > 1000; }));
  first->Kill();
  // While it is down, every set is dropped, and counted.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(engine.Send("POST", "/MessageSet", NumberedSet(0, 100, port)).Status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(engine.LogHas("message(s) of a flush for restarting (127.0.0.1:" + std::to_string(port) +
                            ") not sent"));
  TSlowReceiver second(65536, 0, port);
  ASSERT_TRUE(WaitUntil([&] {
    engine.Send("POST", "/MessageSet", NumberedSet(7, 1, port));
    return !second.Bytes().empty();
  }));
  EXPECT_GE(CountedAsNotSent(engine.LogLines()), 100);
  EXPECT_EQ(engine.Stop(), 0);
}

// Requests the engine cannot serve are refused at once, with the reason in the
// status line; nothing is queued, saved or changed.
TEST(EngineReliability, RequestsTheEngineCannotServeAreRefusedAndChangeNothing) {
  TEngine engine;
  TTcpSink sink;
  auto config = engine.NewConfig();
  config.AddReceiver(Receiver("lab", sink.Port()));
  ASSERT_TRUE(engine.StartWith(config));
  const std::string before = ReadFileBytes(engine.ConfigFile);
  const std::string receiver = R"("receivers":[{"name":"lab","host":"127.0.0.1","port":)" +
                               std::to_string(sink.Port()) + R"(,"transport":"TCP","tcpDelimiter":"\\LF"}])";
  const std::string address = R"("ip":"127.0.0.1","port":)" + std::to_string(engine.Port);
  const std::string batch =
      R"({"settings":{"name":"b","repeatInterval":"abc","receiverSendPattern":2,"receivers":[{"name":"r","host":"127.0.0.1","port":)" +
      std::to_string(sink.Port()) + R"(}]},"messages":[{"type":"BSD","text":"x"}]})";
  struct Case {
    std::string Verb, Path, Body;
    int Status;
    std::string Reason;
  } cases[] = {
      {"POST", "/MessageSet", NumberedSet(0, 2, sink.Port() + 1), 500, "Unknown destination"},
      {"POST", "/MessageSets", NumberedSet(0, 2, sink.Port()), 404, "not found"},
      {"DELETE", "/Config", "", 404, "not found"},
      {"PUT", "/Config", "{" + address + R"(,"receivers":[{"name":"x","host":"h","port":70000}]})", 500,
       "invalid port 70000"},
      {"PUT", "/Config",
       "{" + address + R"(,"receivers":[{"name":"x","host":"h","port":1,"transport":"SCTP"}]})", 500,
       "unknown transport"},
      {"PUT", "/Config",
       "{" + address + R"(,"protocol":"HTTPS","certFile":"none.pem","keyFile":"none.key",)" + receiver + "}",
       500, "HTTPS"},
      {"PUT", "/Batch", batch, 500, "Batch b: repeatInterval \"abc\" is not a whole number"},
  };
  for (const auto &c : cases) {
    auto reply = c.Body.empty() ? engine.Send(c.Verb, c.Path) : engine.Send(c.Verb, c.Path, c.Body);
    EXPECT_EQ(reply.Status, c.Status) << c.Verb << " " << c.Path << ": " << reply.Reason;
    EXPECT_NE(reply.Reason.find(c.Reason), std::string::npos) << reply.Reason;
  }
  EXPECT_EQ(ReadFileBytes(engine.ConfigFile), before);
  EXPECT_EQ(engine.Send("GET", "/Batch").Body, R"({"batches":[]})");
  // Another transfer coding than chunked: 400, and the connection is closed.
  auto coded =
      httptest::Exchange(engine.Port, "POST /MessageSet HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: "
                                      "identity\r\n\r\nGET /Config HTTP/1.1\r\n\r\n");
  EXPECT_EQ(coded.Status, 400);
  // The endpoint still answers, and the receiver got nothing.
  EXPECT_EQ(engine.Send("GET", "/Config").Status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(sink.Bytes(), "");
  EXPECT_EQ(engine.Stop(), 0);
}

// The engine holds no more messages, and no more bytes of their text, than it
// is allowed: a set that does not fit beside what a receiver has not taken yet
// is refused with 503, whole, and so is one above the cap on its own; what fits
// is still taken. Large messages reach the text cap long before the message cap.
namespace {
struct THoldCap {
  const char *Name;
  const char *Cap;    // the setting, NAME=VALUE
  const char *Full;   // the refusal's words for this cap
  const char *AtMost; // and its size
  size_t HeldPad;     // dots after each held message's number: more than the socket buffers hold
  size_t Pad;         // dots after the numbers of the other sets
  int Held;           // posted first and held by the receiver
  int Refused;        // does not fit beside the held ones
  int Alone;          // above the cap on its own
  int Fits;           // fits beside the held ones
};

class EngineHoldCap : public ::testing::TestWithParam<THoldCap> {};
} // namespace

TEST_P(EngineHoldCap, RefusesWhatDoesNotFitWith503AndTakesWhatDoes) {
  const THoldCap &c = GetParam();
  TEngine engine;
  TSlowReceiver stuck(1, 60000); // takes one byte a minute
  ASSERT_TRUE(StartHeldBy(engine, stuck, c.Cap));
  ASSERT_EQ(engine.Send("POST", "/MessageSet", NumberedSet(0, c.Held, stuck.Port(), c.HeldPad)).Status, 200);
  auto refused = engine.Send("POST", "/MessageSet", NumberedSet(c.Held, c.Refused, stuck.Port(), c.Pad));
  EXPECT_EQ(refused.Status, 503);
  EXPECT_NE(refused.Reason.find(c.Full), std::string::npos) << refused.Reason;
  EXPECT_NE(refused.Reason.find(c.AtMost), std::string::npos) << refused.Reason;
  EXPECT_EQ(engine.Send("POST", "/MessageSet", NumberedSet(0, c.Alone, stuck.Port(), c.Pad)).Status, 503);
  EXPECT_TRUE(engine.LogHas("refused: Engine queue full"));
  EXPECT_EQ(engine.Send("POST", "/MessageSet", NumberedSet(c.Held, c.Fits, stuck.Port(), c.Pad)).Status, 200);
  stuck.Kill();
  engine.Stop();
}

INSTANTIATE_TEST_SUITE_P(
    MessagesAndText, EngineHoldCap,
    ::testing::Values(THoldCap{"Messages", "QUENDREL_MAX_QUEUED_MESSAGES=1000", "Engine queue full",
                               "at most 1000", 16000, 10, 800, 800, 1001, 100},
                      // 20 MB of text held.
                      THoldCap{"TextBytes", "QUENDREL_MAX_QUEUED_BYTES=30000000",
                               "byte(s) of message text do not fit", "at most 30000000", 50000, 50000, 400,
                               400, 700, 10}),
    [](const ::testing::TestParamInfo<THoldCap> &info) { return std::string(info.param.Name); });

// Sets posted at the same moment share the cap: each sets its share aside when
// it is checked, so together they never take more than the cap, and the share
// of a refused set is given back.
TEST(EngineReliability, SetsPostedTogetherShareTheCapAndRefusedSetsGiveTheirShareBack) {
  TEngine engine;
  TSlowReceiver stuck(1, 60000); // takes one byte a minute
  ASSERT_TRUE(StartHeldBy(engine, stuck, "QUENDREL_MAX_QUEUED_MESSAGES=2000"));
  // More than the socket buffers hold: the flush stays under way, and held.
  ASSERT_EQ(engine.Send("POST", "/MessageSet", NumberedSet(0, 800, stuck.Port(), 16000)).Status, 200);
  const std::string set = NumberedSet(800, 300, stuck.Port());
  std::atomic<int> taken{0}, refused{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 8; ++i)
    clients.emplace_back([&] {
      const int status = httptest::Send(engine.Port, "POST", "/MessageSet", set).Status;
      if (status == 200)
        ++taken;
      else if (status == 503)
        ++refused;
    });
  for (auto &c : clients)
    c.join();
  EXPECT_EQ(taken.load(), 4); // 800 + 4 x 300 = 2000
  EXPECT_EQ(refused.load(), 4);
  EXPECT_EQ(engine.Send("POST", "/MessageSet", NumberedSet(0, 1, stuck.Port())).Status, 503);
  // Once the receiver is gone, what was held is dropped and counted: the whole
  // cap is free again, nothing of the refused sets left standing in it.
  stuck.Kill();
  EXPECT_TRUE(WaitUntil(
      [&] { return engine.Send("POST", "/MessageSet", NumberedSet(0, 2000, stuck.Port())).Status == 200; },
      std::chrono::seconds(60)));
  engine.Stop();
}

// The idle time-out ends a connection that goes silent, never a body that keeps
// arriving, however long it takes.
TEST(EngineReliability, AnUploadThatKeepsMovingOutlastsTheIdleTimeOut) {
  TEngine engine;
  TTcpSink sink;
  auto config = engine.NewConfig();
  config.AddReceiver(OctetReceiver("lab", sink.Port(), false));
  ASSERT_TRUE(engine.StartWith(config, {"QUENDREL_HTTP_IDLE_SECONDS=1"}));
  const std::string body = NumberedSet(0, 3, sink.Port());
  int fd = httptest::Connect(engine.Port);
  httptest::SendAll(fd,
                    "POST /MessageSet HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n");
  const size_t pieces = 6;
  for (size_t i = 0; i < pieces; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const size_t from = i * body.size() / pieces, to = (i + 1) * body.size() / pieces;
    httptest::SendAll(fd, body.substr(from, to - from));
  }
  auto reply = httptest::Parse(httptest::ReadToClose(fd));
  ::close(fd);
  EXPECT_EQ(reply.Status, 200) << reply.Reason;
  ASSERT_TRUE(WaitUntil([&] { return sink.Bytes().find("message 2") != std::string::npos; }));
  EXPECT_EQ(engine.Stop(), 0);
}
