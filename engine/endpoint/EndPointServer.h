#pragma once
// The listening half of the REST endpoint: one listening socket on one address
// and port, HTTP or HTTPS (TLS 1.2 only), whose connections are accepted by an
// idle thread of the pool (ConnectionPool.h), or by the listener, which hands
// them to the pool, while none is idle; beyond what the endpoint can take they
// get the busy answer (RefusedConnections.h) once they have waited; the watchdog that cuts connections
// running past their deadlines (ConnectionWatch.h) and answers those that waited too long for a thread; and
// the orderly stop of all of them. Each connection's requests are read in HttpSession.cpp: its header section
// handed to the admission check, each request read to one handler.
#include "engine/endpoint/EndPointLimits.h"
#include "engine/endpoint/EndPointRequest.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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
  // Called on a connection thread for a body of ABytes (its announced length)
  // before any of it is read: a ticket held until the request's handler is done,
  // or none when there is no room for the body within AWait (or once AGiveUp
  // answers true); the request is then answered 503 and its body not read.
  using TBodyAdmission = std::function<std::shared_ptr<void>(
      uint64_t ABytes, std::chrono::steady_clock::duration AWait, const std::function<bool()> &AGiveUp)>;

  // ABodyRoomAfter: the bytes kept free after each request body's end, for a
  // handler whose reader parses a body where it lies instead of copying it.
  // ABodyAdmission: none lets every body in.
  TEndPointServer(THandler AHandler, const TEndPointLimits &ALimits, TAdmission AAdmission = {},
                  size_t ABodyRoomAfter = 0, TBodyAdmission ABodyAdmission = {});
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
