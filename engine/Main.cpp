#include "engine/Main.h"

#include "engine/SysLogPlayer.h"
#include "foundation/FileLogger.h"
#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "foundation/platform/Folders.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

const char KUsage[] =
    "Usage: QuendrelSvc [--install | --uninstall] [--silent] [--unit-dir=DIR]\n"
    "  Without options the engine runs in the foreground until SIGTERM, SIGINT or SIGHUP.\n"
    "  --install     writes the systemd unit svcSysLogSender.service\n"
    "  --uninstall   removes it\n"
    "  --silent      accepted with --install and --uninstall (nothing asks questions here)\n"
    "  --unit-dir    the folder of the unit file (default /etc/systemd/system)\n"
    "  INSTALL, UNINSTALL and SILENT, bare or after a slash, mean the same.\n";

std::string UnitPath(const std::string &dir) {
  return (fs::path(dir) / (std::string(TsvcSysLogSender::ServiceName) + ".service")).string();
}

// The Description= of an existing unit file, empty when there is none.
std::string ExistingDescription(const std::string &path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Description=", 0) == 0)
      return line.substr(12);
  return {};
}

// The descriptors the unit lets the engine open.
constexpr int KUnitOpenFiles = 65536;

// Raised by the service thread when a reconfiguration leaves the engine without
// a configuration: the main thread's sigwait takes it and ends the process.
constexpr int KFailSignal = SIGUSR2;

} // namespace

std::string TsvcSysLogSender::UnitFileText(const std::string &AExecutable,
                                           const std::string &AKeepDescription) {
  // The display name goes only into the comment: systemd has no field for it,
  // and the description stands alone as the service's own text.
  std::string description = AKeepDescription.empty() ? std::string(Description) : AKeepDescription;
  std::ostringstream out;
  out << "# " << DisplayName << " (" << ServiceName << ")\n"
      << "[Unit]\n"
      << "Description=" << description << "\n"
      << "After=network-online.target\n"
      << "Wants=network-online.target\n"
      << "\n"
      << "[Service]\n"
      << "Type=simple\n"
      << "ExecStart=" << AExecutable << "\n"
      << "KillSignal=SIGTERM\n"
      // Every running batch holds a thread and three descriptors, every open
      // REST connection one or two more: systemd's default of 1,024 would hold
      // about 330 batches.
      << "LimitNOFILE=" << KUnitOpenFiles
      << "\n"
      // No Restart=: a start or reconfiguration that fails leaves the service
      // stopped, so the operator sees the failure instead of a restart loop.
      << "\n"
      << "[Install]\n"
      << "WantedBy=multi-user.target\n";
  return out.str();
}

int TsvcSysLogSender::Install(const std::string &AUnitDir, const std::string &AExecutable) {
  std::string path = UnitPath(AUnitDir);
  try {
    folders::CreateFolders(AUnitDir);
    std::string text = UnitFileText(AExecutable, ExistingDescription(path));
    std::ofstream out(path + ".tmp", std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out)
      throw std::runtime_error("cannot write " + path + ".tmp");
    fs::permissions(path + ".tmp", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                       fs::perms::others_read);
    fs::rename(path + ".tmp", path);
  } catch (const std::exception &e) {
    std::cerr << "Install failed: " << e.what() << "\n";
    return 1;
  }
  std::cout << "Installed " << path << "\n"
            << "Run: systemctl daemon-reload && systemctl enable --now " << ServiceName << ".service\n";
  return 0;
}

int TsvcSysLogSender::Uninstall(const std::string &AUnitDir) {
  std::string path = UnitPath(AUnitDir);
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    std::cout << ServiceName << ".service is not installed in " << AUnitDir << "\n";
    return 0;
  }
  if (!fs::remove(path, ec) || ec) {
    std::cerr << "Uninstall failed: " << ec.message() << "\n";
    return 1;
  }
  std::cout << "Removed " << path << "\n"
            << "Run: systemctl daemon-reload\n";
  return 0;
}

int TsvcSysLogSender::Run() {
  // Block the stop signals before any thread starts, so every thread inherits
  // the mask and only sigwait below ever takes them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGHUP);
  sigaddset(&stopSignals, KFailSignal);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // With TZ unset the C library looks at /etc/localtime again on every local-time
  // conversion, one file-system call per message time stamp; naming the zone
  // file once keeps the same zone without that cost.
  if (!std::getenv("TZ"))
    setenv("TZ", ":/etc/localtime", 0);

  std::unique_ptr<TSysLogPlayer> player;
  try {
    player = std::make_unique<TSysLogPlayer>();
    player->StartUp();
    LogInfo("SysLog player started");
  } catch (const std::exception &e) {
    std::cerr << "QuendrelSvc failed to start: " << e.what() << "\n";
    player.reset();
    TFileLogger::CloseLog();
    return 1;
  }

  // The service thread: every reconfiguration and batch removal runs here.
  std::atomic<bool> finish{false};
  std::atomic<int> exitCode{0};
  TSysLogPlayer *p = player.get();
  std::thread service([&] {
    while (!finish) {
      TEngineCommand command;
      if (!p->Commands().Take(command, 200))
        continue;
      try {
        p->HandleCommand(command);
      } catch (const std::exception &e) {
        std::cerr << "QuendrelSvc stopped: " << e.what() << "\n";
        exitCode = 1;
        kill(getpid(), KFailSignal);
        return;
      }
    }
  });

  int signalNumber = 0;
  sigwait(&stopSignals, &signalNumber);
  if (signalNumber != KFailSignal)
    LogInfo("Service Stopping");
  // Waits for a reconfiguration in progress, then shuts down once.
  player->FinalShutDown();
  finish = true;
  service.join();
  player.reset();
  // Everything queued goes out now; nothing after the farewell reaches the file.
  TFileLogger::PurgeLog();
  TFileLogger::SetFileLogLevel(LOG_NONE);
  TFileLogger::CloseLog();
  return exitCode;
}

int TsvcSysLogSender::Main(const std::vector<std::string> &AArgs) {
  bool install = false, uninstall = false, silent = false;
  std::string unitDir = DefaultUnitDir;
  for (size_t i = 1; i < AArgs.size(); ++i) {
    const std::string &a = AArgs[i];
    if (a == "--install" || a == "INSTALL" || a == "/INSTALL")
      install = true;
    else if (a == "--uninstall" || a == "UNINSTALL" || a == "/UNINSTALL")
      uninstall = true;
    else if (a == "--silent" || a == "SILENT" || a == "/SILENT")
      silent = true;
    else if (a.rfind("--unit-dir=", 0) == 0)
      unitDir = a.substr(11);
    else if (a == "--help" || a == "-h") {
      std::cout << KUsage;
      return 0;
    } else {
      std::cerr << "Unknown argument: " << a << "\n" << KUsage;
      return 2;
    }
  }
  if ((install && uninstall) || (silent && !install && !uninstall)) {
    std::cerr << KUsage;
    return 2;
  }
  if (install)
    return Install(unitDir, TUtilities::ExecutablePath());
  if (uninstall)
    return Uninstall(unitDir);
  return Run();
}
