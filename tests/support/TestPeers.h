#pragma once
// Real receivers nobody here wrote, started by the tests on loopback ports:
// rsyslog as an unprivileged process with its own configuration in a scratch
// folder, and openssl s_server for the old TLS versions.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace peers {

using testsupport::ReadFileBytes;
using testsupport::WaitUntil;

inline std::string FindProgram(const std::vector<std::string> &candidates) {
  for (const auto &c : candidates)
    if (::access(c.c_str(), X_OK) == 0)
      return c;
  return {};
}

inline std::string RsyslogdPath() {
  return FindProgram({"/usr/sbin/rsyslogd", "/sbin/rsyslogd", "/usr/bin/rsyslogd"});
}
inline std::string OpensslPath() { return FindProgram({"/usr/bin/openssl", "/usr/local/bin/openssl"}); }

// Runs argv in a child, as nobody when the test runs as root, with its output in
// logFile. Returns the child's pid, or -1.
// stdinWriter, when given, receives the write end of a pipe on the child's
// standard input (s_server ends its connection when its input ends).
inline pid_t Spawn(const std::vector<std::string> &argv, const std::string &logFile,
                   const std::string &stdoutFile = {}, int *stdinWriter = nullptr) {
  int pipeFds[2] = {-1, -1};
  if (stdinWriter != nullptr && ::pipe2(pipeFds, O_CLOEXEC) != 0)
    return -1;
  pid_t pid = ::fork();
  if (pid != 0) {
    if (stdinWriter != nullptr) {
      ::close(pipeFds[0]);
      *stdinWriter = pipeFds[1];
    }
    return pid;
  }
  int err = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int out = stdoutFile.empty() ? err : ::open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int in = stdinWriter != nullptr ? pipeFds[0] : ::open("/dev/null", O_RDONLY);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  ::setpgid(0, 0);
  if (::geteuid() == 0) {
    ::setgroups(0, nullptr);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0)
      ::_exit(126);
  }
  std::vector<char *> args;
  for (const auto &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}

