#include "manager/services/HttpExchange.h"

#include "foundation/Format.h"

#include <boost/asio/connect.hpp>

namespace httpexchange {

void Check(const beast::error_code &ec, bool timedOut, const char *what) {
  if (timedOut)
    throw TRequestFailed(Format("%s timed out", what));
  if (ec)
    throw TRequestFailed(ec.message());
}

void ConnectWithin(asio::io_context &ioc, tcp::socket &socket, const tcp::resolver::results_type &endpoints,
                   std::chrono::milliseconds limit) {
  beast::error_code ec;
  bool timedOut = false;
  asio::async_connect(socket, endpoints, [&](const beast::error_code &e, const tcp::endpoint &) {
    ec = e;
    ioc.stop();
  });
  RunOrClose(ioc, limit, socket, timedOut);
  Check(ec, timedOut, "Connecting");
}

void ExchangePlain(asio::io_context &ioc, const tcp::resolver::results_type &endpoints, TRequest &request,
                   TParser &parser, const TLimits &limits) {
  beast::tcp_stream stream(ioc);
  ConnectWithin(ioc, stream.socket(), endpoints, limits.Connect);
  SendAndRead(ioc, stream, stream.socket(), request, parser, limits.Read);
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
}

} // namespace httpexchange
