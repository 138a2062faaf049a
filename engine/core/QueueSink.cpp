#include "engine/core/QueueSink.h"

#include "model/SysLogMessage.h"

void TSignalledQueueSink::Enqueue(TSysLogMessagePtr message) { FQueue.Enqueue(std::move(message)); }

void TSignalledQueueSink::EnqueueBatch(TSysLogMessageList &messages) {
  FQueue.EnqueueBatch(messages);
  messages.clear();
}
