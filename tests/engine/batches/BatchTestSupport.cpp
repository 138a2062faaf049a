/*
 * Lets batch code run without real delays and records what it queues. The fake clock keeps one
 * millisecond counter: WaitUntil moves it to the deadline, UtcNow adds it to the UTC start, and
 * the sink stamps each item with the reading of the clock it was given. Clock and sink each guard
 * their state with their own mutex and hand out copies, so a test can look while another thread
 * plays.
 */
#include "BatchTestSupport.h"
#include "TestSupport.h"

#include <algorithm>
#include <chrono>

#include "foundation/Log.h"
#include "model/SysLogMessage.h"

int64_t TFakeBatchClock::SteadyMilliseconds() {
  std::lock_guard<std::mutex> guard(FLock);
  return FNow;
}

std::unique_ptr<TFakeBatchClock> TFakeBatchClock::AtUtc(TDateTime AUtcStart, int AWaitBudget) {
  // The constructor takes local time and converts it, so 0.0 is a placeholder that the next line
  // overwrites with the UTC start.
  auto clock = std::make_unique<TFakeBatchClock>(0.0, AWaitBudget);
  clock->FUtcStart = AUtcStart;
  return clock;
}

TDateTime TFakeBatchClock::UtcNow() {
  std::lock_guard<std::mutex> guard(FLock);
  // Real time runs evenly in UTC; the wall clock follows from it by the zone (TZ).
  return MSecsToDateTime(DateTimeToMSecs(FUtcStart) + FNow);
}

TBatchWaitResult TFakeBatchClock::WaitUntil(int64_t deadlineMs, TEvent &stop) {
  {
    // The lock ends with this block, so other threads can still read the clock while the wait
    // below blocks.
    std::lock_guard<std::mutex> guard(FLock);
    if (!stop.IsSet() && FWaitBudget > 0) {
      --FWaitBudget;
      // A passed deadline still uses up one wait but never turns the clock back: at 500, a
      // deadline of 300 records -200 and leaves 500.
      FWaits.push_back(deadlineMs - FNow);
      if (deadlineMs > FNow)
        FNow = deadlineMs;
      return TBatchWaitResult::TimedOut;
    }
  }
  // Budget used up: behave like a long wait that only a stop ends.
  stop.Wait(INFINITE_WAIT);
  return TBatchWaitResult::Stopped;
}

int64_t TFakeBatchClock::Elapsed() { return SteadyMilliseconds(); }

std::vector<int64_t> TFakeBatchClock::Waits() {
  std::lock_guard<std::mutex> guard(FLock);
  return FWaits;
}

// Both callers already hold FLock, which is not recursive, so Record must not lock it again.
TQueued TRecordingSink::Record(const TSysLogMessagePtr &AMessage, int ABatch) {
  TQueued item;
  item.Text = AMessage->MessageContent();
  item.Host = AMessage->DestinationHost();
  item.Port = AMessage->DestinationPort();
  item.At = FClock.SteadyMilliseconds();
  item.BatchIndex = ABatch;
  return item;
}

void TRecordingSink::Enqueue(TSysLogMessagePtr message) {
  std::lock_guard<std::mutex> guard(FLock);
  FItems.push_back(Record(message, -1));
}

void TRecordingSink::EnqueueBatch(TSysLogMessageList &messages) {
  std::lock_guard<std::mutex> guard(FLock);
  // An empty list still takes a number, while a single Enqueue takes none.
  const int batch = FBatches++;
  for (auto &message : messages)
    FItems.push_back(Record(message, batch));
  messages.clear();
}

std::vector<TQueued> TRecordingSink::Items() {
  std::lock_guard<std::mutex> guard(FLock);
  return FItems;
}

size_t TRecordingSink::Count() {
  std::lock_guard<std::mutex> guard(FLock);
  return FItems.size();
}

TSysLogMessagePtr MakeMessage(const std::string &AText) {
  auto message = std::make_unique<TBSDSysLogMessage>();
  message->SetMessageContent(AText);
  return message;
}

std::string ReceiverHost(int AIndex) { return "10.0.0." + std::to_string(AIndex + 1); }

TReplayBatch MakeBatch(const std::string &AName, int AMessages, int AReceivers) {
  TReplayBatch batch;
  batch.Settings().SetBatchName(AName);
  for (int i = 0; i < AMessages; ++i)
    batch.AddMessage(MakeMessage("m" + std::to_string(i)));
  for (int i = 0; i < AReceivers; ++i) {
    auto receiver = std::make_unique<TDestinationHost>();
    receiver->SetName("r" + std::to_string(i));
    receiver->SetHost(ReceiverHost(i));
    receiver->SetPort(static_cast<uint16_t>(514 + i));
    batch.Settings().AddReceiver(std::move(receiver));
  }
  return batch;
}

bool WaitFor(const std::function<bool()> &ACondition) {
  return testsupport::WaitUntil(ACondition, std::chrono::minutes(1));
}
