#pragma once
// Loopback receivers for the tests: a TCP sink that keeps every byte of every
// connection, and a UDP sink that keeps every datagram. Both listen on a free
// port of 127.0.0.1 chosen by the kernel (the UDP sink on another loopback
// address and port where a test names them).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

class TTcpSink {
public:
  enum class TMode { Read, NeverRead, CloseAfter };

  // port 0: a free port chosen by the kernel.
  explicit TTcpSink(TMode mode = TMode::Read, size_t closeAfter = 0, uint16_t port = 0)
      : FMode(mode), FCloseAfter(closeAfter) {
    const auto listener = testsupport::ListenOnLoopback(SOCK_STREAM, port, 16, [mode](int fd) {
      if (mode == TMode::NeverRead) {
        int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
      }
    });
    FListen = listener.Fd;
    FPort = listener.Port;
    FThread = std::thread([this] { Run(); });
  }
  ~TTcpSink() {
    FStop = true;
    FThread.join();
    ::close(FListen);
  }

  uint16_t Port() const { return FPort; }
  // The bytes of each connection, in order of acceptance.
  std::vector<std::string> Connections() {
    std::lock_guard<std::mutex> guard(FMutex);
    return FConnections;
  }
  std::string All() {
    std::string all;
    for (auto &c : Connections())
      all += c;
    return all;
  }
  std::string Bytes() { return All(); }
  // True once at least ACount bytes have arrived (waits up to ten seconds).
  bool WaitForSize(size_t ACount) {
    return testsupport::WaitUntil([&] { return TotalBytes() >= ACount; });
  }
  size_t TotalBytes() { return FTotal.load(); }
  size_t ConnectionCount() {
    std::lock_guard<std::mutex> guard(FMutex);
    return FConnections.size();
  }
  // Connections whose sender has closed its end.
  size_t ClosedCount() { return FClosed.load(); }
  // Closes the connections held open (NeverRead); new ones are read normally.
  void CloseHeld() { FCloseHeld = true; }
  // Starts reading the connections held open (NeverRead).
  void ResumeReading() { FResume = true; }

private:
  void Run() {
    std::vector<int> fds;
    std::vector<size_t> index;
    while (!FStop) {
      std::vector<pollfd> polls;
      polls.push_back({FListen, POLLIN, 0});
      for (int fd : fds)
        polls.push_back(
            {fd, static_cast<short>(FMode == TMode::NeverRead && !FCloseHeld && !FResume ? 0 : POLLIN), 0});
      ::poll(polls.data(), polls.size(), 20);
      if (FMode == TMode::NeverRead && FCloseHeld) {
        for (int fd : fds)
          ::close(fd);
        fds.clear();
        index.clear();
        FMode = TMode::Read;
      }
      if (polls[0].revents & POLLIN) {
        int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          std::lock_guard<std::mutex> guard(FMutex);
          fds.push_back(fd);
          index.push_back(FConnections.size());
          FConnections.emplace_back();
        }
      }
      for (size_t i = 1; i < polls.size() && i - 1 < fds.size(); ++i) {
        if (!(polls[i].revents & (POLLIN | POLLHUP | POLLERR)))
          continue;
        size_t k = i - 1;
        char buf[65536];
        ssize_t n = ::recv(fds[k], buf, sizeof buf, 0);
        if (n > 0) {
          std::lock_guard<std::mutex> guard(FMutex);
          std::string &conn = FConnections[index[k]];
          size_t take = static_cast<size_t>(n);
          if (FMode == TMode::CloseAfter && FConnections.size() == 1 && conn.size() + take >= FCloseAfter)
            take = FCloseAfter - conn.size();
          conn.append(buf, take);
          FTotal += take;
          if (FMode == TMode::CloseAfter && FConnections.size() == 1 && conn.size() >= FCloseAfter) {
            // Unread data makes the kernel answer with a reset: the sender sees the failure.
            ::close(fds[k]);
            fds[k] = -1;
          }
        } else {
          ::close(fds[k]);
          fds[k] = -1;
          ++FClosed;
        }
      }
      for (size_t k = fds.size(); k-- > 0;)
        if (fds[k] < 0) {
          fds.erase(fds.begin() + static_cast<long>(k));
          index.erase(index.begin() + static_cast<long>(k));
        }
    }
    for (int fd : fds)
      ::close(fd);
  }

  TMode FMode;
  size_t FCloseAfter;
  int FListen = -1;
  uint16_t FPort = 0;
  std::thread FThread;
  std::atomic<bool> FStop{false};
  std::atomic<bool> FCloseHeld{false};
  std::atomic<bool> FResume{false};
  std::atomic<size_t> FTotal{0};
  std::atomic<size_t> FClosed{0};
  std::mutex FMutex;
  std::vector<std::string> FConnections;
};

class TUdpSink {
public:
  // AAddress: another loopback address than 127.0.0.1 (127.0.0.8); APort 0: a
  // free port chosen by the kernel.
  explicit TUdpSink(const std::string &AAddress = "127.0.0.1", uint16_t APort = 0) {
    const auto socket = testsupport::ListenOnLoopback(SOCK_DGRAM, APort, 16, {}, AAddress);
    FSocket = socket.Fd;
    FPort = socket.Port;
    int big = 8 * 1024 * 1024;
    ::setsockopt(FSocket, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big);
    FThread = std::thread([this] { Run(); });
  }
  ~TUdpSink() {
    FStop = true;
    FThread.join();
    ::close(FSocket);
  }
  uint16_t Port() const { return FPort; }
  std::vector<std::string> Datagrams() {
    std::lock_guard<std::mutex> guard(FMutex);
    return FDatagrams;
  }
  size_t Count() {
    std::lock_guard<std::mutex> guard(FMutex);
    return FDatagrams.size();
  }

private:
  void Run() {
    while (!FStop) {
      pollfd p{FSocket, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0)
        continue;
      char buf[65536];
      ssize_t n = ::recv(FSocket, buf, sizeof buf, 0);
      if (n >= 0) {
        std::lock_guard<std::mutex> guard(FMutex);
        FDatagrams.emplace_back(buf, static_cast<size_t>(n));
      }
    }
  }
  int FSocket = -1;
  uint16_t FPort = 0;
  std::thread FThread;
  std::atomic<bool> FStop{false};
  std::mutex FMutex;
  std::vector<std::string> FDatagrams;
};
