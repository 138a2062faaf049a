#pragma once
// Fakes and helpers for the batch tests: a clock the test drives,
// and a sink that records what a player queues and when.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "engine/batches/BatchClock.h"
#include "engine/core/MessageSink.h"
#include "model/BatchSettings.h"

// A clock that only moves when a wait lets it: WaitUntil jumps straight to the
// deadline and returns a time-out, until the test's budget of waits is used up;
// then it waits for the stop event, as a long wait would (so a batch played on
// the test's own thread needs a repeat count).
class TFakeBatchClock : public TBatchClock {
public:
  // Starts at the local time ALocalStart (read by the zone of TZ as it is now).
  explicit TFakeBatchClock(TDateTime ALocalStart, int AWaitBudget = 1000)
      : FUtcStart(LocalToUTC(ALocalStart)), FWaitBudget(AWaitBudget) {}
  // Starts at the UTC time AUtcStart: the way to start inside the local hour
  // that repeats when summer time ends.
  static std::unique_ptr<TFakeBatchClock> AtUtc(TDateTime AUtcStart, int AWaitBudget = 1000);
  int64_t SteadyMilliseconds() override;
  TDateTime UtcNow() override;
  TBatchWaitResult WaitUntil(int64_t deadlineMs, TEvent &stop) override;

  int64_t Elapsed();
  std::vector<int64_t> Waits(); // the length of each wait, in order

private:
  std::mutex FLock;
  TDateTime FUtcStart;
  int64_t FNow = 0;
  int FWaitBudget;
  std::vector<int64_t> FWaits;
};

struct TQueued {
  std::string Text;    // the message's content
  std::string Host;    // destination host
  int Port = 0;        // destination port
  int64_t At = 0;      // clock time when queued
  int BatchIndex = -1; // which EnqueueBatch call, -1 for a single Enqueue
};

class TRecordingSink : public TMessageSink {
public:
  explicit TRecordingSink(TBatchClock &AClock) : FClock(AClock) {}
  void Enqueue(TSysLogMessagePtr message) override;
  void EnqueueBatch(TSysLogMessageList &messages) override;
  std::vector<TQueued> Items();
  size_t Count();

private:
  TQueued Record(const TSysLogMessagePtr &AMessage, int ABatch);
  TBatchClock &FClock;
  std::mutex FLock;
  std::vector<TQueued> FItems;
  int FBatches = 0;
};

// A BSD message whose text is AText.
TSysLogMessagePtr MakeMessage(const std::string &AText);

// A batch named AName with the messages "m0".."m<N-1>" and the receivers
// r0..r<R-1> (hosts "10.0.0.<i+1>", port 514 + i); the remaining settings are
// the defaults, to be set by the test.
TReplayBatch MakeBatch(const std::string &AName, int AMessages, int AReceivers);

// Host of receiver i in MakeBatch.
std::string ReceiverHost(int AIndex);

// Polls ACondition until it holds; false only if it never does within a minute
// (a hang guard, not a timing check).
bool WaitFor(const std::function<bool()> &ACondition);
