#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <thread>

#include "BatchTestSupport.h"
#include "TestSupport.h"
#include "engine/batches/BatchPlayer.h"
#include "engine/batches/EngineRandom.h"
#include "engine/core/EngineCommandQueue.h"
#include "engine/core/QueueSink.h"
#include "foundation/Format.h"
#include "model/SysLogMessage.h"

namespace {

class BatchPlayerTest : public ::testing::Test {
protected:
  void SetUp() override {
    TEngineRandom::Seed(1234);
    FLog.Clear();
  }

  // Builds a player on the fake clock and plays it to its end on this thread.
  std::vector<TQueued> Play(const TReplayBatch &ABatch, int64_t ATag = 0, int AWaitBudget = 1000) {
    FClock = std::make_unique<TFakeBatchClock>(Start(), AWaitBudget);
    FSink = std::make_shared<TRecordingSink>(*FClock);
    TBatchPlayer player(ABatch, FSink, &FCommands, *FClock);
    player.SetTag(ATag);
    TEvent stop;
    player.Play(stop);
    return FSink->Items();
  }

  static TDateTime Start() { return EncodeDateTime(2024, 6, 1, 12, 0, 0, 0); }

  std::vector<TEngineCommand> Commands() { return FCommands.TakeAll(); }

  testsupport::ScopedEnv FZone{"TZ", "UTC"};
  TLogCapture FLog;
  TEngineCommandQueue FCommands;
  std::unique_ptr<TFakeBatchClock> FClock;
  std::shared_ptr<TRecordingSink> FSink;
};

} // namespace

TEST_F(BatchPlayerTest, SequentialPatternStartsEveryCycleAtTheFirstReceiver) {
  TReplayBatch batch = MakeBatch("Seq", 3, 2);
  batch.Settings().SetBatchRepeatInterval(10);
  batch.Settings().SetBatchRepeatCount(2);
  const auto items = Play(batch);
  ASSERT_EQ(items.size(), 6u);
  const char *expected[][2] = {{"m0", "10.0.0.1"}, {"m1", "10.0.0.2"}, {"m2", "10.0.0.1"}};
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].Text, expected[i % 3][0]) << i;
    EXPECT_EQ(items[i].Host, expected[i % 3][1]) << i;
    EXPECT_EQ(items[i].Port, items[i].Host == "10.0.0.1" ? 514 : 515) << i;
    EXPECT_EQ(items[i].BatchIndex, static_cast<int>(i / 3)) << "one queue batch per cycle";
  }
}

TEST_F(BatchPlayerTest, RandomPatternAndRandomOrderStayWithinTheBatch) {
  TReplayBatch batch = MakeBatch("Rnd", 3, 2);
  batch.Settings().SetBatchRepeatInterval(1);
  batch.Settings().SetBatchRepeatCount(40);
  batch.Settings().SetReceiverSendPattern(1);
  batch.Settings().SetRandomizeMessageOrder(true);
  const auto items = Play(batch);
  ASSERT_EQ(items.size(), 120u) << "three picks per cycle, repeats allowed";
  std::set<std::string> hosts, texts;
  for (const auto &item : items) {
    hosts.insert(item.Host);
    texts.insert(item.Text);
  }
  EXPECT_EQ(hosts, (std::set<std::string>{"10.0.0.1", "10.0.0.2"}));
  EXPECT_EQ(texts, (std::set<std::string>{"m0", "m1", "m2"}));
}

TEST_F(BatchPlayerTest, AllPatternSendsEveryMessageToEveryReceiver) {
  TReplayBatch batch = MakeBatch("All", 10, 3);
  batch.Settings().SetBatchRepeatInterval(5);
  batch.Settings().SetBatchRepeatCount(2);
  batch.Settings().SetReceiverSendPattern(2);
  const auto items = Play(batch);
  ASSERT_EQ(items.size(), 60u);
  std::map<std::pair<int, std::string>, int> perCycle; // (cycle, "text@host") -> count
  for (const auto &item : items)
    ++perCycle[{item.BatchIndex, item.Text + "@" + item.Host}];
  EXPECT_EQ(perCycle.size(), 60u) << "each message to each receiver once per cycle";
  EXPECT_TRUE(FLog.HasLineEndingWith("Batch All. Sent 30 of 30 messages."));
}

