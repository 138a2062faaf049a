#include "engine/core/QueueBudget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the budget goes through, in order: take (+n), try (?n) or give (-n).
struct TStep {
  char Kind;
  uint64_t Count;
};

} // namespace

TEST(QueueBudget, MemoryIsHandedBackWhenTheEngineEmptiesAfterAVeryLargeLoad) {
  constexpr uint64_t big = TQueueBudget::HandBackAfter;
  struct Case {
    const char *Name;
    std::vector<TStep> Steps;
    int HandBacks;
  } cases[] = {
      {"a large set delivered in pieces", {{'?', big}, {'-', big / 2}, {'-', big / 2}}, 1},
      {"a large load taken by producers that cannot wait", {{'+', big}, {'-', big}}, 1},
      {"many small sets never held at once", {{'?', 10}, {'-', 10}, {'?', big - 1}, {'-', big - 1}}, 0},
      {"a large load not yet gone", {{'?', big}, {'-', big - 1}}, 0},
      {"once per load, not once per emptying",
       {{'?', big}, {'-', big}, {'?', 5}, {'-', 5}, {'+', big + 1}, {'-', big + 1}},
       2},
      {"a refused set is never held", {{'?', TQueueBudget::DefaultLimit + 1}, {'?', 1}, {'-', 1}}, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    int handBacks = 0;
    TQueueBudget budget(TQueueBudget::DefaultLimit, [&] { ++handBacks; });
    for (const auto &step : c.Steps) {
      std::string reason;
      if (step.Kind == '+')
        budget.Take(step.Count);
      else if (step.Kind == '?')
        budget.TryTake(step.Count, reason);
      else
        budget.Give(step.Count);
    }
    EXPECT_EQ(handBacks, c.HandBacks);
  }
}
