#pragma once
// The listening half of the REST endpoint: one listener on one address and port,
// HTTP or HTTPS (TLS 1.2 only), a pool of threads kept from one connection to the
// next that serves each open connection on a thread of its own, a watch that cuts
// a read or write running past its time-out, and the reaping of finished
// connections. Each request read is handed to one handler; HTTP stays inside the .cpp.
#include "engine/endpoint/EndPointRequest.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Guards against slow or hostile clients; generous by default.
struct TEndPointLimits {
  size_t MaxHeaderBytes = 64 * 1024;
  uint64_t MaxBodyBytes = 512ull * 1024 * 1024;
  int IdleTimeoutSeconds = 60; // per request read and per answer write
  int MaxConnections = 128;    // connections served at once; more are answered 503

  // The defaults, overridden by QUENDREL_HTTP_MAX_HEADER_BYTES,
  // QUENDREL_HTTP_MAX_BODY_BYTES, QUENDREL_HTTP_IDLE_SECONDS and
  // QUENDREL_HTTP_MAX_CONNECTIONS when they hold positive numbers.
  static TEndPointLimits FromEnvironment();
};

// The certificate files of an HTTPS listener, already resolved; the root
// certificate may be empty.
struct TEndPointTls {
  std::string CertPath;
  std::string KeyPath;
  std::string RootCertPath;
};

class TEndPointServer {
public:
  // Called on a connection thread for every request that reached dispatch.
  using THandler = std::function<void(TEndPointRequest &, TEndPointResponse &)>;

  TEndPointServer(THandler AHandler, const TEndPointLimits &ALimits);
  ~TEndPointServer();
  TEndPointServer(const TEndPointServer &) = delete;
  TEndPointServer &operator=(const TEndPointServer &) = delete;

  // Binds and listens (HTTPS when ATls is given) and starts serving. Throws when
  // the certificates or the address cannot be used.
  void Start(const std::string &AIP, uint16_t APort, const TEndPointTls *ATls);
  // Loads the certificate, the key and the root certificate the way Start does,
  // without listening; throws with the reason when one of them cannot be used.
  static void CheckTls(const TEndPointTls &ATls);
  // Closes the listener and every idle connection, lets an answer being made go
  // out, and waits for every thread.
  void Stop();
  // Closes the listener only: new connections are refused while the ones open
  // finish their requests. Used before the endpoint is restarted.
  void StopAccepting();
  bool Active() const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};
