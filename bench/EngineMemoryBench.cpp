// What the engine holds in memory, measured on the real QuendrelSvc from
// /proc/PID/status: a receiver that accepts its connection and never reads
// keeps every message queued, so the resident size grows by what each queued
// ~200-byte message costs. Then one large message set (200,000 messages, about
// 80 MB of JSON) is posted, and its peak (VmHWM above the resident size before
// it) is set against the size of its body. Last, on an engine whose receiver
// reads everything, the same large set is posted and delivered: its peak there,
// and what the engine still holds afterwards, are set against what it held
// before. Then the caps: eight and sixteen clients posting 300,000-message sets
// at once against the default caps (the peak, and how many sets were taken), 50 KB
// messages behind a receiver that takes nothing (what the engine holds), and
// 100 MB of 50 KB messages delivered (what the engine still holds afterwards).
#include <benchmark/benchmark.h>

#include "CountingSink.h"
#include "EngineLoad.h"
#include "TestSupport.h"
#include "model/SysLogSvcConfig.h"
#include "tests/support/EngineProcess.h"
#include "tests/support/HttpTestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

int Listen(int &port) {
  const auto listener = testsupport::ListenOnLoopback();
  port = listener.Port;
  return listener.Fd;
}

// One POST on a connection of its own, waiting as long as the engine takes; the
// status code.
int Post(int port, const std::string &path, const std::string &body) {
  return httptest::TConnection(port, 0).Send("POST", path, body).Status;
}

using engineload::MessageSet;
using engineload::StatusKilobytes;

// The engine process (its Port and Pid) with the receiver it sends to.
struct TEngine : enginetest::TEngine {
  int SinkFd = -1;
  int SinkPort = 0;

