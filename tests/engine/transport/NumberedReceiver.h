#pragma once
// A receiver of numbered lines ("message <n>" and a known padding, LF-framed)
// over TCP or TLS, with a small receive buffer of known size, that can be made
// to fail the way real receivers do: killed and started again, stalled, or
// silent while a client connects. It records every line that arrives whole, and
// every frame that arrives cut or garbled.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

class TNumberedReceiver {
public:
  struct TOptions {
    // TLS with the server certificate and key of this folder (made by
    // MakeTestCertificates); empty: plain TCP.
    std::filesystem::path CertDir;
    // The receive buffer asked for on every connection.
    int ReceiveBuffer = 8192;
    // Bytes read per pass, and the pause after each pass: a receiver slow
    // enough for a fault to meet a flush in the middle.
    size_t ReadChunk = 16384;
    std::chrono::microseconds ReadPause{500};
    // Once this many lines arrived: kill (every connection closed unread, the
    // listener too) and listen again on the same port after RestartAfter...
    size_t KillAt = 0;
    std::chrono::milliseconds RestartAfter{300};
    // ... or stop reading (until Resume()).
    size_t StallAt = 0;
    // Accept connections but never read nor answer (a TLS handshake then hangs).
    bool Silent = false;
    // Listen with a backlog that is already full: connects hang.
    bool FullBacklog = false;
    size_t Padding = 100;
  };

