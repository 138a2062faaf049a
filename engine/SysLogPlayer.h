#pragma once
// The engine's conductor: fixes where the engine's files live, loads the
// configuration, starts the logger, and on every start-up creates the REST
// endpoint and the distributor with one sender per receiver. Reconfiguration
// and the removal of finished batches arrive as commands on its queue and run on
// the service thread; start-up, shut-down and reconfiguration are serialised by
// one player lock.
#include "engine/core/EngineCommandQueue.h"
#include "engine/core/MessageQueue.h"
#include "engine/core/QueueBudget.h"
#include "engine/core/ServiceConfig.h"

#include <memory>
#include <mutex>
#include <string>

class TEndPoint;
class TMessageSink;
class TReplayBatchList;
class TCronThread;
class TSysLogSenders;

class TSysLogPlayer {
public:
  // Loads the configuration and starts the logger; raises (after logging
  // "Error loading config file %s: %s") when the configuration cannot be loaded.
  // AAppDir: where the shipped pages and certificates are (default: the
  // executable's folder).
  explicit TSysLogPlayer(const std::string &AAppDir = {});
  ~TSysLogPlayer();
  TSysLogPlayer(const TSysLogPlayer &) = delete;
  TSysLogPlayer &operator=(const TSysLogPlayer &) = delete;

  // Logs the configuration and starts the endpoint and the senders. Raises,
  // after the fatal lines, when the endpoint cannot listen.
  bool StartUp();
  void ShutDown();
  // The stop of the service: shuts down once, waiting for a reconfiguration in
  // progress; commands that arrive afterwards are ignored.
  void FinalShutDown();
  // Acts on one command of the queue (the window procedure of old): reconfigure
  // or remove a finished batch. A reconfiguration whose configuration cannot be
  // loaded raises; the engine is then shut down.
  void HandleCommand(const TEngineCommand &ACommand);
  void LogConfiguration();
  void InitSenders();

  TEngineCommandQueue &Commands() { return FCommands; }
  TServiceConfigHolder &ServiceConfig() { return FServiceConfig; }
  TSysLogMessageQueue &MessageQueue() { return FMessageQueue; }
  TReplayBatchList &BatchList() { return *FReplayBatchList; }
  bool Stopped();

private:
  void Reconfigure();
  void LoadConfig();

  std::recursive_mutex FPlayerLock;
  std::string FAppDir;
  TEngineCommandQueue FCommands; // stands in for the hidden message window
  TServiceConfigHolder FServiceConfig;
  TSysLogMessageQueue FMessageQueue;
  // How many messages the engine may hold; the sink takes, the senders give back.
  std::shared_ptr<TQueueBudget> FBudget;
  // The one way producers (the endpoint and every batch player) reach the queue.
  std::shared_ptr<TMessageSink> FMessageSink;
  std::unique_ptr<TReplayBatchList> FReplayBatchList;
  std::unique_ptr<TCronThread> FCronThread;
  std::unique_ptr<TEndPoint> FEndPoint;
  std::unique_ptr<TSysLogSenders> FDistributor;
  bool FStopped = false;
};
