#pragma once
// Time as a batch player sees it: a steady millisecond count for its waits, the
// system time for its schedule, and a wait that ends at a deadline or on the
// stop request. Tests replace it with a clock they drive themselves.
#include <cstdint>

#include "foundation/platform/DateTime.h"
#include "foundation/platform/Event.h"

enum class TBatchWaitResult { Stopped, TimedOut };

class TBatchClock {
public:
  virtual ~TBatchClock() = default;
  // Milliseconds on a clock that never jumps.
  virtual int64_t SteadyMilliseconds() = 0;
  // The current time as UTC. The schedule reads the local wall clock from it by
  // the zone: a local time alone is ambiguous in the hour that repeats when
  // summer time ends, and would put the wait an hour out.
  virtual TDateTime UtcNow() = 0;
  // Waits until SteadyMilliseconds() reaches deadlineMs or stop is set. The
  // deadline is fixed by the caller once, so an early wake waits out the rest
  // instead of starting the delay again. Raises when the wait itself fails.
  virtual TBatchWaitResult WaitUntil(int64_t deadlineMs, TEvent &stop) = 0;
};

// The real clock: std::chrono::steady_clock, NowUTC(), and a wait on the stop event.
class TSystemBatchClock : public TBatchClock {
public:
  int64_t SteadyMilliseconds() override;
  TDateTime UtcNow() override;
  TBatchWaitResult WaitUntil(int64_t deadlineMs, TEvent &stop) override;

  // The one instance every player uses unless told otherwise.
  static TSystemBatchClock &Instance();
};
