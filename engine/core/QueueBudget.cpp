/*
 * Counts held messages and their text bytes against two caps, all under FLock. TryTake checks and
 * adds in one locked step, Take adds without checking, and Give subtracts; Fits answers only for
 * the moment, so its yes reserves nothing. Adding also raises the peaks, which Give reads when the
 * message count reaches zero to decide whether FHandBack runs.
 */
#include "engine/core/QueueBudget.h"

#include "foundation/EnvSetting.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/platform/FreeMemory.h"
#include "model/SysLogMessage.h"

#include <algorithm>
#include <limits>

namespace {

// The caps have no most of their own: any positive number the reader takes.
constexpr uint64_t KMostFromEnvironment = std::numeric_limits<int64_t>::max();

} // namespace

// Calling an empty std::function throws, so HandBackFreeMemory takes its place here and Give can
// call FHandBack unchecked.
TQueueBudget::TQueueBudget(uint64_t ALimit, uint64_t AByteLimit, std::function<void()> AHandBack)
    : FLimit(ALimit), FByteLimit(AByteLimit),
      FHandBack(AHandBack ? std::move(AHandBack) : std::function<void()>(HandBackFreeMemory)) {}

uint64_t TQueueBudget::LimitFromEnvironment() {
  return PositiveEnvNumber("QUENDREL_MAX_QUEUED_MESSAGES", KMostFromEnvironment, "messages")
      .value_or(DefaultLimit);
}

uint64_t TQueueBudget::ByteLimitFromEnvironment() {
  return PositiveEnvNumber("QUENDREL_MAX_QUEUED_BYTES", KMostFromEnvironment, "bytes")
      .value_or(DefaultByteLimit);
}

uint64_t TQueueBudget::BytesOf(const TBaseSysLogMessage &AMessage) {
  uint64_t bytes = AMessage.MessageContent().size() + AMessage.Category().size() +
                   AMessage.DestinationHost().size() + AMessage.Framing().size();
  // Kind() alone decides the cast: whatever is not IETF is read as TBSDSysLogMessage, so a new
  // kind needs its own branch before it can be counted here.
  if (AMessage.Kind() == TSysLogMessageKind::IETF) {
    const auto &ietf = static_cast<const TIETFSysLogMessage &>(AMessage);
    const TIETFSyslogHeader &header = ietf.Header();
    bytes += header.Host().size() + header.Application().size() + header.ProcessID().size() +
             header.MessageID().size() + header.Version().size();
    const TStructuredDataList &data = ietf.StructuredData();
    for (int i = 0; i < data.Count(); ++i) {
      const TStructuredData &element = data[i];
      bytes += element.Name().size();
      for (int p = 0; p < element.Count(); ++p)
        bytes += element.GetParamName(p).size() + element.GetParamValue(p).size();
    }
  } else {
    const auto &bsd = static_cast<const TBSDSysLogMessage &>(AMessage);
    bytes += bsd.Header().Host().size() + bsd.Process().size();
  }
  return bytes;
}

uint64_t TQueueBudget::Held() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FHeld;
}

uint64_t TQueueBudget::HeldBytes() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FHeldBytes;
}

bool TQueueBudget::FitsLocked(uint64_t ACount, uint64_t ABytes, std::string &AReason) const {
  // Checking ACount against the limit first keeps the subtraction from wrapping, and no sum is
  // formed that could overflow. With a limit of 500000 and 499999 held, 1 message fits (499999 >
  // 499999 is false) and 2 do not (499999 > 499998). After Take has gone past the limit, even a
  // count of 0 is refused.
  if (ACount > FLimit || FHeld > FLimit - ACount) {
    AReason = Format("Engine queue full: %s message(s) do not fit beside the %s held (at most %s)",
                     std::to_string(ACount), std::to_string(FHeld), std::to_string(FLimit));
    return false;
  }
  if (ABytes > FByteLimit || FHeldBytes > FByteLimit - ABytes) {
    AReason =
        Format("Engine queue full: %s byte(s) of message text do not fit beside the %s held (at most %s)",
               std::to_string(ABytes), std::to_string(FHeldBytes), std::to_string(FByteLimit));
    return false;
  }
  return true;
}

void TQueueBudget::TakeLocked(uint64_t ACount, uint64_t ABytes) {
  FHeld += ACount;
  FHeldBytes += ABytes;
  // Recorded on the way up, because FHeld is already zero when Give decides.
  FPeak = std::max(FPeak, FHeld);
  FPeakBytes = std::max(FPeakBytes, FHeldBytes);
}

bool TQueueBudget::Fits(uint64_t ACount, uint64_t ABytes, std::string &AReason) const {
  std::lock_guard<std::mutex> lock(FLock);
  return FitsLocked(ACount, ABytes, AReason);
}

bool TQueueBudget::TryTake(uint64_t ACount, uint64_t ABytes, std::string &AReason) {
  std::lock_guard<std::mutex> lock(FLock);
  if (!FitsLocked(ACount, ABytes, AReason))
    return false;
  TakeLocked(ACount, ABytes);
  return true;
}

void TQueueBudget::Take(uint64_t ACount, uint64_t ABytes) {
  std::lock_guard<std::mutex> lock(FLock);
  TakeLocked(ACount, ABytes);
}

void TQueueBudget::Give(uint64_t ACount, uint64_t ABytes) {
  bool handBack = false;
  {
    std::lock_guard<std::mutex> lock(FLock);
    // Never below zero: a message that reached a sender some other way than
    // through a producer was never counted.
    FHeld -= std::min(FHeld, ACount);
    FHeldBytes -= std::min(FHeldBytes, ABytes);
    if (FHeld == 0 && (ACount > 0 || ABytes > 0)) {
      // Nothing held is no text held either.
      FHeldBytes = 0;
      // A peak of 120000 messages hands memory back even with little text; 60000 messages with 10
      // MB do not. The peaks then restart at zero, so each load is judged alone.
      handBack = FPeak >= HandBackAfter || FPeakBytes >= HandBackAfterBytes;
      FPeak = 0;
      FPeakBytes = 0;
    }
  }
  // Runs after the lock is released, so producers and senders are not held up while memory is
  // handed back.
  if (handBack) {
    LogDebug("Engine queue empty after a load of %d or more messages or %d MB or more of text: handing free "
             "memory back",
             static_cast<int>(HandBackAfter), static_cast<int>(HandBackAfterBytes >> 20));
    FHandBack();
  }
}
