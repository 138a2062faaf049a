#pragma once
// The least an HTTP server can cost on this machine: one thread that accepts,
// reads a request (its head and a Content-Length body), writes a fixed empty
// 200 and waits for the next request or the end of the connection, with plain
// blocking calls and no other work. What it costs per request is the machine's
// own price of a loopback round trip, a sleep and a wake, and of a connection
// when the client opens one per request; the engine's figures are read against
// it, much as its rates are read against loggen's.
#include <atomic>
#include <cstdint>
#include <thread>

class TLoopbackFloor {
public:
  TLoopbackFloor();
  ~TLoopbackFloor();
  TLoopbackFloor(const TLoopbackFloor &) = delete;
  TLoopbackFloor &operator=(const TLoopbackFloor &) = delete;

  int Port() const { return FPort; }

  // What the serving thread has used so far: CPU seconds and sleeps.
  struct TUse {
    double CpuSeconds = 0;
    long Sleeps = 0;
  };
  TUse Use() const;

private:
  void Serve();
  void ServeConnection(int AFd);

  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<int> FTid{0};
  std::thread FThread;
};