TEST_F(BatchPlayerTest, OneTimeBatchPlaysOnceAndAsksToBeRemoved) {
  TReplayBatch batch = MakeBatch("Once", 2, 1);
  batch.Settings().SetBatchRepeatInterval(-1);
  const auto items = Play(batch, 4242);
  EXPECT_EQ(items.size(), 2u);
  EXPECT_TRUE(FClock->Waits().empty()) << "nothing to wait for";
  EXPECT_EQ(FLog.CountLinesEndingWith("Batch Once sent. Not set to repeat."), 1u);
  const auto commands = Commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].Command, WM_REMOVEBATCH);
  EXPECT_EQ(commands[0].Param, 4242);
}

TEST_F(BatchPlayerTest, RepeatCountEndsTheBatchAfterItsCycles) {
  TReplayBatch batch = MakeBatch("Thrice", 2, 1);
  batch.Settings().SetBatchRepeatInterval(10);
  batch.Settings().SetBatchRepeatCount(3);
  const auto items = Play(batch, 7);
  ASSERT_EQ(items.size(), 6u);
  // Cycles start at once and then every 10 s, start to start.
  EXPECT_EQ(items[0].At, 0);
  EXPECT_EQ(items[2].At, 10000);
  EXPECT_EQ(items[4].At, 20000);
  for (int cycle = 1; cycle <= 3; ++cycle)
    EXPECT_TRUE(FLog.HasLineEndingWith(Format("Batch Thrice sent %d of 3 time(s).", cycle)));
  const int ending = FLog.IndexOf("Ending batch job Thrice after 3 batches sent.");
  EXPECT_GT(ending, FLog.IndexOf("Batch Thrice sent 3 of 3 time(s)."));
  const auto commands = Commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].Param, 7);
}

TEST_F(BatchPlayerTest, MessageIntervalSpacesMessagesAndCyclesKeepTheirStartToStartInterval) {
  TReplayBatch batch = MakeBatch("Paced", 3, 1);
  batch.Settings().SetMessageInterval(2);
  batch.Settings().SetBatchRepeatInterval(10);
  batch.Settings().SetBatchRepeatCount(2);
  const auto items = Play(batch);
  ASSERT_EQ(items.size(), 6u);
  const int64_t at[] = {1, 2001, 4001, 10001, 12001, 14001};
  const char *text[] = {"m0", "m1", "m2", "m0", "m1", "m2"};
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].At, at[i]) << i;
    EXPECT_EQ(items[i].Text, text[i]) << i;
    EXPECT_EQ(items[i].BatchIndex, -1) << "sent one at a time";
  }
  EXPECT_EQ(FLog.CountLinesEndingWith("Batch Paced. Sent 3 of 3 messages."), 2u);
  EXPECT_EQ(FLog.CountLinesEndingWith("Message Wait Time = 2000 msec"), 4u);
}

TEST_F(BatchPlayerTest, StartTimeRunsOnTheSchedulePoints) {
  // Started 90 minutes before the player, hourly: the first cycle comes 30
  // minutes after the player starts, later ones on the hour points after it,
  // even though each cycle itself takes a minute.
  TReplayBatch batch = MakeBatch("Hourly", 2, 1);
  batch.Settings().SetBatchStartTime(EncodeDateTime(2024, 6, 1, 10, 30, 0, 0));
  batch.Settings().SetBatchRepeatUnit(1);
  batch.Settings().SetBatchRepeatInterval(1);
  batch.Settings().SetBatchRepeatCount(3);
  batch.Settings().SetMessageInterval(60);
  const auto items = Play(batch);
  ASSERT_EQ(items.size(), 6u);
  const int64_t minute = 60 * 1000;
  const int64_t at[] = {30 * minute, 31 * minute, 90 * minute, 91 * minute, 150 * minute, 151 * minute};
  for (size_t i = 0; i < items.size(); ++i)
    EXPECT_EQ(items[i].At, at[i]) << i;
  EXPECT_TRUE(FLog.HasLineEndingWith("Will send next Batch at 2024-06-01 12:30:00"));
  EXPECT_TRUE(FLog.HasLineEndingWith("Will send next Batch at 2024-06-01 13:30:00"));
  EXPECT_TRUE(FLog.HasLineEndingWith("  BatchStartTime = 2024-06-01 10:30:00"));
  EXPECT_TRUE(FLog.HasLineEndingWith("  BatchRepeatInterval = 1 hours"));
}

