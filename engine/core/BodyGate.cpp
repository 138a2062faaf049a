/*
 * Admits large bodies by bytes: TryEnter adds a body's size to FInside under FLock and returns a
 * TTurn, whose destructor calls Leave to subtract the same size and wake the waiters.
 */
#include "engine/core/BodyGate.h"

#include <algorithm>
#include <utility>

// The source loses its gate, so the bytes are subtracted once however often the turn is moved.
TBodyGate::TTurn::TTurn(TTurn &&AOther) noexcept
    : FGate(std::exchange(AOther.FGate, nullptr)), FBytes(std::exchange(AOther.FBytes, 0)) {}

TBodyGate::TTurn::~TTurn() {
  if (FGate)
    FGate->Leave(FBytes);
}

std::optional<TBodyGate::TTurn> TBodyGate::TryEnter(uint64_t ABytes,
                                                    std::chrono::steady_clock::duration AWait,
                                                    const std::function<bool()> &AGiveUp) {
  if (ABytes < KSmallBody)
    return TTurn();
  const auto until = std::chrono::steady_clock::now() + AWait;
  // The give-up condition is nobody's to signal: it is looked at between slices.
  constexpr auto KSlice = std::chrono::milliseconds(100);
  std::unique_lock<std::mutex> lock(FLock);
  while (!Fits(ABytes)) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= until || (AGiveUp && AGiveUp()))
      return std::nullopt;
    FLeft.wait_until(lock, std::min(until, now + KSlice));
  }
  FInside += ABytes;
  return TTurn(this, ABytes);
}

uint64_t TBodyGate::Inside() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FInside;
}

void TBodyGate::Leave(uint64_t ABytes) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FInside -= ABytes;
  }
  // Waiters need different sizes, so waking just one could pick a body that still does not fit.
  FLeft.notify_all();
}
