#include "engine/core/QueueBudget.h"

#include "foundation/FileLogger.h"
#include "foundation/Format.h"
#include "foundation/Utilities.h"

#include <cstdlib>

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
    if (FHeld.compare_exchange_weak(held, held + ACount, std::memory_order_relaxed))
      return true;
  }
}

void TQueueBudget::Give(uint64_t ACount) {
  uint64_t held = FHeld.load(std::memory_order_relaxed);
  // Never below zero: a message that reached a sender some other way than
  // through a producer was never counted.
  while (!FHeld.compare_exchange_weak(held, held >= ACount ? held - ACount : 0, std::memory_order_relaxed)) {
  }
}
