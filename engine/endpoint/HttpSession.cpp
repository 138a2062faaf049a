#include "engine/endpoint/HttpSession.h"

#include "engine/endpoint/HttpTranslation.h"
#include "engine/endpoint/RefusedConnections.h"
#include "foundation/AsciiText.h"
#include "foundation/ClientText.h"
#include "foundation/Log.h"

#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using namespace endpoint;

namespace {

// The most a connection reads from its socket at once (Beast takes up to 64 KiB).
constexpr size_t KReadPiece = 64 * 1024;
// The most one write hands the socket at once.
constexpr size_t KWritePiece = 256 * 1024;

// A body of unknown length reads this much without room, as a small body does,
// and takes room in steps of KUnknownLengthStep beyond it.
constexpr uint64_t KUnknownLengthFree = 1 << 20;
constexpr uint64_t KUnknownLengthStep = 8 << 20;

// The read buffer of the connection this thread serves, emptied, with room for
// a read piece. A thread serves one connection at a time and keeps its buffer
// for the next: a fresh buffer per connection costs the allocator more than
// reading a set of a hundred messages does. One a large header has grown goes.
beast::flat_buffer &ThreadReadBuffer() {
  thread_local beast::flat_buffer buffer;
  buffer.clear();
  if (buffer.capacity() > KReadPiece)
    buffer.shrink_to_fit();
  // Beast reads as much as the buffer has room for, at least 512 bytes: room
  // reserved up front lets a large body arrive in a few large reads instead of
  // thousands of small ones.
  buffer.reserve(KReadPiece);
  return buffer;
}

// A stream whose every read and write is timed by the connection's clock: the
// idle time-out measures silence, so a large body that keeps moving is never cut
// for its length, and the bytes read tell the clock when a request begins and
// how fast its body comes.
template <class Next> class TWatchedStream {
public:
  TWatchedStream(Next &ANext, TConnectionWatch &AWatch, TConnection &AConnection)
      : FNext(ANext), FWatch(AWatch), FConnection(AConnection) {}
  // The clock has just been read for what comes next (the wait for a request,
  // an answer): the first I/O of AWork starts from that reading instead of
  // reading it again.
  template <class TWork> void FromFreshStamp(TWork &&AWork) {
    FStamped = true;
    AWork();
    FStamped = false;
  }
  template <class Buffers> std::size_t read_some(const Buffers &buffers) {
    StartIO();
    const std::size_t n = FNext.read_some(buffers);
    FWatch.Received(FConnection, n);
    return n;
  }
  template <class Buffers> std::size_t read_some(const Buffers &buffers, boost::system::error_code &ec) {
    StartIO();
    const std::size_t n = FNext.read_some(buffers, ec);
    FWatch.Received(FConnection, n);
    return n;
  }
  // A blocking write returns only once all it was given is queued: a piece at
  // a time, so that a client reading slowly but steadily shows progress to the
  // idle time-out, and one that reads nothing is cut within it.
  template <class Buffers> std::size_t write_some(const Buffers &buffers) {
    StartIO();
    return FNext.write_some(beast::buffers_prefix(KWritePiece, buffers));
  }
  template <class Buffers> std::size_t write_some(const Buffers &buffers, boost::system::error_code &ec) {
    StartIO();
    return FNext.write_some(beast::buffers_prefix(KWritePiece, buffers), ec);
  }

private:
  void StartIO() {
    if (FStamped)
      FStamped = false;
    else
      FWatch.StartIO(FConnection);
  }

  Next &FNext;
  TConnectionWatch &FWatch;
  TConnection &FConnection;
  bool FStamped = false;
};

// HTTP/1.1 bodies this endpoint reads: a length, or the chunked coding alone.
// Any other transfer coding would leave the body to be read as the next request.
bool UnsupportedTransferCoding(const http::request_parser<TRequestBody> &AParser, std::string &AValue) {
  const auto &header = AParser.get();
  auto range = header.equal_range(http::field::transfer_encoding);
  int count = 0;
  for (auto it = range.first; it != range.second; ++it) {
    ++count;
    AValue = std::string(it->value());
    if (!EqualsIgnoreCaseAscii(TrimBlanks(AValue), "chunked"))
      return true;
  }
  return count > 1;
}

class TSession {
public:
  TSession(const THttpSessionSetup &ASetup, TConnectionWatch &AWatch, TConnection &AConnection)
      : FSetup(ASetup), FWatch(AWatch), FConn(AConnection) {}

