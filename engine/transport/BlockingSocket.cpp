#include "engine/transport/BlockingSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <netinet/udp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

#include "foundation/FileLogger.h"
#include "foundation/Format.h"
#include "foundation/TlsClientPolicy.h"
#include "foundation/platform/Event.h"

namespace {

// SSL_write goes through write(), which raises SIGPIPE on a closed connection;
// the engine ignores that signal process-wide.
void IgnoreSigPipe() {
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

std::string ErrorText(int code) { return std::strerror(code); }

// Writes are cut at this size for TLS, so that a failure leaves a known number
// of bytes behind it; a sender's buffer of framed messages fits in one call.
constexpr size_t TlsChunk = 4 * 1024 * 1024;
// sendmmsg takes at most this many entries per call.
constexpr size_t DatagramBatch = 1024;
// Segmented UDP sends: at most this many datagrams of at most this size (small
// enough for any usual path MTU) in one send of at most this many bytes.
constexpr size_t MaxSegments = 64;
constexpr size_t MaxSegmentBytes = 1400;
constexpr size_t MaxSegmentedSend = 60000;
// How long a send may go without progress once a stop was requested.
constexpr uint32_t CancelGraceMs = 1000;

} // namespace

// ---------------------------------------------------------------------------
TBlockingSocket::TBlockingSocket(const std::string &host, uint16_t port) : FHost(host), FPort(port) {
  IgnoreSigPipe();
}

TBlockingSocket::~TBlockingSocket() = default;

int TBlockingSocket::WaitSocket(int fd, short events, uint32_t timeoutMs, bool finishOnCancel) const {
  // After a stop request a send that still moves goes on, so that the flush in
  // progress completes and no message is cut in half; one that makes no
  // progress for CancelGraceMs gives up.
  auto waitAlone = [fd, events](uint32_t ms) {
    pollfd p{fd, events, 0};
    for (;;) {
      int rc = ::poll(&p, 1, static_cast<int>(ms));
      if (rc < 0 && errno == EINTR)
        continue;
      return rc > 0 ? 1 : -1;
    }
  };
  const uint32_t graceMs = std::min(timeoutMs, CancelGraceMs);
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
    LogFatal(Format("GetHostByName failed with error code %d: %s", code,
                    std::string(rc == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(rc))));
    return false;
  }
  if (found == nullptr || found->ai_addr == nullptr) {
    if (found)
      ::freeaddrinfo(found);
    LogFatal(Format("No IP Address found for host %s", FHost));
    return false;
  }
  if (found->ai_family != AF_INET) {
    int family = found->ai_family;
    ::freeaddrinfo(found);
    LogFatal(Format("GetHostByName returned invalid adress type 0x%.4x", family));
    return false;
  }
  FIP = reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  char dotted[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &FIP, dotted, sizeof dotted);
  LogDebug(Format("Got IP Address %s for host %s", std::string(dotted), FHost));

