#include "LogCapture.h"
#include "TestSupport.h"
#include "foundation/CustomThread.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

// ---------------------------------------------------------------- events

TEST(EventTest, ManualResetStaysSetUntilReset) {
  TEvent e;
  EXPECT_FALSE(e.IsSet());
  EXPECT_FALSE(e.Wait(0));
  e.Set();
  e.Set(); // setting twice is one set
  EXPECT_TRUE(e.Wait(0));
  EXPECT_TRUE(e.Wait(INFINITE_WAIT)); // still set: nothing consumed it
  e.Reset();
  EXPECT_FALSE(e.IsSet());
  EXPECT_FALSE(e.Wait(0));
}

TEST(EventTest, WaitForEventsReturnsLowestSetIndexOrMinusOne) {
  TEvent a, b, c;
  EXPECT_EQ(WaitForEvents({&a, &b, &c}, 0), -1);
  c.Set();
  EXPECT_EQ(WaitForEvents({&a, &b, &c}, INFINITE_WAIT), 2);
  b.Set();
  EXPECT_EQ(WaitForEvents({&a, &b, &c}, INFINITE_WAIT), 1);
  a.Set();
  EXPECT_EQ(WaitForEvents({&a, &b, &c}, INFINITE_WAIT), 0);
  a.Reset();
  b.Reset();
  c.Reset();
  EXPECT_EQ(WaitForEvents({&a, &b, &c}, 1), -1);
}

TEST(EventTest, SetFromAnotherThreadWakesAWaiter) {
  TEvent go, done;
  std::thread t([&] {
    if (WaitForEvents({&go}, INFINITE_WAIT) == 0)
      done.Set();
  });
  go.Set();
  EXPECT_TRUE(done.Wait(INFINITE_WAIT));
  t.join();
}

// The descriptor sockets poll beside their data: readable exactly while the
// event is set, whether it was set before the descriptor was asked for or after.
TEST(EventTest, HandleIsReadableExactlyWhileSet) {
  auto readable = [](int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
  };
  TEvent early(true);
  EXPECT_TRUE(readable(early.Handle()));
  early.Reset();
  EXPECT_FALSE(readable(early.Handle()));
  TEvent late;
  const int fd = late.Handle();
  EXPECT_FALSE(readable(fd));
  late.Set();
  late.Set();
  EXPECT_TRUE(readable(fd));
  late.Reset();
  EXPECT_FALSE(readable(fd));
}

// Many threads waiting on shared events, each set and reset many times over: no
// wake-up is lost and no waiter outlives its wait (run under the sanitizers).
TEST(EventTest, WakeUpsAreNeverLostBetweenManyThreads) {
  constexpr int KRounds = 2000;
  TEvent stop, work, answered;
  std::atomic<int> pending{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i)
    waiters.emplace_back([&] {
      for (;;) {
        const int which = WaitForEvents({&stop, &work}, INFINITE_WAIT);
        if (which == 0)
          return;
        work.Reset();
        if (pending.exchange(0) > 0)
          answered.Set();
      }
    });
  for (int round = 0; round < KRounds; ++round) {
    answered.Reset();
    pending.store(1);
    work.Set();
    ASSERT_TRUE(answered.Wait(INFINITE_WAIT)) << round;
  }
  stop.Set();
  for (auto &t : waiters)
    t.join();
}

// Threads that end as soon as their wait is over, while the setter may still be
// waking the others: every thread sees the event, and no thread's end trips
// over a setter that still holds its waiter.
TEST(EventTest, ThreadsMayEndRightAfterTheirWait) {
  constexpr int KRounds = 300, KThreads = 4;
  for (int round = 0; round < KRounds; ++round) {
    TEvent go;
    std::atomic<int> woken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < KThreads; ++i)
      threads.emplace_back([&] {
        if (WaitForEvents({&go}, INFINITE_WAIT) == 0)
          ++woken;
      });
    go.Set();
    for (auto &t : threads)
      t.join();
    ASSERT_EQ(woken.load(), KThreads) << round;
  }
}

// ---------------------------------------------------------------- threads

namespace {

// Waits for the stop request with no time-out, as the engine's workers do.
class TWaitingThread : public TCustomThread {
public:
  ~TWaitingThread() override { ThreadStop(true, INFINITE_WAIT); }
  std::atomic<int> Runs{0};
  std::atomic<int> Stops{0};
  std::atomic<int> Starts{0};
  TEvent Waiting;

protected:
  bool Execute() override {
    ++Runs;
    Waiting.Set();
    WaitForEvents({&ShouldFinishEvent()}, INFINITE_WAIT);
    return true;
  }
  bool BeforeThreadStart(bool) override {
    ++Starts;
    return true;
  }
  bool AfterThreadStop() override {
    ++Stops;
    return true;
  }
};

class TQuickThread : public TCustomThread {
public:
  ~TQuickThread() override { ThreadStop(true, INFINITE_WAIT); }
};

class TThrowingThread : public TCustomThread {
public:
  ~TThrowingThread() override { ThreadStop(true, INFINITE_WAIT); }

protected:
  bool Execute() override { throw std::runtime_error("body failed"); }
};

class TRefusingStop : public TCustomThread {
protected:
  bool BeforeThreadStop(bool waitTillFinished) override {
    LastFlag = waitTillFinished;
    return false;
  }

public:
  bool LastFlag = true;
};

} // namespace

