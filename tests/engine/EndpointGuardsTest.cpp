// The real QuendrelSvc against requests it must not obey or wait for: endpoints
// it cannot serve, slow clients, other sites and rebound host names, long client
// texts, header sections at their limit and batch names too long to delete.
#include "tests/engine/EngineDocuments.h"
#include "tests/support/EngineProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace enginetest;
using testsupport::FreeTcpPort;
using testsupport::ReadFileBytes;
using testsupport::WaitUntil;
using testsupport::WriteFileBytes;
using Clock = std::chrono::steady_clock;

namespace {

// A listening socket on 127.0.0.1 standing for another program that holds a port.
class TPortHolder {
public:
  TPortHolder() {
    const auto listener = testsupport::ListenOnLoopback(SOCK_STREAM, 0, 4);
    FFd = listener.Fd;
    FPort = listener.Port;
  }
  ~TPortHolder() { ::close(FFd); }
  int Port() const { return FPort; }

private:
  int FFd = -1;
  int FPort = 0;
};

// Whether the server has closed the connection (or reset it); waits at most AWait.
bool ClosedByServer(int AFd, std::chrono::milliseconds AWait) {
  const auto until = Clock::now() + AWait;
  char buf[512];
  while (Clock::now() < until) {
    pollfd p{AFd, POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) {
      const ssize_t n = ::recv(AFd, buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0)
        return true;
    }
  }
  return false;
}

bool ExitsWithin(TEngine &AEngine, std::chrono::seconds AWait) {
  return WaitUntil([&] { return AEngine.Exited(); }, AWait);
}

// Slow clients of the engine: each sends AStart, then APiece once every APace,
// and connects again at once when the engine cuts it. Cuts counts the cut
// connections, Rounds the rounds in which every client sent its piece.
class TSlowClients {
public:
  TSlowClients(int APort, int ACount, std::string AStart, std::string APiece, std::chrono::milliseconds APace)
      : FPort(APort), FStart(std::move(AStart)), FPiece(std::move(APiece)) {
    FFds.reserve(ACount);
    try {
      for (int i = 0; i < ACount; ++i)
        FFds.push_back(Open());
    } catch (...) {
      CloseAll();
      throw;
    }
    FThread = std::thread([this, APace] { Drip(APace); });
  }
  ~TSlowClients() {
    FStop = true;
    FThread.join();
    CloseAll();
  }
  TSlowClients(const TSlowClients &) = delete;
  TSlowClients &operator=(const TSlowClients &) = delete;

  std::atomic<int> Cuts{0};
  std::atomic<int> Rounds{0};

private:
  int Open() {
    const int fd = httptest::Connect(FPort, 5);
    httptest::SendAll(fd, FStart);
    return fd;
  }