TEST_F(BatchPlayerTest, LongIntervalsAreSixtyFourBitMilliseconds) {
  struct TCase {
    const char *Name;
    bool StartTime;
    int32_t Unit;
    int32_t Interval;
    int64_t CycleWait;
  } cases[] = {
      // 30 days in seconds, without a start time.
      {"Monthly", false, 2, 30 * 24 * 3600, int64_t{30} * 24 * 3600 * 1000},
      // Every 60 days from a start time at the player's start moment.
      {"Bimonthly", true, 2, 60, int64_t{60} * 24 * 3600 * 1000},
      // A start time in minutes far beyond 2^31 milliseconds.
      {"Minutes", true, 0, 100000, int64_t{100000} * 60 * 1000},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    TReplayBatch batch = MakeBatch(c.Name, 1, 1);
    batch.Settings().SetBatchRepeatInterval(c.Interval);
    batch.Settings().SetBatchRepeatUnit(c.Unit);
    batch.Settings().SetBatchRepeatCount(2);
    if (c.StartTime)
      batch.Settings().SetBatchStartTime(Start());
    Play(batch);
    // Without a start time the first cycle is played at once.
    const auto waits = FClock->Waits();
    ASSERT_EQ(waits.size(), c.StartTime ? 2u : 1u);
    EXPECT_EQ(waits.back(), c.CycleWait);
  }
}

TEST_F(BatchPlayerTest, BatchesThatCannotPlayAreRefusedWithTheReason) {
  struct TCase {
    const char *Name;
    int Messages;
    int Receivers;
    int32_t Pattern;
    int32_t Interval;
    const char *Reason;
  } cases[] = {
      {"NoReceivers", 2, 0, 0, 10, "Batch NoReceivers has no receivers"},
      {"PatternThree", 2, 1, 3, 10, "Batch PatternThree has an unknown receiver send pattern 3"},
      {"PatternNegative", 2, 1, -1, 10, "Batch PatternNegative has an unknown receiver send pattern -1"},
      {"Empty", 0, 1, 0, 10, "Batch Empty has no messages to repeat"},
  };
  TEngineCommandQueue commands;
  TFakeBatchClock clock(Start());
  auto sink = std::make_shared<TRecordingSink>(clock);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    TReplayBatch batch = MakeBatch(c.Name, c.Messages, c.Receivers);
    batch.Settings().SetReceiverSendPattern(c.Pattern);
    batch.Settings().SetBatchRepeatInterval(c.Interval);
    try {
      TBatchPlayer player(batch, sink, &commands, clock);
      ADD_FAILURE() << "not refused";
    } catch (const std::exception &e) {
      EXPECT_STREQ(e.what(), c.Reason);
    }
  }
  // A start time that is not a date never reaches a player.
  TReplayBatch bad = MakeBatch("BadStart", 1, 1);
  EXPECT_ANY_THROW(bad.Settings().SetBatchStartTimeText("20241399250000"));
}

TEST_F(BatchPlayerTest, OneTimeBatchWithoutMessagesEndsQuietly) {
  TReplayBatch batch = MakeBatch("Nothing", 0, 1);
  batch.Settings().SetBatchRepeatInterval(-1);
  batch.Settings().SetMessageInterval(1);
  const auto items = Play(batch, 3);
  EXPECT_TRUE(items.empty());
  EXPECT_TRUE(FLog.HasLineEndingWith("Batch Nothing sent. Not set to repeat."));
  EXPECT_EQ(Commands().size(), 1u);
}

