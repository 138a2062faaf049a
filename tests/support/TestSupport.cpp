/*
 * Gives the test suites real sockets, files, processes, certificates and network namespaces to run
 * against. Socket requests meet in ListenOnLoopback, which hands back a bound descriptor, while
 * the port finders release theirs and return only a number. The scoped classes save process-wide
 * state or create a folder in the constructor and undo it in the destructor, so nested scopes must
 * end in reverse order. Shell work goes through RunCommand, whose exit status decides whether
 * certificates were made or a private loopback came up.
 */
#include "TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {
// Really binds fd rather than just testing: on success the socket holds the port until it is
// closed. FreePort uses it as a probe and closes the socket, ListenOnLoopback keeps it.
bool CanBind(int fd, int port, in_addr address = in_addr{htonl(INADDR_LOOPBACK)}) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr = address;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  return ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
}

// Ports are drawn at random below the kernel's ephemeral range (32768 and up by
// default), so that outgoing connections of tests running in parallel never take a
// port between the moment it is chosen and the moment the test binds it.
int FreePort(int type) {
  static std::mutex lock;
  // Mixing in the process id makes test processes started together draw different sequences even
  // if random_device repeated itself. The generator is shared by all threads, hence the lock
  // around each draw.
  static std::mt19937 rng(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
  std::uniform_int_distribution<int> pick(20000, 32000);
  for (int attempt = 0; attempt < 500; ++attempt) {
    int fd = ::socket(AF_INET, type, 0);
    if (fd < 0)
      throw std::runtime_error("socket() failed");
    int port;
    {
      std::lock_guard<std::mutex> guard(lock);
      port = pick(rng);
    }
    // The probe sets no SO_REUSEADDR, so a TCP port with connections still in TIME_WAIT counts as
    // taken.
    bool free = CanBind(fd, port);
    ::close(fd);
    if (free)
      return port;
  }
  // After 500 taken ports the kernel chooses instead. The backlog of -1 skips listen(), as the
  // socket is closed at once; this port may lie in the ephemeral range.
  const TLoopbackSocket any = ListenOnLoopback(type, 0, -1);
  ::close(any.Fd);
  return any.Port;
}
} // namespace

