// The endpoint's own work on a posted message set, in process and on one thread:
// the set read from the body, one copy built per destination, the copies queued
// into a sink that holds them (no sender). What the thread that serves a
// connection spends per message, which bounds the rate of small sets posted one
// after another. As in the engine benchmarks: their messages (EngineLoad.h), the
// engine's logging at ERROR, TZ=UTC. The queued copies go outside the timing, as
// a sender frees them on its own thread.
#include <benchmark/benchmark.h>

#include "EngineLoad.h"
#include "engine/batches/ReplayBatchList.h"
#include "engine/core/MessageSink.h"
#include "engine/core/ServiceConfig.h"
#include "engine/endpoint/EndPoint.h"
#include "foundation/FileLogger.h"
#include "model/SysLogMessage.h"
#include "model/SysLogSvcConfig.h"
#include "model/json/JsonSetReader.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int KPort = 5514;

// Holds what is queued until the benchmark lets it go.
class THoldingSink : public TMessageSink {
public:
  void Enqueue(TSysLogMessagePtr message) override { Held.push_back(std::move(message)); }
  void EnqueueBatch(TSysLogMessageList &messages) override {
    for (auto &message : messages)
      Held.push_back(std::move(message));
    messages.clear();
  }
  TSysLogMessageList Held;
};

struct TRig {
  TServiceConfigHolder Holder;
  TReplayBatchList BatchList;
  std::shared_ptr<THoldingSink> Sink = std::make_shared<THoldingSink>();
  std::unique_ptr<TEndPoint> EndPoint;

  TRig() {
    ::setenv("TZ", "UTC", 1);
    TFileLogger::SetFileLogLevel(LOG_ERROR, [](const std::string &) {});
    auto config = std::make_unique<TSysLogSvcConfig>();
    config->SetAsJSONString(R"({"receivers":[{"name":"r","host":"127.0.0.1","port":)" +
                            std::to_string(KPort) + "}]}");
    Holder.Replace(std::move(config));
    TEndPointSettings settings;
    settings.IP = "127.0.0.1";
    settings.Port = 0;
    settings.Protocol = "HTTP";
    EndPoint = std::make_unique<TEndPoint>(settings, nullptr, Sink, BatchList, Holder);
  }
};

TRig &Rig() {
  static TRig rig;
  return rig;
}

void BM_EndPointMessageSet(benchmark::State &state) {
  TRig &rig = Rig();
  const int count = static_cast<int>(state.range(0));
  // A request body is read with room after it for the reader.
  std::string body = engineload::MessageSet(KPort, count);
  body.reserve(body.size() + TJSONSetReader::KReadPadding);
  for (auto _ : state) {
    TJSONSetReader reader;
    if (!reader.Read(body, "messageSet", nullptr, TJSONSetReader::RoomAfter(body))) {
      state.SkipWithError("the set does not read");
      return;
    }
    rig.EndPoint->ProcessMessageSet(reader);
    state.PauseTiming();
    rig.Sink->Held.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["ns_per_msg"] =
      benchmark::Counter(static_cast<double>(state.iterations() * count),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_EndPointMessageSet)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