inline void Terminate(pid_t &pid) {
  if (pid <= 0)
    return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 500; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

// How long a peer may take to come up.
constexpr std::chrono::seconds KStartDeadline{15};

// Reads with ARead until what it returns holds at least ASize elements (lines,
// bytes) or the deadline passes; returns what was read last.
template <class F> auto ReadUntil(F ARead, size_t ASize, std::chrono::milliseconds ADeadline) {
  decltype(ARead()) got;
  WaitUntil(
      [&] {
        got = ARead();
        return got.size() >= ASize;
      },
      ADeadline);
  return got;
}

inline std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Everything the children write must be theirs to write.
inline void GiveToNobody(const std::filesystem::path &dir) {
  if (::geteuid() != 0)
    return;
  ::chown(dir.c_str(), 65534, 65534);
  for (auto &e : std::filesystem::recursive_directory_iterator(dir))
    ::chown(e.path().c_str(), 65534, 65534);
}

// Is something listening on 127.0.0.1:port? (Asks the kernel's table rather than
// knocking, which a one-connection server would count as a client.)
inline bool Listening(int port) {
  char want[32];
  std::snprintf(want, sizeof want, "0100007F:%04X", port);
  std::istringstream in(ReadFileBytes("/proc/net/tcp"));
  for (std::string line; std::getline(in, line);)
    if (line.find(want) != std::string::npos && line.find(" 0A ") != std::string::npos)
      return true;
  return false;
}

// rsyslog with a UDP, a TCP and (when asked) a TLS listener; every message
// received is written to received.log as one line of parsed fields:
// "<input> pri=.. ts=.. host=.. app=.. pid=.. msgid=.. sd=.. msg=..".
class TRsyslog {
public:
  static bool Available() { return !RsyslogdPath().empty(); }

  explicit TRsyslog(bool withTls) {
    const std::string h = FDir.str();
    if (withTls && !testsupport::MakeTestCertificates(FDir.path()))
      throw std::runtime_error("cannot make test certificates");
    std::filesystem::create_directories(FDir / "work");
    FUdpPort = testsupport::FreeUdpPort();
    std::ostringstream conf;
    conf << "global(workDirectory=\"" << h
         << "/work\" maxMessageSize=\"64k\" net.enableDNS=\"off\")\n"
         // One worker on the main queue: with more, rsyslog writes batches of one
         // connection out of order.
         << "main_queue(queue.workerThreads=\"1\")\n"
         << "module(load=\"imudp\")\nmodule(load=\"imtcp\")\n"
         << "input(type=\"imudp\" name=\"udp\" address=\"127.0.0.1\" port=\"" << FUdpPort
         << "\" ruleset=\"store\")\n"
         << "input(type=\"imtcp\" name=\"tcp\" address=\"127.0.0.1\" port=\"0\" listenPortFileName=\"" << h
         << "/tcp.port\" ruleset=\"store\")\n";
    if (withTls)
      conf << "input(type=\"imtcp\" name=\"tls\" address=\"127.0.0.1\" port=\"0\" listenPortFileName=\"" << h
           << "/tls.port\" ruleset=\"store\" streamDriver.name=\"ossl\" streamDriver.mode=\"1\" "
           << "streamDriver.authMode=\"anon\" streamDriver.CAFile=\"" << h
           << "/ca.pem\" streamDriver.CertFile=\"" << h << "/server.pem\" streamDriver.KeyFile=\"" << h
           << "/server.key\")\n";
    conf << "template(name=\"full\" type=\"string\" string=\"%inputname% pri=%pri% "
         << "ts=%timereported:::date-rfc3339% host=%hostname% app=%app-name% pid=%procid% msgid=%msgid% "
         << "sd=%structured-data% msg=%msg%\\n\")\n"
         << "ruleset(name=\"store\") {\n  action(type=\"omfile\" file=\"" << h
         << "/received.log\" template=\"full\")\n}\n";
    testsupport::WriteFileBytes(FDir / "rsyslog.conf", conf.str());
    GiveToNobody(FDir.path());
    FPid = Spawn({RsyslogdPath(), "-n", "-f", h + "/rsyslog.conf", "-i", h + "/rsyslogd.pid"},
                 h + "/stderr.txt");
    bool up = WaitUntil([&] { return ReadPort("tcp.port") > 0 && (!withTls || ReadPort("tls.port") > 0); },
                        KStartDeadline);
    if (!up)
      throw std::runtime_error("rsyslogd did not come up: " + ReadFileBytes(FDir / "stderr.txt"));
    FTcpPort = ReadPort("tcp.port");
    if (withTls)
      FTlsPort = ReadPort("tls.port");
    // imudp reports no port; wait until its socket shows in the kernel's table.
    WaitUntil([&] { return UdpBound(); }, std::chrono::seconds(5));
  }
  ~TRsyslog() { Terminate(FPid); }

  pid_t Pid() const { return FPid; }
  uint16_t UdpPort() const { return static_cast<uint16_t>(FUdpPort); }
  uint16_t TcpPort() const { return static_cast<uint16_t>(FTcpPort); }
  uint16_t TlsPort() const { return static_cast<uint16_t>(FTlsPort); }
  std::filesystem::path CaFile() const { return FDir / "ca.pem"; }
  const std::filesystem::path &Dir() const { return FDir.path(); }

  std::vector<std::string> Received() { return Lines(ReadFileBytes(FDir / "received.log")); }
  // Waits until at least count lines were received.
  std::vector<std::string> WaitReceived(size_t count,
                                        std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    return ReadUntil([&] { return Received(); }, count, deadline);
  }
  std::string Stderr() { return ReadFileBytes(FDir / "stderr.txt"); }

private:
  int ReadPort(const char *name) {
    std::string text = ReadFileBytes(FDir / name);
    try {
      return text.empty() ? 0 : std::stoi(text);
    } catch (...) {
      return 0;
    }
  }
  bool UdpBound() {
    char want[32];
    std::snprintf(want, sizeof want, "0100007F:%04X", FUdpPort);
    return ReadFileBytes("/proc/net/udp").find(want) != std::string::npos;
  }

  testsupport::TempDir FDir;
  pid_t FPid = -1;
  int FUdpPort = 0, FTcpPort = 0, FTlsPort = 0;
};

// openssl s_server accepting exactly one old TLS version (security level 0), its
// received bytes in got.bin.
class TOpenSslServer {
public:
  // versionFlag: "-tls1", "-tls1_1" or "-tls1_2".
  TOpenSslServer(const std::filesystem::path &certDir, const std::string &versionFlag,
                 const std::string &prefix = "")
      : FOut(FDir / "got.bin") {
    FPort = testsupport::FreeTcpPort();
    GiveToNobody(FDir.path());
    if (::geteuid() == 0)
      for (auto name : {"server.pem", "server.key"})
        ::chmod((certDir / (prefix + name)).c_str(), 0644);
    FPid = Spawn({OpensslPath(), "s_server", "-accept", "127.0.0.1:" + std::to_string(FPort), "-cert",
                  (certDir / (prefix + "server.pem")).string(), "-key",
                  (certDir / (prefix + "server.key")).string(), versionFlag, "-cipher", "DEFAULT:@SECLEVEL=0",
                  "-quiet"},
                 (FDir / "stderr.txt").string(), FOut.string(), &FStdin);
    if (!WaitUntil([&] { return Listening(FPort); }, KStartDeadline))
      throw std::runtime_error("openssl s_server did not come up: " + ReadFileBytes(FDir / "stderr.txt"));
  }
  ~TOpenSslServer() {
    Terminate(FPid);
    if (FStdin >= 0)
      ::close(FStdin);
  }
  uint16_t Port() const { return static_cast<uint16_t>(FPort); }
  std::string Received() { return ReadFileBytes(FOut); }
  std::string WaitReceived(size_t bytes, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    return ReadUntil([&] { return Received(); }, bytes, deadline);
  }
  std::string Stderr() { return ReadFileBytes(FDir / "stderr.txt"); }

private:
  testsupport::TempDir FDir;
  std::filesystem::path FOut;
  pid_t FPid = -1;
  int FPort = 0;
  int FStdin = -1;
};

// A second certificate for the server, signed by the test CA in dir, valid only
// for the given DNS name; written as <prefix>server.pem / <prefix>server.key.
inline bool MakeCertificateForName(const std::filesystem::path &dir, const std::string &prefix,
                                   const std::string &name) {
  const std::string d = dir.string() + "/";
  std::ostringstream cmd;
  cmd << "set -e; cd '" << dir.string() << "'; "
      << "openssl req -new -newkey rsa:2048 -nodes -subj '/CN=" << name << "' -keyout '" << d << prefix
      << "server.key' -out '" << d << prefix << "server.csr' 2>/dev/null; "
      << "printf 'subjectAltName=DNS:" << name << "\\nextendedKeyUsage=serverAuth\\n' > '" << d << prefix
      << "ext.cnf'; "
      << "openssl x509 -req -in '" << d << prefix << "server.csr' -CA '" << d << "ca.pem' -CAkey '" << d
      << "ca.key' -CAcreateserial -days 2 -extfile '" << d << prefix << "ext.cnf' -out '" << d << prefix
      << "server.pem' 2>/dev/null";
  return testsupport::RunCommand("bash -c \"" + cmd.str() + "\"") == 0;
}

} // namespace peers
