#pragma once
// Manual-reset events that several threads can wait on together. A waiter
// sleeps on a futex word of its own that every event it waits on knows of while
// it waits, so setting an event wakes exactly its sleeping waiters with one
// system call, and setting or resetting an event nobody waits on costs none.
// An event can also be polled beside descriptors (Handle): its eventfd then
// stays readable while the event is set.
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <span>
#include <vector>

// A time-out meaning "wait for ever" (all bits of a 32-bit count set).
constexpr uint32_t INFINITE_WAIT = 0xFFFFFFFFu;

class TEvent {
public:
  explicit TEvent(bool initiallySet = false);
  ~TEvent();
  TEvent(const TEvent &) = delete;
  TEvent &operator=(const TEvent &) = delete;

  void Set();
  void Reset();
  bool IsSet() const { return FSet.load(std::memory_order_acquire); }
  // True when the event was (or became) set within ms milliseconds; INFINITE_WAIT
  // or a negative count waits for ever.
  bool Wait(int64_t ms = INFINITE_WAIT);
  // A descriptor that is readable exactly while the event is set, for poll()
  // beside sockets. The event keeps it up to date from the first call on.
  int Handle() const;

  // One thread waiting on one or more events (WaitForEvents).
  struct TWaiter {
    // 0: nothing happened, 1: an event was set, 2: the waiter sleeps (futex word).
    std::atomic<uint32_t> State{0};
    // Setters between taking the waiter from an event's list and waking it: the
    // waiter outlives them.
    std::atomic<int> Pins{0};
  };

private:
  friend int WaitForEvents(std::span<TEvent *const> events, int64_t timeoutMs);
  void AddWaiter(TWaiter *AWaiter);
  void RemoveWaiter(TWaiter *AWaiter);

  int FFd = -1;
  mutable bool FPolled = false; // someone asked for FFd: it follows the event
  mutable std::mutex FMutex;    // guards FPolled, the waiters and changes of FSet
  std::atomic<bool> FSet{false};
  std::vector<TWaiter *> FWaiters;
};

// Waits until one of the events is set. Returns the lowest index of a set event
// (so a should-finish event at index 0 wins over work events), or -1 when the
// time-out passed first. INFINITE_WAIT or a negative time-out waits for ever.
int WaitForEvents(std::span<TEvent *const> events, int64_t timeoutMs);
int WaitForEvents(std::initializer_list<TEvent *> events, int64_t timeoutMs);
