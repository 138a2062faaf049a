// What the engine holds in memory, measured on the real QuendrelSvc from
// /proc/PID/status: a receiver that accepts its connection and never reads
// keeps every message queued, so the resident size grows by what each queued
// ~200-byte message costs. Then one large message set (200,000 messages, about
// 80 MB of JSON) is posted, and its peak (VmHWM above the resident size before
// it) is set against the size of its body. Last, on an engine whose receiver
// reads everything, the same large set is posted and delivered: its peak there,
// and what the engine still holds afterwards, are set against what it held
// before.
#include <benchmark/benchmark.h>

#include "CountingSink.h"
#include "EngineLoad.h"
#include "EngineProcess.h"
#include "HttpTestClient.h"
#include "TestSupport.h"
#include "model/SysLogSvcConfig.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

int Listen(int &port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
  port = ntohs(a.sin_port);
  ::listen(fd, 16);
  return fd;
}

// One POST on a connection of its own, waiting as long as the engine takes; the
// status code.
int Post(int port, const std::string &path, const std::string &body) {
  return httptest::TConnection(port, 0).Send("POST", path, body).Status;
}

using engineload::MessageSet;
using engineload::StatusKilobytes;

struct TEngine {
  enginetest::TEngine Engine;
  int Port = 0;
  int SinkFd = -1;
  int SinkPort = 0;
  pid_t Pid = -1;

  // AReceiverPort: the port of a receiver that reads; without one, a receiver
  // that accepts (the kernel does) and never reads.
  explicit TEngine(int AReceiverPort = 0) {
    if (AReceiverPort)
      SinkPort = AReceiverPort;
    else
      SinkFd = Listen(SinkPort);
    TSysLogSvcConfig config = Engine.NewConfig();
    config.SetLogLevel(2);
    config.AddReceiver(enginetest::Receiver("stuck", SinkPort, sltTCP, sdlNone, true));
    Engine.WriteConfig(config);
    Engine.Start({"QUENDREL_MAX_QUEUED_MESSAGES=100000000", "QUENDREL_SEND_TIMEOUT_MS=3600000"});
    if (!Engine.WaitListening())
      throw std::runtime_error("the engine did not start");
    Port = Engine.Port;
    Pid = Engine.Pid;
  }
  ~TEngine() {
    if (SinkFd >= 0)
      ::close(SinkFd);
  }
};

void BM_EngineMemory(benchmark::State &state) {
  for (auto _ : state) {
    TEngine engine;
    const std::string warmUp = MessageSet(engine.SinkPort, 1000);
    if (Post(engine.Port, "/MessageSet", warmUp) != 200)
      state.SkipWithError("the warm-up set was refused");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long before = StatusKilobytes(engine.Pid, "VmRSS:");
    // 200,000 messages queued behind a receiver that takes nothing.
    const int sets = 10, perSet = 20000;
    const std::string set = MessageSet(engine.SinkPort, perSet);
    for (int i = 0; i < sets; ++i)
      if (Post(engine.Port, "/MessageSet", set) != 200)
        state.SkipWithError("a set was refused");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const long held = StatusKilobytes(engine.Pid, "VmRSS:");
    state.counters["bytes_per_queued_message"] =
        static_cast<double>(held - before) * 1024.0 / (static_cast<double>(sets) * perSet);

    // One large set: its peak above what the engine held before it.
    const std::string large = MessageSet(engine.SinkPort, 200000);
    const long beforeLarge = StatusKilobytes(engine.Pid, "VmRSS:");
    if (Post(engine.Port, "/MessageSet", large) != 200)
      state.SkipWithError("the large set was refused");
    const long peak = StatusKilobytes(engine.Pid, "VmHWM:");
    state.counters["large_post_body_MB"] = static_cast<double>(large.size()) / 1e6;
    state.counters["large_post_peak_MB"] = static_cast<double>(peak - beforeLarge) * 1024.0 / 1e6;
    state.counters["large_post_peak_per_body"] =
        static_cast<double>(peak - beforeLarge) * 1024.0 / static_cast<double>(large.size());
  }
}
BENCHMARK(BM_EngineMemory)->Iterations(1)->Unit(benchmark::kSecond);

void BM_EngineMemoryAfterDelivery(benchmark::State &state) {
  for (auto _ : state) {
    TCountingSink sink(TCountingSink::Tcp);
    TEngine engine(sink.Port());
    const std::string warmUp = MessageSet(engine.SinkPort, 1000);
    if (Post(engine.Port, "/MessageSet", warmUp) != 200)
      state.SkipWithError("the warm-up set was refused");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const uint64_t warmUpBytes = sink.Bytes();
    const long before = StatusKilobytes(engine.Pid, "VmRSS:");
    const int count = 200000;
    const std::string large = MessageSet(engine.SinkPort, count);
    if (Post(engine.Port, "/MessageSet", large) != 200)
      state.SkipWithError("the large set was refused");
    // Every message has the same length on the wire.
    const uint64_t expected = warmUpBytes / 1000 * count;
    for (int i = 0; i < 3000 && sink.Bytes() - warmUpBytes < expected; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (sink.Bytes() - warmUpBytes != expected)
      state.SkipWithError("the large set was not delivered whole");
    // Memory handed back once the queue is empty may follow a moment later.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const long after = StatusKilobytes(engine.Pid, "VmRSS:");
    const long peak = StatusKilobytes(engine.Pid, "VmHWM:");
    state.counters["large_post_body_MB"] = static_cast<double>(large.size()) / 1e6;
    state.counters["large_post_peak_MB"] = static_cast<double>(peak - before) * 1024.0 / 1e6;
    state.counters["large_post_peak_per_body"] =
        static_cast<double>(peak - before) * 1024.0 / static_cast<double>(large.size());
    state.counters["held_after_delivery_MB"] = static_cast<double>(after - before) * 1024.0 / 1e6;
  }
}
BENCHMARK(BM_EngineMemoryAfterDelivery)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
