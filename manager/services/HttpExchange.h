#pragma once
// The REST client's network steps, each within its time limit: connecting, and
// sending a request and reading its whole answer, over plain TCP or over TLS.
// The two stream types are served from files of their own (HttpExchange.cpp,
// HttpExchangeTls.cpp), which keeps each one's compile short.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <stdexcept>
#include <string>

namespace httpexchange {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

using TRequest = http::request<http::string_body>;
using TParser = http::response_parser<http::string_body>;

// A step that failed or ran out of time; its text is what the client reports.
class TRequestFailed : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct TLimits {
  std::chrono::milliseconds Connect;
  std::chrono::milliseconds Read;
};

// Throws TRequestFailed ("WHAT timed out", or the error's text) when the step failed.
void Check(const beast::error_code &ec, bool timedOut, const char *what);

// Runs the io_context until the operation started before has finished; the
// timer cancels it when the deadline passes first.
template <class Cancel>
void RunWithDeadline(asio::io_context &ioc, std::chrono::milliseconds limit, Cancel cancel, bool &timedOut) {
  asio::steady_timer timer(ioc, limit);
  timedOut = false;
  bool finished = false;
  timer.async_wait([&](const beast::error_code &ec) {
    if (!ec && !finished) {
      timedOut = true;
      cancel();
    }
  });
  ioc.restart();
  // The operation's handler stops the context, so run() returns once it is done.
  ioc.run();
  // The timer may have expired at the same moment; its handler must run now,
  // while what it refers to still exists, and not in the next step's run().
  finished = true;
  timer.cancel();
  ioc.restart();
  ioc.poll();
}

// Runs the operation started before; past the limit the socket is closed,
// which ends the operation with an error.
template <class Socket>
void RunOrClose(asio::io_context &ioc, std::chrono::milliseconds limit, Socket &socket, bool &timedOut) {
  RunWithDeadline(
      ioc, limit,
      [&] {
        beast::error_code ignored;
        socket.close(ignored);
      },
      timedOut);
}

// Connects the socket to the first of the endpoints that answers, within the limit.
void ConnectWithin(asio::io_context &ioc, tcp::socket &socket, const tcp::resolver::results_type &endpoints,
                   std::chrono::milliseconds limit);

// Sends the request and reads the whole answer into the parser within the read limit.
template <class Stream>
void SendAndRead(asio::io_context &ioc, Stream &stream, tcp::socket &socket, TRequest &request,
                 TParser &parser, std::chrono::milliseconds limit) {
  beast::error_code ec;
  bool timedOut = false;
  beast::flat_buffer buffer;
  http::async_write(stream, request, [&](const beast::error_code &e, std::size_t) {
    ec = e;
    if (e) {
      ioc.stop();
      return;
    }
    http::async_read(stream, buffer, parser, [&](const beast::error_code &e2, std::size_t) {
      ec = e2;
      ioc.stop();
    });
  });
  RunOrClose(ioc, limit, socket, timedOut);
  Check(ec, timedOut, "Reading the answer");
}

// One request and its answer on a new connection, plain or under TLS 1.2 with
// the peer checked against the host asked for.
void ExchangePlain(asio::io_context &ioc, const tcp::resolver::results_type &endpoints, TRequest &request,
                   TParser &parser, const TLimits &limits);
void ExchangeTls(asio::io_context &ioc, const tcp::resolver::results_type &endpoints, const std::string &host,
                 TRequest &request, TParser &parser, const TLimits &limits);

} // namespace httpexchange
