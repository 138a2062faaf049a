#include "foundation/platform/Event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <vector>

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

// The counter is 1 exactly while the event is set; nobody but Reset reads it, so
// the descriptor stays readable for every waiter until the event is reset.
void TEvent::Set() {
  std::lock_guard<std::mutex> guard(FMutex);
  if (FSet.load(std::memory_order_relaxed))
    return;
  uint64_t one = 1;
  ssize_t n;
  do {
    n = ::write(FFd, &one, sizeof one);
  } while (n < 0 && errno == EINTR);
  FSet.store(true, std::memory_order_release);
}

void TEvent::Reset() {
  std::lock_guard<std::mutex> guard(FMutex);
  if (!FSet.load(std::memory_order_relaxed))
    return;
  uint64_t value;
  ssize_t n;
  do {
    n = ::read(FFd, &value, sizeof value);
  } while (n < 0 && errno == EINTR);
  FSet.store(false, std::memory_order_release);
}

bool TEvent::Wait(int64_t ms) {
  TEvent *self = this;
  return WaitForEvents(std::span<TEvent *const>(&self, 1), ms) == 0;
}

int WaitForEvents(std::span<TEvent *const> events, int64_t timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const bool infinite = timeoutMs < 0 || timeoutMs >= static_cast<int64_t>(INFINITE_WAIT);
  const auto deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);

  std::vector<pollfd> fds(events.size());
  for (size_t i = 0; i < events.size(); ++i)
    fds[i] = pollfd{events[i]->Handle(), POLLIN, 0};

  for (;;) {
    for (size_t i = 0; i < events.size(); ++i)
      if (events[i]->IsSet())
        return static_cast<int>(i);

    int wait = -1;
    if (!infinite) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0)
        return -1;
      wait = left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
    }
    int rc = ::poll(fds.data(), fds.size(), wait);
    if (rc < 0 && errno != EINTR)
      throw std::runtime_error("waiting on events failed");
    // Re-check by flag on the next pass: the lowest set index wins, and an event
    // reset between the wake-up and now does not count.
    if (rc == 0 && !infinite && Clock::now() >= deadline) {
      for (size_t i = 0; i < events.size(); ++i)
        if (events[i]->IsSet())
          return static_cast<int>(i);
      return -1;
    }
  }
}

int WaitForEvents(std::initializer_list<TEvent *> events, int64_t timeoutMs) {
  return WaitForEvents(std::span<TEvent *const>(events.begin(), events.size()), timeoutMs);
}
