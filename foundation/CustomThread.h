#pragma once
// Base class of every worker thread. One object owns at most one thread, started
// by ThreadStart and stopped cooperatively by ThreadStop: the body waits on
// ShouldFinishEvent() (together with its own work events) and returns when it is
// set.
//
// Single-use: a thread object runs once. After a stop Started() stays true and
// the should-finish event stays set, so ThreadStart on a stopped object returns
// false and starts nothing (no hook, no thread); a new run needs a new object.
// Owners of threads that run again make new ones (the player makes a new
// distributor, with new senders, at every start-up).
//
// No exception leaves a thread body: one that escapes Execute is logged at error
// level and the finished event is still set. Destroying the object stops the
// thread and joins it; a subclass whose Execute uses the subclass's own fields
// stops the thread in its own destructor (ThreadStop(true, INFINITE_WAIT)) before
// those fields go away.
#include "foundation/platform/Event.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

class TCustomThread {
public:
  TCustomThread();
  virtual ~TCustomThread();
  TCustomThread(const TCustomThread &) = delete;
  TCustomThread &operator=(const TCustomThread &) = delete;

  // False when the object has already been started, or the thread could not be made.
  bool ThreadStart(bool waitTillStarted = false, uint32_t ms = INFINITE_WAIT);
  // Requests the stop; with waitTillFinished, waits up to ms for the body to
  // return and joins it (result: the body returned in time).
  bool ThreadStop(bool waitTillFinished, uint32_t ms = INFINITE_WAIT);

  bool Terminated() const { return FTerminated.load(); }
  bool Started() const { return FStarted.load(); }
  // Kernel id of the thread (gettid), 0 until the thread has begun; kept after a stop.
  uint32_t ThreadId() const { return FThreadId.load(); }

  // The object's recursive lock, for subclasses' queues and fields. Also usable
  // with std::lock_guard (lock/unlock).
  void Lock() { FCriticalSection.lock(); }
  void Unlock() { FCriticalSection.unlock(); }
  void lock() { Lock(); }
  void unlock() { Unlock(); }

  TEvent &ShouldFinishEvent() { return FShouldFinishEvent; }
  TEvent &FinishedEvent() { return FFinishedEvent; }
  TEvent &StartedEvent() { return FStartedEvent; }

protected:
  // The thread body; runs on the new thread. The result is ignored.
  virtual bool Execute() { return true; }
  virtual bool BeforeThreadStart(bool /*waitTillStarted*/) { return true; }
  virtual bool AfterThreadStart() { return true; }
  virtual bool BeforeThreadStop(bool /*waitTillFinished*/) { return true; }
  virtual bool AfterThreadStop() { return true; }
  virtual void ThreadException() {}

  // The exception that escaped Execute, if any (set on the thread before the
  // finished event).
  std::exception_ptr FException;

private:
  void ThreadProc();
  bool OnOwnThread();

  std::recursive_mutex FCriticalSection;
  std::mutex FHandleMutex; // guards FThread between start, stop and destruction
  std::thread FThread;
  std::atomic<uint32_t> FThreadId{0};
  TEvent FFinishedEvent;
  TEvent FShouldFinishEvent;
  TEvent FStartedEvent;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FStarted{false};
  std::atomic<bool> FRunning{false}; // a thread exists that has not been joined
};
