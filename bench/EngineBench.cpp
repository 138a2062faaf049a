// End to end through the real engine: QuendrelSvc with a TCP (octet counting), a
// UDP and a TLS 1.2 receiver on loopback sinks; message sets of 10,000 messages of
// about 200 bytes are POSTed over HTTP/1.1 until 1,000,000 messages have gone to
// one receiver: by one client opening a new connection per request (as curl
// does; also with sets of 100, where the connection's own cost shows), by one
// keep-alive client, and by four keep-alive clients at once. The time runs from
// the first POST until the sink has counted the last message.
// Two batches replay 1,000,000 messages to the TCP receiver at full speed: one
// message repeated 1,000,000 times, and 10,000 messages to every receiver
// ("all") 100 times; the time runs from the PUT until the sink has counted them.
// Reports messages per second, the count the sink received and the engine's peak
// resident memory (VmHWM from /proc).
// Small requests, one after another from one client, with the engine logging at
// level 4 (INFO, what an operator runs) or 1 (FATAL): a one-message set posted on
// one kept-alive connection, a GET /Config on one, and a one-message set on a new
// connection each. They report the engine's CPU time per request (user and
// system), which the machine's other load changes less than the time, beside the
// round trips per second. The same requests go first, the same way, to a
// bare one-thread server in the bench (LoopbackFloor.h): its CPU per request
// is the machine's own price of them, which moves with the machine's load and
// idle states, and the engine's figure is also shown above it.
//
// QUENDREL_BENCH_SVC, when set, names the engine to run instead of the one built
// beside the benchmark.
// When QUENDREL_LOGGEN names syslog-ng's loggen (scripts/bench provides one), it
// runs first: 1,000,000 messages of 200 bytes over one TCP connection to a sink
// like ours, and every figure after it also shows its ratio to loggen's rate.
#include <benchmark/benchmark.h>

#include "CountingSink.h"
#include "EngineLoad.h"
#include "LoopbackFloor.h"
#include "TestSupport.h"
#include "model/SysLogSvcConfig.h"
#include "tests/support/EngineProcess.h"
#include "tests/support/HttpTestClient.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int KSetSize = 10000;
constexpr int KTotal = 1000000;
constexpr int KPosters = 4;
// The wire text of every message: the time stamp is fixed, so all have one length.
const std::string KWire = "<133>Mar  5 10:11:12 web01 app[42]: " + engineload::KText;

// The engine's answers on a keep-alive connection; the bench waits as long as
// the engine takes.
class THttpClient {
public:
  explicit THttpClient(int port) : FConnection(port, 0) {}
  int Post(const std::string &path, const std::string &body) { return Send("POST", path, body); }
  int Send(const std::string &verb, const std::string &path, const std::string &body) {
    const int status = FConnection.Send(verb, path, body, "Content-Type: application/json\r\n").Status;
    if (status == 0)
      throw std::runtime_error("connection closed");
    return status;
  }

private:
  httptest::TConnection FConnection;
};

using engineload::MessageSet;
using engineload::OneMessage;

// A batch of AMessages messages to the receiver at port, played ARepeats times
// back to back with no interval; pattern 0 is sequential, 2 is "all".
std::string BatchBody(const std::string &name, int port, int messages, int repeats, int pattern) {
  std::string out = R"({"settings":{"name":")" + name +
                    R"(","startTime":"","repeatInterval":0,"repeatCount":)" + std::to_string(repeats) +
                    R"(,"repeatUnit":2,"randomizeRepeatInterval":false,"messageInterval":0,)"
                    R"("randomizeMessageInterval":false,"randomizeMessageOrder":false,"cronJob":false,)"
                    R"("receiverSendPattern":)" +
                    std::to_string(pattern) +
                    R"(,"framing":0,"receivers":[{"name":"r","host":"127.0.0.1","port":)" +
                    std::to_string(port) + R"(}]},"messages":[)";
  const std::string one = OneMessage(port);
  for (int i = 0; i < messages; ++i)
    out += (i ? "," : "") + one;
  return out + "]}";
}

