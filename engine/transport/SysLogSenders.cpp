/*
 * Routes messages from the shared queue to one sender per host and port. A signal of the queue
 * wakes Execute, which calls Distribute; under the queue's drain lock, DrainQueued then groups the
 * backlog by key and hands each group over. FMulitReadWriteLock guards the table and FRun: lookups
 * and hand-overs share it, while adding, clearing, starting and stopping take it alone. Where both
 * locks are needed the drain lock comes first, so SetDrain is called without the table's lock
 * held.
 */
#include "engine/transport/SysLogSenders.h"

#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "engine/core/StopWatch.h"
#include "foundation/Format.h"
#include "foundation/Log.h"

TSysLogSenders::TSysLogSenders(TSysLogMessageQueue &AQueue, std::shared_ptr<TQueueBudget> ABudget)
    : FQueue(AQueue), FBudget(std::move(ABudget)) {}

// The stop cannot be left to the base class: once this destructor is over, virtual calls no longer
// reach this class's stop hook.
TSysLogSenders::~TSysLogSenders() {
  // Stop while the table is still whole: the stop hook walks it.
  ThreadStop(true, INFINITE_WAIT);
  std::unordered_map<std::string, std::unique_ptr<TSysLogSender>> senders;
  {
    std::unique_lock guard(FMulitReadWriteLock);
    senders.swap(FSenderDict);
  }
  for (auto &entry : senders)
    entry.second->ThreadStop(true, INFINITE_WAIT);
  senders.clear();
}

std::string TSysLogSenders::SenderKey(const std::string &AHost, uint16_t APort) {
  return AHost + ":" + std::to_string(APort);
}

bool TSysLogSenders::AddSender(std::unique_ptr<TSysLogSender> ASender) {
  if (!ASender)
    return false;
  const std::string key = SenderKey(ASender->DestinationHost(), ASender->DestinationPort());
  // Set before the sender can start, so its thread finds the budget in place from the first flush.
  ASender->SetBudget(FBudget);
  std::string why;
  bool duplicate = false;
  {
    // State, key and start are settled under one exclusive lock. A sender is either in the table
    // before BeforeThreadStart walks it, or added once FRun is Running and started here, never
    // both.
    std::unique_lock guard(FMulitReadWriteLock);
    if (FRun == TRun::Stopped) {
      why = "the distributor has stopped";
    } else if (ASender->Started()) {
      why = "the sender has run before";
    } else if (FSenderDict.count(key)) {
      duplicate = true;
      why = "a sender for " + key + " already exists";
    } else {
      // The emplace empties ASender, so the start below needs this plain pointer.
      TSysLogSender *sender = ASender.get();
      FSenderDict.emplace(key, std::move(ASender));
      if (FRun == TRun::Running)
        sender->ThreadStart(false, INFINITE_WAIT);
      return true;
    }
  }
  LogError("[SysLogSenders] %s %s (%s) not added: %s", std::string(duplicate ? "Duplicate sender" : "Sender"),
           key, ASender->SenderName(), why);
  ASender.reset();
  return false;
}

// Waiting on the swapped-out table keeps the lock free while the threads finish; other callers
// meanwhile see an empty table.
void TSysLogSenders::Clear() {
  std::unordered_map<std::string, std::unique_ptr<TSysLogSender>> senders;
  {
    std::unique_lock guard(FMulitReadWriteLock);
    if (FRun == TRun::Running)
      return;
    senders.swap(FSenderDict);
    FSenderDict.rehash(0);
  }
  // Each sender is released only once its thread has ended.
  for (auto &entry : senders)
    entry.second->ThreadStop(true, INFINITE_WAIT);
  senders.clear();
}

bool TSysLogSenders::BeforeThreadStart(bool AWaitTillStarted) {
  {
    std::unique_lock guard(FMulitReadWriteLock);
    for (auto &entry : FSenderDict)
      entry.second->ThreadStart(false, INFINITE_WAIT);
    FRun = TRun::Running;
  }
  // Outside the table's lock: a distribution takes the drain lock first.
  FQueue.SetDrain(this);
  return TCustomThread::BeforeThreadStart(AWaitTillStarted);
}

bool TSysLogSenders::BeforeThreadStop(bool AWaitTillFinished) {
  // No producer distributes to senders that are stopping: what comes from now on
  // waits in the queue, as it would for a stopped distributor thread.
  FQueue.SetDrain(nullptr);
  bool result = TCustomThread::BeforeThreadStop(AWaitTillFinished);
  // Held until every sender has been told to stop, and with AWaitTillFinished until each has
  // ended, so a sender's thread must not call into this table, or the stop would wait forever.
  std::unique_lock guard(FMulitReadWriteLock);
  for (auto &entry : FSenderDict) {
    LogDebug("Shutting Down Sender %s", entry.first);
    entry.second->ThreadStop(AWaitTillFinished, INFINITE_WAIT);
  }
  // A stop of a distributor that never started leaves it new.
  if (FRun == TRun::Running)
    FRun = TRun::Stopped;
  return result;
}