  explicit TNumberedReceiver(TOptions options) : FOptions(std::move(options)) {
    if (!FOptions.CertDir.empty())
      FContext = testsupport::MakeTestServerContext(FOptions.CertDir);
    FSilent = FOptions.Silent;
    Listen(0);
    if (FOptions.FullBacklog) {
      // One connection nobody accepts fills a backlog of 0; further SYNs are dropped.
      for (int i = 0; i < 2; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in addr = Address(FPort);
        ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        FFillers.push_back(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    FThread = std::thread([this] { Run(); });
  }
  ~TNumberedReceiver() {
    FStop = true;
    FThread.join();
    for (int fd : FFillers)
      ::close(fd);
    CloseAll();
    if (FListen >= 0)
      ::close(FListen);
    if (FContext != nullptr)
      SSL_CTX_free(FContext);
  }

  uint16_t Port() const { return FPort; }
  // Lines that arrived whole and as sent.
  size_t Received() const { return FReceived.load(); }
  // Frames that arrived cut (a connection ended inside one) or garbled.
  size_t Bad() const { return FBad.load(); }
  // Lines that arrived more than once.
  size_t Duplicates() const { return FDuplicates.load(); }
  // The most lines the kill can have taken with it: what the receiver's kernel
  // had acknowledged and the receiver had not yet read.
  size_t LostAtKill() const { return FLostAtKill.load(); }
  bool Stalled() const { return FStalled.load(); }
  // Accepts connections (false from a kill until the listener is back).
  bool Listening() const { return FListening.load(); }
  size_t Connections() const { return FConnections.load(); }
  size_t Closed() const { return FClosed.load(); }
  // Reads again: after a stall, or after being silent.
  void Resume() {
    FStalled = false;
    FSilent = false;
  }

private:
  struct TConnection {
    int Fd = -1;
    SSL *Ssl = nullptr;
    bool Handshaken = false;
    std::string Pending;
  };

  static sockaddr_in Address(uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    return addr;
  }

  void Listen(uint16_t port) {
    // Accepted connections take the listener's buffer size from the start.
    const auto listener = testsupport::ListenOnLoopback(
        SOCK_STREAM | SOCK_NONBLOCK, port, FOptions.FullBacklog ? 0 : 16, [this](int fd) {
          ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &FOptions.ReceiveBuffer, sizeof FOptions.ReceiveBuffer);
        });
    FListen = listener.Fd;
    FPort = listener.Port;
    FListening = true;
  }

  void Line(std::string_view line) {
    // "message <n>" followed by exactly the padding.
    constexpr std::string_view head = "message ";
    bool good = line.size() > head.size() + FOptions.Padding && line.substr(0, head.size()) == head;
    size_t n = 0;
    size_t at = head.size();
    if (good) {
      size_t digits = 0;
      while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
        n = n * 10 + static_cast<size_t>(line[at] - '0');
        ++at;
        ++digits;
      }
      good = digits > 0 && line.size() - at == FOptions.Padding &&
             line.find_first_not_of('.', at) == std::string_view::npos;
    }
    if (!good) {
      ++FBad;
      return;
    }
    if (FSeen.size() <= n)
      FSeen.resize(n + 1, false);
    if (FSeen[n])
      ++FDuplicates;
    FSeen[n] = true;
    ++FReceived;
  }

  void Take(TConnection &c, const char *data, size_t size) {
    c.Pending.append(data, size);
    size_t start = 0;
    for (size_t nl; (nl = c.Pending.find('\n', start)) != std::string::npos; start = nl + 1)
      Line(std::string_view(c.Pending).substr(start, nl - start));
    c.Pending.erase(0, start);
  }

  void End(TConnection &c) {
    if (!c.Pending.empty())
      ++FBad;
    if (c.Ssl != nullptr)
      SSL_free(c.Ssl);
    ::close(c.Fd);
    c.Fd = -1;
    ++FClosed;
  }

  // Reads one chunk; false once the connection is over.
  bool Read(TConnection &c) {
    char buffer[65536];
    const size_t want = std::min(sizeof buffer, FOptions.ReadChunk);
    if (c.Ssl == nullptr) {
      ssize_t n = ::recv(c.Fd, buffer, want, 0);
      if (n > 0) {
        Take(c, buffer, static_cast<size_t>(n));
        return true;
      }
      return n < 0 && (errno == EAGAIN || errno == EINTR);
    }
    ERR_clear_error();
    if (!c.Handshaken) {
      int rc = SSL_accept(c.Ssl);
      if (rc == 1) {
        c.Handshaken = true;
        return true;
      }
      int err = SSL_get_error(c.Ssl, rc);
      return err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE;
    }
    size_t got = 0;
    int rc = SSL_read_ex(c.Ssl, buffer, want, &got);
    if (rc == 1) {
      Take(c, buffer, got);
      return true;
    }
    int err = SSL_get_error(c.Ssl, rc);
    return err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE;
  }

  void Kill() {
    // What the kernel holds unread, and what the receiver holds of a frame,
    // dies with it; every line of it counts as one at most.
    size_t lost = 0;
    for (auto &c : FOpen) {
      int unread = 0;
      ::ioctl(c.Fd, FIONREAD, &unread);
      size_t bytes = static_cast<size_t>(unread) + c.Pending.size();
      if (c.Ssl != nullptr)
        bytes += static_cast<size_t>(SSL_pending(c.Ssl));
      lost += bytes / (FOptions.Padding + 10) + 2;
      c.Pending.clear();
      // Closing with unread data resets the connection, as a dying process does.
      if (c.Ssl != nullptr)
        SSL_free(c.Ssl);
      ::close(c.Fd);
      ++FClosed;
    }
    FOpen.clear();
    FLostAtKill += lost;
    FListening = false;
    ::close(FListen);
    FListen = -1;
    FKilled = true;
  }

  void CloseAll() {
    for (auto &c : FOpen)
      End(c);
    FOpen.clear();
  }

  void Run() {
    auto restartAt = std::chrono::steady_clock::time_point::max();
    while (!FStop) {
      if (FListen < 0 && std::chrono::steady_clock::now() >= restartAt) {
        Listen(FPort);
        restartAt = std::chrono::steady_clock::time_point::max();
      }
      std::vector<pollfd> polls;
      if (FListen >= 0 && !FOptions.FullBacklog)
        polls.push_back({FListen, POLLIN, 0});
      const size_t first = polls.size();
      const bool reading = !FStalled && !FSilent;
      for (auto &c : FOpen)
        polls.push_back({c.Fd, static_cast<short>(reading ? POLLIN : 0), 0});
      ::poll(polls.data(), polls.size(), 10);
      if (first == 1 && (polls[0].revents & POLLIN) != 0) {
        int fd = ::accept4(FListen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
          TConnection c;
          c.Fd = fd;
          if (FContext != nullptr) {
            c.Ssl = SSL_new(FContext);
            SSL_set_fd(c.Ssl, fd);
          }
          FOpen.push_back(std::move(c));
          ++FConnections;
        }
      }
      if (!reading)
        continue;
      for (size_t i = 0; i < FOpen.size(); ++i) {
        TConnection &c = FOpen[i];
        bool ready = first + i < polls.size() && polls[first + i].revents != 0;
        if ((ready || (c.Ssl != nullptr && SSL_pending(c.Ssl) > 0)) && !Read(c)) {
          End(c);
          FOpen.erase(FOpen.begin() + static_cast<long>(i));
          --i;
          continue;
        }
        if (FOptions.KillAt > 0 && !FKilled && FReceived >= FOptions.KillAt) {
          Kill();
          restartAt = std::chrono::steady_clock::now() + FOptions.RestartAfter;
          break;
        }
        if (FOptions.StallAt > 0 && !FStallDone && FReceived >= FOptions.StallAt) {
          FStallDone = true;
          FStalled = true;
          break;
        }
      }
      if (FOptions.ReadPause.count() > 0)
        std::this_thread::sleep_for(FOptions.ReadPause);
    }
  }

  TOptions FOptions;
  SSL_CTX *FContext = nullptr;
  int FListen = -1;
  uint16_t FPort = 0;
  std::vector<int> FFillers;
  std::vector<TConnection> FOpen;
  std::vector<bool> FSeen;
  std::thread FThread;
  std::atomic<bool> FStop{false};
  std::atomic<bool> FStalled{false};
  std::atomic<bool> FSilent{false};
  bool FStallDone = false;
  std::atomic<bool> FKilled{false};
  std::atomic<bool> FListening{false};
  std::atomic<size_t> FReceived{0};
  std::atomic<size_t> FBad{0};
  std::atomic<size_t> FDuplicates{0};
  std::atomic<size_t> FLostAtKill{0};
  std::atomic<size_t> FConnections{0};
  std::atomic<size_t> FClosed{0};
};
