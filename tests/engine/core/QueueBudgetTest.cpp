/*
 * Checks the accounting that caps how many messages, and how many bytes of their text, are held at
 * once. Room is taken with or without a check and given back later, and the budget calls its
 * hand-back callback when it empties after a large enough load. The tests drive those calls
 * directly, then check how a message's bytes are counted and how the caps are read from the
 * environment.
 */
#include "engine/core/QueueBudget.h"

#include "LogCapture.h"
#include "TestSupport.h"
#include "model/SysLogMessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// What the budget goes through, in order: take (+), try (?) or give (-) a
// count of messages and bytes of their text.
struct TStep {
  // Any character other than '+' and '?' is run as a give.
  char Kind;
  uint64_t Count;
  uint64_t Bytes = 0;
};

} // namespace

TEST(QueueBudget, MemoryIsHandedBackWhenTheEngineEmptiesAfterAVeryLargeLoad) {
  constexpr uint64_t big = TQueueBudget::HandBackAfter;
  constexpr uint64_t bigText = TQueueBudget::HandBackAfterBytes;
  // The callback is due when the held count returns to zero after a load that reached either mark.
  // Taking and giving big, then 5, then big + 1 calls it twice: the load of 5 stays below the
  // mark, so the earlier peak must be forgotten once it has been answered. Sets that add up to
  // more than big, but are never held together, do not count.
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
      // Few large messages: their text alone calls for the hand-back.
      {"a few large messages", {{'?', 2000, bigText}, {'-', 1000, bigText / 2}, {'-', 1000, bigText / 2}}, 1},
      {"large messages not yet gone", {{'?', 2000, bigText}, {'-', 1999, bigText - 10}}, 0},
      {"text below the mark", {{'?', 2000, bigText - 1}, {'-', 2000, bigText - 1}}, 0},
      {"a reservation given back unused", {{'?', big}, {'?', 0, bigText}, {'-', big, bigText}}, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    int handBacks = 0;
    // A new budget for each case keeps one case's peak out of the next. The counter is read right
    // after the last step, so the callback must have run by the time Give returns.
    TQueueBudget budget(TQueueBudget::DefaultLimit, TQueueBudget::DefaultByteLimit, [&] { ++handBacks; });
    for (const auto &step : c.Steps) {
      // Neither the reason nor TryTake's result is looked at here; a wrongly counted refusal would
      // show as an unexpected hand-back.
      std::string reason;
      if (step.Kind == '+')
        budget.Take(step.Count, step.Bytes);
      else if (step.Kind == '?')
        budget.TryTake(step.Count, step.Bytes, reason);
      else
        budget.Give(step.Count, step.Bytes);
    }
    EXPECT_EQ(handBacks, c.HandBacks);
  }
}

