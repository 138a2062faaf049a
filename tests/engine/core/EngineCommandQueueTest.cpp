/*
 * Checks that commands leave the queue in the order posted and that its signal is set while
 * commands wait, whether they are taken singly, all together or from another thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/core/EngineCommandQueue.h"

TEST(EngineCommandQueueTest, PostsArriveInOrderAndSignal) {
  TEngineCommandQueue queue;
  EXPECT_FALSE(queue.Signal().IsSet());
  queue.Post(WM_REMOVEBATCH, 17);
  queue.Post(WM_RECONFIGURE);
  EXPECT_TRUE(queue.Signal().IsSet());
  EXPECT_EQ(WM_RECONFIGURE, 1025);
  EXPECT_EQ(WM_REMOVEBATCH, 1026);

  TEngineCommand command;
  ASSERT_TRUE(queue.Take(command, 0));
  EXPECT_EQ(command.Command, WM_REMOVEBATCH);
  EXPECT_EQ(command.Param, 17);
  // One command is still queued, so the signal stays set until the Take that empties the queue.
  EXPECT_TRUE(queue.Signal().IsSet());
  ASSERT_TRUE(queue.Take(command, 0));
  EXPECT_EQ(command.Command, WM_RECONFIGURE);
  EXPECT_FALSE(queue.Signal().IsSet());
  EXPECT_FALSE(queue.Take(command, 0));

  queue.Post(1, 1);
  queue.Post(2, 2);
  const auto all = queue.TakeAll();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].Command, 1);
  EXPECT_EQ(all[1].Command, 2);
  EXPECT_EQ(queue.Count(), 0u);
  EXPECT_FALSE(queue.Signal().IsSet());
}

TEST(EngineCommandQueueTest, TakeWakesForACommandPostedByAnotherThread) {
  TEngineCommandQueue queue;
  std::thread poster([&] { queue.Post(WM_REMOVEBATCH, 5); });
  TEngineCommand command;
  // The post may come before or during this wait; both must yield the command.
  ASSERT_TRUE(queue.Take(command, INFINITE_WAIT));
  EXPECT_EQ(command.Param, 5);
  poster.join();
}
