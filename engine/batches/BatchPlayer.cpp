#include "engine/batches/BatchPlayer.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "engine/batches/EngineRandom.h"
#include "engine/core/EngineCommandQueue.h"
#include "engine/core/QueueBudget.h"
#include "foundation/ClientText.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "model/RecordText.h"
#include "model/SysLogMessage.h"

namespace {

constexpr int64_t MsPerMinute = 60 * 1000;
constexpr int64_t MsPerHour = 60 * MsPerMinute;
constexpr int64_t MsPerDay = 24 * MsPerHour;
// The most messages of back-to-back cycles gathered for one queue call.
constexpr size_t MaxGroupMessages = 4096;

int64_t DateTimeToMs(TDateTime AValue) { return DateTimeToMSecs(AValue); }
TDateTime MsToDateTime(int64_t AValue) { return MSecsToDateTime(AValue); }

std::string DateTimeText(int64_t AMs) {
  int year, month, day, hour, minute, second, ms;
  DecodeDateTime(MsToDateTime(AMs), year, month, day, hour, minute, second, ms);
  return Format("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", year, month, day, hour, minute, second);
}

} // namespace

TBatchPlayer::TBatchPlayer(const TReplayBatch &ABatch, std::shared_ptr<TMessageSink> ASink,
                           TEngineCommandQueue *ACommands, TBatchClock &AClock)
    : FSink(std::move(ASink)), FClock(AClock), FCommands(ACommands) {
  FBatchSettings = std::make_unique<TBatchSettings>(ABatch.Settings());
  FBatchSettings->SetBatchCreated(LocalToUTC(Now()));
  FBatchSettings->SetMsgCount(static_cast<int32_t>(ABatch.MessageCount()));

  const TBatchSettings &settings = *FBatchSettings;
  FName = settings.BatchName();
  FRandomizeBatchInterval = settings.RandomizeBatchRepeatInterval();
  FBatchInterval = settings.BatchRepeatInterval();
  // A unit the player does not know counts as days.
  switch (settings.BatchRepeatUnit()) {
  case WireValue(TBatchRepeatUnit::Minutes):
    FIntervalUnit = TBatchRepeatUnit::Minutes;
    break;
  case WireValue(TBatchRepeatUnit::Hours):
    FIntervalUnit = TBatchRepeatUnit::Hours;
    break;
  default:
    FIntervalUnit = TBatchRepeatUnit::Days;
  }
  FBatchRepeatCount = settings.BatchRepeatCount();
  FRandomizeMessageInterval = settings.RandomizeMessageInterval();
  FMessageInterval = settings.MessageInterval();
  FRandomizeMessages = settings.RandomizeMessageOrder();
  FHasStartTime = settings.HasStartTime();
  if (FHasStartTime)
    FStartTime = DateTimeToMs(settings.BatchStartTime());

  // A batch that cannot play is refused here, so the request that made it fails
  // with the reason instead of leaving a player that spins or reads past its lists.
  if (settings.ReceiverCount() == 0)
    throw std::runtime_error(Format("Batch %s has no receivers", EscapeForLog(FName)));
  const int32_t pattern = settings.ReceiverSendPattern();
  if (pattern < WireValue(TReceiverSendPattern::Sequential) || pattern > WireValue(TReceiverSendPattern::All))
    throw std::runtime_error(
        Format("Batch %s has an unknown receiver send pattern %d", EscapeForLog(FName), pattern));
  FReceiverSendPattern = static_cast<TReceiverSendPattern>(pattern);
  if (ABatch.MessageCount() == 0 && FBatchInterval >= 0)
    throw std::runtime_error(Format("Batch %s has no messages to repeat", EscapeForLog(FName)));

  FMessages.reserve(static_cast<size_t>(ABatch.MessageCount()));
  for (int i = 0; i < ABatch.MessageCount(); ++i)
    FMessages.push_back(ABatch.GetMessage(i).Clone());

  LogSettings();
}

TBatchPlayer::~TBatchPlayer() {
  // The owner stops the thread before releasing the player; make sure anyway, so
  // the body never runs on released fields.
  ThreadStop(true, INFINITE_WAIT);
}

