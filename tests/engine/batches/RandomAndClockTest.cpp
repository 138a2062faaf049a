#include <gtest/gtest.h>

#include <thread>

#include "engine/batches/BatchClock.h"
#include "engine/batches/EngineRandom.h"
#include "foundation/platform/Event.h"

TEST(EngineRandomTest, DrawsStayInRangeAndRepeatAfterReseed) {
  TEngineRandom::Seed(42);
  std::vector<int64_t> first;
  for (int i = 0; i < 200; ++i) {
    const int64_t value = TEngineRandom::RandomRange(5, 9);
    ASSERT_GE(value, 5);
    ASSERT_LT(value, 9);
    first.push_back(value);
  }
  TEngineRandom::Seed(42);
  for (int i = 0; i < 200; ++i)
    EXPECT_EQ(TEngineRandom::RandomRange(5, 9), first[static_cast<size_t>(i)]);

  EXPECT_EQ(TEngineRandom::RandomRange(7, 7), 7);
  EXPECT_EQ(TEngineRandom::Random(0), 0);
  EXPECT_EQ(TEngineRandom::Random(1), 0);
  // Bounds given the wrong way round still draw between them.
  for (int i = 0; i < 50; ++i) {
    const int64_t value = TEngineRandom::RandomRange(10, 3);
    EXPECT_GE(value, 3);
    EXPECT_LT(value, 10);
  }
  // Delays of months in milliseconds do not overflow.
  const int64_t month = int64_t{31} * 24 * 3600 * 1000;
  const int64_t delay = TEngineRandom::RandomRange(0, month * 100);
  EXPECT_GE(delay, 0);
  EXPECT_LT(delay, month * 100);
}

TEST(EngineRandomTest, ConcurrentDrawsStayInRange) {
  std::vector<std::thread> threads;
  std::atomic<int> outOfRange{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        const int64_t value = TEngineRandom::Random(3);
        if (value < 0 || value >= 3)
          ++outOfRange;
      }
    });
  for (auto &thread : threads)
    thread.join();
  EXPECT_EQ(outOfRange.load(), 0);
}

TEST(SystemBatchClockTest, StopEndsAWaitAtOnceAndAPassedDeadlineDoesNotWait) {
  TSystemBatchClock &clock = TSystemBatchClock::Instance();
  TEvent stop;
  // A deadline already behind us is a time-out without waiting.
  EXPECT_EQ(clock.WaitUntil(clock.SteadyMilliseconds() - 5, stop), TBatchWaitResult::TimedOut);
  // A short wait runs out.
  const int64_t deadline = clock.SteadyMilliseconds() + 20;
  EXPECT_EQ(clock.WaitUntil(deadline, stop), TBatchWaitResult::TimedOut);
  EXPECT_GE(clock.SteadyMilliseconds(), deadline);
  // A stop set from another thread ends a wait of an hour.
  std::thread stopper([&] { stop.Set(); });
  EXPECT_EQ(clock.WaitUntil(clock.SteadyMilliseconds() + 3600 * 1000, stop), TBatchWaitResult::Stopped);
  stopper.join();
}
