// The TLS half of the REST client's exchange (see HttpExchange.h).
#include "manager/services/HttpExchange.h"

#include "foundation/Format.h"
#include "foundation/TlsClientPolicy.h"

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>

#include <openssl/ssl.h>

namespace httpexchange {

namespace ssl = boost::asio::ssl;

// Connecting and the handshake each get the full Connect limit, so with 5 seconds set the two may
// take about 10 together. The read limit starts only after both.
void ExchangeTls(asio::io_context &ioc, const tcp::resolver::results_type &endpoints, const std::string &host,
                 TRequest &request, TParser &parser, const TLimits &limits) {
  ssl::context context(ssl::context::tls_client);
  // Minimum and maximum are the same, so no other version than TLS 1.2 is negotiated.
  SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(context.native_handle(), TLS1_2_VERSION);
  ApplyClientTrust(context.native_handle()); // an unreadable CA file only trusts less

  beast::ssl_stream<beast::tcp_stream> stream(ioc, context);
  SSL *handle = stream.native_handle();
  // Must come before the handshake, during which the peer's certificate is verified.
  ExpectPeerName(handle, host);

  auto &lowest = beast::get_lowest_layer(stream);
  ConnectWithin(ioc, lowest.socket(), endpoints, limits);

  beast::error_code ec;
  stream.async_handshake(ssl::stream_base::client, [&](const beast::error_code &e) {
    ec = e;
    ioc.stop();
  });
  const TStepEnd end = RunOrClose(ioc, limits.Connect, lowest.socket(), limits.Cancel);
  // Names the certificate's fault, which the handshake's own error text would not give. After a
  // timeout or cancel this is passed over, so that Check reports that end instead.
  if (ec && end == TStepEnd::Finished && SSL_get_verify_result(handle) != X509_V_OK)
    throw TRequestFailed(Format("TLS handshake failed: certificate verify failed (%s)",
                                std::string(X509_verify_cert_error_string(SSL_get_verify_result(handle)))));
  Check(ec, end, "TLS handshake");

  SendAndRead(ioc, stream, lowest.socket(), request, parser, limits);
  // A polite close; the answer is complete whatever the server does now.
  stream.async_shutdown([&](const beast::error_code &) { ioc.stop(); });
  // The result is dropped: a server that does not answer the close within a second just has its
  // connection closed.
  RunOrClose(ioc, std::chrono::milliseconds(1000), lowest.socket(), limits.Cancel);
}

} // namespace httpexchange
