#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the manager's REST tests: it records
// every request and answers from a handler, one connection at a time, over plain
// TCP or TLS (optionally TLS 1.1 only, to show that the client refuses it).
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct TFakeRequest {
  std::string Method;
  std::string Target;
  std::string Version;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;
  // The value of the first header of that name (any case); empty when absent.
  std::string Header(const std::string &name) const;
  bool HasHeader(const std::string &name) const;
};

struct TFakeResponse {
  int Status = 200;
  std::string Reason = "OK";
  std::string Body;
  std::string ContentType = "text/plain; charset=utf-8";
};

struct TFakeTls {
  std::string CertFile;
  std::string KeyFile;
  bool Tls11Only = false;
};

class TFakeHttpServer {
public:
  using THandler = std::function<TFakeResponse(const TFakeRequest &)>;
  explicit TFakeHttpServer(THandler handler, const TFakeTls *tls = nullptr);
  ~TFakeHttpServer();
  TFakeHttpServer(const TFakeHttpServer &) = delete;
  TFakeHttpServer &operator=(const TFakeHttpServer &) = delete;

  int Port() const { return FPort; }
  std::vector<TFakeRequest> Requests() const;

private:
  void Serve();
  void Handle(int fd);

  THandler FHandler;
  void *FContext = nullptr; // SSL_CTX
  int FListen = -1;
  int FStop[2] = {-1, -1};
  int FPort = 0;
  mutable std::mutex FLock;
  std::vector<TFakeRequest> FRequests;
  std::thread FThread;
};

// A peer that takes connections and never answers: the system accepts them
// into the listener's backlog, and nobody reads or writes. A request to it
// waits until its time-out or its cancel.
class TSilentListener {
public:
  TSilentListener();
  ~TSilentListener();
  TSilentListener(const TSilentListener &) = delete;
  TSilentListener &operator=(const TSilentListener &) = delete;

  int Port() const { return FPort; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPort); }
  // Takes the first connection waiting and reads it to its end: true when the
  // client had sent something and closed the connection within the time.
  bool ClientClosedWithin(int milliseconds);

private:
  int FListen = -1;
  int FPort = 0;
};
