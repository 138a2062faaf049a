#pragma once
// Lets the endpoint read large request bodies and turn them into messages only
// a few at a time: the bodies inside hold at most ALimit bytes together, and one
// body is always let through however large it is. A burst of large sets posted
// at once then waits its turn instead of having every body read and parsed at
// the same moment, which takes several times their size in memory before the
// queue cap can refuse any of them. Small bodies pass without waiting. The
// endpoint owns the one gate: a body enters before any of it is read and
// leaves once its handler is done; a body that finds no room within its wait
// (or before a stop) is refused instead.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

class TBodyGate {
public:
  // Bodies below this pass straight through.
  static constexpr uint64_t KSmallBody = 1 << 20;

  explicit TBodyGate(uint64_t ALimit) : FLimit(ALimit) {}
  TBodyGate(const TBodyGate &) = delete;
  TBodyGate &operator=(const TBodyGate &) = delete;

  // A body's time inside the gate: it leaves when the turn ends.
  class TTurn {
  public:
    TTurn() = default;
    TTurn(TTurn &&AOther) noexcept;
    TTurn &operator=(TTurn &&) = delete;
    ~TTurn();

  private:
    friend class TBodyGate;
    TTurn(TBodyGate *AGate, uint64_t ABytes) : FGate(AGate), FBytes(ABytes) {}
    TBodyGate *FGate = nullptr;
    uint64_t FBytes = 0;
  };

  // Waits at most AWait for a body of ABytes to fit, looking at AGiveUp now and
  // then (a stop need not wait out AWait); none when it did not fit in time.
  std::optional<TTurn> TryEnter(uint64_t ABytes, std::chrono::steady_clock::duration AWait,
                                const std::function<bool()> &AGiveUp = {});
  uint64_t Inside() const;

private:
  void Leave(uint64_t ABytes);
  bool Fits(uint64_t ABytes) const {
    return FInside == 0 || (FInside <= FLimit && ABytes <= FLimit - FInside);
  }

  const uint64_t FLimit;
  mutable std::mutex FLock;
  std::condition_variable FLeft;
  uint64_t FInside = 0;
};
