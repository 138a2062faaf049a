#include "engine/transport/BlockingSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
// The kernel's own header: it tells the receiver's window, which the C library's does not yet.
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/ioctl.h>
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
// How long finishing the frame in flight after a stop may go without progress:
// a receiver that reads nothing more cannot hold the stop for long.
constexpr uint32_t FinishFrameMs = 5000;
// While a stream waits for room, it looks again after this long at first, and
// at most after the longer step while nothing moves.
constexpr int FirstRoomStepMs = 1;
constexpr int LastRoomStepMs = 16;
// The acknowledged bytes that make progress: the receiver's largest window,
// but at least and at most these.
constexpr uint64_t LeastProgressBytes = 64 * 1024;
constexpr uint64_t MostProgressBytes = 1024 * 1024;
// tcpi_state of a connection that has ended (reset, or closed by both ends).
constexpr uint8_t TcpStateClosed = 7;

} // namespace

// ---------------------------------------------------------------------------
std::string TBlockingSocket::ErrorText(int code) { return std::strerror(code); }

TBlockingSocket::TBlockingSocket(const std::string &host, uint16_t port) : FHost(host), FPort(port) {
  IgnoreSigPipe();
}

TBlockingSocket::~TBlockingSocket() = default;

int TBlockingSocket::WaitSocket(int fd, short events, uint32_t timeoutMs, bool finishOnCancel) const {
  // After a stop request a send that still moves goes on, so that the flush in
  // progress completes and no message is cut in half; one that makes no
  // progress for the stop's grace gives up.
  auto waitAlone = [fd, events](uint32_t ms) {
    pollfd p{fd, events, 0};
    for (;;) {
      int rc = ::poll(&p, 1, static_cast<int>(ms));
      if (rc < 0 && errno == EINTR)
        continue;
      return rc > 0 ? 1 : -1;
    }
  };
  if (FFinishingFrame)
    return waitAlone(std::min(timeoutMs, FinishFrameMs)) == 1 ? 1 : 0;
  const uint32_t graceMs = std::min(timeoutMs, FTimeouts.StopGraceMs);
  pollfd fds[2];
  fds[0] = {fd, events, 0};
  nfds_t count = 1;
  if (FCancel != nullptr) {
    if (FCancel->IsSet())
      return finishOnCancel ? waitAlone(graceMs) : -1;
    fds[1] = {FCancel->Handle(), POLLIN, 0};
    count = 2;
  }
  for (;;) {
    int rc = ::poll(fds, count, timeoutMs == 0xFFFFFFFFu ? -1 : static_cast<int>(timeoutMs));
    if (rc < 0 && errno == EINTR)
      continue;
    if (rc < 0)
      return 0;
    if (rc == 0)
      return 0;
    if (finishOnCancel && fds[0].revents != 0)
      return 1;
    if (count == 2 && (fds[1].revents & POLLIN) != 0)
      return finishOnCancel ? waitAlone(graceMs) : -1;
    return 1;
  }
}

int64_t TBlockingSocket::Unacknowledged(int fd) {
  int queued = 0;
  if (fd < 0 || ::ioctl(fd, SIOCOUTQ, &queued) != 0)
    return -1;
  return queued;
}

size_t TBlockingSocket::Room(int fd, int64_t unacknowledged) {
  const uint64_t pending = static_cast<uint64_t>(std::max<int64_t>(unacknowledged, 0));
  int sendBuffer = 0;
  socklen_t len = sizeof sendBuffer;
  if (::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, &len) != 0)
    return 0;
  uint64_t room =
      static_cast<uint64_t>(sendBuffer) > pending ? static_cast<uint64_t>(sendBuffer) - pending : 0;
  // Frames that fit the receiver's advertised window are taken whole by its
  // kernel even when it stops reading, so a stall never leaves a frame half
  // there and half here. (Kernels that do not tell the window: the send space alone.)
  tcp_info info{};
  len = sizeof info;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 &&
      len >= offsetof(tcp_info, tcpi_snd_wnd) + sizeof info.tcpi_snd_wnd) {
    const uint64_t window = info.tcpi_snd_wnd;
    FLargestWindow = std::max(FLargestWindow, window);
    room = std::min(room, window > pending ? window - pending : 0);
  }
  return static_cast<size_t>(room);
}

