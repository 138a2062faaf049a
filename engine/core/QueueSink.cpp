/*
 * Charges the budget, when there is one, before messages go into the queue; a refused charge
 * leaves the caller's messages untouched, and EnqueueReserved charges nothing because Reserve
 * already did.
 */
#include "engine/core/QueueSink.h"

#include "model/SysLogMessage.h"

void TSignalledQueueSink::Enqueue(TSysLogMessagePtr message) {
  // Taken before queueing: the message is still here to be measured, and a drain run inside the
  // queue's Enqueue could lead to its share being given back before that call returns. A null
  // message counts as 1 message of 0 bytes.
  if (FBudget)
    FBudget->Take(1, message ? TQueueBudget::BytesOf(*message) : 0);
  FQueue.Enqueue(std::move(message));
}

void TSignalledQueueSink::EnqueueBatch(TSysLogMessageList &messages) {
  if (FBudget)
    FBudget->Take(messages.size(), TQueueBudget::BytesOfAll(messages));
  FQueue.EnqueueBatch(messages);
  messages.clear();
}

bool TSignalledQueueSink::TryEnqueueBatch(TSysLogMessageList &messages, std::string &reason) {
  if (FBudget && !FBudget->TryTake(messages.size(), TQueueBudget::BytesOfAll(messages), reason))
    return false;
  FQueue.EnqueueBatch(messages);
  messages.clear();
  return true;
}

bool TSignalledQueueSink::TryEnqueue(TSysLogMessagePtr &message, std::string &reason) {
  if (FBudget && !FBudget->TryTake(1, message ? TQueueBudget::BytesOf(*message) : 0, reason))
    return false;
  FQueue.Enqueue(std::move(message));
  return true;
}

bool TSignalledQueueSink::Fits(uint64_t count, uint64_t bytes, std::string &reason) const {
  return !FBudget || FBudget->Fits(count, bytes, reason);
}

bool TSignalledQueueSink::Reserve(uint64_t count, uint64_t bytes, std::string &reason) {
  // With no budget every reservation succeeds and the reason stays as it was.
  return !FBudget || FBudget->TryTake(count, bytes, reason);
}

void TSignalledQueueSink::Release(uint64_t count, uint64_t bytes) {
  if (FBudget)
    FBudget->Give(count, bytes);
}

void TSignalledQueueSink::EnqueueReserved(TSysLogMessageList &messages) {
  FQueue.EnqueueBatch(messages);
  messages.clear();
}
