#pragma once
// The engine's live configuration and the one engine-wide lock that guards every
// read and change of it. The player owns the holder; the endpoint's connection
// threads read the configuration under the lock shared and replace it under the
// lock held exclusively, and the player replaces or releases it the same way.
#include "model/SysLogSvcConfig.h"

#include <memory>
#include <shared_mutex>
#include <string>

class TServiceConfigHolder {
public:
  std::shared_mutex &Lock() { return FLock; }
  // Callers hold Lock() (shared to read, exclusive to change).
  TSysLogSvcConfig *Get() { return FConfig.get(); }
  void Replace(std::unique_ptr<TSysLogSvcConfig> AConfig) { FConfig = std::move(AConfig); }
  std::unique_ptr<TSysLogSvcConfig> Take() { return std::move(FConfig); }

  // The file a new configuration is saved to when none is live.
  std::string ConfigFileName;

private:
  std::shared_mutex FLock;
  std::unique_ptr<TSysLogSvcConfig> FConfig;
};
