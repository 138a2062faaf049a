/*
 * Runs the connect step and the whole plain exchange. Each step starts an asynchronous operation,
 * runs the context under a deadline, and turns a bad end into TRequestFailed, so a later step
 * starts only after the earlier one succeeded.
 */
#include "manager/services/HttpExchange.h"

#include "foundation/Format.h"

#include <boost/asio/connect.hpp>

namespace httpexchange {

// The end is tested before ec, because a timeout or cancel closes the socket and the operation
// then reports only that it was aborted.
void Check(const beast::error_code &ec, TStepEnd end, const char *what) {
  if (end == TStepEnd::Cancelled)
    throw TRequestFailed("Request cancelled");
  if (end == TStepEnd::TimedOut)
    throw TRequestFailed(Format("%s timed out", what));
  if (ec)
    throw TRequestFailed(ec.message());
}

void ConnectWithin(asio::io_context &ioc, tcp::socket &socket, const tcp::resolver::results_type &endpoints,
                   const TLimits &limits) {
  beast::error_code ec;
  asio::async_connect(socket, endpoints, [&](const beast::error_code &e, const tcp::endpoint &) {
    ec = e;
    ioc.stop();
  });
  Check(ec, RunOrClose(ioc, limits.Connect, socket, limits.Cancel), "Connecting");
}

void ExchangePlain(asio::io_context &ioc, const tcp::resolver::results_type &endpoints, TRequest &request,
                   TParser &parser, const TLimits &limits) {
  beast::tcp_stream stream(ioc);
  ConnectWithin(ioc, stream.socket(), endpoints, limits);
  SendAndRead(ioc, stream, stream.socket(), request, parser, limits);
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
}

} // namespace httpexchange
