#pragma once
// Where a producer (the REST endpoint, a batch player) puts the messages it
// makes. The engine's shared signalled queue is the real one
// (TSignalledQueueSink); tests use their own.
#include <cstdint>
#include <memory>
#include <string>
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
  // As EnqueueBatch when the whole list fits in what the engine may hold, and
  // true; otherwise takes nothing, leaves the list as it is and gives the reason.
  virtual bool TryEnqueueBatch(TSysLogMessageList &messages, std::string &reason) {
    (void)reason;
    EnqueueBatch(messages);
    return true;
  }
  // As Enqueue when the message fits, and true; otherwise keeps it and gives the reason.
  virtual bool TryEnqueue(TSysLogMessagePtr &message, std::string &reason) {
    (void)reason;
    Enqueue(std::move(message));
    return true;
  }
  // The most messages, and bytes of message text, it ever holds at once.
  virtual uint64_t Capacity() const { return UINT64_MAX; }
  virtual uint64_t ByteCapacity() const { return UINT64_MAX; }
  // Whether ACount more messages of ABytes would fit now; the reason when not.
  virtual bool Fits(uint64_t count, uint64_t bytes, std::string &reason) const {
    (void)count;
    (void)bytes;
    (void)reason;
    return true;
  }
  // Sets room aside for ACount messages of ABytes before they are built, so
  // that producers building at once never hold more than fits; false, setting
  // nothing aside, with the reason when they do not fit.
  virtual bool Reserve(uint64_t count, uint64_t bytes, std::string &reason) {
    return Fits(count, bytes, reason);
  }
  // Gives back room set aside and not used.
  virtual void Release(uint64_t count, uint64_t bytes) {
    (void)count;
    (void)bytes;
  }
  // Takes every message of the list over as EnqueueBatch does, into room the
  // caller has set aside for exactly these messages (their count and bytes).
  virtual void EnqueueReserved(TSysLogMessageList &messages) { EnqueueBatch(messages); }
};