void TBatchPlayer::LogSettings() {
  LogInfo("Initating Batch");
  if (FHasStartTime) {
    LogInfo("  BatchStartTime = %s", DateTimeText(FStartTime));
    if (FIntervalUnit == TBatchRepeatUnit::Minutes)
      LogInfo("  BatchRepeatInterval = %d minutes", FBatchInterval);
    else if (FIntervalUnit == TBatchRepeatUnit::Hours)
      LogInfo("  BatchRepeatInterval = %d hours", FBatchInterval);
    else
      LogInfo("  BatchRepeatInterval = %d days", FBatchInterval);
  } else {
    LogInfo("  BatchRepeatInterval = %d seconds", FBatchInterval);
    LogInfo(std::string("  RandomizeBatchInterval = ") + recordtext::BoolText(FRandomizeBatchInterval));
  }
  if (FBatchRepeatCount < 1)
    LogInfo("  RepeatCount = Unlimited");
  else
    LogInfo("  RepeatCount = %d", FBatchRepeatCount);
  LogInfo("  MessageSendInterval = %lld msec", static_cast<long long>(FMessageInterval) * 1000);
  LogInfo(std::string("  RandomizeMessageSendInterval = ") + recordtext::BoolText(FRandomizeMessageInterval));
  LogInfo(std::string("  RandomizeMessageOrder = ") + recordtext::BoolText(FRandomizeMessages));
  switch (FReceiverSendPattern) {
  case TReceiverSendPattern::Sequential:
    LogInfo("  ReceiverSendPattern = SEQUNETIAL");
    break;
  case TReceiverSendPattern::Random:
    LogInfo("  ReceiverSendPattern = RANDOM");
    break;
  case TReceiverSendPattern::All:
    LogInfo("  ReceiverSendPattern = ALL");
    break;
  default:
    break;
  }
}

std::string TBatchPlayer::BatchName() {
  std::lock_guard<TCustomThread> guard(*this);
  return FName;
}

int64_t TBatchPlayer::Tag() {
  std::lock_guard<TCustomThread> guard(*this);
  return FTag;
}

void TBatchPlayer::SetTag(int64_t ATag) {
  std::lock_guard<TCustomThread> guard(*this);
  FTag = ATag;
}

std::unique_ptr<TBatchSettings> TBatchPlayer::GetSettings() {
  std::lock_guard<TCustomThread> guard(*this);
  return std::make_unique<TBatchSettings>(FBatchSettings.get());
}

int64_t TBatchPlayer::NextBatchDelay(bool ACyclePlayed) {
  if (FHasStartTime) {
    const int64_t n = FBatchInterval > 0 ? FBatchInterval : 1;
    const int64_t step = n * (FIntervalUnit == TBatchRepeatUnit::Minutes ? MsPerMinute
                              : FIntervalUnit == TBatchRepeatUnit::Hours ? MsPerHour
                                                                         : MsPerDay);
    const TDateTime utcNow = FClock.UtcNow();
    const int64_t now = DateTimeToMs(UTCToLocal(utcNow));
    if (now >= FStartTime) {
      // Jump straight to the first schedule point after now.
      FStartTime += ((now - FStartTime) / step + 1) * step;
    } else if (ACyclePlayed) {
      // The cycle just played was this point's, even when the wall clock reads
      // a little short of it (the wait and the wall clock are two clocks read
      // at different moments, and the system time may be stepped back): a
      // point is played once.
      FStartTime += step;
    }
    LogDebug("Will send next Batch at %s", DateTimeText(FStartTime));
    // Schedule points are wall-clock times; the wait is the real time to the
    // next one, so a change to or from summer time between now and then does
    // not move the cycle by an hour.
    const int64_t wait = DateTimeToMs(LocalToUTC(MsToDateTime(FStartTime))) - DateTimeToMs(utcNow);
    return wait > 0 ? wait : 0;
  }
  if (FBatchInterval < 0)
    return FBatchInterval;
  const int64_t interval = static_cast<int64_t>(FBatchInterval) * 1000;
  return FRandomizeBatchInterval ? TEngineRandom::RandomRange(0, interval) : interval;
}

int64_t TBatchPlayer::NextMessageDelay() {
  const int64_t interval = static_cast<int64_t>(FMessageInterval) * 1000;
  return FRandomizeMessageInterval ? TEngineRandom::RandomRange(0, interval) : interval;
}

int64_t TBatchPlayer::NextMessageIndex(int64_t AIndex) {
  const int64_t count = static_cast<int64_t>(FMessages.size());
  if (FRandomizeMessages)
    return TEngineRandom::Random(count);
  return AIndex + 1 >= count ? 0 : AIndex + 1;
}

