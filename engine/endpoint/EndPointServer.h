#pragma once
// The listening half of the REST endpoint: one listener on one address and port,
// HTTP or HTTPS (TLS 1.2 only), a pool of threads kept from one connection to the
// next that serves each open connection on a thread of its own, a watch that cuts
// a connection running past its deadlines (RequestDeadlines.h), and the reaping
// of finished connections and idle threads. Each request's header section is
// handed to the admission check, each request read to one handler; HTTP stays
// inside the .cpp.
#include "engine/endpoint/EndPointRequest.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Guards against slow or hostile clients; generous by default.
struct TEndPointLimits {
  size_t MaxHeaderBytes = 64 * 1024; // the whole header section, request line included
  uint64_t MaxBodyBytes = 512ull * 1024 * 1024;
  int IdleTimeoutSeconds = 60; // per request read and per answer write
  // The TLS handshake and a request's whole header section; also the grace of
  // a body before its rate counts.
  int HeaderTimeoutSeconds = 10;
  // The least average rate of a body once its grace is over.
  uint64_t MinBodyBytesPerSecond = 1024;
  // Connections served at once. As many again wait for a thread, each at most
  // HeaderTimeoutSeconds and a little more (by then every connection that was
  // still sending its header has been served or cut); beyond, or after that
  // wait, a connection is answered 503.
  int MaxConnections = 128;
  // A pool thread without a connection for this long ends.
  int IdleThreadSeconds = 60;

  // The defaults, overridden by QUENDREL_HTTP_MAX_HEADER_BYTES,
  // QUENDREL_HTTP_MAX_BODY_BYTES, QUENDREL_HTTP_IDLE_SECONDS,
  // QUENDREL_HTTP_HEADER_SECONDS and QUENDREL_HTTP_MAX_CONNECTIONS when they
  // hold positive numbers.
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
  // Called on a connection thread once a request's header section is read,
  // before its body: false refuses the request with the answer it has set, and
  // the connection ends without the body being read.
  using TAdmission = std::function<bool(TEndPointRequest &, TEndPointResponse &)>;

  TEndPointServer(THandler AHandler, const TEndPointLimits &ALimits, TAdmission AAdmission = {});
  ~TEndPointServer();
  TEndPointServer(const TEndPointServer &) = delete;
  TEndPointServer &operator=(const TEndPointServer &) = delete;

  // Binds and listens (HTTPS when ATls is given) and starts serving. Throws when
  // the certificates or the address cannot be used.
  void Start(const std::string &AIP, uint16_t APort, const TEndPointTls *ATls);
  // Loads the certificate, the key and the root certificate the way Start does,
  // without listening; throws with the reason when one of them cannot be used.
  static void CheckTls(const TEndPointTls &ATls);
  // Binds a socket to the address and port and listens for a moment, the way
  // Start does; throws with the reason when the system refuses.
  static void CheckCanListen(const std::string &AIP, uint16_t APort);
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