  FSocket = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
  if (FSocket < 0) {
    int code = errno;
    FSocket = -1;
    LogFatal(Format("Socket Failed. Error Code: %d. %s", code, ErrorText(code)));
    return false;
  }
  if (type == SOCK_STREAM) {
    // A flush is written in one go; holding back its tail for an acknowledgement
    // only adds latency.
    int on = 1;
    ::setsockopt(FSocket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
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
    LogFatal(Format("Connect Failed. Error Code: %d. %s", code, ErrorText(code)));
    return false;
  }
  FConnected = true;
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
  if (::close(FSocket) != 0) {
    int code = errno;
    LogError(Format("CloseSocket failed. Error Code: %d. %s", code, ErrorText(code)));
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
  auto frameBegin = [&frames](size_t index) { return index == 0 ? size_t(0) : frames.Ends[index - 1]; };
  auto frameLength = [&frames, &frameBegin](size_t index) { return frames.Ends[index] - frameBegin(index); };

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

  while (sent < count) {
    // One entry per datagram, except that a run of equal-length datagrams goes
    // to the kernel as one segmented send: still one datagram per message on the
    // wire, but one trip down the stack for the whole run.
    size_t used = 0;
    for (size_t index = sent; index < count && used < entries; ++used) {
      const size_t begin = frameBegin(index);
      const size_t length = frameLength(index);
      size_t run = 1;
      if (FSegmentation && length > 0 && length <= MaxSegmentBytes) {
        while (index + run < count && run < MaxSegments && (run + 1) * length <= MaxSegmentedSend &&
               frameLength(index + run) == length)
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
      for (int i = 0; i < n; ++i)
        sent += framesIn[i];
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

bool TRawBlockingSocket::SendFrames(const TFrameBuffer &frames, size_t &sent, std::string &error) {
  sent = 0;
  if (frames.Count() == 0)
    return true;
  if (FSocket < 0) {
    error = ErrorText(ENOTCONN);
    return false;
  }
  if (FType == SOCK_DGRAM)
    return SendDatagrams(frames, sent, error);
  size_t written = WriteAll(frames.Bytes.data(), frames.Bytes.size());
  sent = static_cast<size_t>(std::upper_bound(frames.Ends.begin(), frames.Ends.end(), written) -
                             frames.Ends.begin());
  if (written == frames.Bytes.size())
    return true;
  error = ErrorText(errno);
  return false;
}

TBlockingTCPSocket::TBlockingTCPSocket(const std::string &host, uint16_t port)
    : TRawBlockingSocket(host, port) {
  InitSocket(IPPROTO_TCP, SOCK_STREAM);
}

TBlockingUDPSocket::TBlockingUDPSocket(const std::string &host, uint16_t port)
    : TRawBlockingSocket(host, port) {
  InitSocket(IPPROTO_UDP, SOCK_DGRAM);
}

// ---------------------------------------------------------------------------
TSecureBlockingSocket::TSecureBlockingSocket(const std::string &host, uint16_t port, uint16_t tlsVersion)
    : TBlockingSocket(host, port), FTlsVersion(tlsVersion) {
  InitSocket(IPPROTO_TCP, SOCK_STREAM);
}

TSecureBlockingSocket::~TSecureBlockingSocket() {
  DisconnectSocket();
  if (FContext != nullptr)
    SSL_CTX_free(FContext);
}

namespace {

std::string OpenSslErrorText() {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0)
    return "unknown error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

SSL_CTX *NewClientContext(int version, const std::string &caFile) {
  SSL_CTX *context = SSL_CTX_new(TLS_client_method());
  if (context == nullptr)
    return nullptr;
  SSL_CTX_set_min_proto_version(context, version);
  SSL_CTX_set_max_proto_version(context, version);
  if (version < TLS1_2_VERSION) {
    // The old versions only work below the distribution's default security level;
    // lowered on this context alone.
    SSL_CTX_set_security_level(context, 0);
    SSL_CTX_set_cipher_list(context, "DEFAULT:@SECLEVEL=0");
  }
  std::string error;
  if (!ApplyClientTrust(context, &error))
    LogError(Format("Could not load CA file %s: %s", caFile, error));
  SSL_CTX_set_mode(context, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  return context;
}

// Loading the system's trust store takes tens of milliseconds, too much for every
// flush of a per-flush connection; contexts are shared per version and CA file
// (an SSL_CTX serves any number of connections on any threads once set up).
// Returns a context with a reference of the caller's own.
SSL_CTX *AcquireClientContext(int version, const std::string &caFile) {
  static std::mutex lock;
  static auto *cache = new std::map<std::pair<int, std::string>, SSL_CTX *>();
  std::lock_guard<std::mutex> guard(lock);
  auto key = std::make_pair(version, caFile);
  auto found = cache->find(key);
  if (found == cache->end()) {
    SSL_CTX *context = NewClientContext(version, caFile);
    if (context == nullptr)
      return nullptr;
    found = cache->emplace(key, context).first;
  }
  SSL_CTX_up_ref(found->second);
  return found->second;
}

} // namespace

bool TSecureBlockingSocket::InitSocket(int, int) {
  if (FContext != nullptr)
    return true;
  int version = TLS1_2_VERSION;
  switch (FTlsVersion) {
  case 0x0100:
    version = TLS1_VERSION;
    break;
  case 0x0101:
    version = TLS1_1_VERSION;
    break;
  default:
    version = TLS1_2_VERSION;
    break;
  }
  FContext = AcquireClientContext(version, ClientCAFile());
  if (FContext == nullptr) {
    LogError(Format("Could not create a TLS context: %s", OpenSslErrorText()));
    return false;
  }
  return true;
}

std::string TSecureBlockingSocket::LastSslError(int sslResult, int sslError) const {
  if (FSsl != nullptr) {
    long verify = SSL_get_verify_result(FSsl);
    if (verify != X509_V_OK) {
      ERR_clear_error();
      return Format("certificate verify failed: %s", std::string(X509_verify_cert_error_string(verify)));
    }
  }
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code != 0) {
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
  }
  if (sslError == SSL_ERROR_SYSCALL)
    return sslResult == 0 || errno == 0 ? std::string("Connection closed by peer") : ErrorText(errno);
  if (sslError == SSL_ERROR_ZERO_RETURN)
    return "Connection closed by peer";
  return Format("TLS error %d", sslError);
}

bool TSecureBlockingSocket::ConnectSocket() {
  DisconnectSocket();
  if (FContext == nullptr)
    throw std::runtime_error(Format("TLS Connect to %s:%d failed: no TLS context", FHost, int(FPort)));
  FTcp = std::make_unique<TBlockingTCPSocket>(FHost, FPort);
  FTcp->SetTimeouts(FTimeouts);
  FTcp->SetCancelEvent(FCancel);
  if (!FTcp->ConnectSocket()) {
    FTcp.reset();
    throw std::runtime_error(Format("TLS Connect to %s:%d failed: no connection", FHost, int(FPort)));
  }
  FSsl = SSL_new(FContext);
  SSL_set_fd(FSsl, FTcp->Handle());
  ExpectPeerName(FSsl, FHost);
  ERR_clear_error();
  std::string reason;
  for (;;) {
    int rc = SSL_connect(FSsl);
    if (rc == 1)
      break;
    int err = SSL_get_error(FSsl, rc);
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
      int ready =
          WaitSocket(FTcp->Handle(), err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, FTimeouts.ConnectMs);
      if (ready == 1)
        continue;
      reason = ErrorText(ready == 0 ? ETIMEDOUT : ECANCELED);
    } else {
      reason = LastSslError(rc, err);
    }
    break;
  }
  if (!reason.empty()) {
    std::string text = Format("TLS Connect to %s:%d failed: %s", FHost, int(FPort), reason);
    LogError(text);
    SSL_free(FSsl);
    FSsl = nullptr;
    FTcp->DisconnectSocket();
    FTcp.reset();
    throw std::runtime_error(text);
  }
  return true;
}

bool TSecureBlockingSocket::GetConnected() {
  if (FSsl == nullptr || !FTcp)
    return false;
  pollfd pfd{FTcp->Handle(), POLLIN | POLLRDHUP, 0};
  if (::poll(&pfd, 1, 0) > 0) {
    bool closed = (pfd.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    if (!closed && (pfd.revents & POLLIN) != 0) {
      // Receivers do not talk back; what arrives is a close or an alert.
      char scratch[512];
      ERR_clear_error();
      int rc = SSL_read(FSsl, scratch, sizeof scratch);
      int err = rc > 0 ? SSL_ERROR_NONE : SSL_get_error(FSsl, rc);
      closed = rc <= 0 && err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE;
      ERR_clear_error();
    }
    if (closed) {
      DisconnectSocket();
      return false;
    }
  }
  return true;
}

void TSecureBlockingSocket::DisconnectSocket() {
  if (FSsl != nullptr) {
    // Say goodbye properly when the line is still good, without waiting for the answer.
    ERR_clear_error();
    SSL_shutdown(FSsl);
    ERR_clear_error();
    SSL_free(FSsl);
    FSsl = nullptr;
  }
  if (FTcp) {
    FTcp->DisconnectSocket();
    FTcp.reset();
  }
}

size_t TSecureBlockingSocket::WriteAll(const char *data, size_t length, std::string &error) {
  size_t done = 0;
  if (FSsl == nullptr) {
    error = ErrorText(ENOTCONN);
    return 0;
  }
  ERR_clear_error();
  while (done < length) {
    size_t chunk = std::min(length - done, TlsChunk);
    size_t written = 0;
    int rc = SSL_write_ex(FSsl, data + done, chunk, &written);
    if (rc == 1) {
      done += written;
      continue;
    }
    int err = SSL_get_error(FSsl, rc);
    if (err == SSL_ERROR_WANT_WRITE || err == SSL_ERROR_WANT_READ) {
      int ready =
          WaitSocket(FTcp->Handle(), err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, FTimeouts.SendMs, true);
      if (ready == 1)
        continue;
      error = ErrorText(ready == 0 ? ETIMEDOUT : ECANCELED);
      return done;
    }
    error = LastSslError(rc, err);
    return done;
  }
  return done;
}

int TSecureBlockingSocket::SendMessage(const void *msg, int length) {
  if (length <= 0)
    return length == 0 ? 0 : -1;
  std::string error;
  size_t done = WriteAll(static_cast<const char *>(msg), static_cast<size_t>(length), error);
  if (done != static_cast<size_t>(length))
    throw std::runtime_error("Socket Error sending message");
  return length;
}

bool TSecureBlockingSocket::SendFrames(const TFrameBuffer &frames, size_t &sent, std::string &error) {
  sent = 0;
  if (frames.Count() == 0)
    return true;
  std::string reason;
  size_t written = WriteAll(frames.Bytes.data(), frames.Bytes.size(), reason);
  sent = static_cast<size_t>(std::upper_bound(frames.Ends.begin(), frames.Ends.end(), written) -
                             frames.Ends.begin());
  if (written == frames.Bytes.size())
    return true;
  // The error line names a TLS write failure as such; the cause goes to the debug log.
  LogDebug(Format("TLS write to %s:%d failed: %s", FHost, int(FPort), reason));
  error = "Socket Error sending message";
  DisconnectSocket();
  return false;
}
