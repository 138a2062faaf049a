#pragma once
// One connection's HTTP, on the thread that serves it: the TLS handshake on an
// HTTPS endpoint, then its requests read one after another with Beast, each
// header section handed to the admission check before its body is read, each
// body let in against the room for bodies before it is read, each request read
// whole handed to the handler, and the answers written; then the
// socket closed. Every read and write is timed by the connection's clock.
#include "engine/endpoint/ConnectionWatch.h"
#include "engine/endpoint/EndPointLimits.h"
#include "engine/endpoint/EndPointServer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <cstddef>

// What every session of one listener shares.
struct THttpSessionSetup {
  TEndPointLimits Limits;
  // Room kept free after each body's end (TEndPointServer's constructor).
  size_t BodyRoomAfter = 0;
  TEndPointServer::THandler Handler;
  TEndPointServer::TAdmission Admission;
  TEndPointServer::TBodyAdmission BodyAdmission;
};

namespace endpoint {

// Serves one accepted connection until it ends (over TLS when ATls is given),
// then closes its socket and marks it done.
void ServeHttpConnection(const THttpSessionSetup &ASetup, TConnectionWatch &AWatch, TConnection &AConnection,
                         boost::asio::ip::tcp::socket &ASocket, boost::asio::ssl::context *ATls);

} // namespace endpoint
