#pragma once
// A loopback receiver for the benchmarks that only counts what arrives: bytes
// over TCP or TLS (any number of connections at once), datagrams and their
// bytes over UDP. It listens on a free port of 127.0.0.1 chosen by the kernel.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

struct ssl_ctx_st;

class TCountingSink {
public:
  enum TKind { Tcp, Udp, Tls };
  // ATls: the server context of a Tls sink, kept by the caller.
  explicit TCountingSink(TKind AKind, ssl_ctx_st *ATls = nullptr);
  ~TCountingSink();
  TCountingSink(const TCountingSink &) = delete;
  TCountingSink &operator=(const TCountingSink &) = delete;

  TKind Kind() const { return FKind; }
  uint16_t Port() const { return FPort; }
  uint64_t Bytes() const { return FBytes.load(); }
  uint64_t Datagrams() const { return FDatagrams.load(); }
  void Reset() {
    FBytes = 0;
    FDatagrams = 0;
  }

private:
  void RunUdp();
  void RunStream();
  void Read(int AFd);

  TKind FKind;
  ssl_ctx_st *FTls;
  int FListen = -1;
  uint16_t FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<uint64_t> FBytes{0};
  std::atomic<uint64_t> FDatagrams{0};
  std::thread FThread;
  std::mutex FReadersLock;
  std::vector<std::thread> FReaders;
};
