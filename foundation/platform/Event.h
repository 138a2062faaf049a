#pragma once
// Manual-reset events that several threads can wait on together. Each event
// owns an eventfd that stays readable while the event is set, so a wait on many
// events is one poll().
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <span>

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
  int Handle() const { return FFd; }

private:
  int FFd = -1;
  std::mutex FMutex;
  std::atomic<bool> FSet{false};
};

// Waits until one of the events is set. Returns the lowest index of a set event
// (so a should-finish event at index 0 wins over work events), or -1 when the
// time-out passed first. INFINITE_WAIT or a negative time-out waits for ever.
int WaitForEvents(std::span<TEvent *const> events, int64_t timeoutMs);
int WaitForEvents(std::initializer_list<TEvent *> events, int64_t timeoutMs);
