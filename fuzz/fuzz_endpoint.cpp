// Fuzz target: the endpoint's request handling with no socket. The bytes are one
// HTTP request as a client would send it; Beast's parser reads it from memory,
// the translation makes the endpoint's own request of it, the resources
// (configuration, message sets, batches, documents) handle it, and the answer is
// translated back into an HTTP response. Whatever arrives must be answered
// without a crash, a leak or undefined behaviour.
//
// One input takes the same paths on every run: a batch it starts plays on a
// clock of the harness's own, which stands still and ends the play at its first
// wait, and the input waits for the play to end before the next one begins (a
// player's thread would otherwise play on into whichever input runs next); the
// engine's pseudo-random numbers start from one seed at every input.
#include "engine/batches/BatchClock.h"
#include "engine/batches/EngineRandom.h"
#include "engine/batches/ReplayBatchList.h"
#include "engine/core/EngineCommandQueue.h"
#include "engine/core/QueueSink.h"
#include "engine/core/ServiceConfig.h"
#include "engine/endpoint/EndPoint.h"
#include "engine/endpoint/HttpTranslation.h"
#include "model/SysLogSvcConfig.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <sched.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace http = boost::beast::http;

namespace {

// The steady count and the time of day stand still; a wait ends the play at
// once, as a stop would, so a play runs up to its first pause and no further.
class TStillBatchClock : public TBatchClock {
public:
  int64_t SteadyMilliseconds() override { return 0; }
  TDateTime UtcNow() override { return NowUTC(); }
  TBatchWaitResult WaitUntil(int64_t, TEvent &AStop) override {
    AStop.Set();
    return TBatchWaitResult::Stopped;
  }
};

// Waits until every play has ended, leaving no trace in the coverage: a wait
// that counted its turns, or took a sleeping path one time and not another,
// would count differently on every run. (A play that never ends is caught by
// the fuzzer's time limit.)
__attribute__((no_sanitize("coverage"))) void WaitForPlays(const std::vector<TEvent *> &AEnds) {
  for (TEvent *end : AEnds)
    while (!end->IsSet())
      sched_yield();
}

struct TWorld {
  TStillBatchClock Clock;
  TServiceConfigHolder Config;
  TEngineCommandQueue Commands;
  TSysLogMessageQueue Queue;
  std::shared_ptr<TQueueBudget> Budget = std::make_shared<TQueueBudget>(100000);
  std::shared_ptr<TMessageSink> Sink = std::make_shared<TSignalledQueueSink>(Queue, Budget);
  TReplayBatchList Batches{Clock};
  std::unique_ptr<TEndPoint> EndPoint;
  std::string Folder;

  TWorld() {
    char pattern[] = "/tmp/quendrel-fuzz-endpoint-XXXXXX";
    Folder = mkdtemp(pattern);
    std::filesystem::create_directories(Folder + "/api");
    setenv("QUENDREL_KEY_FILE", (Folder + "/no-key").c_str(), 1);
    Config.ConfigFileName = Folder + "/SvcConfig.xml";
    Reset();
    TEndPointSettings settings;
    settings.IP = "127.0.0.1";
    settings.Port = 7200;
    settings.Protocol = "HTTP";
    settings.AppDir = Folder;
    EndPoint = std::make_unique<TEndPoint>(settings, &Commands, Sink, Batches, Config);
  }

  // Every input starts from the same configuration: two receivers.
  void Reset() {
    auto config = std::make_unique<TSysLogSvcConfig>(Config.ConfigFileName);
    config->SetAsJSONString(R"({"receivers":[{"name":"a","host":"10.0.0.1","port":514,"transport":"TCP"},)"
                            R"({"name":"b","host":"h","port":1}]})");
    Config.Replace(std::move(config));
  }

  // What a request left behind goes, so inputs stay independent.
  void Clean() {
    // Every play ends by itself on the still clock; what it queued goes with the rest.
    WaitForPlays(Batches.PlayEndEvents());
    Batches.ClearAll();
    const auto drained = Queue.GetAll();
    Budget->Give(drained.size(), TQueueBudget::BytesOfAll(drained));
    TEngineCommand command;
    while (Commands.Take(command, 0)) {
    }
    Reset();
  }
};

TWorld &World() {
  static TWorld *world = new TWorld();
  return *world;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TWorld &world = World();
  TEngineRandom::Seed(1);
  http::request_parser<endpoint::TRequestBody> parser;
  parser.eager(true);
  parser.header_limit(64 * 1024);
  parser.body_limit(1024 * 1024);
  boost::system::error_code ec;
  boost::asio::const_buffer rest(data, size);
  while (rest.size() > 0 && !parser.is_done()) {
    const size_t used = parser.put(rest, ec);
    if (ec == http::error::need_more) {
      ec = {};
      break;
    }
    if (ec)
      return 0;
    rest += used;
    if (used == 0)
      break;
  }
  if (!parser.is_done()) {
    parser.put_eof(ec);
    if (ec || !parser.is_done())
      return 0;
  }
  auto request = parser.release();
  const bool keepAlive = request.keep_alive();
  const unsigned version = request.version();
  TEndPointRequest ours;
  TEndPointResponse answer;
  if (endpoint::BuildRequest(request, "127.0.0.1", ours))
    world.EndPoint->DispatchRequest(ours, answer);
  else
    endpoint::RefuseScheme(answer);
  auto response = endpoint::BuildResponse(ours, answer, version, keepAlive);
  // The status line must be one a client can read: no line breaks in the reason.
  const std::string reason(response.reason());
  if (reason.find_first_of("\r\n") != std::string::npos)
    abort();
  world.Clean();
  return 0;
}
