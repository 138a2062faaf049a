#pragma once
// The most the engine holds at once between its producers and the wire, in
// messages and in bytes of message text: in the shared queue, waiting at a
// sender, or in a flush under way. A producer takes its share before it queues
// (or reserves it before it builds the messages); a sender gives it back once
// the messages are sent or dropped. What does not fit is refused whole, so a
// client learns at once that the engine is full instead of the engine running
// out of memory. Once a very large load has gone out, the memory it took is
// handed back.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class TBaseSysLogMessage;

class TQueueBudget {
public:
  // About 0.6 KB a ~200-byte message: some 300 MB, which a 1 GB machine survives.
  static constexpr uint64_t DefaultLimit = 500000;
  // Few large messages reach the message cap only far beyond any small machine:
  // their text is capped too.
  static constexpr uint64_t DefaultByteLimit = uint64_t(256) << 20;

  // After the engine has held this many messages, or this many bytes of message
  // text, at once, the memory they took is handed back to the system when the
  // last of them is gone; below both, the allocator keeps its pages for the next set.
  static constexpr uint64_t HandBackAfter = 100000;
  static constexpr uint64_t HandBackAfterBytes = uint64_t(32) << 20;

  // AHandBack: what hands memory back (HandBackFreeMemory when empty).
  explicit TQueueBudget(uint64_t ALimit = DefaultLimit, uint64_t AByteLimit = DefaultByteLimit,
                        std::function<void()> AHandBack = {});

  // QUENDREL_MAX_QUEUED_MESSAGES when it holds a positive whole number, else the
  // default; any other value is logged (foundation/EnvSetting.h).
  static uint64_t LimitFromEnvironment();
  // QUENDREL_MAX_QUEUED_BYTES, read the same way.
  static uint64_t ByteLimitFromEnvironment();

  // The bytes a queued message counts for: the texts it holds (body, structured
  // data, header fields, destination). A message does not change while queued,
  // so the producer and the sender count the same.
  static uint64_t BytesOf(const TBaseSysLogMessage &AMessage);
  // The same for a list of owning pointers (empty ones count nothing).
  template <class TList> static uint64_t BytesOfAll(const TList &AMessages) {
    uint64_t bytes = 0;
    for (const auto &message : AMessages)
      if (message)
        bytes += BytesOf(*message);
    return bytes;
  }

  uint64_t Limit() const { return FLimit; }
  uint64_t ByteLimit() const { return FByteLimit; }
  uint64_t Held() const;
  uint64_t HeldBytes() const;

  // Whether ACount more messages of ABytes would fit now; the reason when not.
  bool Fits(uint64_t ACount, uint64_t ABytes, std::string &AReason) const;
  // Takes them when they fit (and answers true), else takes nothing.
  bool TryTake(uint64_t ACount, uint64_t ABytes, std::string &AReason);
  // Takes them whether they fit or not (producers that cannot be refused).
  void Take(uint64_t ACount, uint64_t ABytes);
  // Gives back messages that were sent or dropped, or a reservation not used;
  // the one that empties the engine after a load of HandBackAfter messages or
  // HandBackAfterBytes bytes hands the memory back.
  void Give(uint64_t ACount, uint64_t ABytes);

private:
  bool FitsLocked(uint64_t ACount, uint64_t ABytes, std::string &AReason) const;
  void TakeLocked(uint64_t ACount, uint64_t ABytes);

  const uint64_t FLimit;
  const uint64_t FByteLimit;
  const std::function<void()> FHandBack;
  mutable std::mutex FLock;
  uint64_t FHeld = 0;
  uint64_t FHeldBytes = 0;
  // The most held at once since the engine was last empty.
  uint64_t FPeak = 0;
  uint64_t FPeakBytes = 0;
};