// Messages and bytes are both capped: whichever is reached refuses the set
// whole, naming what did not fit.
TEST(QueueBudget, EitherCapRefusesASetWholeAndSaysWhich) {
  struct Case {
    const char *Name;
    uint64_t HeldCount, HeldBytes, Count, Bytes;
    bool Fits;
    // A fragment to look for in the refusal, not necessarily its whole text.
    const char *Reason;
  } cases[] = {
      {"both below", 90, 900, 10, 100, true, ""},
      {"messages at the cap", 90, 0, 11, 0, false,
       "11 message(s) do not fit beside the 90 held (at most 100)"},
      {"text at the cap", 0, 900, 1, 101, false,
       "101 byte(s) of message text do not fit beside the 900 held (at most 1000)"},
      {"one set above the text cap", 0, 0, 1, 1001, false, "(at most 1000)"},
      {"exactly full", 99, 999, 1, 1, true, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    TQueueBudget budget(100, 1000, [] {});
    // Take does not ask whether there is room, so it simply sets up what is already held.
    budget.Take(c.HeldCount, c.HeldBytes);
    std::string reason;
    // Fits must reserve nothing: with 90 of 100 held, a set of 10 fits here and must still fit in
    // the TryTake that follows.
    EXPECT_EQ(budget.Fits(c.Count, c.Bytes, reason), c.Fits);
    EXPECT_EQ(budget.TryTake(c.Count, c.Bytes, reason), c.Fits);
    EXPECT_NE(reason.find(c.Reason), std::string::npos) << reason;
    // A refusal by one cap leaves both totals alone. With 900 bytes held, 101 more would make
    // 1001, so the set's one message is not counted either.
    EXPECT_EQ(budget.Held(), c.HeldCount + (c.Fits ? c.Count : 0));
    EXPECT_EQ(budget.HeldBytes(), c.HeldBytes + (c.Fits ? c.Bytes : 0));
  }
}

// A producer and a sender count the same bytes for a message: its texts.
TEST(QueueBudget, AMessageCountsTheTextsItHolds) {
  TBSDSysLogMessage bsd;
  bsd.SetMessageContent(std::string(5000, 'x'));
  bsd.SetHost("web01");
  bsd.SetProcess("app");
  bsd.SetDestinationHost("127.0.0.1");
  // Content, host, process and destination host add up to 5017 bytes.
  EXPECT_EQ(TQueueBudget::BytesOf(bsd), 5000u + 5 + 3 + 9);

  TIETFSysLogMessage ietf;
  ietf.SetMessageContent("text");
  ietf.StructuredData().SetEncodedData(R"([a x="12345"][b y="6"])");
  const uint64_t header = 1 + 1 + 1 + 1 + 1; // version "1" and four "-"
  // Structured data counts names and values but not brackets, quotes or equals signs: 7 bytes for
  // a, x and 12345, and 3 for b, y and 6. The total is 4 + 5 + 7 + 3 = 19.
  EXPECT_EQ(TQueueBudget::BytesOf(ietf), 4 + header + (1 + 1 + 5) + (1 + 1 + 1));

  std::vector<std::unique_ptr<TBaseSysLogMessage>> list;
  list.push_back(bsd.Clone());
  // An empty entry in a list must add nothing and not stop the count.
  list.push_back(nullptr);
  list.push_back(ietf.Clone());
  EXPECT_EQ(TQueueBudget::BytesOfAll(list), TQueueBudget::BytesOf(bsd) + TQueueBudget::BytesOf(ietf));
}

// A cap the operator sets to something other than a positive whole number keeps
// its default, and the log says which value was refused and why.
TEST(QueueBudget, ARefusedCapSettingKeepsTheDefaultAndIsLogged) {
  struct TCase {
    const char *Name;
    const char *Unit;
    uint64_t (*Read)();
    uint64_t Default;
  };
  const TCase caps[] = {
      {"QUENDREL_MAX_QUEUED_MESSAGES", "messages", &TQueueBudget::LimitFromEnvironment,
       TQueueBudget::DefaultLimit},
      {"QUENDREL_MAX_QUEUED_BYTES", "bytes", &TQueueBudget::ByteLimitFromEnvironment,
       TQueueBudget::DefaultByteLimit},
  };
  for (const TCase &cap : caps) {
    for (const std::string value : {"abc", "0", "-5"}) {
      testsupport::ScopedEnv env(cap.Name, value);
      // Cleared for each value, so the count of one below can only come from this read.
      TLogCapture::Instance().Clear();
      EXPECT_EQ(cap.Read(), cap.Default) << cap.Name << "=" << value;
      const std::string line =
          "Ignoring " + std::string(cap.Name) + "=" + value + ": not a positive number of " + cap.Unit;
      EXPECT_EQ(TLogCapture::Instance().CountLinesEndingWith(line), 1u) << line << "\n"
                                                                        << TLogCapture::Instance().Dump();
    }
    // A usable number must come through, which shows that the reader does not just return its
    // default.
    testsupport::ScopedEnv good(cap.Name, std::string("1234"));
    EXPECT_EQ(cap.Read(), 1234u);
  }
}