TLoopbackSocket ListenOnLoopback(int AType, uint16_t APort, int ABacklog,
                                 const std::function<void(int fd)> &ABeforeBind,
                                 const std::string &AAddress) {
  in_addr address{};
  if (::inet_pton(AF_INET, AAddress.c_str(), &address) != 1 || (ntohl(address.s_addr) >> 24) != 127)
    throw std::runtime_error("loopback socket: " + AAddress + " is no loopback address");
  // The flag bits are masked out first, so SOCK_STREAM | SOCK_NONBLOCK still counts as a stream.
  const bool stream = (AType & ~(SOCK_NONBLOCK | SOCK_CLOEXEC)) == SOCK_STREAM;
  const int fd = ::socket(AF_INET, AType | SOCK_CLOEXEC, 0);
  if (fd < 0)
    throw std::runtime_error("loopback socket: socket() failed");
  // Closes the descriptor before throwing, because the caller never receives it to close.
  const auto fail = [fd](const std::string &call) {
    ::close(fd);
    throw std::runtime_error("loopback socket: " + call + " failed");
  };
  if (stream) {
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  if (ABeforeBind)
    ABeforeBind(fd);
  if (!CanBind(fd, APort, address))
    fail("bind() to " + AAddress + ":" + std::to_string(APort));
  if (stream && ABacklog >= 0 && ::listen(fd, ABacklog) != 0)
    fail("listen()");
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  // With APort 0 the port is known only after bind, so it is read back from the socket.
  if (::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
    fail("getsockname()");
  return {fd, ntohs(addr.sin_port)};
}

int FreeTcpPort() { return FreePort(SOCK_STREAM); }
int FreeUdpPort() { return FreePort(SOCK_DGRAM); }

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (int i = 0; i < 100; ++i) {
    auto candidate = base / ("quendrel-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::error_code ec;
    // Returns false without an error when the name already exists, so a folder of another test is
    // never adopted; the loop draws a new number.
    if (std::filesystem::create_directory(candidate, ec)) {
      FPath = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(FPath, ec);
}

namespace {

// The C library reads TZ again only when asked; local times after a change of
// zone must be those of the new one.
void ZoneChanged(const std::string &name) {
  if (name == "TZ")
    ::tzset();
}

} // namespace

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : FName(std::move(name)) {
  // The old value is copied because setenv may invalidate the pointer from getenv. FOld stays
  // empty when the variable was unset, which the destructor tells apart from one set to an empty
  // text.
  if (const char *old = std::getenv(FName.c_str()))
    FOld = old;
  if (value)
    ::setenv(FName.c_str(), value->c_str(), 1);
  else
    ::unsetenv(FName.c_str());
  ZoneChanged(FName);
}

ScopedEnv::~ScopedEnv() {
  if (FOld)
    ::setenv(FName.c_str(), FOld->c_str(), 1);
  else
    ::unsetenv(FName.c_str());
  ZoneChanged(FName);
}

// umask() can only be read by setting it, so one call both installs the new mask and yields the
// old.
ScopedUmask::ScopedUmask(unsigned AMask) : FOld(::umask(static_cast<mode_t>(AMask))) {}

ScopedUmask::~ScopedUmask() { ::umask(static_cast<mode_t>(FOld)); }

int FileMode(const std::filesystem::path &path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return -1;
  // Drops the file type bits: a regular file with st_mode 0100600 gives 0600.
  return static_cast<int>(st.st_mode & 07777);
}

std::string ReadFileBytes(const std::filesystem::path &path) {
  // A file that cannot be opened reads as empty text, so callers can poll for one that does not
  // exist yet.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileBytes(const std::filesystem::path &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path WriteTestKeyMaterial(const std::filesystem::path &dir) {
  std::string key;
  for (int i = 0; i < 38; ++i)
    key.push_back(static_cast<char>(i));
  auto path = dir / "keymaterial";
  WriteFileBytes(path, key);
  // As it should lie on a machine: not readable by every user.
  std::filesystem::permissions(path,
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  return path;
}

int StartProgram(const std::string &APath, std::vector<std::string> AEnv, const std::string &AErrFile) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char *> envp;
    // AEnv is the function's own copy, so these pointers stay valid up to execve, which needs the
    // closing null.
    for (auto &e : AEnv)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    if (!AErrFile.empty() && std::freopen(AErrFile.c_str(), "w", stderr) == nullptr)
      ::_exit(126);
    char *argv[] = {const_cast<char *>(APath.c_str()), nullptr};
    ::execve(APath.c_str(), argv, envp.data());
    ::_exit(127);
  }
  // The parent gets -1 when fork fails; otherwise it has to reap the child.
  return pid;
}

bool FreezeProcess(int APid) {
  if (::kill(APid, SIGSTOP) != 0)
    return false;
  const std::filesystem::path tasks = "/proc/" + std::to_string(APid) + "/task";
  return WaitUntil([&] {
    std::error_code ec;
    for (const auto &task : std::filesystem::directory_iterator(tasks, ec)) {
      // The state is the first field after the command name in parentheses.
      std::ifstream in(task.path() / "stat");
      std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // The command name may itself contain parentheses, so the last one counts: in "12 (a) b) T
      // 1" the state T stands two characters after it. A thread that vanishes during the scan
      // reads as empty and causes another round.
      const size_t close = stat.rfind(')');
      if (close == std::string::npos || close + 2 >= stat.size() ||
          (stat[close + 2] != 'T' && stat[close + 2] != 't'))
        return false;
    }
    return !ec;
  });
}

int RunCommand(const std::string &commandLine) {
  int rc = std::system(commandLine.c_str());
  if (rc == -1)
    return -1;
  // 128 stands for a shell ended by a signal, whichever signal it was.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 128;
}

std::string RunOnPrivateLoopback(const std::string &AQdisc, const std::function<void()> &AScenario) {
  std::string failure;
  // A namespace unshared by one thread holds for it and for what it starts
  // (the ip and tc commands, the receiver and sender threads), not for the
  // other threads of the process.
  std::thread runner([&] {
    // The loopback of a new namespace starts down, so it must be brought up before the scenario
    // can use it. AScenario must catch its own exceptions, since one leaving this thread ends the
    // process.
    if (::unshare(CLONE_NEWNET) != 0) {
      failure = std::string("no network namespace of its own (unshare: ") + std::strerror(errno) + ")";
      return;
    }
    if (RunCommand("ip link set dev lo mtu 1500 up 2>/dev/null") != 0) {
      failure = "the private loopback does not come up (ip link)";
      return;
    }
    if (RunCommand("tc qdisc add dev lo root " + AQdisc + " 2>/dev/null") != 0) {
      failure = "the private loopback takes no \"" + AQdisc + "\" (tc qdisc)";
      return;
    }
    AScenario();
  });
  // Joining first makes failure, written by the other thread, ready to read.
  runner.join();
  return failure;
}

bool MakeTestCertificates(const std::filesystem::path &dir, const std::string &prefix) {
  const std::string d = dir.string() + "/" + prefix;
  std::ostringstream cmd;
  // The text ends up inside bash -c "...", so dir and prefix must hold no quotes or dollar signs,
  // and dir must be absolute because of the cd. With set -e the first failing step ends the shell
  // with a nonzero status.
  cmd << "set -e; cd '" << dir.string() << "'; "
      << "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Quendrel Test CA' "
      << "-keyout '" << d << "ca.key' -out '" << d << "ca.pem' 2>/dev/null; "
      << "openssl req -new -newkey rsa:2048 -nodes -subj '/CN=localhost' "
      << "-keyout '" << d << "server.key' -out '" << d << "server.csr' 2>/dev/null; "
      << "printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\nextendedKeyUsage=serverAuth\\n' > '" << d
      << "ext.cnf'; "
      << "openssl x509 -req -in '" << d << "server.csr' -CA '" << d << "ca.pem' -CAkey '" << d
      << "ca.key' -CAcreateserial -days 2 -extfile '" << d << "ext.cnf' -out '" << d
      << "server.pem' 2>/dev/null";
  return RunCommand("bash -c \"" + cmd.str() + "\"") == 0;
}

ssl_ctx_st *MakeTestServerContext(const std::filesystem::path &dir) {
  SSL_CTX *context = SSL_CTX_new(TLS_server_method());
  // The certificate goes in before the key, so OpenSSL also rejects a key that does not match it.
  if (context == nullptr ||
      SSL_CTX_use_certificate_chain_file(context, (dir / "server.pem").string().c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, (dir / "server.key").string().c_str(), SSL_FILETYPE_PEM) != 1) {
    SSL_CTX_free(context);
    throw std::runtime_error("receiver cannot load its certificate");
  }
  return context;
}

} // namespace testsupport
