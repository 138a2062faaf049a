#pragma once
// A first-in first-out queue with a manual-reset event that is set whenever
// something is put in. Producers on any thread, one consumer. The queue owns what
// it holds: putting an item in hands it over, taking it out hands it back.
//
// The consumer resets the event first and then takes the whole backlog with
// GetAll, so an item added in between is either taken now or has set the event
// again: the consumer never sleeps while items wait. Producers set the event
// after leaving the lock: the consumer they wake finds the lock free, and an item
// it takes early only costs it one wake-up that finds nothing.
//
// A consumer may also register a drain (SetDrain): a producer that finds no one
// draining then takes the backlog out itself, on its own thread, instead of
// waking the consumer. One drain runs at a time, so the backlog still leaves in
// order; a producer that finds a drain running sets the event, as without one.
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/core/LockableObject.h"
#include "foundation/platform/Event.h"

// What takes a queue's backlog out; the queue runs it under its drain lock.
class TQueueDrain {
public:
  virtual void DrainQueued() = 0;

protected:
  ~TQueueDrain() = default;
};

template <class T> class TSignalledQueue : public TLockableObject {
public:
  using TItem = std::unique_ptr<T>;
  using TQueue = std::deque<TItem>;
  using TList = std::vector<TItem>;

  TSignalledQueue() = default;

  // The event the consumer waits on.
  TEvent &Event() { return FEvent; }

  void Enqueue(TItem value) {
    {
      std::lock_guard<TLockableObject> guard(*this);
      FQueue.push_back(std::move(value));
    }
    Signal();
  }

  // Appends every item in order and sets the event once (also for an empty list).
  // The items move into the queue; the caller's list is left empty.
  void EnqueueBatch(TList &batch) {
    {
      std::lock_guard<TLockableObject> guard(*this);
      for (auto &item : batch)
        FQueue.push_back(std::move(item));
    }
    batch.clear();
    Signal();
  }
  void EnqueueBatch(TList &&batch) { EnqueueBatch(batch); }

  // From now on producers run ADrain when no drain is running; null ends that.
  // Returns once no producer runs the previous one any more.
  void SetDrain(TQueueDrain *ADrain) {
    std::lock_guard<std::mutex> guard(FDrainLock);
    FDrain = ADrain;
  }

  // Runs ADrain under the drain lock: no producer drains at the same time.
  void Drain(TQueueDrain &ADrain) {
    std::lock_guard<std::mutex> guard(FDrainLock);
    ADrain.DrainQueued();
  }

  // The whole backlog in one swap under the lock; never null, maybe empty.
  // The event is not touched.
  TQueue GetAll() {
    TQueue taken;
    std::lock_guard<TLockableObject> guard(*this);
    taken.swap(FQueue);
    return taken;
  }

  TItem Dequeue() {
    std::lock_guard<TLockableObject> guard(*this);
    if (FQueue.empty())
      throw std::runtime_error("Unbalanced stack or queue operation");
    TItem item = std::move(FQueue.front());
    FQueue.pop_front();
    if (FQueue.empty())
      FEvent.Reset();
    return item;
  }
  TItem Extract() { return Dequeue(); }

  // Every item, oldest first, and the event reset; null when nothing waited.
  std::unique_ptr<TList> DequeueAll() {
    std::lock_guard<TLockableObject> guard(*this);
    FEvent.Reset();
    if (FQueue.empty())
      return nullptr;
    auto list = std::make_unique<TList>();
    list->reserve(FQueue.size());
    for (auto &item : FQueue)
      list->push_back(std::move(item));
    FQueue.clear();
    return list;
  }

  // The oldest item, still owned by the queue; null when the queue is empty.
  T *Peek() {
    std::lock_guard<TLockableObject> guard(*this);
    return FQueue.empty() ? nullptr : FQueue.front().get();
  }

  // Empties the queue without touching the event. The queue owns its items, so
  // they are freed rather than left behind.
  void Clear() {
    TQueue old;
    {
      std::lock_guard<TLockableObject> guard(*this);
      old.swap(FQueue);
    }
  }

  void TrimExcess() {
    std::lock_guard<TLockableObject> guard(*this);
    FQueue.shrink_to_fit();
  }

  size_t Count() {
    std::lock_guard<TLockableObject> guard(*this);
    return FQueue.size();
  }
  // A deque grows by blocks and has no capacity of its own to report.
  size_t Capacity() { return Count(); }

private:
  // After a put: drain here when a drain is registered and none runs, else wake
  // the consumer (which drains under the same lock).
  void Signal() {
    std::unique_lock<std::mutex> drain(FDrainLock, std::try_to_lock);
    if (drain.owns_lock() && FDrain) {
      FDrain->DrainQueued();
      return;
    }
    if (drain.owns_lock())
      drain.unlock();
    FEvent.Set();
  }

  TQueue FQueue;
  TEvent FEvent;
  std::mutex FDrainLock;
  TQueueDrain *FDrain = nullptr;
};
