#pragma once
// Asks the system's service manager whether the engine is installed and running.
// On Linux that is systemd: `systemctl show` for the unit "<name>.service",
// started with an argument list (never through a shell). Query rights only: the
// probe never starts, stops or changes the service. Every property is read
// afresh; a failure makes it False and logs one error line.
#include <memory>
#include <string>

// What the probe learns from the service manager about one unit. Tests replace it.
class IServiceStateQuery {
public:
  struct TAnswer {
    bool Answered = false;   // the service manager could be asked at all
    int ErrorCode = 0;       // when not answered: exit status or errno
    std::string ErrorText;   // when not answered: the reason, one line
    std::string LoadState;   // "loaded", "not-found", "masked", ...
    std::string ActiveState; // "active", "inactive", "failed", "activating", "deactivating", ...
  };
  virtual ~IServiceStateQuery() = default;
  virtual TAnswer Query(const std::string &unitName) = 0;
};

// Runs `<program> show --property=LoadState --property=ActiveState -- <unit>`.
class TSystemctlQuery : public IServiceStateQuery {
public:
  explicit TSystemctlQuery(std::string program = "systemctl");
  TAnswer Query(const std::string &unitName) override;

private:
  std::string FProgram;
};

class TServiceControlManager {
public:
  static constexpr const char *EngineServiceName = "svcSysLogSender";

  explicit TServiceControlManager(std::string serviceName,
                                  std::shared_ptr<IServiceStateQuery> query = DefaultQuery());

  // The unit is known to the service manager.
  bool Installed() const;
  // Its state is neither stopped nor stopping (starting, running, reloading).
  bool Started() const;
  // It is stopped (inactive, or failed).
  bool Stopped() const;

  const std::string &ServiceName() const { return FServiceName; }

  // The query new probes use; tests install their own.
  static std::shared_ptr<IServiceStateQuery> DefaultQuery();
  static void SetDefaultQuery(std::shared_ptr<IServiceStateQuery> query);

private:
  bool Ask(IServiceStateQuery::TAnswer &answer, bool logMissing) const;

  std::string FServiceName;
  std::shared_ptr<IServiceStateQuery> FQuery;
};
