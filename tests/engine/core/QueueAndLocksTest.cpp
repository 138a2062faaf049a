#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "engine/core/LockableObject.h"
#include "engine/core/SignalledQueue.h"
#include "engine/core/StopWatch.h"
#include "engine/core/vlqSlimReadWriteLock.h"

namespace {
using TIntQueue = TSignalledQueue<int>;
std::unique_ptr<int> Item(int v) { return std::make_unique<int>(v); }

// Producer p puts p * APerProducer + 0, 1, 2 ... in order, by turns in batches of
// ten and one by one.
std::vector<std::thread> StartProducers(TIntQueue &AQueue, int AProducers, int APerProducer) {
  std::vector<std::thread> threads;
  for (int p = 0; p < AProducers; ++p)
    threads.emplace_back([&AQueue, p, APerProducer] {
      for (int i = 0; i < APerProducer; i += 10) {
        std::vector<std::unique_ptr<int>> batch;
        for (int k = 0; k < 10; ++k)
          batch.push_back(Item(p * APerProducer + i + k));
        if (i % 20 == 0)
          AQueue.EnqueueBatch(batch);
        else
          for (auto &item : batch)
            AQueue.Enqueue(std::move(item));
      }
    });
  return threads;
}
} // namespace

TEST(SignalledQueue, SignalDiscipline) {
  TIntQueue queue;
  EXPECT_FALSE(queue.Event().IsSet());

  // An empty batch still signals; the consumer then finds nothing.
  std::vector<std::unique_ptr<int>> empty;
  queue.EnqueueBatch(empty);
  EXPECT_TRUE(queue.Event().IsSet());
  auto none = queue.GetAll();
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(queue.Event().IsSet()) << "GetAll leaves the event alone";

  // DequeueAll on an empty queue: null, event reset.
  EXPECT_EQ(queue.DequeueAll(), nullptr);
  EXPECT_FALSE(queue.Event().IsSet());

  // Dequeue resets the event only when it empties the queue.
  queue.Enqueue(Item(1));
  queue.Enqueue(Item(2));
  EXPECT_EQ(*queue.Peek(), 1);
  EXPECT_EQ(*queue.Dequeue(), 1);
  EXPECT_TRUE(queue.Event().IsSet());
  EXPECT_EQ(*queue.Extract(), 2);
  EXPECT_FALSE(queue.Event().IsSet());
  EXPECT_THROW(queue.Dequeue(), std::runtime_error);
  EXPECT_EQ(queue.Peek(), nullptr);

  // The batch's items move in order; the caller's list is left empty.
  std::vector<std::unique_ptr<int>> batch;
  for (int i = 0; i < 5; ++i)
    batch.push_back(Item(i));
  queue.EnqueueBatch(batch);
  EXPECT_TRUE(batch.empty());
  EXPECT_EQ(queue.Count(), 5u);
  auto list = queue.DequeueAll();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 5u);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(*(*list)[i], i);
  EXPECT_FALSE(queue.Event().IsSet());

  queue.Enqueue(Item(9));
  queue.Clear();
  EXPECT_EQ(queue.Count(), 0u);
  EXPECT_TRUE(queue.Event().IsSet()) << "Clear leaves the event alone";
}

// Many producers, one consumer that resets the event before taking the backlog:
// every item arrives exactly once, in each producer's own order, and the consumer
// never sleeps while items wait.
TEST(SignalledQueue, ProducersAndOneConsumerLoseNothing) {
  TIntQueue queue;
  constexpr int producers = 4, perProducer = 20000;
  std::vector<std::thread> threads = StartProducers(queue, producers, perProducer);
  std::vector<int> last(producers, -1);
  int received = 0;
  while (received < producers * perProducer) {
    ASSERT_TRUE(queue.Event().Wait(10000)) << "consumer starved with " << received << " received";
    queue.Event().Reset();
    for (auto &item : queue.GetAll()) {
      int p = *item / perProducer, i = *item % perProducer;
      ASSERT_GT(i, last[p]);
      last[p] = i;
      ++received;
    }
  }
  for (auto &t : threads)
    t.join();
  EXPECT_EQ(queue.Count(), 0u);
}

