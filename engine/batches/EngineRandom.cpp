/*
 * Draws pseudo-random whole numbers for concurrent callers from one shared generator. Seeding and
 * drawing take the same lock, while the range arithmetic works on locals outside it.
 */
#include "engine/batches/EngineRandom.h"

#include <chrono>
#include <mutex>
#include <random>

namespace {

std::mutex &RandomLock() {
  static std::mutex lock;
  return lock;
}

std::mt19937_64 &Generator() {
  static std::mt19937_64 generator(
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  return generator;
}

} // namespace

void TEngineRandom::Seed(uint64_t seed) {
  std::lock_guard<std::mutex> guard(RandomLock());
  Generator().seed(seed);
}

void TEngineRandom::SeedFromClock() {
  const auto now = std::chrono::system_clock::now().time_since_epoch().count() ^
                   std::chrono::steady_clock::now().time_since_epoch().count();
  Seed(static_cast<uint64_t>(now));
}

int64_t TEngineRandom::RandomRange(int64_t from, int64_t to) {
  const int64_t low = from < to ? from : to;
  const int64_t high = from < to ? to : from;
  // Equal bounds must leave here, since a span of 0 would make span - 1 below wrap to the largest
  // uint64.
  if (low == high)
    return low;
  // The span of two int64 values can exceed int64, so draw in unsigned arithmetic.
  const uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low);
  // The distribution includes both ends, so span - 1 keeps the upper bound out: RandomRange(5, 2)
  // has low 2 and span 3, draws 0 to 2 and returns 2 to 4.
  std::uniform_int_distribution<uint64_t> distribution(0, span - 1);
  uint64_t offset;
  {
    std::lock_guard<std::mutex> guard(RandomLock());
    offset = distribution(Generator());
  }
  return static_cast<int64_t>(static_cast<uint64_t>(low) + offset);
}

int64_t TEngineRandom::Random(int64_t n) { return RandomRange(0, n); }