void TBlockingSocket::Acknowledged(uint64_t written, int64_t unacknowledged) {
  if (unacknowledged < 0)
    return;
  const uint64_t acked = written - std::min<uint64_t>(written, static_cast<uint64_t>(unacknowledged));
  while (!FLedger.empty() && FLedger.front().End <= acked)
    FLedger.pop_front();
}

int TBlockingSocket::StreamError(int fd) {
  int code = 0;
  socklen_t len = sizeof code;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &len) != 0)
    return errno;
  if (code != 0)
    return code;
  tcp_info info{};
  len = sizeof info;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 && info.tcpi_state == TcpStateClosed)
    return ECONNRESET;
  return 0;
}

void TBlockingSocket::ResetOnClose(int fd) {
  linger reset{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

void TBlockingSocket::StartProgress(uint64_t acked) {
  FProgressAt = SteadyMilliseconds();
  FProgressAcked = acked;
}

int TBlockingSocket::CheckProgress(uint64_t acked, bool afterFailure) {
  // A receiver whose process does not read still takes a little now and then
  // (its kernel packs what it holds tighter): that is not moving. Progress is
  // a window's worth, within bounds.
  const uint64_t share = std::clamp<uint64_t>(FLargestWindow, LeastProgressBytes, MostProgressBytes);
  const int64_t now = SteadyMilliseconds();
  if (acked >= FProgressAcked + share) {
    FProgressAt = now;
    FProgressAcked = acked;
    return 0;
  }
  const bool cancelled = FCancel != nullptr && FCancel->IsSet();
  const int64_t limit =
      afterFailure || cancelled ? std::min(FTimeouts.SendMs, FTimeouts.StopGraceMs) : FTimeouts.SendMs;
  if (FTimeouts.SendMs != INFINITE_WAIT && now - FProgressAt >= limit)
    return cancelled ? ECANCELED : ETIMEDOUT;
  return 0;
}

void TBlockingSocket::PauseForAcknowledgements(int fd, int &step, bool afterFailure) const {
  // Acknowledgements raise no event of their own: look again shortly, or at
  // once when the connection fails or a stop is asked for.
  pollfd fds[2] = {{fd, 0, 0}, {-1, POLLIN, 0}};
  nfds_t count = 1;
  if (FCancel != nullptr && !afterFailure && !FCancel->IsSet()) {
    fds[1].fd = FCancel->Handle();
    count = 2;
  }
  ::poll(fds, count, step);
  step = std::min(step * 2, LastRoomStepMs);
}

int TBlockingSocket::WaitForRoom(int fd, uint64_t written, size_t need, size_t &room) {
  int64_t lastPending = -1;
  int step = FirstRoomStepMs;
  // With nothing of ours in flight the kernel does not probe a closed window;
  // should the segment that opens it again be lost, a keep-alive probe asks
  // for it anew. Only while waiting: an idle connection stays quiet.
  struct TProbing {
    int Fd;
    bool On = false;
    void Set(bool on) {
      if (on == On)
        return;
      int value = on ? 1 : 0;
      ::setsockopt(Fd, SOL_SOCKET, SO_KEEPALIVE, &value, sizeof value);
      On = on;
    }
    ~TProbing() { Set(false); }
  } probing{fd};
  for (;;) {
    const int64_t pending = Unacknowledged(fd);
    if (pending < 0)
      return errno != 0 ? errno : ENOTCONN;
    Acknowledged(written, pending);
    room = Room(fd, pending);
    if (int code = CheckProgress(written - std::min<uint64_t>(written, uint64_t(pending)), false); code != 0)
      return code;
    // A frame never goes into a window too small for it while the window may
    // still open wide enough: a receiver that stalls would keep its head and
    // never its tail. Only a frame larger than half the widest window the
    // receiver has offered goes alone once nothing is pending.
    if (room >= need || (pending == 0 && need > FLargestWindow / 2))
      return 0;
    if (int code = StreamError(fd); code != 0)
      return code;
    if (pending != lastPending)
      step = FirstRoomStepMs;
    lastPending = pending;
    probing.Set(pending == 0);
    PauseForAcknowledgements(fd, step, false);
  }
}

size_t TBlockingSocket::SettleStream(int fd, uint64_t written, bool afterFailure, std::string &error) {
  int64_t lastPending = -1;
  int step = FirstRoomStepMs;
  int code = ETIMEDOUT;
  bool started = false;
  while (!FLedger.empty()) {
    const int64_t pending = Unacknowledged(fd);
    if (pending < 0) {
      code = errno;
      break;
    }
    Acknowledged(written, pending);
    if (FLedger.empty())
      break;
    if (int failed = StreamError(fd); failed != 0) {
      code = failed;
      break;
    }
    const uint64_t acked = written - std::min<uint64_t>(written, uint64_t(pending));
    if (!started) {
      StartProgress(acked);
      started = true;
    }
    if (int late = CheckProgress(acked, afterFailure); late != 0) {
      code = late;
      break;
    }
    if (pending != lastPending)
      step = FirstRoomStepMs;
    lastPending = pending;
    PauseForAcknowledgements(fd, step, afterFailure);
  }
  size_t lost = 0;
  for (const auto &entry : FLedger)
    lost += entry.Frames;
  FLedger.clear();
  if (lost > 0)
    error = ErrorText(code);
  return lost;
}

// ---------------------------------------------------------------------------
TRawBlockingSocket::TRawBlockingSocket(const std::string &host, uint16_t port)
    : TBlockingSocket(host, port) {}

TRawBlockingSocket::~TRawBlockingSocket() {
  // Owners disconnect first; this only makes sure no descriptor is left behind.
  if (FSocket >= 0)
    ::close(FSocket);
}

bool TRawBlockingSocket::InitSocket(int protocol, int type) {
  FType = type;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = type;
  addrinfo *found = nullptr;
  int rc = ::getaddrinfo(FHost.c_str(), nullptr, &hints, &found);
  if (rc != 0) {
    int code = rc == EAI_SYSTEM ? errno : rc;
    LogFatal("GetHostByName failed with error code %d: %s", code,
             std::string(rc == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(rc)));
    return false;
  }
  if (found == nullptr || found->ai_addr == nullptr) {
    if (found)
      ::freeaddrinfo(found);
    LogFatal("No IP Address found for host %s", FHost);
    return false;
  }
  if (found->ai_family != AF_INET) {
    int family = found->ai_family;
    ::freeaddrinfo(found);
    LogFatal("GetHostByName returned invalid adress type 0x%.4x", family);
    return false;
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
    LogFatal("Socket Failed. Error Code: %d. %s", code, ErrorText(code));
    return false;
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
  return true;
}

bool TRawBlockingSocket::ConnectSocket() {
  int code = 0;
  if (FSocket < 0) {
    code = ENOTSOCK;
  } else {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(FPort);
    addr.sin_addr = FIP;
    int rc;
    do {
      rc = ::connect(FSocket, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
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
  }
  if (code != 0) {
    FConnected = false;
    LogFatal("Connect Failed. Error Code: %d. %s", code, ErrorText(code));
    return false;
  }
  FConnected = true;
  FWritten = 0;
  FLargestWindow = 0;
  FLedger.clear();
  FCutFrame = false;
  return true;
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

size_t TRawBlockingSocket::WriteAll(const char *data, size_t length) {
  size_t done = 0;
  if (FSocket < 0) {
    errno = ENOTCONN;
    return 0;
  }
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
      errno = ready == 0 ? ETIMEDOUT : ECANCELED;
      return done;
    }
    if (n == 0)
      errno = EPIPE;
    return done;
  }
  return done;
}

int TRawBlockingSocket::SendMessage(const void *msg, int length) {
  if (length <= 0)
    return length == 0 ? 0 : -1;
  size_t done = WriteAll(static_cast<const char *>(msg), static_cast<size_t>(length));
  return done == static_cast<size_t>(length) ? length : -1;
}

bool TRawBlockingSocket::SendDatagrams(const TFrameBuffer &frames, size_t &sent, std::string &error) {
  sent = 0;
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
    error = ErrorText(code);
    return false;
  }
  return true;
}

bool TRawBlockingSocket::SendStream(const TFrameBuffer &frames, size_t &sent, std::string &error) {
  const size_t count = frames.Count();
  const char *bytes = frames.Bytes.data();
  StartProgress(FWritten -
                std::min<uint64_t>(FWritten, uint64_t(std::max<int64_t>(Unacknowledged(FSocket), 0))));
  size_t next = 0;
  while (next < count) {
    const size_t begin = frames.Begin(next);
    size_t room = 0;
    if (int code = WaitForRoom(FSocket, FWritten, frames.Length(next), room); code != 0) {
      error = ErrorText(code);
      return false;
    }
    // As many whole frames as the room takes, at least one.
    room = std::max(room, frames.Length(next));
    size_t last = next;
    while (last + 1 < count && frames.Ends[last + 1] - begin <= room)
      ++last;
    ssize_t n;
    do {
      n = ::send(FSocket, bytes + begin, frames.Ends[last] - begin, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      error = ErrorText(errno);
      return false;
    }
    if (n <= 0) {
      // Less space than it looked: wait for the kernel to take more.
      if (int ready = WaitSocket(FSocket, POLLOUT, FTimeouts.SendMs, true); ready != 1) {
        error = ErrorText(ready == 0 ? ETIMEDOUT : ECANCELED);
        return false;
      }
      continue;
    }
    size_t done = begin + static_cast<size_t>(std::max<ssize_t>(n, 0));
    // The kernel may take less than the room promised: a frame it took part of
    // is finished before anything else happens, whatever a stop asks.
    auto end = std::lower_bound(frames.Ends.begin() + static_cast<long>(next),
                                frames.Ends.begin() + static_cast<long>(last) + 1, done);
    if (end != frames.Ends.begin() + static_cast<long>(last) + 1 && *end != done && done > begin) {
      FFinishingFrame = true;
      done += WriteAll(bytes + done, *end - done);
      const int code = errno;
      FFinishingFrame = false;
      if (done != *end) {
        FWritten += done - begin;
        FCutFrame = true;
        LogWarn("The frame in flight to %s:%d is cut: the receiver took no more of it", FHost, int(FPort));
        error = ErrorText(code);
        return false;
      }
    }
    for (; next < count && frames.Ends[next] <= done; ++next, ++sent)
      FLedger.push_back({FWritten + (frames.Ends[next] - begin), 1});
    FWritten += done - begin;
  }
  return true;
}

bool TRawBlockingSocket::SendFrames(const TFrameBuffer &frames, size_t &sent, std::string &error) {
  sent = 0;
  FRefused.clear();
  if (frames.Count() == 0)
    return true;
  if (FSocket < 0) {
    error = ErrorText(ENOTCONN);
    return false;
  }
  if (FType == SOCK_DGRAM)
    return SendDatagrams(frames, sent, error);
  return SendStream(frames, sent, error);
}

size_t TRawBlockingSocket::Settle(bool afterFailure, std::string &error) {
  if (FType != SOCK_STREAM || FSocket < 0)
    return 0;
  size_t lost = SettleStream(FSocket, FWritten, afterFailure, error);
  if (lost > 0 || FCutFrame) {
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