  void Serve(tcp::socket &sock, ssl::context *tls) {
    boost::system::error_code ec;
    std::string remote;
    auto ep = sock.remote_endpoint(ec);
    if (!ec)
      remote = ep.address().to_string();
    FWatch.TakenUp(FConn, remote);
    bool linger = false;
    try {
      if (tls) {
        ssl::stream<tcp::socket &> stream(sock, *tls);
        stream.handshake(ssl::stream_base::server, ec);
        if (!ec) {
          linger = Requests(stream, remote);
          FWatch.BeginAnswer(FConn);
          if (linger)
            // close_notify alone: the peer's answer would come behind the body.
            SSL_shutdown(stream.native_handle());
          else
            stream.shutdown(ec);
        }
      } else {
        linger = Requests(sock, remote);
      }
    } catch (const std::exception &e) {
      LogError("[EndPoint] Connection from %s ended: %s", remote, EscapeForLog(e.what()));
    } catch (...) {
    }
    FWatch.Pause(FConn);
    if (linger)
      LingerBeforeClose(sock.native_handle());
    FWatch.Release(FConn);
    sock.shutdown(tcp::socket::shutdown_both, ec);
    sock.close(ec);
    FConn.Done = true;
  }

private:
  template <class Stream> void WriteSimple(Stream &stream, http::status status, unsigned version) {
    http::response<http::string_body> res{status, version};
    res.set(http::field::connection, "close");
    res.content_length(0);
    boost::system::error_code ec;
    FWatch.BeginAnswer(FConn);
    http::write(stream, res, ec);
  }

  // The answer to a request whose body finds no room within the wait; the
  // connection then lingers and ends.
  template <class Stream>
  void RefuseForRoom(Stream &stream, const TEndPointRequest &request, TEndPointResponse &response,
                     unsigned version, const std::string &remote, uint64_t bytes) {
    FWatch.BeginWork(FConn);
    LogWarn("[EndPoint] Request from %s refused: no room for a body of %s bytes now", remote,
            std::to_string(bytes));
    response.Status = 503;
    response.StatusText = "[EndPoint] No room for the request body now; try again later";
    auto res = BuildResponse(request, response, version, false);
    FWatch.BeginAnswer(FConn);
    boost::system::error_code ec;
    http::write(stream, res, ec);
  }

  // Reads a body whose length is not known ahead (chunked): its first piece
  // passes like a small body, and beyond it the body takes room a step at a
  // time as it grows, each step before the bytes that need it are read on.
  // False, with the size the body had reached, when a step finds no room
  // within the wait.
  template <class Stream>
  bool ReadUnknownLength(Stream &stream, beast::flat_buffer &buffer,
                         http::request_parser<TRequestBody> &parser, boost::system::error_code &ec,
                         std::vector<std::shared_ptr<void>> &tickets, uint64_t &refusedAt) {
    uint64_t room = KUnknownLengthFree;
    while (!ec && !parser.is_done()) {
      http::read_some(stream, buffer, parser, ec);
      const uint64_t have = parser.get().body().size();
      while (!ec && have > room) {
        auto step = FSetup.BodyAdmission(KUnknownLengthStep,
                                         FSetup.Limits.HeaderTimeoutSeconds * std::chrono::seconds(1),
                                         [this] { return FWatch.Stopping(); });
        if (!step) {
          refusedAt = have;
          return false;
        }
        tickets.push_back(std::move(step));
        room += KUnknownLengthStep;
      }
    }
    return true;
  }

