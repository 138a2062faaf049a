#include "engine/batches/BatchPlayer.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "engine/batches/EngineRandom.h"
#include "engine/core/EngineCommands.h"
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

void TBatchPlayer::Play(TEvent &AStop) {
  // The name as the log lines show it: a client's text, escaped and cut.
  const std::string name = EscapeForLog(BatchName());
  int64_t cycleStart = FClock.SteadyMilliseconds();
  int64_t delay = FHasStartTime ? NextBatchDelay(false) : 0;
  int64_t cycles = 0;
  int64_t position = -1;
  size_t sent = 0;
  TSysLogMessageList list = BuildSendList();
  // The length of the cycle's list; queuing the whole list at once empties it.
  size_t total = list.size();
  // Whole cycles played but not yet queued: cycles that follow each other with
  // no wait go to the queue together, so a small batch repeated back to back
  // costs one queue signal per group instead of one per cycle.
  TSysLogMessageList pending;
  // The cycle being played followed the one before it without a wait.
  bool backToBack = false;
  bool done = false;

  auto queuePending = [&](bool AWaitForRoom) {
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
      LogWarn("Batch %s: %d message(s) not queued: %s", name, static_cast<int>(count), full);
      pending.clear();
    }
  };

  while (!done) {
    TBatchWaitResult outcome = TBatchWaitResult::TimedOut;
    const bool waits = delay > 0 || FMessageInterval > 0;
    if (sent == 0)
      backToBack = cycles > 0 && !waits;
    if (waits) {
      // Paced messages keep their shortest pause of a millisecond; a batch sent
      // whole waits only when its schedule asks for it.
      const int64_t deadline = FClock.SteadyMilliseconds() + (delay < 2 ? 1 : delay);
      try {
        outcome = FClock.WaitUntil(deadline, AStop);
      } catch (const std::system_error &e) {
        LogInfo("Wait failed with error %d for batch thread for %s: %s", e.code().value(), name,
                std::string(e.what()));
        return;
      } catch (const std::exception &e) {
        LogInfo("Wait failed with error %d for batch thread for %s: %s", 0, name, std::string(e.what()));
        return;
      }
    } else if (AStop.IsSet()) {
      outcome = TBatchWaitResult::Stopped;
    }

    if (sent == 0) {
      cycleStart = FClock.SteadyMilliseconds();
      LogDebug("Commence sending batch %s", name);
    }
    if (outcome == TBatchWaitResult::Stopped) {
      // The cycles already played are handed on; the stop only ends what follows.
      queuePending(false);
      LogInfo("Batch thread for %s shutting down", name);
      return;
    }

    LogDebug("Batch %s sending messages", name);
    if (FMessageInterval <= 0) {
      const size_t count = list.size();
      if (pending.empty())
        pending = std::move(list);
      else
        std::move(list.begin(), list.end(), std::back_inserter(pending));
      list.clear();
      position += static_cast<int64_t>(count);
      sent += count;
    } else if (total > 0) {
      if (position < 0 || position >= static_cast<int64_t>(total))
        position = 0;
      std::string full;
      if (!FSink->TryEnqueue(list[static_cast<size_t>(position)], full)) {
        LogWarn("Batch %s: 1 message(s) not queued: %s", name, full);
        list[static_cast<size_t>(position)].reset();
      }
      ++position;
      ++sent;
    }
    LogDebug("Batch %s. Sent %d of %d messages.", name, static_cast<int>(sent), static_cast<int>(total));

    if (FMessageInterval > 0 && sent < total) {
      delay = NextMessageDelay();
      LogDebug("Message Wait Time = %lld msec", static_cast<long long>(delay));
      continue;
    }

    ++cycles;
    bool remove = false;
    if (FBatchInterval < 0) {
      LogInfo("Batch %s sent. Not set to repeat.", name);
      done = true;
      remove = true;
    } else if (FBatchRepeatCount > 0) {
      LogInfo("Batch %s sent %lld of %d time(s).", name, static_cast<long long>(cycles), FBatchRepeatCount);
      done = cycles >= FBatchRepeatCount;
      if (done) {
        LogInfo("Ending batch job %s after %lld batches sent.", name, static_cast<long long>(cycles));
        remove = true;
      }
    }
    if (!done) {
      if (FHasStartTime) {
        // Measured from now to the next schedule point: the cycle just played is
        // already behind us and must not shorten the wait a second time.
        delay = NextBatchDelay(true);
      } else {
        delay = NextBatchDelay(true) - (FClock.SteadyMilliseconds() - cycleStart);
        if (delay < 0)
          delay = 0;
      }
      sent = 0;
      list = BuildSendList();
      total = list.size();
    }
    // The group goes to the queue before any wait, before the batch ends, and
    // once it is large enough that holding it back would only delay the senders.
    const bool chained = !done && delay == 0;
    if (!chained || pending.size() >= std::min<uint64_t>(MaxGroupMessages, FSink->Capacity()))
      queuePending(chained || backToBack);
    if (remove)
      PostRemove();
  }
}
