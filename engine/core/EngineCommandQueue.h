#pragma once
// The engine's command queue: the thread-safe stand-in for the window messages
// that the endpoint and the batch players post to the service thread. Posting
// never blocks and never waits for the service thread; the service thread's
// control loop takes the commands and acts on them one by one.
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "foundation/platform/Event.h"

// Command numbers: WM_USER_BASE plus one per command. They never leave the
// process, and the control loop passes over a number it does not know, so a new
// command takes the next free number and no other command changes.
constexpr int32_t WM_USER_BASE = 0x0400;
constexpr int32_t WM_RECONFIGURE = WM_USER_BASE + 1; // reload the configuration
constexpr int32_t WM_REMOVEBATCH = WM_USER_BASE + 2; // parameter: the finished player's tag

struct TEngineCommand {
  int32_t Command = 0;
  int64_t Param = 0;
};

class TEngineCommandQueue {
public:
  TEngineCommandQueue() = default;
  virtual ~TEngineCommandQueue() = default;
  TEngineCommandQueue(const TEngineCommandQueue &) = delete;
  TEngineCommandQueue &operator=(const TEngineCommandQueue &) = delete;

  // Appends a command and signals the event; returns at once.
  virtual void Post(int32_t command, int64_t param = 0);

  // Takes the oldest command, waiting up to timeoutMs (INFINITE_WAIT: no limit)
  // for one to arrive. False when none came in time.
  bool Take(TEngineCommand &command, int64_t timeoutMs);
  // Takes every waiting command, oldest first, without waiting.
  std::vector<TEngineCommand> TakeAll();
  size_t Count() const;

  // Set while commands wait; a control loop may wait on it together with other events.
  TEvent &Signal() { return FSignal; }

private:
  mutable std::mutex FLock;
  std::deque<TEngineCommand> FCommands;
  TEvent FSignal;
};