TEST_F(BatchPlayerTest, ConstructorLogsTheScheduleAndSettingsCopyIsStamped) {
  TReplayBatch batch = MakeBatch("Logged", 3, 2);
  batch.Settings().SetBatchRepeatInterval(10);
  batch.Settings().SetBatchRepeatCount(0);
  batch.Settings().SetMessageInterval(2);
  batch.Settings().SetRandomizeMessageOrder(true);
  TFakeBatchClock clock(Start());
  TBatchPlayer player(batch, std::make_shared<TRecordingSink>(clock), &FCommands, clock);
  const char *lines[] = {"Initating Batch",
                         "  BatchRepeatInterval = 10 seconds",
                         "  RandomizeBatchInterval = False",
                         "  RepeatCount = Unlimited",
                         "  MessageSendInterval = 2000 msec",
                         "  RandomizeMessageSendInterval = False",
                         "  RandomizeMessageOrder = True",
                         "  ReceiverSendPattern = SEQUNETIAL"};
  int at = 0;
  for (const char *line : lines) {
    at = FLog.IndexOf(line, at);
    ASSERT_GE(at, 0) << line;
  }
  const auto settings = player.GetSettings();
  EXPECT_EQ(settings->BatchName(), "Logged");
  EXPECT_EQ(settings->MsgCount(), 3);
  EXPECT_GT(settings->BatchCreated(), 0.0);
  EXPECT_EQ(settings->ReceiverCount(), 2);
  EXPECT_EQ(player.BatchName(), "Logged");
}

TEST_F(BatchPlayerTest, StopDuringAWaitEndsThePlayerAtOnce) {
  // The real clock and thread: an hourly batch is waiting after its first
  // cycle; the stop ends the thread without a second cycle or a removal.
  TReplayBatch batch = MakeBatch("Waiting", 2, 1);
  batch.Settings().SetBatchRepeatInterval(3600);
  auto sink = std::make_shared<TRecordingSink>(TSystemBatchClock::Instance());
  auto player = std::make_unique<TBatchPlayer>(batch, sink, &FCommands);
  ASSERT_TRUE(player->ThreadStart());
  ASSERT_TRUE(WaitFor([&] { return sink->Count() >= 2; }));
  EXPECT_TRUE(player->ThreadStop(true, INFINITE_WAIT));
  EXPECT_EQ(sink->Count(), 2u);
  EXPECT_TRUE(FLog.HasLineEndingWith("Batch thread for Waiting shutting down"));
  EXPECT_TRUE(Commands().empty());
}

TEST_F(BatchPlayerTest, StopBeforeTheFirstCycleSendsNothing) {
  TReplayBatch batch = MakeBatch("Later", 2, 1);
  batch.Settings().SetBatchStartTime(EncodeDateTime(2024, 6, 1, 11, 0, 0, 0));
  batch.Settings().SetBatchRepeatUnit(2);
  batch.Settings().SetBatchRepeatInterval(1);
  // No wait budget: the fake clock waits until the stop.
  TFakeBatchClock clock(Start(), 0);
  auto sink = std::make_shared<TRecordingSink>(clock);
  TBatchPlayer player(batch, sink, &FCommands, clock);
  ASSERT_TRUE(player.ThreadStart());
  EXPECT_TRUE(player.ThreadStop(true, INFINITE_WAIT));
  EXPECT_EQ(sink->Count(), 0u);
  // The wait that would have begun the cycle announces it before the shut-down.
  const int commence = FLog.IndexOf("Commence sending batch Later");
  ASSERT_GE(commence, 0);
  EXPECT_GT(FLog.IndexOf("Batch thread for Later shutting down"), commence);
}

TEST_F(BatchPlayerTest, PlaysIntoTheEngineQueue) {
  TSysLogMessageQueue queue;
  TReplayBatch batch = MakeBatch("Queued", 3, 2);
  batch.Settings().SetBatchRepeatInterval(-1);
  batch.Settings().SetReceiverSendPattern(2);
  TBatchPlayer player(batch, std::make_shared<TSignalledQueueSink>(queue), &FCommands);
  player.SetTag(11);
  ASSERT_TRUE(player.ThreadStart());
  TEngineCommand command;
  ASSERT_TRUE(FCommands.Take(command, INFINITE_WAIT));
  EXPECT_EQ(command.Param, 11);
  EXPECT_TRUE(player.ThreadStop(true, INFINITE_WAIT));
  EXPECT_TRUE(queue.Event().IsSet());
  auto all = queue.GetAll();
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[0]->MessageContent(), "m0");
  EXPECT_EQ(all[0]->DestinationHost(), "10.0.0.1");
  EXPECT_EQ(all[1]->DestinationHost(), "10.0.0.2");
  EXPECT_EQ(all[5]->MessageContent(), "m2");
}