  void Drip(std::chrono::milliseconds APace) {
    while (!FStop) {
      for (int &fd : FFds) {
        pollfd p{fd, POLLIN, 0};
        char buf[512];
        const bool closed = ::poll(&p, 1, 0) > 0 && ::recv(fd, buf, sizeof buf, MSG_DONTWAIT) <= 0;
        if (closed || ::send(fd, FPiece.data(), FPiece.size(), MSG_NOSIGNAL | MSG_DONTWAIT) <= 0) {
          ++Cuts;
          ::close(fd);
          try {
            fd = Open();
          } catch (const std::exception &) {
            fd = ::socket(AF_INET, SOCK_STREAM, 0);
          }
        }
      }
      ++Rounds;
      // The pace of a slow client, not a wait for the engine.
      for (auto slept = std::chrono::milliseconds(0); slept < APace && !FStop;
           slept += std::chrono::milliseconds(50))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  void CloseAll() {
    for (int fd : FFds)
      ::close(fd);
    FFds.clear();
  }

  const int FPort;
  const std::string FStart;
  const std::string FPiece;
  std::vector<int> FFds;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// Starts the engine with one receiver, "udp", that sends to AUdp.
bool StartWithUdp(TEngine &AEngine, const TUdpSink &AUdp, const std::vector<std::string> &AEnv = {}) {
  auto config = AEngine.NewConfig();
  config.AddReceiver(Receiver("udp", AUdp.Port(), sltUDP));
  return AEngine.StartWith(config, AEnv);
}

std::string FatalLines(TEngine &AEngine) {
  std::string out;
  for (const auto &line : AEngine.LogLines())
    if (line.find(" FATAL - ") != std::string::npos)
      out += line + "\n";
  return out;
}

} // namespace

TEST(EndpointGuards, PutConfigRefusesAnEndpointTheEngineCannotServe) {
  TEngine engine;
  auto config = engine.NewConfig();
  ASSERT_TRUE(engine.StartWith(config));
  TPortHolder held;
  const std::string fileBefore = ReadFileBytes(engine.ConfigFile);
  const std::string liveBefore = engine.Send("GET", "/Config").Body;
  const std::string port = std::to_string(engine.Port);
  struct Case {
    std::string Body, Reason;
  } cases[] = {
      {R"({"port":-1})", "Invalid endpoint port -1"},
      {R"({"port":2147483647})", "Invalid endpoint port 2147483647"},
      {R"({"port":70000})", "Invalid endpoint port 70000"},
      {R"({"port":0})", "Invalid endpoint port 0"},
      {R"({"port":7200.5})", "Invalid endpoint port 7200.5"},
      {R"({"port":"72x0"})", "Invalid endpoint port \"72x0\""},
      {R"({"port":"70000"})", "Invalid endpoint port \"70000\""},
      {R"({"ip":"999.1.1.1"})", "Invalid endpoint address 999.1.1.1"},
      // Not an address of this host: nothing can listen there.
      {R"({"ip":"192.0.2.1"})", "Cannot listen on 192.0.2.1:" + port},
      {R"({"port":)" + std::to_string(held.Port()) + "}",
       "Cannot listen on 127.0.0.1:" + std::to_string(held.Port())},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Body);
    auto reply = engine.Send("PUT", "/Config", c.Body);
    EXPECT_EQ(reply.Status, 500);
    EXPECT_NE(reply.Reason.find(c.Reason), std::string::npos) << reply.Reason;
    EXPECT_EQ(ReadFileBytes(engine.ConfigFile), fileBefore);
    EXPECT_EQ(engine.Send("GET", "/Config").Body, liveBefore);
  }
  // A port the engine can listen on is taken, given as a number or as the text
  // of one (the configuration reads either), and the endpoint moves there.
  const int next = FreeTcpPort();
  EXPECT_EQ(engine.Send("PUT", "/Config", R"({"port":")" + std::to_string(next) + "\"}").Status, 200);
  EXPECT_TRUE(WaitUntil([&] { return PortAccepts(next); }));
  EXPECT_EQ(httptest::Send(next, "GET", "/Config").Status, 200);
}

// An endpoint that cannot listen, or a setting of the file that does not read
// exactly, ends the start with a FATAL line naming it and the reason, at every
// log level ("0", which logs nothing else, too).
TEST(EndpointGuards, AConfigurationWhoseSettingsCannotBeUsedEndsTheEngine) {
  TPortHolder held;
  const auto heldPortAtLevel0 = [&held](const std::string &t, int p) {
    return std::regex_replace(std::regex_replace(t, std::regex("Port=\"" + std::to_string(p) + "\""),
                                                 "Port=\"" + std::to_string(held.Port()) + "\""),
                              std::regex("LogLevel=\"5\""), "LogLevel=\"0\"");
  };
  struct Case {
    const char *Name;
    std::function<std::string(const std::string &, int)> Edit; // (file text, port) -> file text
    std::string Fatal;
  } cases[] = {
      {"address that is none",
       [](const std::string &t, int) {
         return std::regex_replace(t, std::regex("IP=\"[^\"]*\""), "IP=\"999.1.1.1\"");
       },
       "Exception starting REST Endpoint on 999.1.1.1:"},
      {"address that is not this machine's",
       [](const std::string &t, int) {
         return std::regex_replace(t, std::regex("IP=\"[^\"]*\""), "IP=\"192.0.2.1\"");
       },
       "Exception starting REST Endpoint on 192.0.2.1:"},
      {"port that is no number",
       [](const std::string &t, int p) {
         return std::regex_replace(t, std::regex("Port=\"" + std::to_string(p) + "\""), "Port=\"abc\"");
       },
       "the endpoint port \"abc\" is not a whole number from 1 to 65535"},
      {"port beyond 16 bits",
       [](const std::string &t, int p) {
         return std::regex_replace(t, std::regex("Port=\"" + std::to_string(p) + "\""), "Port=\"70000\"");
       },
       "the endpoint port \"70000\" is not a whole number from 1 to 65535"},
      {"log level that is none",
       [](const std::string &t, int) {
         return std::regex_replace(t, std::regex("LogLevel=\"5\""), "LogLevel=\"7\"");
       },
       "LogLevel \"7\" is not a whole number from 0 to 5"},
      {"threshold below 0",
       [](const std::string &t, int) {
         return std::regex_replace(t, std::regex("OutboundQueueCountThreshold=\"0\""),
                                   "OutboundQueueCountThreshold=\"-1\"");
       },
       "OutboundQueueCountThreshold \"-1\" is not a whole number from 0 to 4294967295"},
      {"no endpoint element",
       [](const std::string &t, int) { return std::regex_replace(t, std::regex("<Quendrel [^>]*/>"), ""); },
       "no \"Quendrel\" element"},
      {"port another program holds",
       [&held](const std::string &t, int p) {
         return std::regex_replace(t, std::regex("Port=\"" + std::to_string(p) + "\""),
                                   "Port=\"" + std::to_string(held.Port()) + "\"");
       },
       "Error starting REST EndPoint listener thread"},
      {"port another program holds, at log level 0", heldPortAtLevel0,
       "Exception starting REST Endpoint on 127.0.0.1:" + std::to_string(held.Port()) + ": "},
      {"port another program holds, at log level 0, the engine's line", heldPortAtLevel0,
       "Error starting REST EndPoint listener thread"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    TEngine engine;
    auto config = engine.NewConfig();
    engine.WriteConfig(config);
    const std::string text = ReadFileBytes(engine.ConfigFile);
    const std::string edited = c.Edit(text, engine.Port);
    ASSERT_NE(edited, text);
    WriteFileBytes(engine.ConfigFile, edited);
    engine.Start();
    ASSERT_TRUE(ExitsWithin(engine, std::chrono::seconds(30)));
    EXPECT_NE(engine.ExitStatus, 0);
    EXPECT_NE(FatalLines(engine).find(c.Fatal), std::string::npos) << FatalLines(engine);
  }
}

// 128 clients drip their header a byte a second and connect again when cut; a
// client sending its request whole is still served, and a body that comes too
// slowly is cut.
TEST(EndpointGuards, SlowClientsDoNotKeepOthersOut) {
  TEngine engine;
  auto config = engine.NewConfig();
  ASSERT_TRUE(engine.StartWith(config, {"QUENDREL_HTTP_HEADER_SECONDS=2"}));

  {
    constexpr int KSlow = 128;
    // A byte a second: the pace of a dripper.
    TSlowClients slow(engine.Port, KSlow, "GET /Config HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Drip: ", "a",
                      std::chrono::seconds(1));
    // Every dripper has sent a byte after its first line.
    ASSERT_TRUE(WaitUntil([&] { return slow.Rounds.load() >= 1; }));
    const auto before = Clock::now();
    auto normal = engine.Send("GET", "/Config");
    const auto took = Clock::now() - before;
    EXPECT_EQ(normal.Status, 200);
    // The slow ones are cut after 2 s; the normal client waits at most for that.
    EXPECT_LT(took, std::chrono::seconds(12));
    EXPECT_TRUE(WaitUntil([&] { return slow.Cuts.load() >= KSlow; }, std::chrono::seconds(20)));
  }
  EXPECT_TRUE(engine.LogHas("cut: the handshake and header were not complete within their deadline"));

  // A body at a few bytes a second is cut once its grace is over.
  int body = httptest::Connect(engine.Port);
  httptest::SendAll(body, "POST /MessageSet HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\n\r\n{");
  bool cut = false;
  for (int i = 0; i < 40 && !cut; ++i) {
    ::send(body, " ", 1, MSG_NOSIGNAL);
    cut = ClosedByServer(body, std::chrono::milliseconds(250));
  }
  ::close(body);
  EXPECT_TRUE(cut);
  EXPECT_TRUE(engine.LogHas("cut: the body came slower than the least rate"));
}

namespace {

// A log close to the size at which it rolls over, of characters the log page
// escapes: each answer to GET /Doc/log is larger (about 4.7 MB) than any send
// buffer the kernel gives a socket (tcp_wmem), so that the engine is still
// writing the first one when a client stops reading.
void WriteLargeLog(TEngine &AEngine) {
  std::string bytes = "\xFF\xFE";
  const std::string line = std::string(200, '&') + "\r\n";
  while (bytes.size() + 2 * line.size() < 1900000)
    for (char c : line) {
      bytes += c;
      bytes += '\0';
    }
  WriteFileBytes(AEngine.Dir / "log" / "QuendrelSvc.log", bytes);
}

// The last lines of the engine's log, for a failure's message.
std::string LogTail(TEngine &AEngine) {
  const auto lines = AEngine.LogLines();
  std::string out;
  for (size_t i = lines.size() > 30 ? lines.size() - 30 : 0; i < lines.size(); ++i)
    out += lines[i] + "\n";
  return out;
}

// Whether the engine's endpoint answers a request again.
bool Serves(TEngine &AEngine) {
  try {
    return AEngine.Send("GET", "/Config").Status == 200;
  } catch (const std::exception &) {
    return false;
  }
}

} // namespace

// A client pipelines several GET /Doc/log and never reads: the engine's answer
// stalls in its write. A stop and a reconfiguration cut that connection after
// their grace, and while the engine runs the stalled answer is cut after the
// idle time-out. The bounds are generous: they fail only when the cut never comes.
TEST(EndpointGuards, AClientThatNeverReadsItsAnswerHoldsNeitherAStopNorAReconfiguration) {
  enum class TEnd { Stop, Reconfigure, IdleTimeOut };
  for (const TEnd end : {TEnd::Stop, TEnd::Reconfigure, TEnd::IdleTimeOut}) {
    SCOPED_TRACE(static_cast<int>(end));
    TEngine engine;
    WriteLargeLog(engine);
    auto config = engine.NewConfig();
    ASSERT_TRUE(engine.StartWith(
        config, {"QUENDREL_HTTP_IDLE_SECONDS=" + std::string(end == TEnd::IdleTimeOut ? "2" : "600")}));
    const int reader = httptest::ConnectNotReading(engine.Port);
    std::string pipelined;
    for (int i = 0; i < 5; ++i)
      pipelined += "GET /Doc/log HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    httptest::SendAll(reader, pipelined);
    ASSERT_TRUE(engine.LogHas("[EndPoint] Got GET command /Doc/log"));
    switch (end) {
    case TEnd::Stop:
      ::kill(engine.Pid, SIGTERM);
      EXPECT_TRUE(ExitsWithin(engine, std::chrono::seconds(60)));
      EXPECT_EQ(engine.ExitStatus, 0);
      EXPECT_TRUE(engine.LogHas("cut: the endpoint stopped and its grace is over")) << LogTail(engine);
      break;
    case TEnd::Reconfigure: {
      EXPECT_EQ(engine.Send("POST", "/Config", "").Status, 200);
      EXPECT_TRUE(WaitUntil(
          [&] {
            return TEngine::Find(engine.LogLines(), "Starting up for reconfigure") >= 0 && Serves(engine);
          },
          std::chrono::seconds(60)));
      EXPECT_TRUE(engine.LogHas("cut: the endpoint stopped and its grace is over"));
      break;
    }
    case TEnd::IdleTimeOut:
      EXPECT_TRUE(engine.LogHas("cut: nothing moved within the idle time-out"));
      EXPECT_TRUE(Serves(engine));
      break;
    }
    ::close(reader);
  }
}

// Twice as many slow clients as threads, each connecting again at once when
// cut: clients sending large bodies at 2 KiB/s (above the least rate), whose
// oldest gives way to a client that waits for a thread, and clients dripping
// their header, beside which a new client waits for a thread instead of being
// refused at once. A normal client's requests are all served. Alone, a body is
// cut once its deadline is over.
TEST(EndpointGuards, SlowClientsTwiceTheThreadsKeepNoOneOut) {
  struct Case {
    const char *Name;
    std::string Start, Piece, Cut;
  } cases[] = {
      {"slow bodies", "POST /MessageSet HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 50000000\r\n\r\n{",
       std::string(512, ' '), "cut: its slow body gave way to a client waiting for a thread"},
      {"header drippers", "GET /Config HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Drip: ", "a",
       "cut: the handshake and header were not complete within their deadline"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    TEngine engine;
    auto config = engine.NewConfig();
    ASSERT_TRUE(engine.StartWith(config, {"QUENDREL_HTTP_MAX_CONNECTIONS=4", "QUENDREL_HTTP_HEADER_SECONDS=1",
                                          "QUENDREL_HTTP_BODY_SECONDS=6"}));
    // Four pieces a second: the pace of a slow client.
    TSlowClients slow(engine.Port, 8, c.Start, c.Piece, std::chrono::milliseconds(250));
    // The slow clients are being cut and connect again.
    EXPECT_TRUE(engine.LogHas(c.Cut));
    int served = 0;
    for (int i = 0; i < 5; ++i)
      if (engine.Send("GET", "/Config").Status == 200)
        ++served;
    EXPECT_EQ(served, 5);
  }
}

// At the default settings (128 connections, a 10 s header time), twice as many
// clients dripping their header as there are threads, or a slow body on every
// thread, each connecting again at once when cut: the operator's requests are
// served within seconds, not after a header time, because the oldest header or
// body gives way to it and a header is timed from the accept.
TEST(EndpointGuards, TheOperatorIsServedWithinSecondsBesideSlowClientsAtTheDefaults) {
  struct Case {
    const char *Name;
    int Count;
    std::string Start, Piece;
    std::chrono::milliseconds Pace;
    std::string Cut;
  } cases[] = {
      {"header drippers", 256, "GET /Config HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Drip: ", "a",
       std::chrono::seconds(1), "cut: its slow header gave way to a client waiting for a thread"},
      {"slow bodies", 128,
       "POST /MessageSet HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 50000000\r\n\r\n{",
       std::string(512, ' '), std::chrono::milliseconds(250),
       "cut: its slow body gave way to a client waiting for a thread"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    TEngine engine;
    auto config = engine.NewConfig();
    ASSERT_TRUE(engine.StartWith(config));
    const auto started = Clock::now();
    TSlowClients slow(engine.Port, c.Count, c.Start, c.Piece, c.Pace);
    // Every slow client has sent a piece after its start.
    ASSERT_TRUE(WaitUntil([&] { return slow.Rounds.load() >= 2; }));
    // Requests in a row until past the first header time, when the slow
    // clients that got a thread first would be cut and those that waited
    // would take their threads.
    for (int i = 0; i < 30 && Clock::now() - started < std::chrono::seconds(12); ++i) {
      const auto before = Clock::now();
      const auto reply = engine.Send("GET", "/Config");
      const auto took = Clock::now() - before;
      EXPECT_EQ(reply.Status, 200) << i;
      // A client gives way after a second; a busy machine may take a few more.
      EXPECT_LT(took, std::chrono::seconds(6)) << i;
    }
    EXPECT_TRUE(engine.LogHas(c.Cut));
  }
}

TEST(EndpointGuards, ABodyNotWholeWithinItsDeadlineIsCut) {
  TEngine engine;
  auto config = engine.NewConfig();
  ASSERT_TRUE(engine.StartWith(config, {"QUENDREL_HTTP_HEADER_SECONDS=1", "QUENDREL_HTTP_BODY_SECONDS=6"}));
  // A body at 2 KiB/s, above the least rate, is cut once its deadline (the
  // ceiling here) is over.
  const int body = httptest::Connect(engine.Port);
  httptest::SendAll(body,
                    "POST /MessageSet HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 50000000\r\n\r\n{");
  const std::string piece(512, ' ');
  bool cut = false;
  for (const auto until = Clock::now() + std::chrono::seconds(60); !cut && Clock::now() < until;) {
    ::send(body, piece.data(), piece.size(), MSG_NOSIGNAL);
    cut = ClosedByServer(body, std::chrono::milliseconds(250));
  }
  ::close(body);
  EXPECT_TRUE(cut);
  EXPECT_TRUE(engine.LogHas("cut: the body was not whole within its deadline"));
}

TEST(EndpointGuards, OnlyTheOperatorsOwnRequestsAreObeyed) {
  TEngine engine;
  TUdpSink udp;
  ASSERT_TRUE(StartWithUdp(engine, udp));
  const std::string self = "127.0.0.1:" + std::to_string(engine.Port);
  const std::string set = MessageSet({BsdMessage("hello", {udp.Port()})});
  auto post = [&](const std::string &headers) {
    return "POST /MessageSet HTTP/1.1\r\n" + headers +
           "Content-Type: text/plain\r\nContent-Length: " + std::to_string(set.size()) +
           "\r\nConnection: close\r\n\r\n" + set;
  };
  auto get = [](const std::string &path, const std::string &headers, const char *version = "HTTP/1.1") {
    return "GET " + path + " " + version + "\r\n" + headers + "Connection: close\r\n\r\n";
  };
  struct Case {
    const char *Name;
    std::string Raw;
    int Status;
    size_t Delivered; // messages the receiver has afterwards
  } cases[] = {
      {"cross-site message set", post("Host: " + self + "\r\nOrigin: https://evil.example\r\n"), 403, 0},
      {"opaque origin", post("Host: " + self + "\r\nOrigin: null\r\n"), 403, 0},
      {"cross-site reconfiguration",
       "POST /Config HTTP/1.1\r\nHost: " + self +
           "\r\nOrigin: http://evil.example\r\nContent-Length: 0\r\n\r\n",
       403, 0},
      {"rebound name", get("/Config", "Host: rebind.evil.example\r\n"), 403, 0},
      {"rebound name with port",
       get("/Doc/log", "Host: rebind.evil.example:" + std::to_string(engine.Port) + "\r\n"), 403, 0},
      {"no Host", get("/Config", ""), 400, 0},
      {"two Host", get("/Config", "Host: " + self + "\r\nHost: " + self + "\r\n"), 400, 0},
      // A target in absolute form names its host in place of the Host header.
      {"absolute target of another site", get("http://evil.example/Config", "Host: " + self + "\r\n"), 403,
       0},
      {"absolute-form reconfiguration",
       "POST http://evil.example:" + std::to_string(engine.Port) + "/Config HTTP/1.1\r\nHost: " + self +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
       403, 0},
      {"absolute target of this machine", get("http://" + self + "/Config", "Host: " + self + "\r\n"), 200,
       0},
      {"HTTP/1.0 without Host", get("/Config", "", "HTTP/1.0"), 200, 0},
      {"loopback name", get("/Config", "Host: localhost:" + std::to_string(engine.Port) + "\r\n"), 200, 0},
      {"IPv6 loopback", get("/Config", "Host: [::1]:" + std::to_string(engine.Port) + "\r\n"), 200, 0},
      {"same origin", post("Host: " + self + "\r\nOrigin: http://" + self + "\r\n"), 200, 1},
      {"no origin", post("Host: " + self + "\r\n"), 200, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    auto reply = httptest::Exchange(engine.Port, c.Raw);
    EXPECT_EQ(reply.Status, c.Status) << reply.Reason;
    if (c.Status == 200) {
      EXPECT_TRUE(WaitUntil([&] { return udp.Count() >= c.Delivered; }));
    }
    EXPECT_EQ(udp.Count(), c.Delivered);
  }
  EXPECT_TRUE(engine.LogHas("[EndPoint] Request refused: Origin https://evil.example is not this endpoint"));
  EXPECT_TRUE(engine.LogHas("[EndPoint] Request refused: Host rebind.evil.example is not this machine"));
  EXPECT_EQ(TEngine::Find(engine.LogLines(), "Shutting down for reconfigure"), -1);
  // curl sends neither Origin nor a foreign Host.
  EXPECT_EQ(httptest::Capture("curl -s -o /dev/null -w '%{http_code}' -X POST --data-binary '" + set +
                              "' http://127.0.0.1:" + std::to_string(engine.Port) + "/MessageSet"),
            "200");
  EXPECT_TRUE(WaitUntil([&] { return udp.Count() == 3; }));
}

TEST(EndpointGuards, ClientTextIsEchoedCutShort) {
  TEngine engine;
  TUdpSink udp;
  ASSERT_TRUE(StartWithUdp(engine, udp));
  const std::string host(1 << 20, 'h');
  const std::string set =
      MessageSet({R"({"type":"BSD","text":"x","sendTo":[{"host":")" + host + R"(","port":514}]})"});
  const std::string name(30000, 'n');
  struct Case {
    const char *Name;
    httptest::TReply Reply;
    int Status;
    std::string Marker;
  } cases[] = {
      {"unknown destination", engine.Send("POST", "/MessageSet", set), 500, "... [1048576 bytes]"},
      {"missing batch", engine.Send("DELETE", "/Batch/" + name), 500, "... [30000 bytes]"},
      {"missing page", engine.Send("GET", "/Doc/" + name + ".css"), 404, "... [30004 bytes]"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Reply.Status, c.Status);
    EXPECT_LT(c.Reply.Reason.size(), 700u);
    EXPECT_NE(c.Reply.Reason.find(c.Marker), std::string::npos) << c.Reply.Reason;
  }
  ASSERT_TRUE(engine.LogHas("Unknown destination hhhh"));
  size_t longest = 0;
  for (const auto &line : engine.LogLines())
    longest = std::max(longest, line.size());
  EXPECT_LT(longest, 2000u);
}

TEST(EndpointGuards, TheHeaderLimitHoldsAtItsSize) {
  TEngine engine;
  auto config = engine.NewConfig();
  ASSERT_TRUE(engine.StartWith(config, {"QUENDREL_HTTP_MAX_HEADER_BYTES=4096"}));
  // A header section of exactly ASize bytes, padded in one field.
  auto sized = [](size_t ASize, const std::string &APath = "/Config") {
    const std::string head = "GET " + APath + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nX-Pad: ";
    const std::string tail = "\r\n\r\n";
    return head + std::string(ASize - head.size() - tail.size(), 'p') + tail;
  };
  struct Case {
    const char *Name;
    std::string Raw;
    int Status;
  } cases[] = {
      {"at the limit", sized(4096), 200},
      {"one byte over", sized(4097), 413},
      {"a long line and long fields, each under the limit", sized(6000, "/Config/" + std::string(3000, 'a')),
       413},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Raw.find("\r\n\r\n") + 4, c.Raw.size());
    EXPECT_EQ(httptest::Exchange(engine.Port, c.Raw).Status, c.Status);
  }
}

TEST(EndpointGuards, ABatchNameTooLongToDeleteIsRefused) {
  TEngine engine;
  TUdpSink udp;
  ASSERT_TRUE(StartWithUdp(engine, udp, {"QUENDREL_HTTP_MAX_HEADER_BYTES=4096"}));
  struct Case {
    const char *Name;
    std::string BatchName;
    std::string Encoded; // as a DELETE path carries it
    bool Taken;
  } cases[] = {
      {"short", "nightly", "nightly", true},
      {"long but deletable", std::string(2500, 'a'), std::string(2500, 'a'), true},
      {"too long", std::string(3500, 'a'), "", false},
      // Each "/" takes three bytes in a path: 1100 of them do not fit.
      {"too long once encoded", std::string(1100, '/'), "", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    auto put = engine.Send("PUT", "/Batch", BatchJson(c.BatchName, udp.Port(), 60));
    if (!c.Taken) {
      EXPECT_EQ(put.Status, 500);
      EXPECT_NE(put.Reason.find("too long: a request to delete the batch would pass the header limit"),
                std::string::npos)
          << put.Reason;
      EXPECT_EQ(engine.Send("GET", "/Batch").Body, R"({"batches":[]})");
      continue;
    }
    EXPECT_EQ(put.Status, 200) << put.Reason;
    EXPECT_EQ(engine.Send("DELETE", "/Batch/" + c.Encoded).Status, 200);
    EXPECT_EQ(engine.Send("GET", "/Batch").Body, R"({"batches":[]})");
  }
}