TEST(CustomThreadTest, StopWhileWaitingEndsTheBodyAndClosesTheThread) {
  TWaitingThread t;
  ASSERT_TRUE(t.ThreadStart(true, INFINITE_WAIT));
  ASSERT_TRUE(t.Waiting.Wait(INFINITE_WAIT));
  EXPECT_TRUE(t.Started());
  EXPECT_FALSE(t.Terminated());
  EXPECT_NE(t.ThreadId(), 0u);
  EXPECT_TRUE(t.ThreadStop(true, INFINITE_WAIT));
  EXPECT_TRUE(t.Terminated());
  EXPECT_TRUE(t.FinishedEvent().IsSet());
  EXPECT_EQ(t.Stops.load(), 1);
  // Closed: a further stop only runs the hook; the object never runs again
  // (single-use): it stays started and asked to finish, and a start runs no
  // hook and no body.
  EXPECT_TRUE(t.ThreadStop(true, INFINITE_WAIT));
  EXPECT_EQ(t.Stops.load(), 1);
  EXPECT_FALSE(t.ThreadStart(false, INFINITE_WAIT));
  EXPECT_TRUE(t.Started());
  EXPECT_TRUE(t.ShouldFinishEvent().IsSet());
  EXPECT_EQ(t.Runs.load(), 1);
  EXPECT_EQ(t.Starts.load(), 1);
}

TEST(CustomThreadTest, SecondStartOnAStartedObjectDoesNothing) {
  TWaitingThread t;
  ASSERT_TRUE(t.ThreadStart(false, INFINITE_WAIT));
  EXPECT_FALSE(t.ThreadStart(true, INFINITE_WAIT));
  EXPECT_EQ(t.Starts.load(), 1);
  EXPECT_TRUE(t.ThreadStop(true, INFINITE_WAIT));
  EXPECT_EQ(t.Runs.load(), 1);
}

TEST(CustomThreadTest, StopOfANeverStartedObjectOnlyAsksTheHookWithFalse) {
  TRefusingStop t;
  EXPECT_FALSE(t.ThreadStop(true, INFINITE_WAIT));
  EXPECT_FALSE(t.LastFlag);
  EXPECT_FALSE(t.Terminated());
  TQuickThread q;
  EXPECT_TRUE(q.ThreadStop(true, 10));
}

TEST(CustomThreadTest, BodyThatReturnsOnItsOwnSetsFinishedAndALaterStopSucceeds) {
  TQuickThread t;
  ASSERT_TRUE(t.ThreadStart(false, INFINITE_WAIT));
  ASSERT_TRUE(t.FinishedEvent().Wait(INFINITE_WAIT));
  EXPECT_TRUE(t.ThreadStop(true, INFINITE_WAIT));
}

TEST(CustomThreadTest, NonWaitingStopThenWaitingStop) {
  TWaitingThread t;
  ASSERT_TRUE(t.ThreadStart(true, INFINITE_WAIT));
  EXPECT_TRUE(t.ThreadStop(false, INFINITE_WAIT));
  EXPECT_TRUE(t.ShouldFinishEvent().IsSet());
  EXPECT_TRUE(t.ThreadStop(true, INFINITE_WAIT));
  EXPECT_EQ(t.Stops.load(), 1);
}

TEST(CustomThreadTest, DestroyingARunningObjectStopsAndJoinsIt) {
  {
    auto t = std::make_unique<TWaitingThread>();
    ASSERT_TRUE(t->ThreadStart(false, INFINITE_WAIT));
    ASSERT_TRUE(t->Waiting.Wait(INFINITE_WAIT));
  } // would hang or crash if the thread were left running
  // The base class alone also joins in its destructor.
  TCustomThread base;
  ASSERT_TRUE(base.ThreadStart(false, INFINITE_WAIT));
}

TEST(CustomThreadTest, EscapingExceptionIsLoggedAndFinishedIsStillSet) {
  TLogCapture log;
  {
    TThrowingThread t;
    ASSERT_TRUE(t.ThreadStart(false, INFINITE_WAIT));
    EXPECT_TRUE(t.ThreadStop(true, INFINITE_WAIT));
    EXPECT_TRUE(t.FinishedEvent().IsSet());
  }
  const auto errors = log.Matching(" ERROR - ");
  ASSERT_EQ(errors.size(), 1u) << log.Dump();
  EXPECT_NE(errors[0].find("body failed"), std::string::npos);
}
