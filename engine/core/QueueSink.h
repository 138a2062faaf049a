#pragma once
// The engine's shared signalled queue as the destination of a producer.
// With a budget, every message queued is counted in it with its bytes (the
// senders give them back), and TryEnqueueBatch and Reserve refuse what does not fit.
#include "engine/core/MessageQueue.h"
#include "engine/core/MessageSink.h"
#include "engine/core/QueueBudget.h"

class TSignalledQueueSink : public TMessageSink {
public:
  explicit TSignalledQueueSink(TSysLogMessageQueue &AQueue, std::shared_ptr<TQueueBudget> ABudget = nullptr)
      : FQueue(AQueue), FBudget(std::move(ABudget)) {}
  void Enqueue(TSysLogMessagePtr message) override;
  void EnqueueBatch(TSysLogMessageList &messages) override;
  bool TryEnqueueBatch(TSysLogMessageList &messages, std::string &reason) override;
  bool TryEnqueue(TSysLogMessagePtr &message, std::string &reason) override;
  bool Fits(uint64_t count, uint64_t bytes, std::string &reason) const override;
  bool Reserve(uint64_t count, uint64_t bytes, std::string &reason) override;
  void Release(uint64_t count, uint64_t bytes) override;
  void EnqueueReserved(TSysLogMessageList &messages) override;
  uint64_t Capacity() const override { return FBudget ? FBudget->Limit() : UINT64_MAX; }
  uint64_t ByteCapacity() const override { return FBudget ? FBudget->ByteLimit() : UINT64_MAX; }

private:
  TSysLogMessageQueue &FQueue;
  std::shared_ptr<TQueueBudget> FBudget;
};
