#include "foundation/platform/Event.h"

#include <linux/futex.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <system_error>
#include <thread>
#include <vector>

namespace {

void WriteOne(int fd) {
  uint64_t one = 1;
  ssize_t n;
  do {
    n = ::write(fd, &one, sizeof one);
  } while (n < 0 && errno == EINTR);
}

void FutexWake(std::atomic<uint32_t> &AWord) {
  ::syscall(SYS_futex, reinterpret_cast<uint32_t *>(&AWord), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// Sleeps while AWord holds AValue, at most ATimeout when one is given.
void FutexWait(std::atomic<uint32_t> &AWord, uint32_t AValue, const timespec *ATimeout) {
  ::syscall(SYS_futex, reinterpret_cast<uint32_t *>(&AWord), FUTEX_WAIT_PRIVATE, AValue, ATimeout, nullptr,
            0);
}

// A pause in a short spin, easier on the core's sibling than a bare load.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Every thread waits through one waiter of its own, which lives as long as the
// thread: a setter that took it from an event's list may still be waking it
// after the wait has ended. Only when the thread ends must those setters be gone.
struct TThreadWaiter {
  TEvent::TWaiter Waiter;
  ~TThreadWaiter() {
    for (int spins = 0; Waiter.Pins.load(std::memory_order_acquire) != 0; ++spins)
      if (spins >= 2000)
        std::this_thread::yield();
      else
        CpuRelax();
  }
};
thread_local TThreadWaiter GThreadWaiter;

void ReadCount(int fd) {
  uint64_t value;
  ssize_t n;
  do {
    n = ::read(fd, &value, sizeof value);
  } while (n < 0 && errno == EINTR);
}

} // namespace

// The descriptor is made with the event, so an event that cannot have one fails
// where it is made (the owner refuses the work) rather than later, when a socket
// first polls it.
TEvent::TEvent(bool initiallySet) {
  FFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (FFd < 0)
    throw std::system_error(errno, std::generic_category(), "cannot create an event");
  if (initiallySet)
    Set();
}

TEvent::~TEvent() {
  if (FFd >= 0)
    ::close(FFd);
}

// Until someone polls the descriptor, setting and resetting leave it alone; from
// then on its counter is 1 exactly while the event is set.
int TEvent::Handle() const {
  std::lock_guard<std::mutex> guard(FMutex);
  if (!FPolled) {
    FPolled = true;
    if (FSet.load(std::memory_order_relaxed))
      WriteOne(FFd);
  }
  return FFd;
}

void TEvent::Set() {
  // The waiters are woken after the event's lock is left: a woken thread that
  // takes itself off the list at once does not find the lock held by the wake-up.
  TWaiter *few[4];
  std::vector<TWaiter *> many;
  TWaiter **waiters = few;
  size_t count = 0;
  {
    std::lock_guard<std::mutex> guard(FMutex);
    if (FSet.load(std::memory_order_relaxed))
      return;
    FSet.store(true, std::memory_order_release);
    if (FPolled)
      WriteOne(FFd);
    count = FWaiters.size();
    if (count > std::size(few)) {
      many = FWaiters;
      waiters = many.data();
    } else {
      std::copy(FWaiters.begin(), FWaiters.end(), few);
    }
    for (size_t i = 0; i < count; ++i)
      waiters[i]->Pins.fetch_add(1, std::memory_order_relaxed);
  }
  for (size_t i = 0; i < count; ++i) {
    TWaiter *waiter = waiters[i];
    // Only a waiter that went to sleep needs the system call.
    if (waiter->State.exchange(1, std::memory_order_acq_rel) == 2)
      FutexWake(waiter->State);
    waiter->Pins.fetch_sub(1, std::memory_order_release);
  }
}

void TEvent::Reset() {
  std::lock_guard<std::mutex> guard(FMutex);
  if (!FSet.load(std::memory_order_relaxed))
    return;
  if (FPolled)
    ReadCount(FFd);
  FSet.store(false, std::memory_order_release);
}

void TEvent::AddWaiter(TWaiter *AWaiter) {
  std::lock_guard<std::mutex> guard(FMutex);
  FWaiters.push_back(AWaiter);
}

void TEvent::RemoveWaiter(TWaiter *AWaiter) {
  std::lock_guard<std::mutex> guard(FMutex);
  auto found = std::find(FWaiters.begin(), FWaiters.end(), AWaiter);
  if (found != FWaiters.end())
    FWaiters.erase(found);
}

bool TEvent::Wait(int64_t ms) {
  TEvent *self = this;
  return WaitForEvents(std::span<TEvent *const>(&self, 1), ms) == 0;
}

int WaitForEvents(std::span<TEvent *const> events, int64_t timeoutMs) {
  using Clock = std::chrono::steady_clock;
  auto lowestSet = [&events]() -> int {
    for (size_t i = 0; i < events.size(); ++i)
      if (events[i]->IsSet())
        return static_cast<int>(i);
    return -1;
  };
  // Whatever is set already needs no sleep.
  if (int set = lowestSet(); set >= 0 || timeoutMs == 0)
    return set;

  const bool infinite = timeoutMs < 0 || timeoutMs >= static_cast<int64_t>(INFINITE_WAIT);
  const auto deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);
  TEvent::TWaiter &waiter = GThreadWaiter.Waiter;
  // No event lists the waiter now: a mark left by a late setter of an earlier
  // wait is stale.
  waiter.State.store(0, std::memory_order_relaxed);
  for (TEvent *event : events)
    event->AddWaiter(&waiter);
  int result = -1;
  for (;;) {
    // An event set after this look marks the waiter, so the sleep below does
    // not miss it: the word is no longer 0, or no longer 2.
    result = lowestSet();
    if (result >= 0)
      break;
    timespec left{};
    if (!infinite) {
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
      if (ns <= 0)
        break;
      left.tv_sec = static_cast<time_t>(ns / 1000000000);
      left.tv_nsec = static_cast<long>(ns % 1000000000);
    }
    uint32_t idle = 0;
    if (waiter.State.compare_exchange_strong(idle, 2, std::memory_order_acq_rel))
      FutexWait(waiter.State, 2, infinite ? nullptr : &left);
    // An exchange, not a store: it reads a setter's mark, so the look at the
    // flags that follows sees that setter's event set.
    waiter.State.exchange(0, std::memory_order_acq_rel);
  }
  for (TEvent *event : events)
    event->RemoveWaiter(&waiter);
  // A setter that took the waiter before may still be waking it. The waiter is
  // the thread's own and stays, so the thread goes on at once: at worst its next
  // wait finds a stale mark and looks once more.
  return result;
}

int WaitForEvents(std::initializer_list<TEvent *> events, int64_t timeoutMs) {
  return WaitForEvents(std::span<TEvent *const>(events.begin(), events.size()), timeoutMs);
}
