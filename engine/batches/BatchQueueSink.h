#pragma once
// The engine's shared signalled queue as the destination of a batch player.
#include "engine/batches/BatchSink.h"

template <class T> class TSignalledQueue;

class TSignalledQueueSink : public TBatchSink {
public:
  explicit TSignalledQueueSink(TSignalledQueue<TBaseSysLogMessage> &AQueue) : FQueue(AQueue) {}
  void Enqueue(TSysLogMessagePtr message) override;
  void EnqueueBatch(TSysLogMessageList &messages) override;

private:
  TSignalledQueue<TBaseSysLogMessage> &FQueue;
};
