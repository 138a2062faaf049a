#include "engine/batches/BatchClock.h"

#include "engine/core/StopWatch.h"

int64_t TSystemBatchClock::SteadyMilliseconds() { return ::SteadyMilliseconds(); }

TDateTime TSystemBatchClock::UtcNow() { return NowUTC(); }

namespace {
// Longer waits are taken in slices: the event wait reads counts from 2^32 - 1
// milliseconds (about 49 days) on as "for ever", and a batch may repeat every
// few months.
constexpr int64_t MaxWaitSliceMs = int64_t{24} * 3600 * 1000;
} // namespace

TBatchWaitResult TSystemBatchClock::WaitUntil(int64_t deadlineMs, TEvent &stop) {
  for (;;) {
    if (stop.IsSet())
      return TBatchWaitResult::Stopped;
    const int64_t left = deadlineMs - SteadyMilliseconds();
    if (left <= 0)
      return TBatchWaitResult::TimedOut;
    if (WaitForEvents({&stop}, left < MaxWaitSliceMs ? left : MaxWaitSliceMs) == 0)
      return TBatchWaitResult::Stopped;
    // A time-out or an early wake: the loop measures what is left against the same deadline.
  }
}

TSystemBatchClock &TSystemBatchClock::Instance() {
  static TSystemBatchClock clock;
  return clock;
}
