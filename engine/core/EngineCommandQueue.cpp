/*
 * Keeps commands in a deque under FLock, with FSignal set and reset in the same locked section
 * that changes or checks the deque, so a waiter cannot miss a Post.
 */
#include "engine/core/EngineCommandQueue.h"

#include <chrono>

void TEngineCommandQueue::Post(int32_t command, int64_t param) {
  std::lock_guard<std::mutex> guard(FLock);
  FCommands.push_back(TEngineCommand{command, param});
  FSignal.Set();
}

bool TEngineCommandQueue::Take(TEngineCommand &command, int64_t timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const bool infinite = timeoutMs < 0 || timeoutMs == static_cast<int64_t>(INFINITE_WAIT);
  const auto deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(FLock);
      // Looked at before the deadline, so a timeout of 0 still takes a waiting command.
      if (!FCommands.empty()) {
        command = FCommands.front();
        FCommands.pop_front();
        if (FCommands.empty())
          FSignal.Reset();
        return true;
      }
      // Reset under the lock: a Post after this point sets the event again.
      FSignal.Reset();
    }
    int64_t waitMs = static_cast<int64_t>(INFINITE_WAIT);
    if (!infinite) {
      waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // The cast truncates, so less than 1 ms left counts as timed out.
      if (waitMs <= 0)
        return false;
    }
    // Waits without FLock so that Post can get in; the loop then looks again, as another taker may
    // have emptied the deque.
    WaitForEvents({&FSignal}, waitMs);
  }
}

std::vector<TEngineCommand> TEngineCommandQueue::TakeAll() {
  std::lock_guard<std::mutex> guard(FLock);
  std::vector<TEngineCommand> result(FCommands.begin(), FCommands.end());
  FCommands.clear();
  FSignal.Reset();
  return result;
}

size_t TEngineCommandQueue::Count() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FCommands.size();
}
