#include "manager/dialogs/generators/GeneratorRandom.h"

#include <chrono>
#include <random>

namespace {

std::mt19937_64 &Generator() {
  static std::mt19937_64 generator(5489u);
  return generator;
}

} // namespace

void TGeneratorRandom::Seed(uint64_t seed) { Generator().seed(seed); }

void TGeneratorRandom::SeedFromClock() {
  // The full clock, not only its milliseconds: two generators made within the same
  // second must not replay the same draws.
  const auto now = std::chrono::system_clock::now().time_since_epoch().count() ^
                   std::chrono::steady_clock::now().time_since_epoch().count();
  Seed(static_cast<uint64_t>(now));
}

uint64_t TGeneratorRandom::Range(uint64_t low, uint64_t high) {
  if (high <= low)
    return low;
  std::uniform_int_distribution<uint64_t> distribution(low, high);
  return distribution(Generator());
}