namespace {
// A wall clock that reads a millisecond behind the steady clock once the
// first wait is over, as rounding of two clocks read at different moments (or
// a small step of the system time) can leave it.
class TLaggingWallClock : public TFakeBatchClock {
public:
  using TFakeBatchClock::TFakeBatchClock;
  TDateTime UtcNow() override {
    const TDateTime now = TFakeBatchClock::UtcNow();
    return SteadyMilliseconds() > 0 ? IncMilliSecond(now, -1) : now;
  }
};
} // namespace

TEST_F(BatchPlayerTest, ScheduledCycleIsPlayedOnceWhenTheWallClockLagsTheWait) {
  TReplayBatch batch = MakeBatch("Lagging", 1, 1);
  batch.Settings().SetBatchStartTime(EncodeDateTime(2024, 6, 1, 12, 10, 0, 0));
  batch.Settings().SetBatchRepeatUnit(1);
  batch.Settings().SetBatchRepeatInterval(1);
  batch.Settings().SetBatchRepeatCount(3);
  TLaggingWallClock clock(Start());
  auto sink = std::make_shared<TRecordingSink>(clock);
  TBatchPlayer player(batch, sink, &FCommands, clock);
  TEvent stop;
  player.Play(stop);
  const int64_t minute = 60 * 1000, hour = 60 * minute;
  EXPECT_EQ(clock.Waits(), (std::vector<int64_t>{10 * minute, hour + 1, hour}));
  const auto items = sink->Items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].At - items[0].At, hour + 1) << "the 12:10 point is not played a second time";
  EXPECT_EQ(FLog.CountLinesEndingWith("Will send next Batch at 2024-06-01 12:10:00"), 1u);
}

