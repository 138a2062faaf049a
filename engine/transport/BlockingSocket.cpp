#include "engine/transport/BlockingSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "engine/core/StopWatch.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/platform/Event.h"
#include "foundation/platform/IpAddress.h"
#include "model/SyslogReceiver.h"

namespace {

// SSL_write goes through write(), which raises SIGPIPE on a closed connection;
// the engine ignores that signal process-wide.
void IgnoreSigPipe() {
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// sendmmsg takes at most this many entries per call.
constexpr size_t DatagramBatch = 1024;
// Segmented UDP sends: at most this many datagrams of at most this size (small
// enough for any usual path MTU) in one send of at most this many bytes.
constexpr size_t MaxSegments = 64;
constexpr size_t MaxSegmentBytes = 1400;
constexpr size_t MaxSegmentedSend = 60000;
// How long finishing the frame in flight may go without progress: a receiver
// that reads nothing more cannot hold it for long.
constexpr uint32_t FinishFrameMs = 5000;

} // namespace

// ---------------------------------------------------------------------------
std::string TBlockingSocket::ErrorText(int code) { return std::strerror(code); }

TBlockingSocket::TBlockingSocket(const std::string &host, uint16_t port) : FHost(host), FPort(port) {
  IgnoreSigPipe();
}

TBlockingSocket::~TBlockingSocket() = default;

int TBlockingSocket::WaitSocket(int fd, short events, uint32_t timeoutMs, bool finishOnCancel) const {
  // After a stop request a send goes on only within the stop's grace, counted
  // from the stop: one that still moves completes the flush in that time, one
  // that does not gives up, and a receiver that keeps taking bytes slowly
  // cannot hold the stop any longer. A connect ends at once. Finishing a frame
  // the kernel took part of waits on the socket alone, at most FinishFrameMs
  // without progress.
  const bool sending = finishOnCancel || FFinishingFrame;
  if (FFinishingFrame)
    timeoutMs = std::min(timeoutMs, FinishFrameMs);
  for (;;) {
    const int64_t left = FDelivery.StopGraceLeft();
    if (left == 0 || (left > 0 && !sending))
      return -1;
    pollfd fds[2] = {{fd, events, 0}, {-1, POLLIN, 0}};
    nfds_t count = 1;
    int64_t ms = timeoutMs == INFINITE_WAIT ? -1 : int64_t(timeoutMs);
    const bool graceBound = left > 0 && (ms < 0 || left < ms);
    if (graceBound)
      ms = left;
    if (left < 0 && FCancel != nullptr) {
      fds[1].fd = FCancel->Handle();
      count = 2;
    }
    int rc = ::poll(fds, count, static_cast<int>(ms));
    if (rc < 0 && errno == EINTR)
      continue;
    if (rc <= 0)
      return graceBound ? -1 : 0;
    if (count == 2 && (fds[1].revents & POLLIN) != 0 && (!sending || fds[0].revents == 0))
      continue; // the stop request: a send goes on within its grace
    return 1;
  }
}

void TBlockingSocket::ResetOnClose(int fd) {
  linger reset{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

// ---------------------------------------------------------------------------
TRawBlockingSocket::TRawBlockingSocket(const std::string &host, uint16_t port)
    : TBlockingSocket(host, port) {}

TRawBlockingSocket::~TRawBlockingSocket() {
  // Owners disconnect first; this only makes sure no descriptor is left behind.
  if (FSocket >= 0)
    ::close(FSocket);
}

TSocketResult TRawBlockingSocket::InitSocket(int protocol, int type) {
  FType = type;
  // A failure is kept for the connect, which answers it without trying: the
  // flush that asked for the connection logs it once, with its receiver, and
  // the engine goes on (a name may resolve at the next flush).
  auto failed = [this](std::string text) {
    FInitFailure = text;
    return TSocketResult{0, std::move(text)};
  };
  // The socket reaches the address the host text shows, or none: a numeric
  // form other than the plain dotted quad is never handed to the look-up,
  // which would read "127.0.0.010" as 127.0.0.8.
  if (const TReceiverHostFault fault = NumericHostFault(FHost); fault != TReceiverHostFault::None)
    return failed(Format("Host %s refused: %s", FHost, std::string(ReceiverHostFaultText(fault))));
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = type;
  // A dotted quad is taken as it stands; only a name goes to the resolver.
  if (IsIpAddressLiteral(FHost))
    hints.ai_flags = AI_NUMERICHOST;
  addrinfo *found = nullptr;
  int rc = ::getaddrinfo(FHost.c_str(), nullptr, &hints, &found);
  if (rc != 0) {
    int code = rc == EAI_SYSTEM ? errno : rc;
    return failed(Format("GetHostByName failed with error code %d: %s", code,
                         std::string(rc == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(rc))));
  }
  if (found == nullptr || found->ai_addr == nullptr) {
    if (found)
      ::freeaddrinfo(found);
    return failed(Format("No IP Address found for host %s", FHost));
  }
  if (found->ai_family != AF_INET) {
    int family = found->ai_family;
    ::freeaddrinfo(found);
    return failed(Format("GetHostByName returned invalid adress type 0x%.4x", family));
  }
  FIP = reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  char dotted[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &FIP, dotted, sizeof dotted);
  LogDebug("Got IP Address %s for host %s", std::string(dotted), FHost);

  FSocket = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
  if (FSocket < 0) {
    int code = errno;
    FSocket = -1;
    return failed(Format("Socket Failed. Error Code: %d. %s", code, ErrorText(code)));
  }
  if (type == SOCK_STREAM) {
    // A flush is written in one go; holding back its tail for an acknowledgement
    // only adds latency.
    int on = 1;
    ::setsockopt(FSocket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Keep-alive probes a second apart, switched on only while frames wait
    // for the receiver's window (see WaitForRoom).
    int idle = 1, interval = 1, probes = 10;
    ::setsockopt(FSocket, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(FSocket, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(FSocket, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
  }
  // No SO_LINGER: a lingering close would block the sender on a receiver that
  // stopped reading, while a plain close still delivers what is queued.
  return {};
}

TSocketResult TRawBlockingSocket::ConnectSocket() {
  // Without a socket there is nothing to connect: the reason is the one that
  // kept the socket from being made.
  if (FSocket < 0) {
    FConnected = false;
    return {0, FInitFailure.empty() ? ErrorText(ENOTSOCK) : FInitFailure};
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(FPort);
  addr.sin_addr = FIP;
  int rc;
  do {
    rc = ::connect(FSocket, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  int code = 0;
  if (rc != 0) {
    code = errno;
    if (code == EINPROGRESS) {
      int ready = WaitSocket(FSocket, POLLOUT, FTimeouts.ConnectMs);
      if (ready == 1) {
        socklen_t len = sizeof code;
        if (::getsockopt(FSocket, SOL_SOCKET, SO_ERROR, &code, &len) != 0)
          code = errno;
      } else {
        code = ready == 0 ? ETIMEDOUT : ECANCELED;
      }
    }
  }
  if (code != 0) {
    FConnected = false;
    LogFatal("Connect Failed. Error Code: %d. %s", code, ErrorText(code));
    return Failed(code);
  }
  FConnected = true;
  FWritten = 0;
  FDelivery.Reset();
  FCutFrame = false;
  return {};
}

bool TRawBlockingSocket::GetConnected() {
  if (!FConnected || FSocket < 0)
    return false;
  if (FType == SOCK_STREAM) {
    // A receiver that closed its end would swallow the next write without a word;
    // ask the kernel whether the far end is still there.
    pollfd pfd{FSocket, POLLIN | POLLRDHUP, 0};
    if (::poll(&pfd, 1, 0) > 0) {
      if ((pfd.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
        FConnected = false;
      } else if ((pfd.revents & POLLIN) != 0) {
        char scratch[512];
        ssize_t n = ::recv(FSocket, scratch, sizeof scratch, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
          FConnected = false;
      }
    }
  }
  return FConnected;
}

void TRawBlockingSocket::DisconnectSocket() {
  if (FSocket < 0)
    return;
  if (FCutFrame)
    ResetOnClose(FSocket);
  if (::close(FSocket) != 0) {
    int code = errno;
    LogError("CloseSocket failed. Error Code: %d. %s", code, ErrorText(code));
  }
  FConnected = false;
  FSocket = -1;
}

TSocketResult TRawBlockingSocket::WriteAll(const char *data, size_t length) {
  size_t done = 0;
  if (FSocket < 0)
    return Failed(ENOTCONN);
  while (done < length) {
    ssize_t n = ::send(FSocket, data + done, length - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      int ready = WaitSocket(FSocket, POLLOUT, FTimeouts.SendMs, true);
      if (ready == 1)
        continue;
      return Failed(ready == 0 ? ETIMEDOUT : ECANCELED, done);
    }
    return Failed(n == 0 ? EPIPE : errno, done);
  }
  return {done, {}};
}

TSocketResult TRawBlockingSocket::SendMessage(const void *msg, size_t length) {
  if (length == 0)
    return {};
  return WriteAll(static_cast<const char *>(msg), length);
}

TSocketResult TRawBlockingSocket::SendDatagrams(const TFrameBuffer &frames) {
  size_t sent = 0;
  const size_t count = frames.Count();

  const size_t entries = std::min(count, DatagramBatch);
  std::vector<iovec> iov(entries);
  std::vector<mmsghdr> msgs(entries);
  std::vector<size_t> framesIn(entries);
  union TSegmentControl {
    char Buffer[CMSG_SPACE(sizeof(uint16_t))];
    cmsghdr Align;
  };
  std::vector<TSegmentControl> control(entries);
  bool retriedRefusal = false;

  size_t next = 0;
  while (next < count) {
    // One entry per datagram, except that a run of equal-length datagrams goes
    // to the kernel as one segmented send: still one datagram per message on the
    // wire, but one trip down the stack for the whole run.
    size_t used = 0;
    for (size_t index = next; index < count && used < entries; ++used) {
      const size_t begin = frames.Begin(index);
      const size_t length = frames.Length(index);
      size_t run = 1;
      if (FSegmentation && length > 0 && length <= MaxSegmentBytes) {
        while (index + run < count && run < MaxSegments && (run + 1) * length <= MaxSegmentedSend &&
               frames.Length(index + run) == length)
          ++run;
      }
      iov[used].iov_base = const_cast<char *>(frames.Bytes.data() + begin);
      iov[used].iov_len = length * run;
      msgs[used] = {};
      msgs[used].msg_hdr.msg_iov = &iov[used];
      msgs[used].msg_hdr.msg_iovlen = 1;
      if (run > 1) {
        msgs[used].msg_hdr.msg_control = control[used].Buffer;
        msgs[used].msg_hdr.msg_controllen = sizeof control[used].Buffer;
        cmsghdr *cm = CMSG_FIRSTHDR(&msgs[used].msg_hdr);
        cm->cmsg_level = SOL_UDP;
        cm->cmsg_type = UDP_SEGMENT;
        cm->cmsg_len = CMSG_LEN(sizeof(uint16_t));
        const uint16_t segment = static_cast<uint16_t>(length);
        std::memcpy(CMSG_DATA(cm), &segment, sizeof segment);
      }
      framesIn[used] = run;
      index += run;
    }
    int n = ::sendmmsg(FSocket, msgs.data(), static_cast<unsigned>(used), MSG_NOSIGNAL);
    if (n > 0) {
      for (int i = 0; i < n; ++i) {
        sent += framesIn[i];
        next += framesIn[i];
      }
      retriedRefusal = false;
      continue;
    }
    int code = n < 0 ? errno : EIO;
    if (code == EINTR)
      continue;
    if (FSegmentation && framesIn[0] > 1 && (code == EINVAL || code == EIO || code == EOPNOTSUPP)) {
      // The route or device cannot segment: from now on, one datagram per call entry.
      FSegmentation = false;
      continue;
    }
    if (code == EMSGSIZE && framesIn[0] == 1) {
      // One message too long for a datagram fails alone; the rest go out.
      FRefused.emplace_back(next, ErrorText(code));
      ++next;
      continue;
    }
    if (code == EMSGSIZE && FSegmentation) {
      FSegmentation = false;
      continue;
    }
    if (code == EAGAIN || code == EWOULDBLOCK) {
      int ready = WaitSocket(FSocket, POLLOUT, FTimeouts.SendMs, true);
      if (ready == 1)
        continue;
      code = ready == 0 ? ETIMEDOUT : ECANCELED;
    } else if (code == ECONNREFUSED && !retriedRefusal) {
      // The refusal reported belongs to an earlier datagram (nothing listened);
      // like any datagram to nowhere it is lost, and this one is sent again.
      retriedRefusal = true;
      continue;
    }
    return Failed(code, sent);
  }
  return {sent, {}};
}

TSocketResult TRawBlockingSocket::SendStream(const TFrameBuffer &frames) {
  size_t sent = 0;
  const size_t count = frames.Count();
  const char *bytes = frames.Bytes.data();
  FDelivery.StartSend(FSocket, FWritten);
  size_t next = 0;
  while (next < count) {
    const size_t begin = frames.Begin(next);
    const TSocketResult wait = FDelivery.WaitForRoom(FSocket, FWritten, frames.Length(next));
    if (!wait)
      return {sent, wait.Error};
    // As many whole frames as the room takes, at least one.
    const size_t room = std::max(wait.Count, frames.Length(next));
    size_t last = next;
    while (last + 1 < count && frames.Ends[last + 1] - begin <= room)
      ++last;
    ssize_t n;
    do {
      n = ::send(FSocket, bytes + begin, frames.Ends[last] - begin, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
      return Failed(errno, sent);
    if (n <= 0) {
      // Less space than it looked: wait for the kernel to take more.
      if (int ready = WaitSocket(FSocket, POLLOUT, FTimeouts.SendMs, true); ready != 1)
        return Failed(ready == 0 ? ETIMEDOUT : ECANCELED, sent);
      continue;
    }
    size_t done = begin + static_cast<size_t>(std::max<ssize_t>(n, 0));
    // The kernel may take less than the room promised: a frame it took part of
    // is finished before anything else happens, within a stop's grace.
    auto end = std::lower_bound(frames.Ends.begin() + static_cast<long>(next),
                                frames.Ends.begin() + static_cast<long>(last) + 1, done);
    if (end != frames.Ends.begin() + static_cast<long>(last) + 1 && *end != done && done > begin) {
      FFinishingFrame = true;
      const TSocketResult rest = WriteAll(bytes + done, *end - done);
      FFinishingFrame = false;
      done += rest.Count;
      if (!rest) {
        FWritten += done - begin;
        FCutFrame = true;
        LogWarn("The frame in flight to %s:%d is cut: the receiver took no more of it", FHost, int(FPort));
        return {sent, rest.Error};
      }
    }
    for (; next < count && frames.Ends[next] <= done; ++next, ++sent)
      FDelivery.Add(FWritten + (frames.Ends[next] - begin), 1);
    FWritten += done - begin;
  }
  return {sent, {}};
}

TSocketResult TRawBlockingSocket::SendFrames(const TFrameBuffer &frames) {
  FRefused.clear();
  if (frames.Count() == 0)
    return {};
  if (FSocket < 0)
    return Failed(ENOTCONN);
  if (FType == SOCK_DGRAM)
    return SendDatagrams(frames);
  return SendStream(frames);
}

TSocketResult TRawBlockingSocket::Settle(bool afterFailure) {
  if (FType != SOCK_STREAM || FSocket < 0)
    return {};
  TSocketResult lost = FDelivery.Settle(FSocket, FWritten, afterFailure);
  if (lost.Count > 0 || FCutFrame || FDelivery.Frozen()) {
    ResetOnClose(FSocket);
    DisconnectSocket();
  }
  return lost;
}

TBlockingTCPSocket::TBlockingTCPSocket(const std::string &host, uint16_t port)
    : TRawBlockingSocket(host, port) {
  InitSocket(IPPROTO_TCP, SOCK_STREAM);
}

TBlockingUDPSocket::TBlockingUDPSocket(const std::string &host, uint16_t port)
    : TRawBlockingSocket(host, port) {
  InitSocket(IPPROTO_UDP, SOCK_DGRAM);
}