  // AReceiverPort: the port of a receiver that reads; without one, a receiver
  // that accepts (the kernel does) and never reads. ADefaultCaps: the engine's
  // own queue caps instead of one no benchmark reaches.
  explicit TEngine(int AReceiverPort = 0, bool ADefaultCaps = false) {
    if (AReceiverPort)
      SinkPort = AReceiverPort;
    else
      SinkFd = Listen(SinkPort);
    TSysLogSvcConfig config = NewConfig();
    config.SetLogLevel(2);
    config.AddReceiver(enginetest::Receiver("stuck", SinkPort, sltTCP, sdlNone, true));
    WriteConfig(config);
    std::vector<std::string> env = {"QUENDREL_SEND_TIMEOUT_MS=3600000"};
    if (!ADefaultCaps) {
      env.push_back("QUENDREL_MAX_QUEUED_MESSAGES=100000000");
      env.push_back("QUENDREL_MAX_QUEUED_BYTES=100000000000");
    }
    Start(env);
    if (!WaitListening())
      throw std::runtime_error("the engine did not start");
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

// Eight, then sixteen clients post a 300,000-message set each at the same
// moment, against the default caps: the engine's peak above what it held
// before, and how many sets it took. The bodies are let in against the cap on
// message text before they are read, so the peak stays the same whatever the
// number of clients.
void BM_EngineMemoryConcurrentSets(benchmark::State &state) {
  for (auto _ : state) {
    TEngine engine(0, true);
    if (Post(engine.Port, "/MessageSet", MessageSet(engine.SinkPort, 1000)) != 200)
      state.SkipWithError("the warm-up set was refused");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long before = StatusKilobytes(engine.Pid, "VmRSS:");
    const std::string set = MessageSet(engine.SinkPort, 300000);
    const int clients = static_cast<int>(state.range(0));
    std::atomic<int> taken{0}, refused{0};
    std::vector<std::thread> posts;
    for (int i = 0; i < clients; ++i)
      posts.emplace_back([&] {
        const int status = Post(engine.Port, "/MessageSet", set);
        (status == 200 ? taken : refused)++;
      });
    for (auto &t : posts)
      t.join();
    const long peak = StatusKilobytes(engine.Pid, "VmHWM:");
    state.counters["set_body_MB"] = static_cast<double>(set.size()) / 1e6;
    state.counters["sets_taken"] = taken.load();
    state.counters["sets_refused_503"] = refused.load();
    state.counters["peak_MB"] = static_cast<double>(peak - before) * 1024.0 / 1e6;
  }
}
BENCHMARK(BM_EngineMemoryConcurrentSets)->Arg(8)->Arg(16)->Iterations(1)->Unit(benchmark::kSecond);

// Sets of 2,000 messages of 50 KB behind a receiver that takes nothing, against
// the default caps: how many sets the engine took and what it holds.
void BM_EngineMemoryLargeMessagesHeld(benchmark::State &state) {
  for (auto _ : state) {
    TEngine engine(0, true);
    if (Post(engine.Port, "/MessageSet", MessageSet(engine.SinkPort, 10)) != 200)
      state.SkipWithError("the warm-up set was refused");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long before = StatusKilobytes(engine.Pid, "VmRSS:");
    const std::string set = MessageSet(engine.SinkPort, 2000, 50000);
    int taken = 0, refused = 0;
    for (int i = 0; i < 10; ++i)
      (Post(engine.Port, "/MessageSet", set) == 200 ? taken : refused)++;
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const long held = StatusKilobytes(engine.Pid, "VmRSS:");
    state.counters["sets_taken"] = taken;
    state.counters["sets_refused_503"] = refused;
    state.counters["text_taken_MB"] = taken * 2000.0 * 50000.0 / 1e6;
    state.counters["held_MB"] = static_cast<double>(held - before) * 1024.0 / 1e6;
  }
}
BENCHMARK(BM_EngineMemoryLargeMessagesHeld)->Iterations(1)->Unit(benchmark::kSecond);

// 100 MB of 50 KB messages, delivered to a receiver that reads everything: what
// the engine still holds afterwards.
void BM_EngineMemoryLargeMessagesAfterDelivery(benchmark::State &state) {
  for (auto _ : state) {
    TCountingSink sink(TCountingSink::Tcp);
    TEngine engine(sink.Port(), true);
    if (Post(engine.Port, "/MessageSet", MessageSet(engine.SinkPort, 10, 50000)) != 200)
      state.SkipWithError("the warm-up set was refused");
    for (int i = 0; i < 500 && sink.Bytes() < 10 * 50000; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const uint64_t warmUpBytes = sink.Bytes();
    const long before = StatusKilobytes(engine.Pid, "VmRSS:");
    const int count = 2000;
    if (Post(engine.Port, "/MessageSet", MessageSet(engine.SinkPort, count, 50000)) != 200)
      state.SkipWithError("the set was refused");
    const uint64_t expected = warmUpBytes / 10 * count;
    for (int i = 0; i < 3000 && sink.Bytes() - warmUpBytes < expected; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (sink.Bytes() - warmUpBytes != expected)
      state.SkipWithError("the set was not delivered whole");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const long after = StatusKilobytes(engine.Pid, "VmRSS:");
    state.counters["text_MB"] = count * 50000.0 / 1e6;
    state.counters["held_after_delivery_MB"] = static_cast<double>(after - before) * 1024.0 / 1e6;
  }
}
BENCHMARK(BM_EngineMemoryLargeMessagesAfterDelivery)->Iterations(1)->Unit(benchmark::kSecond);

// One message of 100 MB, delivered to a receiver that reads everything: what the
// engine still holds once it has handed the memory back.
void BM_EngineMemoryOneHugeMessageAfterDelivery(benchmark::State &state) {
  for (auto _ : state) {
    TCountingSink sink(TCountingSink::Tcp);
    TEngine engine(sink.Port(), true);
    if (Post(engine.Port, "/MessageSet", MessageSet(engine.SinkPort, 10)) != 200)
      state.SkipWithError("the warm-up set was refused");
    for (int i = 0; i < 500 && sink.Bytes() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const uint64_t warmUpBytes = sink.Bytes();
    const long before = StatusKilobytes(engine.Pid, "VmRSS:");
    const size_t text = 100000000;
    if (Post(engine.Port, "/MessageSet", MessageSet(engine.SinkPort, 1, text)) != 200)
      state.SkipWithError("the message was refused");
    for (int i = 0; i < 3000 && sink.Bytes() - warmUpBytes < text; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (sink.Bytes() - warmUpBytes < text)
      state.SkipWithError("the message was not delivered");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const long after = StatusKilobytes(engine.Pid, "VmRSS:");
    const long peak = StatusKilobytes(engine.Pid, "VmHWM:");
    state.counters["text_MB"] = static_cast<double>(text) / 1e6;
    state.counters["peak_MB"] = static_cast<double>(peak - before) * 1024.0 / 1e6;
    state.counters["held_after_delivery_MB"] = static_cast<double>(after - before) * 1024.0 / 1e6;
  }
}
BENCHMARK(BM_EngineMemoryOneHugeMessageAfterDelivery)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
