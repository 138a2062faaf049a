#include "foundation/CustomThread.h"

#include "foundation/Log.h"

#include <unistd.h>

TCustomThread::TCustomThread() = default;

TCustomThread::~TCustomThread() {
  // Stop and join: a thread must never outlive the object it runs on.
  ThreadStop(true, INFINITE_WAIT);
  std::lock_guard<std::mutex> guard(FHandleMutex);
  if (FThread.joinable()) {
    // Destroyed from its own body (the last owner let go there): it cannot join
    // itself, and it is about to return anyway.
    if (FThread.get_id() == std::this_thread::get_id())
      FThread.detach();
    else
      FThread.join();
  }
}

bool TCustomThread::ThreadStart(bool waitTillStarted, uint32_t ms) {
  if (FStarted.load())
    return false;

  FFinishedEvent.Reset();
  FShouldFinishEvent.Reset();
  FStartedEvent.Reset();
  BeforeThreadStart(waitTillStarted);
  FTerminated.store(false);

  {
    std::lock_guard<std::mutex> guard(FHandleMutex);
    try {
      FThread = std::thread(&TCustomThread::ThreadProc, this);
    } catch (const std::system_error &) {
      FThreadId.store(0);
      FTerminated.store(true);
      return false;
    }
    FRunning.store(true);
  }
  FStarted.store(true);
  if (waitTillStarted)
    FStartedEvent.Wait(ms);
  AfterThreadStart();
  return true;
}

bool TCustomThread::OnOwnThread() {
  std::lock_guard<std::mutex> guard(FHandleMutex);
  return FThread.get_id() == std::this_thread::get_id();
}

void TCustomThread::ThreadProc() {
  FThreadId.store(static_cast<uint32_t>(::gettid()));
  FStartedEvent.Set();
  try {
    Execute();
  } catch (const std::exception &e) {
    FException = std::current_exception();
    LogError("Unhandled exception in thread 0x%.8X: %s", FThreadId.load(), std::string(e.what()));
  } catch (...) {
    FException = std::current_exception();
    LogError("Unhandled exception in thread 0x%.8X", FThreadId.load());
  }
  FFinishedEvent.Set();
}

bool TCustomThread::ThreadStop(bool waitTillFinished, uint32_t ms) {
  bool result = BeforeThreadStop(false);
  if (!FRunning.load())
    return result;

  FTerminated.store(true);
  FShouldFinishEvent.Set();
  if (!waitTillFinished || OnOwnThread())
    return result;

  result = FFinishedEvent.Wait(ms);
  if (!result)
    return false; // still running: keep the thread so a later stop or the destructor joins it

  {
    std::lock_guard<std::mutex> guard(FHandleMutex);
    if (FThread.joinable())
      FThread.join();
    FRunning.store(false);
  }
  AfterThreadStop();
  return result;
}
