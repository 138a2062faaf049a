#pragma once
// The engine's one pseudo-random generator. Every batch player draws its random
// message picks, receivers and pauses from it; draws are serialised by a lock of
// its own so concurrent players never corrupt its state. The manager's
// generators have their own source (TGeneratorRandom): its ranges include both
// ends, the batch player's leave out the upper one, and the manager never links
// the engine.
#include <cstdint>

class TEngineRandom {
public:
  TEngineRandom() = delete;

  // Reseeds the generator; tests seed it to make draws repeatable.
  static void Seed(uint64_t seed);
  // Reseeds from the clock (what the running-batch list does when it is made).
  static void SeedFromClock();

  // A whole number drawn uniformly from the half-open range between the two
  // bounds (from itself when they are equal; the bounds may come in either order).
  static int64_t RandomRange(int64_t from, int64_t to);
  // RandomRange(0, n).
  static int64_t Random(int64_t n);
};
