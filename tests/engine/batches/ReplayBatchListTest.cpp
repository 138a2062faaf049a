/*
 * Checks how TReplayBatchList owns running players: adding, replacing, removing by name or tag,
 * clearing and destroying. Real players run on the system clock and queue into a shared recording
 * sink, and a finished one posts a command to the fixture's queue. Since a stopped player logs a
 * shutdown line, the tests count those lines to see which players have ended and when.
 */
#include <gtest/gtest.h>

#include "BatchTestSupport.h"
#include "engine/batches/ReplayBatchList.h"
#include "engine/core/EngineCommandQueue.h"

namespace {

class ReplayBatchListTest : public ::testing::Test {
protected:
  // The shutdown counts are exact totals, so each test has to begin with an empty log.
  void SetUp() override { FLog.Clear(); }

  // A player on the real clock; with an hour between cycles it waits after its
  // first cycle until it is stopped.
  std::unique_ptr<TBatchPlayer> Player(const std::string &AName, int32_t ARepeatInterval = 3600,
                                       int32_t ARepeatCount = 0) {
    TReplayBatch batch = MakeBatch(AName, 1, 1);
    batch.Settings().SetBatchRepeatInterval(ARepeatInterval);
    batch.Settings().SetBatchRepeatCount(ARepeatCount);
    return std::make_unique<TBatchPlayer>(batch, FSink, &FCommands);
  }

  TLogCapture FLog;
  // Players keep a plain pointer to this queue. Each test's list is a local of the test body, so
  // it is destroyed, and its players with it, before the queue goes.
  TEngineCommandQueue FCommands;
  std::shared_ptr<TRecordingSink> FSink = std::make_shared<TRecordingSink>(TSystemBatchClock::Instance());
};

} // namespace

TEST_F(ReplayBatchListTest, AddingARunningNameStopsAndReplacesItOthersKeepRunning) {
  TReplayBatchList list;
  // The repeat counts 5 and 9 serve as marks: finding 9 later proves that the second "Nightly"
  // took the place of the first.
  const int64_t first = list.Add(Player("Nightly", 3600, 5));
  list.Add(Player("nightly"));
  const int64_t second = list.Add(Player("Nightly", 3600, 9));
  EXPECT_NE(first, second);
  // The replaced player has stopped before Add returned.
  EXPECT_EQ(FLog.CountLinesEndingWith("Batch thread for Nightly shutting down"), 1u);
  const auto settings = list.GetAllBatchSettings();
  ASSERT_EQ(settings->Count(), 2);
  // The replacement goes to the end rather than into the old slot, so "nightly", added second, now
  // comes first.
  EXPECT_EQ(settings->GetSettings(0).BatchName(), "nightly");
  EXPECT_EQ(settings->GetSettings(1).BatchName(), "Nightly");
  EXPECT_EQ(settings->GetSettings(1).BatchRepeatCount(), 9);
  EXPECT_EQ(settings->GetSettings(1).MsgCount(), 1);
  list.ClearAll();
  EXPECT_EQ(list.Count(), 0u);
  // One line from the replacement and one from ClearAll make two.
  EXPECT_EQ(FLog.CountLinesEndingWith("Batch thread for Nightly shutting down"), 2u);
  EXPECT_EQ(FLog.CountLinesEndingWith("Batch thread for nightly shutting down"), 1u);
}

TEST_F(ReplayBatchListTest, RemoveByNameIsExactAndReportsUnknownNames) {
  TReplayBatchList list;
  list.Add(Player("Nightly"));
  // Only the case differs, and the running "Nightly" must survive the failed attempt, as the
  // successful removal below shows.
  EXPECT_FALSE(list.RemoveIfExists("nightly"));
  EXPECT_TRUE(FLog.HasLineEndingWith("Batch nightly not found"));
  EXPECT_TRUE(list.RemoveIfExists("Nightly"));
  EXPECT_TRUE(FLog.HasLineEndingWith("Batch thread for Nightly shutting down"));
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.GetAllBatchSettings()->Count(), 0);
}

TEST_F(ReplayBatchListTest, FinishedBatchIsRemovedByItsOwnTagOnly) {
  TReplayBatchList list;
  const int64_t waiting = list.Add(Player("Waiting"));
  // An interval of -1 makes this player end by itself after playing, while "Waiting" sits out its
  // hour.
  const int64_t once = list.Add(Player("Once", -1));
  EXPECT_NE(waiting, once);
  // What the service thread does with the command the finished player posts.
  TEngineCommand command;
  // Blocks until the player's thread has posted its command, so no polling is needed.
  ASSERT_TRUE(FCommands.Take(command, INFINITE_WAIT));
  EXPECT_EQ(command.Command, WM_REMOVEBATCH);
  // The command carries the tag that Add returned, not the name, so a late command cannot hit a
  // newer batch of the same name.
  EXPECT_EQ(command.Param, once);
  EXPECT_TRUE(list.Remove(command.Param));
  EXPECT_TRUE(FLog.HasLineEndingWith("Found batch Once by Tag. Removing"));
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.GetAllBatchSettings()->GetSettings(0).BatchName(), "Waiting");
  // The same command arriving again (or after a clear) finds nothing.
  EXPECT_FALSE(list.Remove(command.Param));
  EXPECT_TRUE(FLog.HasLineEndingWith("Batch player not found by Tag"));
  EXPECT_EQ(list.Count(), 1u);
}

TEST_F(ReplayBatchListTest, DestroyingTheListStopsItsPlayers) {
  {
    // The inner block destroys the list before the log is read. The checks do not wait, so both
    // players must have stopped by the time the destructor returns.
    TReplayBatchList list;
    list.Add(Player("A"));
    list.Add(Player("B"));
  }
  EXPECT_TRUE(FLog.HasLineEndingWith("Batch thread for A shutting down"));
  EXPECT_TRUE(FLog.HasLineEndingWith("Batch thread for B shutting down"));
}
