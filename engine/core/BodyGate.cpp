#include "engine/core/BodyGate.h"

#include <utility>

TBodyGate::TTurn::TTurn(TTurn &&AOther) noexcept
    : FGate(std::exchange(AOther.FGate, nullptr)), FBytes(std::exchange(AOther.FBytes, 0)) {}

TBodyGate::TTurn::~TTurn() {
  if (FGate)
    FGate->Leave(FBytes);
}

TBodyGate::TTurn TBodyGate::Enter(uint64_t ABytes) {
  if (ABytes < KSmallBody)
    return TTurn();
  std::unique_lock<std::mutex> lock(FLock);
  FLeft.wait(lock, [&] { return FInside == 0 || (FInside <= FLimit && ABytes <= FLimit - FInside); });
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
  FLeft.notify_all();
}
