#pragma once
// Where a producer (the REST endpoint, a batch player) puts the messages it
// makes. The engine's shared signalled queue is the real one
// (TSignalledQueueSink); tests use their own.
#include <memory>
#include <vector>

class TBaseSysLogMessage;

using TSysLogMessagePtr = std::unique_ptr<TBaseSysLogMessage>;
using TSysLogMessageList = std::vector<TSysLogMessagePtr>;

class TMessageSink {
public:
  virtual ~TMessageSink() = default;
  // Takes one message over.
  virtual void Enqueue(TSysLogMessagePtr message) = 0;
  // Takes every message of the list over, in order, with one signal; the list is left empty.
  virtual void EnqueueBatch(TSysLogMessageList &messages) = 0;
};
