#pragma once
// Elapsed time from the monotonic high-resolution clock, for the timing figures
// in log lines. Each user times itself with its own stopwatch. The engine's
// waits and time-outs read the same clock in milliseconds (SteadyMilliseconds).
#include <chrono>
#include <cstdint>

// Milliseconds on the monotonic clock, which never jumps.
inline int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class TStopWatch {
public:
  void Reset() {
    FFrequency = 1000000000; // steady_clock counts nanoseconds here
    FStartCount = 0;
    FStopCount = 0;
  }
  void Start() {
    FStopCount = 0;
    FStartCount = Counter();
  }
  void Stop() { FStopCount = Counter(); }
  // Before Stop the stop count is 0, so the result is negative.
  double ElapsedMilliseconds() const {
    return static_cast<double>(FStopCount - FStartCount) / static_cast<double>(FFrequency) * 1000.0;
  }
  static TStopWatch StartNew() {
    TStopWatch watch;
    watch.Reset();
    watch.Start();
    return watch;
  }

private:
  static int64_t Counter() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  int64_t FFrequency = 1000000000;
  int64_t FStartCount = 0;
  int64_t FStopCount = 0;
};
