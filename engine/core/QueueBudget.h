#pragma once
// The most messages the engine holds at once between its producers and the
// wire: in the shared queue, waiting at a sender, or in a flush under way. A
// producer takes its share before it queues; a sender gives it back once the
// messages are sent or dropped. What does not fit is refused whole, so a client
// learns at once that the engine is full instead of the engine running out of
// memory. Once a very large load has gone out, the memory it took is handed back.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class TQueueBudget {
public:
  // About 0.6 KB a ~200-byte message: some 300 MB, which a 1 GB machine survives.
  static constexpr uint64_t DefaultLimit = 500000;

  // After the engine has held this many messages at once, the memory they took is
  // handed back to the system when the last of them is gone; below it, the
  // allocator keeps its pages for the next set.
  static constexpr uint64_t HandBackAfter = 100000;

  // AHandBack: what hands memory back (HandBackFreeMemory when empty).
  explicit TQueueBudget(uint64_t ALimit = DefaultLimit, std::function<void()> AHandBack = {});

  // QUENDREL_MAX_QUEUED_MESSAGES when it holds a positive whole number, else the default.
  static uint64_t LimitFromEnvironment();

  uint64_t Limit() const { return FLimit; }
  uint64_t Held() const { return FHeld.load(std::memory_order_relaxed); }

  // Whether ACount more would fit now; the reason when not.
  bool Fits(uint64_t ACount, std::string &AReason) const;
  // Takes ACount more when they fit (and answers true), else takes nothing.
  bool TryTake(uint64_t ACount, std::string &AReason);
  // Takes ACount whether they fit or not (producers that cannot be refused).
  void Take(uint64_t ACount) { NotePeak(FHeld.fetch_add(ACount, std::memory_order_relaxed) + ACount); }
  // Gives back messages that were sent or dropped; the one that empties the
  // engine after a load of HandBackAfter or more hands the memory back.
  void Give(uint64_t ACount);

private:
  std::string FullReason(uint64_t AHeld, uint64_t ACount) const;
  void NotePeak(uint64_t AHeld);

  const uint64_t FLimit;
  const std::function<void()> FHandBack;
  std::atomic<uint64_t> FHeld{0};
  // The most held at once since the engine was last empty.
  std::atomic<uint64_t> FPeak{0};
};