TSysLogMessageList TBatchPlayer::BuildSendList() {
  const std::unique_ptr<TBatchSettings> settings = GetSettings();
  const int64_t receivers = static_cast<int64_t>(settings->ReceiverCount());
  const size_t picks = FMessages.size();
  TSysLogMessageList list;
  list.reserve(FReceiverSendPattern == TReceiverSendPattern::All ? picks * static_cast<size_t>(receivers)
                                                                 : picks);

  auto addClone = [&](int64_t AIndex, int64_t AReceiver) {
    TSysLogMessagePtr clone = FMessages[static_cast<size_t>(AIndex)]->Clone();
    const TDestinationHost &receiver = settings->GetReceiver(static_cast<int>(AReceiver));
    clone->SetDestinationHost(receiver.Host());
    clone->SetDestinationPort(receiver.Port());
    list.push_back(std::move(clone));
  };

  int64_t index = -1;
  int64_t nextReceiver = 0;
  for (size_t pick = 0; pick < picks; ++pick) {
    index = NextMessageIndex(index);
    switch (FReceiverSendPattern) {
    case TReceiverSendPattern::Sequential:
      addClone(index, nextReceiver);
      nextReceiver = nextReceiver + 1 >= receivers ? 0 : nextReceiver + 1;
      break;
    case TReceiverSendPattern::Random:
      addClone(index, TEngineRandom::Random(receivers));
      break;
    case TReceiverSendPattern::All:
      // Every message of the cycle goes to every receiver.
      for (int64_t j = 0; j < receivers; ++j)
        addClone(index, j);
      break;
    }
  }
  return list;
}

void TBatchPlayer::PostRemove() {
  if (FCommands)
    FCommands->Post(WM_REMOVEBATCH, Tag());
}

bool TBatchPlayer::Execute() {
  Play(ShouldFinishEvent());
  return true;
}

// One play of the batch: where it stands in its cycle and on its schedule.
struct TBatchPlayer::TPlayState {
  // The name as the log lines show it: a client's text, escaped and cut.
  std::string Name;
  // The wait before the next step, in milliseconds.
  int64_t Delay = 0;
  // When the cycle being played began, on the steady clock.
  int64_t CycleStart = 0;
  int64_t Cycles = 0;
  // The entries of the cycle's list sent so far; when messages go one at a
  // time, also the entry sent next.
  size_t Sent = 0;
  TSysLogMessageList List;
  // The length of the cycle's list; handing the whole list on empties it.
  size_t Total = 0;
  // Whole cycles played but not yet queued: cycles that follow each other with
  // no wait go to the queue together, so a small batch repeated back to back
  // costs one queue signal per group instead of one per cycle.
  TSysLogMessageList Pending;
  // The cycle being played followed the one before it without a wait.
  bool BackToBack = false;
};

void TBatchPlayer::Play(TEvent &AStop) {
  TPlayState state = BeginPlay();
  for (;;) {
    const std::optional<TBatchWaitResult> outcome = WaitForStep(state, AStop);
    if (!outcome)
      return;
    if (state.Sent == 0)
      BeginCycle(state);
    if (*outcome == TBatchWaitResult::Stopped) {
      // The cycles already played are handed on; the stop only ends what follows.
      QueuePending(state, AStop, false);
      LogInfo("Batch thread for %s shutting down", state.Name);
      return;
    }
    SendStep(state);
    if (FMessageInterval > 0 && state.Sent < state.Total) {
      state.Delay = NextMessageDelay();
      LogDebug("Message Wait Time = %lld msec", static_cast<long long>(state.Delay));
      continue;
    }
    const bool lastCycle = EndCycle(state);
    if (!lastCycle)
      PrepareNextCycle(state);
    HandOnPlayedCycles(state, AStop, lastCycle);
    if (lastCycle) {
      PostRemove();
      return;
    }
  }
}

TBatchPlayer::TPlayState TBatchPlayer::BeginPlay() {
  TPlayState state;
  state.Name = EscapeForLog(BatchName());
  state.CycleStart = FClock.SteadyMilliseconds();
  state.Delay = FHasStartTime ? NextBatchDelay(false) : 0;
  state.List = BuildSendList();
  state.Total = state.List.size();
  return state;
}

std::optional<TBatchWaitResult> TBatchPlayer::WaitForStep(TPlayState &AState, TEvent &AStop) {
  const bool waits = AState.Delay > 0 || FMessageInterval > 0;
  if (AState.Sent == 0)
    AState.BackToBack = AState.Cycles > 0 && !waits;
  if (!waits)
    return AStop.IsSet() ? TBatchWaitResult::Stopped : TBatchWaitResult::TimedOut;
  // Paced messages keep their shortest pause of a millisecond; a batch sent
  // whole waits only when its schedule asks for it.
  const int64_t deadline = FClock.SteadyMilliseconds() + (AState.Delay < 2 ? 1 : AState.Delay);
  try {
    return FClock.WaitUntil(deadline, AStop);
  } catch (const std::system_error &e) {
    LogInfo("Wait failed with error %d for batch thread for %s: %s", e.code().value(), AState.Name,
            std::string(e.what()));
  } catch (const std::exception &e) {
    LogInfo("Wait failed with error %d for batch thread for %s: %s", 0, AState.Name, std::string(e.what()));
  }
  return std::nullopt;
}

