/*
 * Answers HTTP requests on a loopback port from one blocking thread and reports what that thread
 * has used. The constructor opens the listener and starts Serve, which hands each accepted
 * connection to ServeConnection until the peer ends it. A stop flag and the thread id are shared
 * with the owner as atomics. Clients must close their connections before destruction, since the
 * join waits for one still being served.
 */
#include "LoopbackFloor.h"

#include "EngineLoad.h"
#include "TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>
#include <strings.h>

namespace {

const char KAnswer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

// The body length a request head announces; 0 when it names none.
size_t ContentLength(const std::string &AHead) {
  // The leading line break ties a match to the start of a header line, so the request line cannot
  // match.
  static const char KName[] = "\r\ncontent-length:";
  for (size_t at = 0; (at = AHead.find("\r\n", at)) != std::string::npos; at += 2)
    if (::strncasecmp(AHead.c_str() + at, KName, sizeof KName - 1) == 0)
      return std::strtoul(AHead.c_str() + at + sizeof KName - 1, nullptr, 10);
  return 0;
}

} // namespace

TLoopbackFloor::TLoopbackFloor() {
  const auto listener = testsupport::ListenOnLoopback(SOCK_STREAM, 0, 128);
  FListen = listener.Fd;
  FPort = listener.Port;
  FThread = std::thread([this] { Serve(); });
  // Use builds a /proc path from the thread id, so construction waits until Serve has stored it.
  while (FTid.load() == 0)
    std::this_thread::yield();
}

TLoopbackFloor::~TLoopbackFloor() {
  FStop = true;
  // Wakes the accept: the thread sees the stop and ends.
  ::shutdown(FListen, SHUT_RDWR);
  // Joined before the close, so the thread never accepts on a closed descriptor.
  FThread.join();
  ::close(FListen);
}

TLoopbackFloor::TUse TLoopbackFloor::Use() const {
  TUse use;
  clockid_t clock;
  timespec ts{};
  if (::pthread_getcpuclockid(const_cast<std::thread &>(FThread).native_handle(), &clock) == 0 &&
      ::clock_gettime(clock, &ts) == 0)
    use.CpuSeconds = static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  use.Sleeps = engineload::StatusNumber("/proc/self/task/" + std::to_string(FTid.load()) + "/status",
                                        "voluntary_ctxt_switches:", 0);
  return use;
}

void TLoopbackFloor::Serve() {
  FTid = static_cast<int>(::syscall(SYS_gettid));
  while (!FStop) {
    const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (FStop)
        break;
      continue;
    }
    ServeConnection(fd);
    ::close(fd);
  }
}

void TLoopbackFloor::ServeConnection(int AFd) {
  std::string pending;
  char buf[65536];
  for (;;) {
    size_t headEnd;
    while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = ::recv(AFd, buf, sizeof buf, 0);
      if (n <= 0)
        return;
      pending.append(buf, static_cast<size_t>(n));
    }
    // With 60 bytes before the blank line and Content-Length 5, total is 60 + 4 + 5 = 69.
    const size_t total = headEnd + 4 + ContentLength(pending.substr(0, headEnd + 2));
    while (pending.size() < total) {
      const ssize_t n = ::recv(AFd, buf, sizeof buf, 0);
      if (n <= 0)
        return;
      pending.append(buf, static_cast<size_t>(n));
    }
    // Bytes beyond this request stay as the start of the next one.
    pending.erase(0, total);
    if (::send(AFd, KAnswer, sizeof KAnswer - 1, MSG_NOSIGNAL) < 0)
      return;
  }
}
