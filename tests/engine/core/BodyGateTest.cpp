#include "engine/core/BodyGate.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

// Large bodies enter a few at a time, within the limit; one always enters,
// however large; small ones never wait.
TEST(BodyGate, LargeBodiesTakeTurnsWithinTheLimit) {
  constexpr uint64_t mb = 1 << 20;
  constexpr auto wait = std::chrono::minutes(1);
  TBodyGate gate(10 * mb);
  std::optional<TBodyGate::TTurn> first = gate.TryEnter(6 * mb, wait);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(gate.Inside(), 6 * mb);
  {
    const auto small = gate.TryEnter(TBodyGate::KSmallBody - 1, wait);
    const auto fits = gate.TryEnter(4 * mb, wait);
    EXPECT_TRUE(small && fits);
    EXPECT_EQ(gate.Inside(), 10 * mb);
  }
  EXPECT_EQ(gate.Inside(), 6 * mb);

  // A body that does not fit beside the first waits for it to leave.
  std::atomic<bool> entered{false};
  std::thread waiting([&] {
    const auto turn = gate.TryEnter(5 * mb, wait);
    entered = turn.has_value();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(entered.load());
  first.reset();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return entered.load(); }));
  waiting.join();
  EXPECT_EQ(gate.Inside(), 0u);

  // Alone, a body above the limit still goes in.
  {
    const auto huge = gate.TryEnter(50 * mb, wait);
    EXPECT_TRUE(huge.has_value());
    EXPECT_EQ(gate.Inside(), 50 * mb);
  }
  EXPECT_EQ(gate.Inside(), 0u);
}

// A body let in before it is read waits at most its time for room, and a stop
// ends the wait sooner; a small one never waits.
TEST(BodyGate, ATryWaitsForRoomOnlySoLong) {
  constexpr uint64_t mb = 1 << 20;
  TBodyGate gate(10 * mb);
  std::optional<TBodyGate::TTurn> first = gate.TryEnter(8 * mb, std::chrono::seconds(0));
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(gate.TryEnter(4 * mb, std::chrono::milliseconds(50)).has_value());
  EXPECT_TRUE(gate.TryEnter(TBodyGate::KSmallBody - 1, std::chrono::milliseconds(0)).has_value());
  EXPECT_FALSE(gate.TryEnter(4 * mb, std::chrono::hours(1), [] { return true; }).has_value());
  EXPECT_EQ(gate.Inside(), 8 * mb);

  // Room that comes within the wait lets the body in.
  std::atomic<bool> entered{false};
  std::atomic<uint64_t> insideThen{0};
  std::thread waiting([&] {
    const auto second = gate.TryEnter(4 * mb, std::chrono::minutes(1));
    entered = second.has_value();
    insideThen = gate.Inside();
  });
  first.reset();
  waiting.join();
  EXPECT_TRUE(entered.load());
  EXPECT_EQ(insideThen.load(), 4 * mb);
  EXPECT_EQ(gate.Inside(), 0u);
}