void TBatchPlayer::BeginCycle(TPlayState &AState) {
  AState.CycleStart = FClock.SteadyMilliseconds();
  LogDebug("Commence sending batch %s", AState.Name);
}

void TBatchPlayer::SendStep(TPlayState &AState) {
  LogDebug("Batch %s sending messages", AState.Name);
  if (FMessageInterval <= 0) {
    const size_t count = AState.List.size();
    if (AState.Pending.empty())
      AState.Pending = std::move(AState.List);
    else
      std::move(AState.List.begin(), AState.List.end(), std::back_inserter(AState.Pending));
    AState.List.clear();
    AState.Sent += count;
  } else if (AState.Sent < AState.Total) {
    TSysLogMessagePtr &message = AState.List[AState.Sent];
    std::string full;
    if (!FSink->TryEnqueue(message, full)) {
      LogWarn("Batch %s: 1 message(s) not queued: %s", AState.Name, full);
      message.reset();
    }
    ++AState.Sent;
  }
  LogDebug("Batch %s. Sent %d of %d messages.", AState.Name, static_cast<int>(AState.Sent),
           static_cast<int>(AState.Total));
}

bool TBatchPlayer::EndCycle(TPlayState &AState) {
  ++AState.Cycles;
  if (FBatchInterval < 0) {
    LogInfo("Batch %s sent. Not set to repeat.", AState.Name);
    return true;
  }
  if (FBatchRepeatCount <= 0)
    return false;
  LogInfo("Batch %s sent %lld of %d time(s).", AState.Name, static_cast<long long>(AState.Cycles),
          FBatchRepeatCount);
  if (AState.Cycles < FBatchRepeatCount)
    return false;
  LogInfo("Ending batch job %s after %lld batches sent.", AState.Name, static_cast<long long>(AState.Cycles));
  return true;
}

void TBatchPlayer::PrepareNextCycle(TPlayState &AState) {
  if (FHasStartTime) {
    // Measured from now to the next schedule point: the cycle just played is
    // already behind us and must not shorten the wait a second time.
    AState.Delay = NextBatchDelay(true);
  } else {
    AState.Delay = NextBatchDelay(true) - (FClock.SteadyMilliseconds() - AState.CycleStart);
    if (AState.Delay < 0)
      AState.Delay = 0;
  }
  AState.Sent = 0;
  AState.List = BuildSendList();
  AState.Total = AState.List.size();
}

void TBatchPlayer::HandOnPlayedCycles(TPlayState &AState, TEvent &AStop, bool ALastCycle) {
  // The group goes to the queue before any wait, before the batch ends, and
  // once it is large enough that holding it back would only delay the senders.
  const bool chained = !ALastCycle && AState.Delay == 0;
  if (!chained || AState.Pending.size() >= std::min<uint64_t>(MaxGroupMessages, FSink->Capacity()))
    QueuePending(AState, AStop, chained || AState.BackToBack);
}

void TBatchPlayer::QueuePending(TPlayState &AState, TEvent &AStop, bool AWaitForRoom) {
  TSysLogMessageList &pending = AState.Pending;
  if (pending.empty())
    return;
  const size_t count = pending.size();
  std::string full;
  bool queued = FSink->TryEnqueueBatch(pending, full);
  // Cycles due at once have no moment of their own to keep: rather than lose
  // them to a queue that is full only because the senders lag, they wait for
  // room while the batch runs, as long as they could ever fit. Their bytes
  // are counted only then: a group that is queued at once leaves the list.
  const uint64_t bytes = !queued && AWaitForRoom ? TQueueBudget::BytesOfAll(pending) : 0;
  if (AWaitForRoom && count <= FSink->Capacity() && bytes <= FSink->ByteCapacity()) {
    while (!queued && !AStop.IsSet()) {
      try {
        FClock.WaitUntil(FClock.SteadyMilliseconds() + 1, AStop);
      } catch (const std::exception &) {
        break;
      }
      std::string reason;
      if (FSink->Fits(count, bytes, reason))
        queued = FSink->TryEnqueueBatch(pending, full);
    }
  }
  // A group that does not fit in what the engine may hold is not queued; the
  // count says what the receivers miss.
  if (!queued) {
    LogWarn("Batch %s: %d message(s) not queued: %s", AState.Name, static_cast<int>(count), full);
    pending.clear();
  }
}
