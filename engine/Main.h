#pragma once
// The engine as a daemon: runs in the foreground (it never forks), blocks the
// stop signals before any thread starts and waits for them with sigwait; drives
// the player's command queue on the service thread; and installs or removes its
// systemd unit svcSysLogSender.service.
#include <string>
#include <vector>

class TsvcSysLogSender {
public:
  static constexpr const char *ServiceName = "svcSysLogSender";
  static constexpr const char *DisplayName = "Zantir Quendrel";
  static constexpr const char *Description = "REST Endpoint For Syslog Message Distribution";
  static constexpr const char *DefaultUnitDir = "/etc/systemd/system";

  // The whole program: parses the arguments and runs, installs or uninstalls.
  // Returns the process's exit code.
  static int Main(const std::vector<std::string> &AArgs);

  // The unit file's text for the program at AExecutable; an existing unit's
  // description (AKeepDescription, when not empty) is kept.
  static std::string UnitFileText(const std::string &AExecutable, const std::string &AKeepDescription = {});
  // Write or remove <AUnitDir>/svcSysLogSender.service; messages go to stdout or
  // stderr. Return the exit code.
  static int Install(const std::string &AUnitDir, const std::string &AExecutable);
  static int Uninstall(const std::string &AUnitDir);

  // Runs the engine until a stop signal (exit 0) or a failure (non-zero).
  static int Run();
};