// A drain registered with the queue: producers that find none under way take
// the backlog out on their own threads, a consumer thread takes what comes while
// one is, and together they still see every item once, in each producer's order.
// Once the drain is taken back, items wait in the queue with the event set.
TEST(SignalledQueue, ProducersDrainInOrderWhileADrainIsRegistered) {
  TIntQueue queue;
  constexpr int producers = 4, perProducer = 20000;
  struct TRecorder : TQueueDrain {
    TIntQueue &Queue;
    std::vector<int> Last = std::vector<int>(producers, -1);
    int Received = 0;
    int OnProducers = 0;
    std::thread::id Consumer;
    bool InOrder = true;
    explicit TRecorder(TIntQueue &AQueue) : Queue(AQueue) {}
    void DrainQueued() override {
      if (std::this_thread::get_id() != Consumer)
        ++OnProducers;
      for (auto &item : Queue.GetAll()) {
        int p = *item / perProducer, i = *item % perProducer;
        InOrder = InOrder && i > Last[p];
        Last[p] = i;
        ++Received;
      }
    }
  } drain(queue);
  std::atomic<bool> done{false};
  std::thread consumer([&] {
    while (!done.load()) {
      if (queue.Event().Wait(20)) {
        queue.Event().Reset();
        queue.Drain(drain);
      }
    }
  });
  drain.Consumer = consumer.get_id();
  queue.SetDrain(&drain);
  std::vector<std::thread> threads = StartProducers(queue, producers, perProducer);
  for (auto &t : threads)
    t.join();
  queue.Drain(drain);
  done = true;
  consumer.join();
  EXPECT_EQ(drain.Received, producers * perProducer);
  EXPECT_TRUE(drain.InOrder);
  EXPECT_GT(drain.OnProducers, 0);
  EXPECT_EQ(queue.Count(), 0u);

  queue.SetDrain(nullptr);
  queue.Event().Reset();
  queue.Enqueue(Item(1));
  EXPECT_EQ(queue.Count(), 1u);
  EXPECT_TRUE(queue.Event().IsSet());
  EXPECT_EQ(drain.Received, producers * perProducer);
}

TEST(SlimReadWriteLock, StateProbe) {
  TvlqSlimReadWriteLock lock;
  EXPECT_EQ(lock.State(), mrswUnlocked);
  std::atomic<int> phase{0};
  std::thread holder([&] {
    lock.BeginRead();
    phase = 1;
    while (phase != 2)
      std::this_thread::yield();
    lock.EndRead();
    lock.BeginWrite();
    phase = 3;
    while (phase != 4)
      std::this_thread::yield();
    lock.EndWrite();
  });
  while (phase != 1)
    std::this_thread::yield();
  EXPECT_EQ(lock.State(), mrswReadLock);
  EXPECT_TRUE(lock.TryBeginRead());
  lock.EndRead();
  EXPECT_FALSE(lock.TryBeginWrite());
  phase = 2;
  while (phase != 3)
    std::this_thread::yield();
  EXPECT_EQ(lock.State(), mrswWriteLock);
  EXPECT_FALSE(lock.TryBeginRead());
  phase = 4;
  holder.join();
  EXPECT_EQ(lock.State(), mrswUnlocked);
}

TEST(SlimReadWriteLock, StandardGuardsHoldIt) {
  TvlqSlimReadWriteLock lock;
  {
    std::shared_lock reading(lock);
    EXPECT_EQ(lock.State(), mrswReadLock);
    EXPECT_FALSE(lock.TryBeginWrite());
  }
  {
    std::unique_lock writing(lock);
    EXPECT_EQ(lock.State(), mrswWriteLock);
    EXPECT_FALSE(lock.TryBeginRead());
  }
  EXPECT_EQ(lock.State(), mrswUnlocked);
}

TEST(LockableObject, StandardGuardHoldsItAgainstOtherThreads) {
  TLockableObject object;
  std::atomic<bool> taken{false};
  {
    std::lock_guard<TLockableObject> guard(object);
    // Recursive on the owning thread, refused to another.
    EXPECT_TRUE(object.try_lock());
    object.unlock();
    std::thread([&] { taken = object.try_lock(); }).join();
    EXPECT_FALSE(taken);
  }
  std::thread([&] {
    taken = object.try_lock();
    if (taken)
      object.unlock();
  }).join();
  EXPECT_TRUE(taken);
}

TEST(StopWatch, NegativeUntilStoppedThenElapsed) {
  TStopWatch watch = TStopWatch::StartNew();
  EXPECT_LT(watch.ElapsedMilliseconds(), 0.0);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  watch.Stop();
  EXPECT_GE(watch.ElapsedMilliseconds(), 1.0);
  // Each use times itself: two watches on two threads do not disturb each other.
  double a = 0, b = 0;
  std::thread t1([&] {
    auto w = TStopWatch::StartNew();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    w.Stop();
    a = w.ElapsedMilliseconds();
  });
  std::thread t2([&] {
    auto w = TStopWatch::StartNew();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    w.Stop();
    b = w.ElapsedMilliseconds();
  });
  t1.join();
  t2.join();
  EXPECT_GT(a, 0.0);
  EXPECT_GE(b, 19.0);
}
