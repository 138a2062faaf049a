#include "engine/transport/DeliveryLedger.h"

// The kernel's own header: it tells the receiver's window, which the C library's does not yet.
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/core/StopWatch.h"
#include "foundation/platform/Event.h"

namespace {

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
// How long a connection about to be cut waits for the acknowledgement of the
// bytes already on the wire.
constexpr int64_t FreezeMs = 200;

} // namespace

void TDeliveryLedger::Reset() {
  FEntries.clear();
  FLargestWindow = 0;
  FSendBuffer = 0;
  FFrozen = false;
}

size_t TDeliveryLedger::Drop() {
  size_t frames = 0;
  for (const auto &entry : FEntries)
    frames += entry.Frames;
  FEntries.clear();
  return frames;
}

int64_t TDeliveryLedger::Unacknowledged(int fd) {
  int queued = 0;
  if (fd < 0 || ::ioctl(fd, SIOCOUTQ, &queued) != 0)
    return -1;
  return queued;
}

int TDeliveryLedger::StreamError(int fd) {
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

size_t TDeliveryLedger::Room(int fd, int64_t unacknowledged) {
  const uint64_t pending = static_cast<uint64_t>(std::max<int64_t>(unacknowledged, 0));
  int sendBuffer = 0;
  socklen_t len = sizeof sendBuffer;
  if (::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, &len) != 0)
    return 0;
  FSendBuffer = static_cast<uint64_t>(sendBuffer);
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

void TDeliveryLedger::Acknowledged(uint64_t written, int64_t unacknowledged) {
  if (unacknowledged < 0)
    return;
  const uint64_t acked = written - std::min<uint64_t>(written, static_cast<uint64_t>(unacknowledged));
  while (!FEntries.empty() && FEntries.front().End <= acked)
    FEntries.pop_front();
}

int64_t TDeliveryLedger::StopGraceLeft() const {
  if (FCancel == nullptr || !FCancel->IsSet())
    return -1;
  const int64_t now = SteadyMilliseconds();
  if (!FStopSeenAt)
    FStopSeenAt = now;
  return std::max<int64_t>(0, *FStopSeenAt + int64_t(FTimeouts.StopGraceMs) - now);
}

void TDeliveryLedger::StartSend(int fd, uint64_t written) {
  const int64_t pending = std::max<int64_t>(Unacknowledged(fd), 0);
  StartProgress(written - std::min<uint64_t>(written, uint64_t(pending)));
}

void TDeliveryLedger::StartProgress(uint64_t acked) {
  FProgressAt = SteadyMilliseconds();
  FProgressAcked = acked;
}

int TDeliveryLedger::CheckProgress(uint64_t acked, bool afterFailure) {
  // A receiver whose process does not read still takes a little now and then
  // (its kernel packs what it holds tighter): that is not moving. Progress is
  // a window's worth, within bounds.
  // After a stop request the stop's grace bounds the send however steadily a
  // slow receiver still takes bytes: a stop never waits for a whole backlog.
  if (StopGraceLeft() == 0)
    return ECANCELED;
  const uint64_t share = std::clamp<uint64_t>(FLargestWindow, LeastProgressBytes, MostProgressBytes);
  const int64_t now = SteadyMilliseconds();
  if (acked >= FProgressAcked + share) {
    FProgressAt = now;
    FProgressAcked = acked;
    return 0;
  }
  const int64_t limit = afterFailure ? std::min(FTimeouts.SendMs, FTimeouts.StopGraceMs) : FTimeouts.SendMs;
  if (FTimeouts.SendMs != INFINITE_WAIT && now - FProgressAt >= limit)
    return ETIMEDOUT;
  return 0;
}

void TDeliveryLedger::PauseForAcknowledgements(int fd, int &step, bool afterFailure) const {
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

TSocketResult TDeliveryLedger::WaitForRoom(int fd, uint64_t written, size_t need) {
  TSocketResult result;
  // A wait that failed, with the text of its errno value.
  auto failed = [&result](int code) {
    result.Error = std::strerror(code);
    return result;
  };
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
      return failed(errno != 0 ? errno : ENOTCONN);
    Acknowledged(written, pending);
    const size_t room = Room(fd, pending);
    result.Count = room;
    if (int code = CheckProgress(written - std::min<uint64_t>(written, uint64_t(pending)), false); code != 0)
      return failed(code);
    // A frame never goes into a window too small for it while the window may
    // still open wide enough: a receiver that stalls would keep its head and
    // never its tail. A frame goes alone once nothing is pending when it is
    // larger than half the widest window the receiver has offered, or larger
    // than the send buffer: the kernel grows that buffer only while bytes are
    // in flight, so with none there it never makes room for the whole frame.
    if (room >= need || (pending == 0 && (need > FLargestWindow / 2 || need > FSendBuffer)))
      return result;
    if (int code = StreamError(fd); code != 0)
      return failed(code);
    if (pending != lastPending)
      step = FirstRoomStepMs;
    lastPending = pending;
    probing.Set(pending == 0);
    PauseForAcknowledgements(fd, step, false);
  }
}

void TDeliveryLedger::Freeze(int fd, uint64_t written) {
  // A receiver that still reads keeps opening its window, and the kernel keeps
  // sending into it up to the moment of the cut: paced down to a byte a
  // second, it sends at most what it already had under way.
  const unsigned int crawl = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_MAX_PACING_RATE, &crawl, sizeof crawl);
  FFrozen = true;
  const int64_t until = SteadyMilliseconds() + FreezeMs;
  int step = FirstRoomStepMs;
  for (;;) {
    const int64_t pending = Unacknowledged(fd);
    int unsent = 0;
    if (pending < 0 || ::ioctl(fd, SIOCOUTQNSD, &unsent) != 0)
      return;
    Acknowledged(written, pending);
    if (FEntries.empty() || pending <= unsent || StreamError(fd) != 0 || SteadyMilliseconds() >= until)
      return;
    ::poll(nullptr, 0, step);
    step = std::min(step * 2, LastRoomStepMs);
  }
}

TSocketResult TDeliveryLedger::Settle(int fd, uint64_t written, bool afterFailure) {
  int64_t lastPending = -1;
  int step = FirstRoomStepMs;
  int code = ETIMEDOUT;
  bool started = false;
  while (!FEntries.empty()) {
    const int64_t pending = Unacknowledged(fd);
    if (pending < 0) {
      code = errno;
      break;
    }
    Acknowledged(written, pending);
    if (FEntries.empty())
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
  if (!FEntries.empty() && (code == ETIMEDOUT || code == ECANCELED))
    Freeze(fd, written);
  TSocketResult result;
  result.Count = Drop();
  if (result.Count > 0)
    result.Error = std::strerror(code);
  return result;
}
