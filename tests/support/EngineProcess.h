#pragma once
// Runs the real QuendrelSvc for a test: a temporary data folder, log folder and
// key material, a configuration written with the configuration record, and
// loopback receivers that keep every byte they get.
#include "foundation/platform/TextCodec.h"
#include "model/EnginePaths.h"
#include "model/SysLogSvcConfig.h"
#include "tests/support/HttpTestClient.h"

#include "LoopbackSink.h"
#include "TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace enginetest {

namespace fs = std::filesystem;

using testsupport::WaitUntil;

inline bool PortAccepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// Whether process APid itself holds a socket listening on TCP port APort. A port
// drawn at random can be taken by another test's engine at the same moment: a
// connection that succeeds then proves nothing about this engine, which may
// have failed to bind and be on its way out.
inline bool ProcessListensOn(pid_t APid, int APort) {
  std::vector<std::string> inodes;
  for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line); // the column names
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      const size_t colon = local.rfind(':');
      if (state == "0A" && colon != std::string::npos &&
          std::stoi(local.substr(colon + 1), nullptr, 16) == APort)
        inodes.push_back("socket:[" + inode + "]");
    }
  }
  std::error_code ec;
  for (const auto &fd : fs::directory_iterator("/proc/" + std::to_string(APid) + "/fd", ec)) {
    const fs::path target = fs::read_symlink(fd.path(), ec);
    if (!ec && std::find(inodes.begin(), inodes.end(), target.string()) != inodes.end())
      return true;
  }
  return false;
}

// A receiver on 127.0.0.1 for an engine's configuration.
inline std::unique_ptr<TSyslogReceiver> Receiver(const std::string &name, int port,
                                                 TSysLogTransport transport = sltTCP,
                                                 TSyslogDelimiter delimiter = sdlLineFeed,
                                                 bool persistent = false) {
  auto r = std::make_unique<TSyslogReceiver>();
  r->SetName(name);
  r->SetHost("127.0.0.1");
  r->SetPort(static_cast<uint16_t>(port));
  r->SetTransport(transport);
  r->SetTCPDelimiter(delimiter);
  r->SetPersistentConnection(persistent);
  return r;
}

// One QuendrelSvc process with its own folders.
class TEngine {
public:
  TEngine() {
    fs::create_directories(Dir / "data");
    fs::create_directories(Dir / "log");
    KeyFile = testsupport::WriteTestKeyMaterial(Dir.path()).string();
    ConfigFile = DefaultConfigFileName((Dir / "data").string());
    Port = testsupport::FreeTcpPort();
  }
  ~TEngine() {
    if (Pid > 0) {
      ::kill(Pid, SIGKILL);
      ::waitpid(Pid, nullptr, 0);
    }
  }

  // A configuration with the record's defaults on this engine's port, at debug level.
  TSysLogSvcConfig NewConfig() {
    TSysLogSvcConfig c(ConfigFile);
    c.SetPort(static_cast<uint16_t>(Port));
    c.SetLogLevel(5);
    return c;
  }
  void WriteConfig(TSysLogSvcConfig &c) {
    testsupport::ScopedEnv key("QUENDREL_KEY_FILE", KeyFile);
    c.Save();
  }

  // Starts the engine (Program, the one built beside the tests unless a caller
  // names another build); extra environment entries as NAME=VALUE, which take
  // the place of a default of the same name ("TZ=America/St_Johns").
  void Start(const std::vector<std::string> &extraEnv = {}) {
    std::vector<std::string> env = {"QUENDREL_DATA_DIR=" + (Dir / "data").string(),
                                    "QUENDREL_LOG_DIR=" + (Dir / "log").string(),
                                    "QUENDREL_KEY_FILE=" + KeyFile, "PATH=/usr/bin:/bin", "TZ=UTC"};
    for (const std::string &extra : extraEnv) {
      const std::string name = extra.substr(0, extra.find('=') + 1);
      std::erase_if(env, [&](const std::string &AEntry) { return AEntry.starts_with(name); });
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::string errFile = (Dir / "stderr.txt").string();
    Pid = testsupport::StartProgram(Program, env, errFile);
  }
  // Writes the configuration, starts the engine and waits until its endpoint
  // listens; false when it does not (the engine ended first, or the wait ran out).
  bool StartWith(TSysLogSvcConfig &c, const std::vector<std::string> &extraEnv = {}) {
    WriteConfig(c);
    Start(extraEnv);
    return WaitListening();
  }
  bool WaitListening() {
    return WaitUntil([&] { return (Pid > 0 && ProcessListensOn(Pid, Port)) || Exited(); }) && !Exited();
  }
  bool Exited() {
    if (Pid <= 0)
      return true;
    int status = 0;
    pid_t r = ::waitpid(Pid, &status, WNOHANG);
    if (r == Pid) {
      ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      Pid = -1;
      return true;
    }
    return false;
  }
  // Sends the signal and waits for the exit; returns the exit code.
  int Stop(int sig = SIGTERM) {
    if (Pid > 0)
      ::kill(Pid, sig);
    return WaitExit();
  }
  int WaitExit() {
    if (Pid > 0) {
      int status = 0;
      ::waitpid(Pid, &status, 0);
      ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      Pid = -1;
    }
    return ExitStatus;
  }

  // The log file's lines (UTF-16LE on disk).
  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::string text = DecodeTextFile(testsupport::ReadFileBytes(Dir / "log" / "QuendrelSvc.log"));
    size_t pos = 0;
    while (pos < text.size()) {
      size_t e = text.find("\r\n", pos);
      if (e == std::string::npos)
        e = text.size();
      lines.push_back(text.substr(pos, e - pos));
      pos = e + 2;
    }
    return lines;
  }
  bool LogHas(const std::string &part) {
    return WaitUntil([&] {
      for (auto &l : LogLines())
        if (l.find(part) != std::string::npos)
          return true;
      return false;
    });
  }
  // Index of the first line at or after from containing part, or -1.
  static int Find(const std::vector<std::string> &lines, const std::string &part, int from = 0) {
    for (int i = from; i < static_cast<int>(lines.size()); ++i)
      if (lines[static_cast<size_t>(i)].find(part) != std::string::npos)
        return i;
    return -1;
  }

  httptest::TReply Send(const std::string &verb, const std::string &path) {
    return httptest::Send(Port, verb, path);
  }
  httptest::TReply Send(const std::string &verb, const std::string &path, const std::string &body) {
    return httptest::Send(Port, verb, path, body);
  }

  testsupport::TempDir Dir;
  std::string KeyFile;
  std::string ConfigFile;
  int Port = 0;
  std::string Program = QUENDREL_SVC_PATH;
  pid_t Pid = -1;
  int ExitStatus = -1;
};

} // namespace enginetest