  // Serves the requests of the connection. True when the last answer went out
  // before its request had been read whole: the connection then lingers before
  // it is closed.
  template <class Stream> bool Requests(Stream &rawStream, const std::string &remote) {
    const TEndPointLimits &limits = FSetup.Limits;
    TWatchedStream<Stream> stream(rawStream, FWatch, FConn);
    beast::flat_buffer &buffer = ThreadReadBuffer();
    for (bool first = true;; first = false) {
      http::request_parser<TRequestBody> parser;
      // Beast applies its limit to the request line and to the fields each on
      // their own; the whole section is checked below against what it consumed.
      parser.header_limit(static_cast<std::uint32_t>(std::min<size_t>(limits.MaxHeaderBytes, 0xFFFFFFFFu)));
      parser.body_limit(limits.MaxBodyBytes);
      boost::system::error_code ec;
      if (!FWatch.BeginRead(FConn, first, buffer.size() > 0))
        return false;
      size_t headerBytes = 0;
      auto readHeader = [&] { headerBytes = http::read_header(stream, buffer, parser, ec); };
      // The first request's wait began when the connection was taken up, before
      // any TLS handshake: its first read reads the clock itself.
      if (first)
        readHeader();
      else
        stream.FromFreshStamp(readHeader);
      if (!ec && headerBytes > limits.MaxHeaderBytes)
        ec = http::error::header_limit;
      TEndPointRequest request;
      TEndPointResponse response;
      // Held while the body is read and the handler works (BodyAdmission): the
      // room for a body of known length, or the steps of room a body of
      // unknown length took as it grew.
      std::shared_ptr<void> bodyTicket;
      std::vector<std::shared_ptr<void>> bodyTickets;
      if (!ec) {
        std::string coding;
        if (UnsupportedTransferCoding(parser, coding)) {
          FWatch.BeginWork(FConn);
          LogError("[EndPoint] Request from %s refused: transfer coding %s is not supported", remote,
                   EscapeForLog(coding));
          WriteSimple(stream, http::status::bad_request, 11);
          return true;
        }
        auto &hdr = parser.get();
        // Everything that refuses a request by its header does so before the
        // body is read: a body nobody will use is not waited for.
        bool admitted = BuildRequest(hdr, remote, request);
        if (!admitted)
          RefuseScheme(response);
        else if (FSetup.Admission)
          admitted = FSetup.Admission(request, response);
        if (!admitted) {
          FWatch.BeginWork(FConn);
          auto res = BuildResponse(request, response, hdr.version(), false);
          FWatch.BeginAnswer(FConn);
          http::write(stream, res, ec);
          return true;
        }
        // A body is let in against the room for bodies before any of it is
        // read, so the bodies read at once stay within that room whatever
        // their number; one that finds no room within the wait gets a 503.
        if (const auto length = parser.content_length();
            FSetup.BodyAdmission && length && *length > 0 && *length <= limits.MaxBodyBytes) {
          // The wait is the engine's, not the client's: nothing is timed.
          FWatch.Pause(FConn);
          bodyTicket =
              FSetup.BodyAdmission(*length, FSetup.Limits.HeaderTimeoutSeconds * std::chrono::seconds(1),
                                   [this] { return FWatch.Stopping(); });
          if (!bodyTicket) {
            RefuseForRoom(stream, request, response, hdr.version(), remote, *length);
            return true;
          }
        }
        auto expect = hdr[http::field::expect];
        if (EqualsIgnoreCaseAscii(std::string(expect), "100-continue")) {
          if (parser.content_length() && *parser.content_length() > limits.MaxBodyBytes) {
            ec = http::error::body_limit;
          } else {
            http::response<http::empty_body> cont{http::status::continue_, hdr.version()};
            http::write(stream, cont, ec);
          }
        }
        // Room after the body's end lets the handler's reader parse it where it
        // lies instead of copying it (a large set's body is tens of megabytes).
        if (auto length = parser.content_length(); !ec && length && *length <= limits.MaxBodyBytes)
          parser.get().body().reserve(static_cast<size_t>(*length) + FSetup.BodyRoomAfter);
        if (!ec && !parser.is_done()) {
          FWatch.BeginBody(FConn, parser.content_length().value_or(0));
          if (!parser.content_length() && FSetup.BodyAdmission) {
            uint64_t refusedAt = 0;
            if (!ReadUnknownLength(stream, buffer, parser, ec, bodyTickets, refusedAt)) {
              RefuseForRoom(stream, request, response, hdr.version(), remote, refusedAt);
              return true;
            }
          } else {
            http::read(stream, buffer, parser, ec);
          }
        }
      }
      FWatch.BeginWork(FConn);
      if (ec == http::error::body_limit || ec == http::error::header_limit ||
          ec == http::error::buffer_overflow) {
        LogError("[EndPoint] Request from %s refused: %s", remote, ec.message());
        WriteSimple(stream, http::status::payload_too_large, 11);
        return true;
      }
      if (ec) {
        // A malformed request gets a 400; a closed, reset or timed-out connection just ends.
        if (ec.category() == http::make_error_code(http::error::bad_method).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message) {
          WriteSimple(stream, http::status::bad_request, 11);
          return true;
        }
        return false;
      }
      const bool keepAlive = parser.get().keep_alive();
      const unsigned version = parser.get().version();
      request.Body = std::move(parser.get().body());

      FSetup.Handler(request, response);
      // The body is gone with the handler's work: its room is free for the next.
      bodyTicket.reset();
      bodyTickets.clear();

      auto res = BuildResponse(request, response, version, keepAlive);
      FWatch.BeginAnswer(FConn);
      stream.FromFreshStamp([&] { http::write(stream, res, ec); });
      if (ec || !keepAlive || FWatch.Stopping())
        return false;
    }
  }

  const THttpSessionSetup &FSetup;
  TConnectionWatch &FWatch;
  TConnection &FConn;
};

} // namespace

namespace endpoint {

void ServeHttpConnection(const THttpSessionSetup &ASetup, TConnectionWatch &AWatch, TConnection &AConnection,
                         tcp::socket &ASocket, ssl::context *ATls) {
  TSession(ASetup, AWatch, AConnection).Serve(ASocket, ATls);
}

} // namespace endpoint
