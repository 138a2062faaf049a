#include "engine/endpoint/ConnectionPool.h"

#include "foundation/ClientText.h"
#include "foundation/Log.h"
#include "foundation/platform/FreeMemory.h"

#include <system_error>
#include <utility>

namespace {

// How long a pool thread waits for a connection before it looks whether memory
// has been handed back since, to hand back its own heap's too.
constexpr auto KIdleLook = std::chrono::seconds(1);

// Pool threads kept however long they have been idle.
constexpr size_t KKeptThreads = 1;

} // namespace

TConnectionPool::TConnectionPool(size_t AMaxThreads, std::chrono::seconds AIdleLife, TServe AServe)
    : FMaxThreads(AMaxThreads), FIdleLife(AIdleLife), FServe(std::move(AServe)) {}

void TConnectionPool::Dispatch(std::shared_ptr<TConnection> AConnection, TSocket ASocket) {
  std::lock_guard<std::mutex> g(FMutex);
  FWaiting.push_back(TWaiting{std::move(AConnection), std::move(ASocket), Clock::now()});
  if (FWaiting.size() > FIdleWorkers && FLiveWorkers < FMaxThreads) {
    auto worker = FWorkers.emplace(FWorkers.end());
    try {
      worker->Thread = std::thread([this, w = &*worker] { WorkerLoop(*w); });
      ++FLiveWorkers;
    } catch (const std::system_error &e) {
      FWorkers.erase(worker);
      // The connection waits for the next thread that comes free.
      LogError("[EndPoint] Could not start a connection thread: %s", EscapeForLog(e.what()));
    }
  }
  FWake.notify_one();
}

void TConnectionPool::WorkerLoop(TWorker &ASelf) {
  uint64_t handBacks = FreeMemoryHandBacks();
  std::unique_lock<std::mutex> lk(FMutex);
  for (;;) {
    const auto idleSince = Clock::now();
    while (FWaiting.empty() && !FStopping) {
      ++FIdleWorkers;
      const bool woken = FWake.wait_for(lk, KIdleLook) == std::cv_status::no_timeout;
      --FIdleWorkers;
      if (woken)
        continue;
      // The memory of a large set may have gone back to the system while this
      // thread was idle; what its own heap holds free goes back too.
      if (FreeMemoryHandBacks() != handBacks) {
        handBacks = FreeMemoryHandBacks();
        lk.unlock();
        HandBackThreadMemory();
        lk.lock();
      }
      // A burst's threads do not stay for good: the watchdog joins this one.
      if (FWaiting.empty() && !FStopping && FLiveWorkers > KKeptThreads &&
          Clock::now() - idleSince >= FIdleLife) {
        --FLiveWorkers;
        ASelf.Ended = true;
        return;
      }
    }
    if (FWaiting.empty())
      return; // stopping, and nothing left to serve
    TWaiting next = std::move(FWaiting.front());
    FWaiting.pop_front();
    lk.unlock();
    FServe(std::move(next.Conn), std::move(next.Sock));
    lk.lock();
  }
}

std::vector<TConnectionPool::TWaiting>
TConnectionPool::TakeLongWaiting(Clock::time_point ANow, Clock::duration ALimit, bool &AStillWaiting) {
  std::vector<TWaiting> expired;
  std::lock_guard<std::mutex> g(FMutex);
  while (!FWaiting.empty() && ANow - FWaiting.front().Since >= ALimit) {
    expired.push_back(std::move(FWaiting.front()));
    FWaiting.pop_front();
  }
  AStillWaiting = !FWaiting.empty();
  return expired;
}

void TConnectionPool::ReapEnded() {
  std::vector<std::thread> ended;
  {
    std::lock_guard<std::mutex> g(FMutex);
    for (auto it = FWorkers.begin(); it != FWorkers.end();) {
      if (it->Ended) {
        ended.push_back(std::move(it->Thread));
        it = FWorkers.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto &t : ended)
    t.join();
}

void TConnectionPool::StopThreads() {
  {
    std::lock_guard<std::mutex> g(FMutex);
    FStopping = true;
    FWake.notify_all();
  }
  for (;;) {
    std::list<TWorker> workers;
    {
      std::lock_guard<std::mutex> g(FMutex);
      workers.swap(FWorkers);
    }
    if (workers.empty())
      break;
    for (auto &w : workers)
      w.Thread.join();
  }
}

void TConnectionPool::DropWaiting() {
  std::lock_guard<std::mutex> g(FMutex);
  FWaiting.clear();
}
