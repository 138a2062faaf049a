#pragma once
// Small helpers shared by the test suites: free loopback ports, scratch folders,
// scoped environment variables, polling and test certificates.
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct ssl_ctx_st;

namespace testsupport {

// A port on 127.0.0.1 that was free a moment ago (bound to port 0, then released).
int FreeTcpPort();
int FreeUdpPort();

// A socket of AType (SOCK_STREAM or SOCK_DGRAM, SOCK_NONBLOCK added if wanted)
// bound to 127.0.0.1:APort (0: a port the system picks), listening with
// ABacklog when it is a stream socket (a negative ABacklog leaves it bound
// only; 0 is the shortest accept queue). Stream sockets get SO_REUSEADDR, so a
// listener can come back on the port it had; every socket is close-on-exec.
// ABeforeBind sets what has to precede bind and listen (buffer sizes). AAddress
// names another loopback address (127.0.0.8) where a test needs one. The
// caller owns Fd; throws std::runtime_error naming the call that failed.
struct TLoopbackSocket {
  int Fd;
  uint16_t Port;
};
TLoopbackSocket ListenOnLoopback(int AType = SOCK_STREAM, uint16_t APort = 0, int ABacklog = 16,
                                 const std::function<void(int fd)> &ABeforeBind = {},
                                 const std::string &AAddress = "127.0.0.1");

// A fresh folder under the system's temporary folder, removed with its contents
// when the object goes away.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::filesystem::path &path() const { return FPath; }
  std::string str() const { return FPath.string(); }
  std::filesystem::path operator/(const std::string &name) const { return FPath / name; }

private:
  std::filesystem::path FPath;
};

// Sets (or unsets, with std::nullopt) an environment variable and restores the
// previous value on destruction. Every change of the time zone goes through it:
// for TZ it calls tzset() after setting and after restoring.
class ScopedEnv {
public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
  std::string FName;
  std::optional<std::string> FOld;
};

// Sets the process's umask (inherited by the programs it starts) and restores
// the previous one on destruction.
class ScopedUmask {
public:
  explicit ScopedUmask(unsigned AMask);
  ~ScopedUmask();
  ScopedUmask(const ScopedUmask &) = delete;
  ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
  unsigned FOld;
};

// The permission bits of a file or folder (07777), or -1 when it does not exist.
int FileMode(const std::filesystem::path &path);

// Polls ACondition until it holds or the deadline passes; false when it never held.
template <class F>
bool WaitUntil(F ACondition, std::chrono::milliseconds ADeadline = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + ADeadline;
  while (!ACondition()) {
    if (std::chrono::steady_clock::now() > until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Reads and writes a whole file as bytes.
std::string ReadFileBytes(const std::filesystem::path &path);
void WriteFileBytes(const std::filesystem::path &path, const std::string &bytes);

// Writes 38 bytes of key material (00 01 02 ... 25) into dir and returns its path.
std::filesystem::path WriteTestKeyMaterial(const std::filesystem::path &dir);

// Starts the program at APath with no arguments and exactly the environment
// AEnv (NAME=VALUE entries); its standard error goes to AErrFile when one is
// named. Returns the child's process id.
int StartProgram(const std::string &APath, std::vector<std::string> AEnv, const std::string &AErrFile = {});

// Stops process APid with SIGSTOP and waits until every one of its threads has
// stopped: kill() returns before a busy thread takes the signal, and a request
// sent at once could still be answered. False when that does not come within
// ten seconds.
bool FreezeProcess(int APid);

// Runs a shell command line made by the test itself (never from outside input);
// returns its exit status.
int RunCommand(const std::string &commandLine);

// Runs AScenario on a thread of its own inside a network namespace of its own,
// whose loopback (127.0.0.1, MTU 1500) is the scenario's alone and goes through
// the queueing discipline AQdisc ("tbf rate 8mbit burst 16kb latency 100ms"):
// a slow link on which bytes are under way for a while. The rest of the process
// keeps the normal loopback. Returns an empty text once the scenario ran, else
// why it could not run (it needs root, ip and tc).
std::string RunOnPrivateLoopback(const std::string &AQdisc, const std::function<void()> &AScenario);

// Makes a test CA and a server certificate for CN=localhost
// (subjectAltName DNS:localhost, IP:127.0.0.1) in dir with openssl:
// ca.pem, ca.key, server.pem, server.key. Returns false when openssl fails.
bool MakeTestCertificates(const std::filesystem::path &dir, const std::string &prefix = "");

// The server context of a TLS test receiver, with server.pem and server.key of
// dir (made by MakeTestCertificates); the caller frees it with SSL_CTX_free.
// Throws std::runtime_error "receiver cannot load its certificate" when they
// do not load.
ssl_ctx_st *MakeTestServerContext(const std::filesystem::path &dir);

} // namespace testsupport
