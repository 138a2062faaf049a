/*
 * A background thread, started by the constructor, either drains a UDP socket in batches or
 * accepts stream connections and gives each its own reader thread. These threads add to shared
 * atomic counters, which the owner can read or reset meanwhile. The accept and UDP loops test
 * FStop between 20 ms polls; a reader tests it only when its connection is idle.
 */
#include "CountingSink.h"

#include "TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

TCountingSink::TCountingSink(TKind AKind, ssl_ctx_st *ATls) : FKind(AKind), FTls(ATls) {
  const bool udp = AKind == Udp;
  const auto listener = testsupport::ListenOnLoopback(udp ? SOCK_DGRAM : SOCK_STREAM);
  FListen = listener.Fd;
  FPort = listener.Port;
  if (udp) {
    // Room for a burst while the sink catches up (allowed to root beyond rmem_max).
    int big = 512 * 1024 * 1024;
    if (::setsockopt(FListen, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big) != 0)
      ::setsockopt(FListen, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  }
  // Started last, because the thread reads FListen at once.
  FThread = std::thread([this, udp] { udp ? RunUdp() : RunStream(); });
}

TCountingSink::~TCountingSink() {
  FStop = true;
  FThread.join();
  // Joining FThread first means nothing can still append to FReaders, so this walk needs no lock.
  for (auto &reader : FReaders)
    reader.join();
  ::close(FListen);
}

void TCountingSink::RunUdp() {
  constexpr int batch = 1024;
  // One 2048-byte slot per message; a longer datagram is cut off and counts as 2048 bytes.
  std::vector<char> buffer(size_t(batch) * 2048);
  std::vector<iovec> iov(batch);
  std::vector<mmsghdr> msgs(batch);
  for (int i = 0; i < batch; ++i) {
    iov[i] = {buffer.data() + size_t(i) * 2048, 2048};
    msgs[i] = {};
    msgs[i].msg_hdr.msg_iov = &iov[i];
    msgs[i].msg_hdr.msg_iovlen = 1;
  }
  while (!FStop) {
    pollfd p{FListen, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0)
      continue;
    int n = ::recvmmsg(FListen, msgs.data(), batch, MSG_DONTWAIT, nullptr);
    for (int i = 0; i < n; ++i)
      FBytes += msgs[i].msg_len;
    // A failed call gives -1, which would become a huge number in the unsigned counter.
    if (n > 0)
      FDatagrams += uint64_t(n);
  }
}

void TCountingSink::RunStream() {
  while (!FStop) {
    pollfd p{FListen, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0)
      continue;
    int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
      continue;
    std::lock_guard<std::mutex> guard(FReadersLock);
    FReaders.emplace_back([this, fd] { Read(fd); });
  }
}

void TCountingSink::Read(int AFd) {
  SSL *ssl = nullptr;
  if (FKind == Tls) {
    ssl = SSL_new(FTls);
    SSL_set_fd(ssl, AFd);
    if (SSL_accept(ssl) != 1) {
      SSL_free(ssl);
      ::close(AFd);
      return;
    }
  }
  std::vector<char> buffer(1 << 20);
  for (;;) {
    pollfd q{AFd, POLLIN, 0};
    // OpenSSL may hold decrypted bytes while the socket itself is quiet; without SSL_pending they
    // would be left waiting.
    if (::poll(&q, 1, 20) == 0 && (ssl == nullptr || SSL_pending(ssl) == 0)) {
      if (FStop)
        break;
      continue;
    }
    long n =
        ssl ? SSL_read(ssl, buffer.data(), int(buffer.size())) : ::recv(AFd, buffer.data(), buffer.size(), 0);
    if (n <= 0)
      break;
    FBytes += uint64_t(n);
  }
  if (ssl) {
    SSL_shutdown(ssl);
    SSL_free(ssl);
  }
  ::close(AFd);
}
