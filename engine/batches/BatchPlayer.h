#pragma once
// Plays one batch: each cycle builds clones of the batch's messages addressed to
// its receivers by the send pattern and puts them into the engine's queue, all at
// once or one at a time, on the batch's schedule. When the last cycle has been
// played it posts WM_REMOVEBATCH with its tag so the engine drops it from the
// running-batch list.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/batches/BatchClock.h"
#include "engine/core/MessageSink.h"
#include "foundation/CustomThread.h"
#include "model/BatchSettings.h"

class TEngineCommandQueue;

class TBatchPlayer : public TCustomThread {
public:
  // Copies the batch's settings and messages; the caller keeps ABatch. Raises
  // (with the reason in the message) for a batch that cannot run: a start time
  // that does not decode, no receivers, a send pattern other than 0, 1 or 2, or
  // a repeating batch without messages. The thread is not started.
  // ASink is the engine's queue (TSignalledQueueSink) or a test's own.
  // ACommands may be null (nothing is posted then).
  TBatchPlayer(const TReplayBatch &ABatch, std::shared_ptr<TMessageSink> ASink,
               TEngineCommandQueue *ACommands, TBatchClock &AClock = TSystemBatchClock::Instance());
  ~TBatchPlayer() override;

  std::string BatchName();
  int64_t Tag();
  void SetTag(int64_t ATag);
  // A copy of the settings, owned by the caller.
  std::unique_ptr<TBatchSettings> GetSettings();

  // Plays the batch on the calling thread until it ends or AStop is set; the
  // thread body runs it with the should-finish event. Tests drive it directly.
  void Play(TEvent &AStop);

protected:
  bool Execute() override;

private:
  struct TPlayState;

  // The steps of Play: BeginPlay once, then the others in this order on each
  // pass of its loop.
  TPlayState BeginPlay();
  // Waits for the next message or cycle, or sees the stop; nothing when the
  // wait itself failed (logged).
  std::optional<TBatchWaitResult> WaitForStep(TPlayState &AState, TEvent &AStop);
  void BeginCycle(TPlayState &AState);
  // The cycle's whole list onto the played cycles, or its next message into the queue.
  void SendStep(TPlayState &AState);
  // Counts the cycle just played; true when it was the batch's last.
  bool EndCycle(TPlayState &AState);
  void PrepareNextCycle(TPlayState &AState);
  // Hands the played cycles to the queue unless the next cycle follows at once
  // and the group is still small.
  void HandOnPlayedCycles(TPlayState &AState, TEvent &AStop, bool ALastCycle);
  // The played cycles to the queue as one group. With AWaitForRoom a group that
  // could ever fit waits for room while the batch runs; a group not queued is
  // given up with a warning.
  void QueuePending(TPlayState &AState, TEvent &AStop, bool AWaitForRoom);

  // ACyclePlayed: a cycle has just been played for the current schedule point.
  int64_t NextBatchDelay(bool ACyclePlayed);
  int64_t NextMessageDelay();
  int64_t NextMessageIndex(int64_t AIndex);
  TSysLogMessageList BuildSendList();
  void PostRemove();
  void LogSettings();

  std::unique_ptr<TBatchSettings> FBatchSettings;
  TSysLogMessageList FMessages;
  bool FRandomizeBatchInterval = false;
  int32_t FBatchInterval = 0;
  TBatchRepeatUnit FIntervalUnit = TBatchRepeatUnit::Days;
  int32_t FBatchRepeatCount = 0;
  bool FRandomizeMessageInterval = false;
  int32_t FMessageInterval = 0;
  bool FRandomizeMessages = false;
  TReceiverSendPattern FReceiverSendPattern = TReceiverSendPattern::Sequential;
  std::shared_ptr<TMessageSink> FSink;
  TBatchClock &FClock;
  TEngineCommandQueue *FCommands = nullptr;
  int64_t FTag = 0;
  bool FHasStartTime = false;
  // Schedule points as milliseconds on the local wall-clock scale, so repeated
  // steps add exactly and never drift.
  int64_t FStartTime = 0;
  std::string FName;
};
