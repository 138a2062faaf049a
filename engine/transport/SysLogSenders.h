#pragma once
// The distributor: owns one sender thread per receiver, keyed "%s:%d" by host and
// port, and moves messages from the engine's shared queue to them. It takes the
// whole backlog, groups it by destination and hands each group to its sender in
// one call. While it runs, a producer that finds no distribution under way does
// this on its own thread, which saves a thread switch per hand-over; the thread
// of its own distributes what arrives while one is under way. Starting and
// stopping it starts and stops every sender.
//
// Single-use, as every thread object (TCustomThread) and so every sender: the
// distributor runs once, with the senders of its table, which run once with it.
// After its stop it starts neither itself nor any sender again, and takes no
// new sender; a new run needs a new distributor with new senders.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/core/MessageQueue.h"
#include "engine/core/QueueBudget.h"
#include "engine/core/vlqSlimReadWriteLock.h"
#include "engine/transport/SysLogSender.h"
#include "foundation/CustomThread.h"
#include "model/SysLogMessage.h"

class TSysLogSenders : public TCustomThread, private TQueueDrain {
public:
  // The queue is the engine's shared outbound queue; it must outlive the distributor.
  // With a budget, every message the distributor or its senders free is given back to it.
  explicit TSysLogSenders(TSysLogMessageQueue &AQueue, std::shared_ptr<TQueueBudget> ABudget = nullptr);
  ~TSysLogSenders() override;

  // The table key of a host and port: the host text, ":" and the port, compared
  // exactly (a NUL in the host stays part of it).
  static std::string SenderKey(const std::string &AHost, uint16_t APort);

  // Registers the sender under its key; the distributor owns it from now on.
  // A second sender for a key already present, a sender that has run before
  // and any sender once the distributor has stopped are logged at error level
  // and released (false): none of them would ever run. A sender added after
  // the start is started at once.
  bool AddSender(std::unique_ptr<TSysLogSender> ASender);
  // Stops (waiting for each) and releases every sender; does nothing while the
  // distributor runs.
  void Clear();

  // Hands one message to the sender registered under ASenderName (a key).
  bool SendMessage(std::unique_ptr<TBaseSysLogMessage> AMessage, const std::string &ASenderName);
  bool HasUDPSender(const std::string &AHost, uint16_t APort);
  bool HasTCPSender(const std::string &AHost, uint16_t APort);
  size_t SenderCount();
  // The sender registered under the key, still owned by the distributor; null when none.
  TSysLogSender *FindSender(const std::string &AKey);

  // Takes everything queued and hands it to the senders (the thread body does
  // this on every signal of the queue).
  void Distribute();

private:
  // Distribute's work, under the queue's drain lock.
  void DrainQueued() override;

protected:
  bool Execute() override;
  bool BeforeThreadStart(bool AWaitTillStarted) override;
  bool BeforeThreadStop(bool AWaitTillFinished) override;

private:
  // New, then running from its start to its stop, then stopped for good.
  enum class TRun { New, Running, Stopped };
  TRun FRun = TRun::New; // guarded by FMulitReadWriteLock
  TSysLogMessageQueue &FQueue;
  std::unordered_map<std::string, std::unique_ptr<TSysLogSender>> FSenderDict;
  TvlqSlimReadWriteLock FMulitReadWriteLock;
  std::shared_ptr<TQueueBudget> FBudget;
};