bool TSysLogSenders::SendMessage(std::unique_ptr<TBaseSysLogMessage> AMessage,
                                 const std::string &ASenderName) {
  // The lock spans lookup and hand-over, so Clear cannot release the sender in between.
  std::shared_lock guard(FMulitReadWriteLock);
  auto found = FSenderDict.find(ASenderName);
  if (found == FSenderDict.end()) {
    LogError("Could not find sender %s", ASenderName);
    return false;
  }
  found->second->AddMessage(std::move(AMessage));
  return true;
}

bool TSysLogSenders::HasUDPSender(const std::string &AHost, uint16_t APort) {
  std::shared_lock guard(FMulitReadWriteLock);
  auto found = FSenderDict.find(SenderKey(AHost, APort));
  return found != FSenderDict.end() && found->second->DestinationTransport() == TSysLogTransport::sltUDP;
}

// Any transport but UDP counts, so a TLS sender is reported here too.
bool TSysLogSenders::HasTCPSender(const std::string &AHost, uint16_t APort) {
  std::shared_lock guard(FMulitReadWriteLock);
  auto found = FSenderDict.find(SenderKey(AHost, APort));
  return found != FSenderDict.end() && found->second->DestinationTransport() != TSysLogTransport::sltUDP;
}

size_t TSysLogSenders::SenderCount() {
  std::shared_lock guard(FMulitReadWriteLock);
  return FSenderDict.size();
}

// The lock ends with the call; the pointer is good only until Clear or the destructor releases the
// sender.
TSysLogSender *TSysLogSenders::FindSender(const std::string &AKey) {
  std::shared_lock guard(FMulitReadWriteLock);
  auto found = FSenderDict.find(AKey);
  return found == FSenderDict.end() ? nullptr : found->second.get();
}

bool TSysLogSenders::Execute() {
  while (!Terminated()) {
    // Index 0 is the stop request, 1 the queue's signal. A stop leaves the loop without a last
    // distribution, so messages still waiting stay in the queue.
    int which = WaitForEvents({&ShouldFinishEvent(), &FQueue.Event()}, INFINITE_WAIT);
    if (which == 0) {
      LogInfo("[SysLogSenders] Received Should Finish Event");
      break;
    }
    if (which == 1) {
      // Reset before taking: whatever arrives after this either comes along now
      // or signals again.
      FQueue.Event().Reset();
      Distribute();
    }
  }
  return true;
}

void TSysLogSenders::Distribute() { FQueue.Drain(*this); }

void TSysLogSenders::DrainQueued() {
  auto taken = FQueue.GetAll();
  const size_t total = taken.size();

  // Groups in order of first appearance; messages keep their queue order.
  struct TGroup {
    std::string Key;
    TSysLogSender::TMessageList Messages;
  };
  // For messages to a:514, a:514, b:514, a:514 the key is formed three times: index maps a:514 to
  // 0 and b:514 to 1, and the two groups end with three messages and one.
  std::vector<TGroup> groups;
  std::unordered_map<std::string, size_t> index;
  const std::string *lastHost = nullptr;
  uint16_t lastPort = 0;
  size_t lastGroup = 0;
  for (auto &message : taken) {
    if (!message)
      continue;
    const std::string &host = message->DestinationHost();
    const uint16_t port = message->DestinationPort();
    // Backlogs come in runs for one destination; skip forming the key for those.
    if (lastHost == nullptr || port != lastPort || host != *lastHost) {
      std::string key = SenderKey(host, port);
      auto found = index.find(key);
      if (found == index.end()) {
        found = index.emplace(key, groups.size()).first;
        groups.push_back(TGroup{std::move(key), {}});
      }
      lastGroup = found->second;
      lastHost = &host;
      lastPort = port;
    }
    groups[lastGroup].Messages.push_back(std::move(message));
  }

  TStopWatch watch = TStopWatch::StartNew();
  // Null entries are skipped above but are part of total, so queued can stay below total without a
  // dropped batch.
  size_t queued = 0;
  {
    std::shared_lock guard(FMulitReadWriteLock);
    for (auto &group : groups) {
      auto found = FSenderDict.find(group.Key);
      // Counted now, because AddMessageBatch leaves the list empty.
      const size_t count = group.Messages.size();
      if (found != FSenderDict.end()) {
        found->second->AddMessageBatch(group.Messages);
        queued += count;
      } else {
        LogError("[SysLogSenders] %s Not in syslog sender list. Dropping batch of %d messages", group.Key,
                 int(count));
        // Measured while the messages still exist; count and bytes go back together once they are
        // freed.
        const uint64_t bytes = FBudget ? TQueueBudget::BytesOfAll(group.Messages) : 0;
        group.Messages.clear();
        if (FBudget)
          FBudget->Give(count, bytes);
      }
    }
  }
  watch.Stop();
  LogDebug("[SysLogSenders] Queued %d of %d messages in %.3f  millisconds", int(queued), int(total),
           watch.ElapsedMilliseconds());
}
