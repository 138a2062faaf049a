#pragma once
// The engine's shared signalled queue as the destination of a producer.
#include "engine/core/MessageQueue.h"
#include "engine/core/MessageSink.h"

class TSignalledQueueSink : public TMessageSink {
public:
  explicit TSignalledQueueSink(TSysLogMessageQueue &AQueue) : FQueue(AQueue) {}
  void Enqueue(TSysLogMessagePtr message) override;
  void EnqueueBatch(TSysLogMessageList &messages) override;

private:
  TSysLogMessageQueue &FQueue;
};
