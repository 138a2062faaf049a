#pragma once
// For main window tests: the engine's service counts as running while the
// object lives, so the window's start-up checks stay quiet.
#include "manager/services/ServiceControlManager.h"

#include <memory>
#include <string>

class TScopedRunningService {
public:
  TScopedRunningService() : FPrevious(TServiceControlManager::DefaultQuery()) {
    TServiceControlManager::SetDefaultQuery(std::make_shared<TRunning>());
  }
  ~TScopedRunningService() { TServiceControlManager::SetDefaultQuery(FPrevious); }
  TScopedRunningService(const TScopedRunningService &) = delete;
  TScopedRunningService &operator=(const TScopedRunningService &) = delete;

private:
  class TRunning : public IServiceStateQuery {
  public:
    TAnswer Query(const std::string &) override {
      TAnswer answer;
      answer.Answered = true;
      answer.LoadState = "loaded";
      answer.ActiveState = "active";
      return answer;
    }
  };
  std::shared_ptr<IServiceStateQuery> FPrevious;
};
