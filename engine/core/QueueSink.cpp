#include "engine/core/QueueSink.h"

#include "model/SysLogMessage.h"

void TSignalledQueueSink::Enqueue(TSysLogMessagePtr message) {
  if (FBudget)
    FBudget->Take(1);
  FQueue.Enqueue(std::move(message));
}

void TSignalledQueueSink::EnqueueBatch(TSysLogMessageList &messages) {
  if (FBudget)
    FBudget->Take(messages.size());
  FQueue.EnqueueBatch(messages);
  messages.clear();
}

bool TSignalledQueueSink::TryEnqueueBatch(TSysLogMessageList &messages, std::string &reason) {
  if (FBudget && !FBudget->TryTake(messages.size(), reason))
    return false;
  FQueue.EnqueueBatch(messages);
  messages.clear();
  return true;
}

bool TSignalledQueueSink::TryEnqueue(TSysLogMessagePtr &message, std::string &reason) {
  if (FBudget && !FBudget->TryTake(1, reason))
    return false;
  FQueue.Enqueue(std::move(message));
  return true;
}

bool TSignalledQueueSink::Fits(uint64_t count, std::string &reason) const {
  return !FBudget || FBudget->Fits(count, reason);
}
