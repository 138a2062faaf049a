#pragma once
// The pseudo-random source the host and time-stamp generators share. A generator
// that hands out random values reseeds it from the clock when it is made; tests
// seed it to make draws repeatable. GUI thread only, like the commands using it.
// It is not the engine's TEngineRandom: a generator's range includes both ends,
// a batch player's leaves out the upper one.
#include <cstdint>

class TGeneratorRandom {
public:
  TGeneratorRandom() = delete;

  static void Seed(uint64_t seed);
  static void SeedFromClock();
  // A whole number drawn uniformly from low to high, both included (low <= high).
  static uint64_t Range(uint64_t low, uint64_t high);
};
