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

#include <atomic>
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

// The limits of each step, and the flag that abandons the exchange: once it is
// set, the step under way ends within a moment as if its time had run out.
struct TLimits {
  std::chrono::milliseconds Connect;
  std::chrono::milliseconds Read;
  const std::atomic<bool> *Cancel = nullptr;
};

// How a step ended.
enum class TStepEnd { Finished, TimedOut, Cancelled };

// Throws TRequestFailed ("WHAT timed out", "Request cancelled", or the error's
// text) when the step failed.
void Check(const beast::error_code &ec, TStepEnd end, const char *what);

// How often a running step looks at the cancel flag.
inline constexpr std::chrono::milliseconds CancelPollInterval{50};

// Runs the io_context until the operation started before has finished; the
// timer, or a cancel seen between two slices of running, aborts it first.
template <class Abort>
TStepEnd RunWithDeadline(asio::io_context &ioc, std::chrono::milliseconds limit, Abort abort,
                         const std::atomic<bool> *cancel) {
  asio::steady_timer timer(ioc, limit);
  TStepEnd end = TStepEnd::Finished;
  bool finished = false;
  timer.async_wait([&](const beast::error_code &ec) {
    if (!ec && !finished && end == TStepEnd::Finished) {
      end = TStepEnd::TimedOut;
      abort();
    }
  });
  ioc.restart();
  // The operation's handler stops the context, so the loop ends once it is done.
  while (!ioc.stopped()) {
    ioc.run_for(CancelPollInterval);
    if (!ioc.stopped() && cancel && cancel->load() && end == TStepEnd::Finished) {
      end = TStepEnd::Cancelled;
      abort();
    }
  }
  // The timer may have expired at the same moment; its handler must run now,
  // while what it refers to still exists, and not in the next step's run.
  finished = true;
  timer.cancel();
  ioc.restart();
  ioc.poll();
  return end;
}

// Runs the operation started before; past the limit, or once cancelled, the
// socket is closed, which ends the operation with an error.
template <class Socket>
TStepEnd RunOrClose(asio::io_context &ioc, std::chrono::milliseconds limit, Socket &socket,
                    const std::atomic<bool> *cancel) {
  return RunWithDeadline(
      ioc, limit,
      [&] {
        beast::error_code ignored;
        socket.close(ignored);
      },
      cancel);
}

// Connects the socket to the first of the endpoints that answers, within the limit.
void ConnectWithin(asio::io_context &ioc, tcp::socket &socket, const tcp::resolver::results_type &endpoints,
                   const TLimits &limits);

// Sends the request and reads the whole answer into the parser within the read limit.
template <class Stream>
void SendAndRead(asio::io_context &ioc, Stream &stream, tcp::socket &socket, TRequest &request,
                 TParser &parser, const TLimits &limits) {
  beast::error_code ec;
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
  Check(ec, RunOrClose(ioc, limits.Read, socket, limits.Cancel), "Reading the answer");
}

// One request and its answer on a new connection, plain or under TLS 1.2 with
// the peer checked against the host asked for.
void ExchangePlain(asio::io_context &ioc, const tcp::resolver::results_type &endpoints, TRequest &request,
                   TParser &parser, const TLimits &limits);
void ExchangeTls(asio::io_context &ioc, const tcp::resolver::results_type &endpoints, const std::string &host,
                 TRequest &request, TParser &parser, const TLimits &limits);

} // namespace httpexchange