TEST_F(BatchPlayerTest, ScheduledBatchesKeepTheirWallClockPointsAcrossSummerTime) {
  // Clocks in Berlin go forward on 31 March 2024 at 02:00 and back on 27 October
  // 2024 at 03:00 to 02:00. Each point is played once, a real wait away.
  testsupport::ScopedEnv berlin("TZ", "Europe/Berlin");
  const int64_t minute = 60 * 1000, hour = 60 * minute;
  struct TCase {
    const char *Name;
    TDateTime StartTime;
    int32_t RepeatUnit, RepeatCount;
    TDateTime Now; // local time, or UTC when NowIsUtc
    bool NowIsUtc;
    std::vector<int64_t> Waits;
    std::vector<std::string> Points;
  } cases[] = {
      // A daily batch: from Saturday noon to Sunday 09:00 local is 20 real
      // hours, and Sunday to Monday 09:00 is 24.
      {"Daily",
       EncodeDateTime(2024, 3, 29, 9, 0, 0, 0),
       2,
       2,
       EncodeDateTime(2024, 3, 30, 12, 0, 0, 0),
       false,
       {20 * hour, 24 * hour},
       {"2024-03-31 09:00:00", "2024-04-01 09:00:00"}},
      // An hourly batch in the repeated hour: at 02:40 summer time (00:40 UTC)
      // the next hourly point is 03:30 winter time (02:30 UTC), 110 real
      // minutes away.
      {"Hourly",
       EncodeDateTime(2024, 10, 26, 20, 30, 0, 0),
       1,
       3,
       EncodeDateTime(2024, 10, 27, 0, 40, 0, 0),
       true,
       {110 * minute, 60 * minute, 60 * minute},
       {"2024-10-27 03:30:00", "2024-10-27 04:30:00", "2024-10-27 05:30:00"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    FLog.Clear();
    TReplayBatch batch = MakeBatch(c.Name, 1, 1);
    batch.Settings().SetBatchStartTime(c.StartTime);
    batch.Settings().SetBatchRepeatUnit(c.RepeatUnit);
    batch.Settings().SetBatchRepeatInterval(1);
    batch.Settings().SetBatchRepeatCount(c.RepeatCount);
    FClock = c.NowIsUtc ? TFakeBatchClock::AtUtc(c.Now) : std::make_unique<TFakeBatchClock>(c.Now);
    FSink = std::make_shared<TRecordingSink>(*FClock);
    TBatchPlayer player(batch, FSink, &FCommands, *FClock);
    TEvent stop;
    player.Play(stop);
    EXPECT_EQ(FClock->Waits(), c.Waits);
    for (const auto &point : c.Points)
      EXPECT_EQ(FLog.CountLinesEndingWith("Will send next Batch at " + point), 1u) << point;
  }
}

TEST_F(BatchPlayerTest, RandomIntervalsAreDrawnBelowTheirSettingAndCountFromTheCycleStart) {
  // Pauses between messages are drawn from 0 to 1999 ms, between cycle starts
  // from 0 to 9999 ms, in the order the player needs them; a pause below 2 ms
  // waits 1 ms, and a cycle longer than its drawn pause is followed at once.
  TReplayBatch batch = MakeBatch("Jitter", 3, 1);
  batch.Settings().SetMessageInterval(2);
  batch.Settings().SetRandomizeMessageInterval(true);
  batch.Settings().SetBatchRepeatInterval(10);
  batch.Settings().SetRandomizeBatchRepeatInterval(true);
  batch.Settings().SetBatchRepeatCount(20);
  const auto items = Play(batch);
  ASSERT_EQ(items.size(), 60u);

  TEngineRandom::Seed(1234);
  auto waitOf = [](int64_t ADelay) { return ADelay < 2 ? int64_t{1} : ADelay; };
  std::vector<int64_t> expected{1};
  std::set<int64_t> messagePauses, cyclePauses;
  for (int cycle = 0; cycle < 20; ++cycle) {
    int64_t cycleLength = 0;
    for (int message = 1; message < 3; ++message) {
      const int64_t pause = TEngineRandom::RandomRange(0, 2000);
      messagePauses.insert(pause);
      expected.push_back(waitOf(pause));
      cycleLength += waitOf(pause);
    }
    if (cycle == 19)
      break;
    const int64_t pause = TEngineRandom::RandomRange(0, 10000);
    cyclePauses.insert(pause);
    expected.push_back(waitOf(pause > cycleLength ? pause - cycleLength : 0));
  }
  EXPECT_EQ(FClock->Waits(), expected);
  EXPECT_GT(messagePauses.size(), 10u) << "pauses vary";
  EXPECT_GT(cyclePauses.size(), 10u) << "pauses vary";
  EXPECT_TRUE(FLog.HasLineEndingWith("  RandomizeBatchInterval = True"));
  EXPECT_TRUE(FLog.HasLineEndingWith("  RandomizeMessageSendInterval = True"));
}

TEST_F(BatchPlayerTest, StartUpLinesNameTheUnitCountIntervalAndPattern) {
  struct TCase {
    bool StartTime;
    int32_t Unit, Interval, Count, MessageInterval, Pattern;
    bool RandomBatch, RandomMessage;
    std::vector<std::string> Lines; // in order, after "Initating Batch"
    std::vector<std::string> Absent;
  } cases[] = {
      {true,
       0,
       15,
       4,
       5,
       1,
       false,
       true,
       {"  BatchStartTime = 2024-06-01 12:00:00", "  BatchRepeatInterval = 15 minutes", "  RepeatCount = 4",
        "  MessageSendInterval = 5000 msec", "  RandomizeMessageSendInterval = True",
        "  RandomizeMessageOrder = False", "  ReceiverSendPattern = RANDOM"},
       {"  RandomizeBatchInterval = False", "  RandomizeBatchInterval = True"}},
      {true,
       7,
       2,
       0,
       0,
       2,
       false,
       false,
       {"  BatchStartTime = 2024-06-01 12:00:00", "  BatchRepeatInterval = 2 days",
        "  RepeatCount = Unlimited", "  MessageSendInterval = 0 msec",
        "  RandomizeMessageSendInterval = False", "  ReceiverSendPattern = ALL"},
       {}},
      {false,
       1,
       30,
       -2,
       1,
       0,
       true,
       false,
       {"  BatchRepeatInterval = 30 seconds", "  RandomizeBatchInterval = True", "  RepeatCount = Unlimited",
        "  MessageSendInterval = 1000 msec", "  ReceiverSendPattern = SEQUNETIAL"},
       {"  BatchRepeatInterval = 30 hours"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Lines[0]);
    FLog.Clear();
    TReplayBatch batch = MakeBatch("Lines", 1, 1);
    if (c.StartTime)
      batch.Settings().SetBatchStartTime(Start());
    batch.Settings().SetBatchRepeatUnit(c.Unit);
    batch.Settings().SetBatchRepeatInterval(c.Interval);
    batch.Settings().SetBatchRepeatCount(c.Count);
    batch.Settings().SetMessageInterval(c.MessageInterval);
    batch.Settings().SetReceiverSendPattern(c.Pattern);
    batch.Settings().SetRandomizeBatchRepeatInterval(c.RandomBatch);
    batch.Settings().SetRandomizeMessageInterval(c.RandomMessage);
    TFakeBatchClock clock(Start());
    TBatchPlayer player(batch, std::make_shared<TRecordingSink>(clock), &FCommands, clock);
    int at = FLog.IndexOf("Initating Batch");
    ASSERT_GE(at, 0);
    for (const auto &line : c.Lines) {
      const int next = FLog.IndexOf(line, at + 1);
      ASSERT_GT(next, at) << line;
      at = next;
    }
    for (const auto &line : c.Absent)
      EXPECT_FALSE(FLog.HasLineEndingWith(line)) << line;
  }
}

TEST_F(BatchPlayerTest, BackToBackCyclesPlayWithoutWaitsAndQueueInGroups) {
  // One message, 10,000 cycles, no interval: nothing waits, and the cycles
  // reach the queue 4,096 at a time instead of one queue call each.
  TReplayBatch batch = MakeBatch("Flood", 1, 2);
  batch.Settings().SetBatchRepeatInterval(0);
  batch.Settings().SetBatchRepeatCount(10000);
  const auto items = Play(batch, 9);
  EXPECT_TRUE(FClock->Waits().empty());
  ASSERT_EQ(items.size(), 10000u);
  std::map<int, size_t> perCall;
  for (size_t i = 0; i < items.size(); ++i) {
    ++perCall[items[i].BatchIndex];
    ASSERT_EQ(items[i].Host, ReceiverHost(0)) << "each cycle starts at the first receiver";
  }
  EXPECT_EQ(perCall, (std::map<int, size_t>{{0, 4096}, {1, 4096}, {2, 1808}}));
  EXPECT_TRUE(FLog.HasLineEndingWith("Batch Flood sent 1 of 10000 time(s)."));
  EXPECT_TRUE(FLog.HasLineEndingWith("Batch Flood sent 10000 of 10000 time(s)."));
  EXPECT_TRUE(FLog.HasLineEndingWith("Ending batch job Flood after 10000 batches sent."));
  const auto commands = Commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].Param, 9);
}

TEST_F(BatchPlayerTest, RandomOrderIsKeptWhenCyclesAreGrouped) {
  // The draws for order and receivers come in the same sequence whether the
  // cycles are queued one by one (a second apart) or together.
  auto play = [&](int32_t AInterval) {
    TEngineRandom::Seed(99);
    TReplayBatch batch = MakeBatch("Shuffled", 4, 3);
    batch.Settings().SetBatchRepeatInterval(AInterval);
    batch.Settings().SetBatchRepeatCount(50);
    batch.Settings().SetRandomizeMessageOrder(true);
    batch.Settings().SetReceiverSendPattern(1);
    std::vector<std::string> order;
    for (const auto &item : Play(batch))
      order.push_back(item.Text + "@" + item.Host);
    return order;
  };
  const auto grouped = play(0);
  const auto spaced = play(1);
  ASSERT_EQ(grouped.size(), 200u);
  EXPECT_EQ(grouped, spaced);
}

namespace {
// Refuses the first ARefusals queue calls as a full engine queue would, and
// holds at most ACapacity messages.
class TFullSink : public TRecordingSink {
public:
  TFullSink(TBatchClock &AClock, int ARefusals, uint64_t ACapacity)
      : TRecordingSink(AClock), FRefusals(ARefusals), FCapacity(ACapacity) {}
  bool TryEnqueueBatch(TSysLogMessageList &messages, std::string &reason) override {
    if (FRefusals > 0 || messages.size() > FCapacity) {
      --FRefusals;
      reason = "queue full";
      return false;
    }
    EnqueueBatch(messages);
    return true;
  }
  bool Fits(uint64_t count, uint64_t bytes, std::string &reason) const override {
    (void)bytes;
    reason = "queue full";
    return count <= FCapacity;
  }
  uint64_t Capacity() const override { return FCapacity; }

private:
  int FRefusals;
  uint64_t FCapacity;
};
} // namespace

TEST_F(BatchPlayerTest, FullQueueHoldsBackToBackCyclesAndDropsScheduledOnes) {
  struct TCase {
    const char *Name;
    int32_t Interval;    // seconds between cycle starts
    int Refusals;        // queue calls refused before there is room
    uint64_t Capacity;   // the most the queue ever holds
    size_t Arrived;      // messages queued in the end
    size_t Waits;        // waits of the player
    const char *Warning; // logged for the messages lost, or ""
  } cases[] = {
      // Due at once: the cycles wait a millisecond at a time until they fit.
      {"Flood", 0, 3, 1000, 6, 3, ""},
      // A cycle on its schedule is given up, the next one comes on time.
      {"Paced", 10, 1, 1000, 4, 2, "Batch Paced: 2 message(s) not queued: queue full"},
      // A cycle that can never fit is given up at once instead of waiting for ever.
      {"Huge", 0, 0, 1, 0, 0, "Batch Huge: 2 message(s) not queued: queue full"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    FLog.Clear();
    TReplayBatch batch = MakeBatch(c.Name, 2, 1);
    batch.Settings().SetBatchRepeatInterval(c.Interval);
    batch.Settings().SetBatchRepeatCount(3);
    TFakeBatchClock clock(Start());
    auto sink = std::make_shared<TFullSink>(clock, c.Refusals, c.Capacity);
    TBatchPlayer player(batch, sink, &FCommands, clock);
    TEvent stop;
    player.Play(stop);
    EXPECT_EQ(sink->Count(), c.Arrived);
    EXPECT_EQ(clock.Waits().size(), c.Waits);
    if (*c.Warning)
      EXPECT_TRUE(FLog.HasLineEndingWith(c.Warning));
    else
      EXPECT_FALSE(FLog.HasLineContaining("not queued"));
    EXPECT_EQ(Commands().size(), 1u) << "the batch ends either way";
  }
}

TEST_F(BatchPlayerTest, StopEndsABatchThatNeverWaits) {
  // The real clock and thread: an endless batch with no interval plays without
  // a single wait, and still ends at the stop, with what it played queued.
  TReplayBatch batch = MakeBatch("Endless", 1, 1);
  batch.Settings().SetBatchRepeatInterval(0);
  batch.Settings().SetBatchRepeatCount(0);
  TSysLogMessageQueue queue;
  auto player =
      std::make_unique<TBatchPlayer>(batch, std::make_shared<TSignalledQueueSink>(queue), &FCommands);
  ASSERT_TRUE(player->ThreadStart());
  size_t taken = 0;
  ASSERT_TRUE(WaitFor([&] {
    taken += queue.GetAll().size();
    return taken >= 10000;
  }));
  EXPECT_TRUE(player->ThreadStop(true, INFINITE_WAIT));
  EXPECT_TRUE(FLog.HasLineEndingWith("Batch thread for Endless shutting down"));
  EXPECT_TRUE(Commands().empty());
}
