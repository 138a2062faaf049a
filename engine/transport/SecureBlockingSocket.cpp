#include "engine/transport/SecureBlockingSocket.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>

#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/TlsClientPolicy.h"
#include "foundation/platform/Event.h"

namespace {

// Writes are cut at this size, so that a failure leaves a known number of bytes
// behind it; a sender's buffer of framed messages fits in one call.
constexpr size_t TlsChunk = 4 * 1024 * 1024;
// The most plain text one TLS record carries, and what a record adds on the
// wire at most (header, explicit IV, MAC or tag, padding), for the room it needs.
constexpr size_t TlsRecordBytes = 16384;
constexpr size_t TlsRecordOverhead = 128;

// What a failed write answers, whatever its cause (which goes to the debug log).
constexpr const char *TlsSendFailure = "Socket Error sending message";

// The one TLS version a TLS transport speaks.
int TlsVersionOf(TSysLogTransport transport) {
  switch (transport) {
  case TSysLogTransport::sltTLSv1:
    return TLS1_VERSION;
  case TSysLogTransport::sltTLSv1_1:
    return TLS1_1_VERSION;
  default:
    return TLS1_2_VERSION;
  }
}

} // namespace

TSecureBlockingSocket::TSecureBlockingSocket(const std::string &host, uint16_t port,
                                             TSysLogTransport transport)
    : TBlockingSocket(host, port), FTlsVersion(TlsVersionOf(transport)) {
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
    LogError("Could not load CA file %s: %s", caFile, error);
  // Partial writes: a write that stops part way reports the records that went
  // out, so what the receiver can have is known.
  SSL_CTX_set_mode(context, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_ENABLE_PARTIAL_WRITE);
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

TSocketResult TSecureBlockingSocket::InitSocket(int, int) {
  if (FContext != nullptr)
    return {};
  FContext = AcquireClientContext(FTlsVersion, ClientCAFile());
  if (FContext == nullptr) {
    std::string reason = Format("Could not create a TLS context: %s", OpenSslErrorText());
    LogError(reason);
    return {0, std::move(reason)};
  }
  return {};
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

std::string TSecureBlockingSocket::AwaitSsl(int rc, TSslWait how, bool *waited) {
  const int err = SSL_get_error(FSsl, rc);
  if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE)
    return LastSslError(rc, err);
  if (waited != nullptr)
    *waited = true;
  const short events = err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
  int ready;
  if (how == TSslWait::Connect) {
    ready = WaitSocket(FTcp->Handle(), events, FTimeouts.ConnectMs);
  } else if (how == TSslWait::Send) {
    ready = WaitSocket(FTcp->Handle(), events, FTimeouts.SendMs, true);
  } else {
    FFinishingFrame = true;
    ready = WaitSocket(FTcp->Handle(), events, FTimeouts.SendMs, true);
    FFinishingFrame = false;
  }
  return ready == 1 ? std::string() : ErrorText(ready == 0 ? ETIMEDOUT : ECANCELED);
}

TSocketResult TSecureBlockingSocket::ConnectSocket() {
  DisconnectSocket();
  if (FContext == nullptr) {
    LogError("TLS Connect to %s:%d failed: no TLS context", FHost, int(FPort));
    return {0, "no TLS context"};
  }
  FTcp = std::make_unique<TBlockingTCPSocket>(FHost, FPort);
  FTcp->SetTimeouts(FTimeouts);
  FTcp->SetCancelEvent(FCancel);
  if (TSocketResult tcp = FTcp->ConnectSocket(); !tcp) {
    // The plain socket logged a failed connect; a host that does not resolve
    // is logged by the flush that asked, with its reason.
    FTcp.reset();
    return tcp;
  }
  FDelivery.Reset();
  FCutFrame = false;
  FSsl = SSL_new(FContext);
  SSL_set_fd(FSsl, FTcp->Handle());
  ExpectPeerName(FSsl, FHost);
  ERR_clear_error();
  std::string reason;
  while (reason.empty()) {
    int rc = SSL_connect(FSsl);
    if (rc == 1)
      break;
    reason = AwaitSsl(rc, TSslWait::Connect);
  }
  if (!reason.empty()) {
    LogError("TLS Connect to %s:%d failed: %s", FHost, int(FPort), reason);
    SSL_free(FSsl);
    FSsl = nullptr;
    FTcp->DisconnectSocket();
    FTcp.reset();
    return {0, std::move(reason)};
  }
  return {};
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
  if (FCutFrame) {
    Abort();
    return;
  }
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

TSocketResult TSecureBlockingSocket::WriteAll(const char *data, size_t length) {
  size_t done = 0;
  if (FSsl == nullptr)
    return Failed(ENOTCONN);
  ERR_clear_error();
  while (done < length) {
    size_t chunk = std::min(length - done, TlsChunk);
    size_t written = 0;
    int rc = SSL_write_ex(FSsl, data + done, chunk, &written);
    if (rc == 1) {
      done += written;
      continue;
    }
    if (std::string why = AwaitSsl(rc, TSslWait::Send); !why.empty())
      return {done, std::move(why)};
  }
  return {done, {}};
}

TSocketResult TSecureBlockingSocket::SendMessage(const void *msg, size_t length) {
  if (length == 0)
    return {};
  TSocketResult written = WriteAll(static_cast<const char *>(msg), length);
  if (!written) {
    LogDebug("TLS write to %s:%d failed: %s", FHost, int(FPort), written.Error);
    written.Error = TlsSendFailure;
  }
  return written;
}

uint64_t TSecureBlockingSocket::Written() const {
  BIO *wire = FSsl != nullptr ? SSL_get_wbio(FSsl) : nullptr;
  return wire != nullptr ? BIO_number_written(wire) : 0;
}

void TSecureBlockingSocket::Abort() {
  if (FTcp && FTcp->Handle() >= 0)
    ResetOnClose(FTcp->Handle());
  if (FSsl != nullptr) {
    SSL_free(FSsl);
    FSsl = nullptr;
  }
  if (FTcp) {
    FTcp->DisconnectSocket();
    FTcp.reset();
  }
  FDelivery.Drop();
  FCutFrame = false;
}

TSocketResult TSecureBlockingSocket::SendFrames(const TFrameBuffer &frames) {
  size_t sent = 0;
  FRefused.clear();
  const size_t count = frames.Count();
  if (count == 0)
    return {};
  std::string reason;
  size_t next = 0;
  if (FSsl == nullptr || !FTcp)
    reason = ErrorText(ENOTCONN);
  const char *bytes = frames.Bytes.data();
  // Each write carries whole frames in one record (or one frame alone, in as
  // many records as it needs), so that every record ends where a frame ends: a
  // connection cut between records leaves the receiver whole frames only.
  size_t room = 0;
  if (reason.empty())
    FDelivery.StartSend(FTcp->Handle(), Written());
  while (reason.empty() && next < count) {
    const size_t begin = frames.Begin(next);
    size_t last = next;
    while (last + 1 < count && frames.Ends[last + 1] - begin <= TlsRecordBytes)
      ++last;
    const size_t plain = frames.Ends[last] - begin;
    const size_t wire = plain + (plain / TlsRecordBytes + 1) * TlsRecordOverhead;
    if (room < wire) {
      // The room told last is used up: wait for more (or go alone, see WaitForRoom).
      const TSocketResult wait = FDelivery.WaitForRoom(FTcp->Handle(), Written(), wire);
      if (!wait) {
        reason = wait.Error;
        break;
      }
      room = std::max(wait.Count, wire);
    }
    room -= wire;
    ERR_clear_error();
    size_t done = 0;
    bool begun = false;
    while (done < plain) {
      size_t written = 0;
      int rc = SSL_write_ex(FSsl, bytes + begin + done, plain - done, &written);
      if (rc == 1) {
        done += written;
        continue;
      }
      reason = AwaitSsl(rc, TSslWait::Frame, &begun);
      if (!reason.empty())
        break;
    }
    if (!reason.empty()) {
      // Part of a record may be on the wire: the connection is reset, not closed.
      FCutFrame = true;
      if (begun || done > 0)
        LogWarn("The TLS record in flight to %s:%d is cut: the receiver took no more of it", FHost,
                int(FPort));
      break;
    }
    FDelivery.Add(Written(), last - next + 1);
    sent += last - next + 1;
    next = last + 1;
  }
  if (next == count)
    return {sent, {}};
  // The error line names a TLS write failure as such; the cause goes to the debug log.
  LogDebug("TLS write to %s:%d failed: %s", FHost, int(FPort), reason);
  return {sent, TlsSendFailure};
}

TSocketResult TSecureBlockingSocket::Settle(bool afterFailure) {
  TSocketResult lost;
  if (FSsl != nullptr && FTcp) {
    lost = FDelivery.Settle(FTcp->Handle(), Written(), afterFailure);
  } else {
    lost.Count = FDelivery.Drop();
    if (lost.Count > 0)
      lost.Error = ErrorText(ENOTCONN);
  }
  if (lost.Count > 0 || FCutFrame || FDelivery.Frozen())
    Abort();
  return lost;
}
