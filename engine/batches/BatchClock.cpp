#include "engine/batches/BatchClock.h"

#include <chrono>

int64_t TSystemBatchClock::SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TDateTime TSystemBatchClock::LocalNow() { return Now(); }

TBatchWaitResult TSystemBatchClock::WaitUntil(int64_t deadlineMs, TEvent &stop) {
  TEvent *events[] = {&stop};
  for (;;) {
    if (stop.IsSet())
      return TBatchWaitResult::Stopped;
    const int64_t left = deadlineMs - SteadyMilliseconds();
    if (left <= 0)
      return TBatchWaitResult::TimedOut;
    if (WaitForEvents(std::span<TEvent *>(events), left) == 0)
      return TBatchWaitResult::Stopped;
    // A time-out or an early wake: the loop measures what is left against the same deadline.
  }
}

TSystemBatchClock &TSystemBatchClock::Instance() {
  static TSystemBatchClock clock;
  return clock;
}
