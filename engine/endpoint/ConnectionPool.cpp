#include "engine/endpoint/ConnectionPool.h"

#include "foundation/ClientText.h"
#include "foundation/Log.h"
#include "foundation/platform/FreeMemory.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace {

// How long a pool thread waits for a connection before it looks whether memory
// has been handed back since, to hand back its own heap's too.
constexpr auto KIdleLook = std::chrono::milliseconds(1000);

// Pool threads kept however long they have been idle.
constexpr size_t KKeptThreads = 1;

} // namespace

TConnectionPool::TConnectionPool(size_t AMaxThreads, std::chrono::seconds AIdleLife, TServe AServe,
                                 TListening AListening)
    : FMaxThreads(AMaxThreads), FIdleLife(AIdleLife), FServe(std::move(AServe)),
      FListening(std::move(AListening)) {
  FKick = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (FKick < 0)
    throw std::system_error(errno, std::generic_category(), "eventfd");
}

TConnectionPool::~TConnectionPool() { ::close(FKick); }

void TConnectionPool::Kick() {
  const uint64_t one = 1;
  // A full counter already wakes a thread.
  [[maybe_unused]] const ssize_t n = ::write(FKick, &one, sizeof one);
}

void TConnectionPool::GrowForWaiting() {
  if (FWaiting.size() <= FIdleWorkers || FLiveWorkers >= FMaxThreads)
    return;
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

void TConnectionPool::Dispatch(std::shared_ptr<TConnection> AConnection, TSocket ASocket) {
  bool kick;
  {
    std::lock_guard<std::mutex> g(FMutex);
    FWaiting.push_back(TWaiting{std::move(AConnection), std::move(ASocket), Clock::now()});
    GrowForWaiting();
    kick = FIdleWorkers > 0;
  }
  if (kick)
    Kick();
}

TConnectionPool::TWake TConnectionPool::IdleWait(int AEpoll, std::chrono::milliseconds ATimeout) {
  const int timeout = static_cast<int>(ATimeout.count());
  bool kicked = false;
  bool listener = false;
  if (AEpoll < 0) {
    // Without an epoll set the thread waits for hand-overs alone.
    pollfd kick{FKick, POLLIN, 0};
    const int n = ::poll(&kick, 1, timeout);
    if (n == 0)
      return TWake::TimedOut;
    kicked = true;
  } else {
    epoll_event events[2];
    const int n = ::epoll_wait(AEpoll, events, 2, timeout);
    if (n == 0)
      return TWake::TimedOut;
    for (int i = 0; i < n; ++i)
      (events[i].data.fd == FKick ? kicked : listener) = true;
    if (n < 0)
      kicked = true; // interrupted: look again
  }
  if (kicked) {
    uint64_t count;
    [[maybe_unused]] const ssize_t r = ::read(FKick, &count, sizeof count);
  }
  // A thread woken for the listening socket accepts, whatever else woke it:
  // no other thread was woken for that connection.
  return listener ? TWake::Listener : TWake::Kicked;
}

void TConnectionPool::WorkerLoop(TWorker &ASelf) {
  uint64_t handBacks = FreeMemoryHandBacks();
  int epoll = ::epoll_create1(EPOLL_CLOEXEC);
  if (epoll >= 0) {
    epoll_event kick{};
    kick.events = EPOLLIN | EPOLLEXCLUSIVE;
    kick.data.fd = FKick;
    if (::epoll_ctl(epoll, EPOLL_CTL_ADD, FKick, &kick) != 0) {
      ::close(epoll);
      epoll = -1;
    } else {
      FListening.Join(epoll);
    }
  }
  auto leave = [&] {
    if (epoll >= 0)
      ::close(epoll);
  };
  std::unique_lock<std::mutex> lk(FMutex);
  for (;;) {
    const auto idleSince = Clock::now();
    std::optional<TWaiting> next;
    while (FWaiting.empty() && !FStopping) {
      ++FIdleWorkers;
      lk.unlock();
      const TWake wake = IdleWait(epoll, KIdleLook);
      lk.lock();
      --FIdleWorkers;
      if (wake == TWake::Listener) {
        lk.unlock();
        next = FListening.Take(epoll);
        lk.lock();
        if (!next)
          continue;
        // Connections handed over meanwhile go to another thread.
        if (!FWaiting.empty()) {
          GrowForWaiting();
          if (FIdleWorkers > 0)
            Kick();
        }
        break;
      }
      if (wake == TWake::Kicked)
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
        leave();
        return;
      }
    }
    if (!next) {
      if (FWaiting.empty()) {
        // Stopping, and nothing left to serve: the next idle thread hears of it.
        lk.unlock();
        Kick();
        leave();
        return;
      }
      next = std::move(FWaiting.front());
      FWaiting.pop_front();
      if (!FWaiting.empty() && FIdleWorkers > 0)
        Kick();
    }
    lk.unlock();
    FServe(std::move(next->Conn), std::move(next->Sock));
    next.reset();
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

size_t TConnectionPool::WaitingSince(Clock::time_point ASince) {
  std::lock_guard<std::mutex> g(FMutex);
  size_t n = 0;
  // Oldest first.
  for (const auto &w : FWaiting) {
    if (w.Since > ASince)
      break;
    ++n;
  }
  return n;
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
  }
  // Each thread that leaves wakes the next idle one.
  Kick();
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
