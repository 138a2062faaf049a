#include "engine/core/QueueBudget.h"

#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Utilities.h"
#include "foundation/platform/FreeMemory.h"

#include <cstdlib>

TQueueBudget::TQueueBudget(uint64_t ALimit, std::function<void()> AHandBack)
    : FLimit(ALimit),
      FHandBack(AHandBack ? std::move(AHandBack) : std::function<void()>(HandBackFreeMemory)) {}

uint64_t TQueueBudget::LimitFromEnvironment() {
  const char *text = std::getenv("QUENDREL_MAX_QUEUED_MESSAGES");
  if (!text || !*text)
    return DefaultLimit;
  int64_t n = 0;
  if (TUtilities::TryStrToInt64(text, n) && n > 0)
    return static_cast<uint64_t>(n);
  LogError("Ignoring QUENDREL_MAX_QUEUED_MESSAGES=%s: not a positive number of messages", std::string(text));
  return DefaultLimit;
}

std::string TQueueBudget::FullReason(uint64_t AHeld, uint64_t ACount) const {
  return Format("Engine queue full: %s message(s) do not fit beside the %s held (at most %s)",
                std::to_string(ACount), std::to_string(AHeld), std::to_string(FLimit));
}

bool TQueueBudget::Fits(uint64_t ACount, std::string &AReason) const {
  const uint64_t held = Held();
  if (ACount <= FLimit && held <= FLimit - ACount)
    return true;
  AReason = FullReason(held, ACount);
  return false;
}

bool TQueueBudget::TryTake(uint64_t ACount, std::string &AReason) {
  uint64_t held = FHeld.load(std::memory_order_relaxed);
  for (;;) {
    if (ACount > FLimit || held > FLimit - ACount) {
      AReason = FullReason(held, ACount);
      return false;
    }
    if (FHeld.compare_exchange_weak(held, held + ACount, std::memory_order_relaxed)) {
      NotePeak(held + ACount);
      return true;
    }
  }
}

void TQueueBudget::Give(uint64_t ACount) {
  uint64_t held = FHeld.load(std::memory_order_relaxed);
  // Never below zero: a message that reached a sender some other way than
  // through a producer was never counted.
  uint64_t left = 0;
  do
    left = held >= ACount ? held - ACount : 0;
  while (!FHeld.compare_exchange_weak(held, left, std::memory_order_relaxed));
  if (left == 0 && ACount > 0 && FPeak.exchange(0, std::memory_order_relaxed) >= HandBackAfter) {
    LogDebug("Engine queue empty after a load of %d or more messages: handing free memory back",
             static_cast<int>(HandBackAfter));
    FHandBack();
  }
}

void TQueueBudget::NotePeak(uint64_t AHeld) {
  uint64_t peak = FPeak.load(std::memory_order_relaxed);
  while (AHeld > peak && !FPeak.compare_exchange_weak(peak, AHeld, std::memory_order_relaxed)) {
  }
}