// The CPU seconds the engine has used, user and system (from /proc/PID/stat):
// the work a run costs, which other load on the machine changes less than the time.
struct TCpu {
  double User = 0;
  double System = 0;
  double Total() const { return User + System; }
};

TCpu CpuTimes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  if (close == std::string::npos)
    return {};
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // After the name: state is field 3, utime field 14 and stime field 15.
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i == 14)
      utime = std::stoull(field);
    else if (i == 15)
      stime = std::stoull(field);
  const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
  return TCpu{static_cast<double>(utime) / tick, static_cast<double>(stime) / tick};
}

double CpuSeconds(pid_t pid) { return CpuTimes(pid).Total(); }

// The times the engine's threads went to sleep, summed over its threads: each is
// a hand-off that woke a thread, the kernel time that load changes least.
long VoluntarySwitches(pid_t pid) {
  long total = 0;
  std::error_code ec;
  for (const auto &task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
    total += engineload::StatusNumber(task.path() / "status", "voluntary_ctxt_switches:", 0);
  return total;
}

// The engine with its three receivers at one log level, shared by the runs.
struct TRig {
  enginetest::TEngine Engine;
  SSL_CTX *Tls = nullptr;
  std::unique_ptr<TCountingSink> TcpSink, UdpSink, TlsSink;

  explicit TRig(int logLevel) {
    const fs::path &dir = Engine.Dir.path();
    if (!testsupport::MakeTestCertificates(dir))
      throw std::runtime_error("openssl could not make the certificates");
    Tls = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(Tls, (dir / "server.pem").c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(Tls, (dir / "server.key").c_str(), SSL_FILETYPE_PEM);
    TcpSink = std::make_unique<TCountingSink>(TCountingSink::Tcp);
    UdpSink = std::make_unique<TCountingSink>(TCountingSink::Udp);
    TlsSink = std::make_unique<TCountingSink>(TCountingSink::Tls, Tls);

    TSysLogSvcConfig config = Engine.NewConfig();
    config.SetLogLevel(logLevel);
    config.AddReceiver(enginetest::Receiver("tcp", TcpSink->Port(), sltTCP, sdlNone, true));
    config.AddReceiver(enginetest::Receiver("udp", UdpSink->Port(), sltUDP, sdlNone, true));
    config.AddReceiver(enginetest::Receiver("tls", TlsSink->Port(), sltTLSv1_2, sdlNone, true));
    Engine.WriteConfig(config);

    std::vector<std::string> env = {"QUENDREL_CA_FILE=" + (dir / "ca.pem").string()};
    // Allocator settings given to the bench go on to the engine, to compare them.
    for (char **e = environ; *e; ++e)
      if (std::strncmp(*e, "MIMALLOC_", 9) == 0)
        env.emplace_back(*e);
    if (const char *svc = std::getenv("QUENDREL_BENCH_SVC"); svc && *svc)
      Engine.Program = svc;
    Engine.Start(env);
    if (!Engine.WaitListening())
      throw std::runtime_error("the engine did not start");
  }
  ~TRig() {
    Engine.Stop();
    TcpSink.reset();
    UdpSink.reset();
    TlsSink.reset();
    SSL_CTX_free(Tls);
  }
};

// The engine of the large runs logs errors only (level 2).
constexpr int KBulkLogLevel = 2;

TRig &Rig(int logLevel = KBulkLogLevel) {
  static std::map<int, std::unique_ptr<TRig>> rigs;
  auto &rig = rigs[logLevel];
  if (!rig)
    rig = std::make_unique<TRig>(logLevel);
  return *rig;
}

// Whole messages: datagrams on UDP, octet-counted frames on a stream (every
// message has the same length).
long Messages(const TCountingSink &sink) {
  static const size_t frame = (std::to_string(KWire.size()) + " " + KWire).size();
  return static_cast<long>(sink.Kind() == TCountingSink::Udp ? sink.Datagrams() : sink.Bytes() / frame);
}

// Waits until the sink has counted AExpected messages or nothing has arrived for
// two seconds (UDP may drop); the moment the last one came.
std::chrono::steady_clock::time_point AwaitAll(const TCountingSink &sink, long expected) {
  long last = -1;
  auto quiet = std::chrono::steady_clock::now();
  while (Messages(sink) < expected) {
    long now = Messages(sink);
    if (now != last) {
      last = now;
      quiet = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - quiet > std::chrono::seconds(2)) {
      return quiet;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::chrono::steady_clock::now();
}

// loggen's rate in the same run; 0 when it did not run.
double GLoggenRate = 0;

void Report(benchmark::State &state, const TCountingSink &sink, std::chrono::steady_clock::time_point start,
            std::chrono::steady_clock::time_point end, double cpuBefore) {
  double seconds = std::chrono::duration<double>(end - start).count();
  state.SetIterationTime(seconds);
  const double rate = static_cast<double>(Messages(sink)) / seconds;
  state.counters["msgs_per_sec"] = rate;
  if (GLoggenRate > 0)
    state.counters["x_loggen"] = rate / GLoggenRate;
  state.counters["received"] = static_cast<double>(Messages(sink));
  state.counters["sent"] = KTotal;
  state.counters["engine_peak_kB"] =
      static_cast<double>(engineload::StatusKilobytes(Rig().Engine.Pid, "VmHWM:"));
  state.counters["engine_cpu_us_per_msg"] = (CpuSeconds(Rig().Engine.Pid) - cpuBefore) * 1e6 / KTotal;
}

// syslog-ng's generator over one TCP connection at its full rate, to a sink of
// our own; its messages are 200 bytes with their newline.
void BM_Loggen_TCP(benchmark::State &state) {
  const char *loggen = std::getenv("QUENDREL_LOGGEN");
  if (!loggen || !*loggen) {
    state.SkipWithError("QUENDREL_LOGGEN does not name loggen");
    return;
  }
  constexpr uint64_t size = 200;
  TCountingSink sink(TCountingSink::Tcp);
  for (auto _ : state) {
    sink.Reset();
    const std::string command = std::string(loggen) + " -i -S -s " + std::to_string(size) +
                                " -r 1000000000 -I 3600 -n " + std::to_string(KTotal) + " 127.0.0.1 " +
                                std::to_string(sink.Port()) + " 2>&1";
    auto start = std::chrono::steady_clock::now();
    FILE *run = ::popen(command.c_str(), "r");
    if (!run) {
      state.SkipWithError("loggen did not start");
      return;
    }
    char line[512];
    while (std::fgets(line, sizeof line, run))
      if (std::strstr(line, "error"))
        std::fputs(line, stderr);
    const int status = ::pclose(run);
    uint64_t last = ~0ull;
    auto quiet = std::chrono::steady_clock::now();
    while (sink.Bytes() < size * KTotal) {
      if (sink.Bytes() != last) {
        last = sink.Bytes();
        quiet = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - quiet > std::chrono::seconds(2)) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto end = sink.Bytes() >= size * KTotal ? std::chrono::steady_clock::now() : quiet;
    double seconds = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(seconds);
    const double received = static_cast<double>(sink.Bytes() / size);
    if (status != 0)
      state.SkipWithError("loggen failed");
    GLoggenRate = received / seconds;
    state.counters["msgs_per_sec"] = GLoggenRate;
    state.counters["received"] = received;
    state.counters["sent"] = KTotal;
  }
}

void RunBatch(benchmark::State &state, const std::string &name, int messages, int repeats, int pattern) {
  TRig &rig = Rig();
  TCountingSink &sink = *rig.TcpSink;
  const std::string body = BatchBody(name, sink.Port(), messages, repeats, pattern);
  for (auto _ : state) {
    sink.Reset();
    const double cpu = CpuSeconds(rig.Engine.Pid);
    auto start = std::chrono::steady_clock::now();
    THttpClient client(rig.Engine.Port);
    if (client.Send("PUT", "/Batch", body) != 200)
      state.SkipWithError("the engine refused the batch");
    Report(state, sink, start, AwaitAll(sink, KTotal), cpu);
  }
}

// APosters clients post sets at once, as several operators or tools would; each
// set is parsed on the connection that brought it. ANewConnection: every set on
// a connection of its own.
void Run(benchmark::State &state, TCountingSink &sink, int posters = KPosters, bool newConnection = false,
         int setSize = KSetSize) {
  TRig &rig = Rig();
  std::string body = MessageSet(sink.Port(), setSize);
  for (auto _ : state) {
    sink.Reset();
    std::atomic<int> refused{0}, busy{0};
    std::vector<std::thread> threads;
    const double cpu = CpuSeconds(rig.Engine.Pid);
    auto start = std::chrono::steady_clock::now();
    for (int p = 0; p < posters; ++p)
      threads.emplace_back([&, p] {
        std::unique_ptr<THttpClient> client;
        for (int set = p; set < KTotal / setSize; set += posters) {
          if (!client || newConnection)
            client = std::make_unique<THttpClient>(rig.Engine.Port);
          // 503: the engine holds as many messages as it may; a client waits and
          // posts the set again, as one would.
          int status;
          while ((status = client->Post("/MessageSet", body)) == 503) {
            ++busy;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
          if (status != 200)
            ++refused;
        }
      });
    for (auto &t : threads)
      t.join();
    if (refused)
      state.SkipWithError("the engine refused a message set");
    // The last messages are still on their way.
    Report(state, sink, start, AwaitAll(sink, KTotal), cpu);
    state.counters["busy_answers"] = busy.load();
  }
}

// Small requests one after another from one client: AKind 0 posts a one-message
// set on one kept-alive connection, 1 the same on a new connection each, 2 asks
// GET /Config on one kept-alive connection.
enum TSmallRequest { OneMessageKeepAlive, OneMessageNewConnection, GetConfigKeepAlive };

void RunSmall(benchmark::State &state, int logLevel, TSmallRequest kind) {
  constexpr int KWarmUp = 500;
  const int requests = kind == OneMessageNewConnection ? 10000 : 20000;
  TRig &rig = Rig(logLevel);
  TCountingSink &sink = *rig.TcpSink;
  const std::string body = MessageSet(sink.Port(), 1);
  auto request = [&](int port, std::unique_ptr<THttpClient> &client) {
    if (!client || kind == OneMessageNewConnection)
      client = std::make_unique<THttpClient>(port);
    return kind == GetConfigKeepAlive ? client->Send("GET", "/Config", "")
                                      : client->Post("/MessageSet", body);
  };
  // The same requests, the same way, to the floor server first: what they cost
  // any server on this machine at this moment.
  auto floorRun = [&] {
    TLoopbackFloor floor;
    std::unique_ptr<THttpClient> client;
    for (int i = 0; i < KWarmUp; ++i)
      request(floor.Port(), client);
    client.reset();
    const TLoopbackFloor::TUse before = floor.Use();
    for (int i = 0; i < requests; ++i)
      request(floor.Port(), client);
    client.reset();
    // The floor's last connection has ended once its thread waits for the next.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const TLoopbackFloor::TUse after = floor.Use();
    return TLoopbackFloor::TUse{(after.CpuSeconds - before.CpuSeconds) / requests,
                                after.Sleeps - before.Sleeps};
  };
  for (auto _ : state) {
    const TLoopbackFloor::TUse floor = floorRun();
    std::unique_ptr<THttpClient> client;
    // The engine's threads, heaps and connection to the sink are warm first.
    sink.Reset();
    for (int i = 0; i < KWarmUp; ++i)
      request(rig.Engine.Port, client);
    const long expected = kind == GetConfigKeepAlive ? 0 : requests;
    AwaitAll(sink, kind == GetConfigKeepAlive ? 0 : KWarmUp);
    sink.Reset();
    client.reset();
    int refused = 0;
    const TCpu before = CpuTimes(rig.Engine.Pid);
    const long switchesBefore = VoluntarySwitches(rig.Engine.Pid);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < requests; ++i)
      if (request(rig.Engine.Port, client) != 200)
        ++refused;
    client.reset();
    auto end = expected ? AwaitAll(sink, expected) : std::chrono::steady_clock::now();
    const TCpu after = CpuTimes(rig.Engine.Pid);
    const long switches = VoluntarySwitches(rig.Engine.Pid) - switchesBefore;
    if (refused)
      state.SkipWithError("the engine refused a request");
    const double seconds = std::chrono::duration<double>(end - start).count();
    const double engineCpu = (after.Total() - before.Total()) * 1e6 / requests;
    state.SetIterationTime(seconds);
    state.counters["requests_per_sec"] = requests / seconds;
    state.counters["engine_cpu_us_per_req"] = engineCpu;
    state.counters["engine_user_us_per_req"] = (after.User - before.User) * 1e6 / requests;
    state.counters["engine_sys_us_per_req"] = (after.System - before.System) * 1e6 / requests;
    state.counters["engine_sleeps_per_req"] = static_cast<double>(switches) / requests;
    state.counters["floor_cpu_us_per_req"] = floor.CpuSeconds * 1e6;
    state.counters["floor_sleeps_per_req"] = static_cast<double>(floor.Sleeps) / requests;
    state.counters["engine_over_floor_us_per_req"] = engineCpu - floor.CpuSeconds * 1e6;
    if (expected)
      state.counters["received"] = static_cast<double>(Messages(sink));
  }
}

void BM_EngineRequest_OneMessageKeepAlive_Level4(benchmark::State &state) {
  RunSmall(state, 4, OneMessageKeepAlive);
}
void BM_EngineRequest_OneMessageKeepAlive_Level1(benchmark::State &state) {
  RunSmall(state, 1, OneMessageKeepAlive);
}
void BM_EngineRequest_GetConfigKeepAlive_Level4(benchmark::State &state) {
  RunSmall(state, 4, GetConfigKeepAlive);
}
void BM_EngineRequest_OneMessageNewConnection_Level4(benchmark::State &state) {
  RunSmall(state, 4, OneMessageNewConnection);
}
void BM_EngineRequest_OneMessageNewConnection_Level1(benchmark::State &state) {
  RunSmall(state, 1, OneMessageNewConnection);
}

void BM_EngineSets_OneClientNewConnections_TCP(benchmark::State &state) {
  Run(state, *Rig().TcpSink, 1, true);
}
// Small sets on a connection each: what a connection costs the engine shows.
void BM_EngineSets_OneClientNewConnectionsSetsOf100_TCP(benchmark::State &state) {
  Run(state, *Rig().TcpSink, 1, true, 100);
}
// The same from several clients at once: the connection threads parse side by side.
void BM_EngineSets_ClientsNewConnectionsSetsOf100_TCP(benchmark::State &state) {
  Run(state, *Rig().TcpSink, KPosters, true, 100);
}
void BM_EngineSets_OneClientKeepAlive_TCP(benchmark::State &state) { Run(state, *Rig().TcpSink, 1); }
void BM_EngineEndToEnd_TCP(benchmark::State &state) { Run(state, *Rig().TcpSink); }
void BM_EngineEndToEnd_UDP(benchmark::State &state) { Run(state, *Rig().UdpSink); }
void BM_EngineEndToEnd_TLS12(benchmark::State &state) { Run(state, *Rig().TlsSink); }
void BM_EngineBatch_OneMessageTimesMillion(benchmark::State &state) { RunBatch(state, "One", 1, KTotal, 0); }
void BM_EngineBatch_AllTenThousandTimesHundred(benchmark::State &state) {
  RunBatch(state, "All", KSetSize, KTotal / KSetSize, 2);
}

} // namespace

BENCHMARK(BM_Loggen_TCP)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineRequest_OneMessageKeepAlive_Level4)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineRequest_OneMessageKeepAlive_Level1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineRequest_GetConfigKeepAlive_Level4)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineRequest_OneMessageNewConnection_Level4)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineRequest_OneMessageNewConnection_Level1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineSets_OneClientNewConnections_TCP)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineSets_ClientsNewConnectionsSetsOf100_TCP)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineSets_OneClientNewConnectionsSetsOf100_TCP)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineSets_OneClientKeepAlive_TCP)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineEndToEnd_TCP)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineEndToEnd_UDP)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineEndToEnd_TLS12)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineBatch_OneMessageTimesMillion)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineBatch_AllTenThousandTimesHundred)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
