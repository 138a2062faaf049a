#include "engine/endpoint/EndPointServer.h"

#include "engine/endpoint/HttpTranslation.h"
#include "engine/endpoint/RequestText.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/platform/FreeMemory.h"
#include "model/json/JsonSetReader.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <limits>
#include <list>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using namespace endpoint;

TEndPointLimits TEndPointLimits::FromEnvironment() {
  TEndPointLimits l;
  auto read = [](const char *name, auto &field) {
    const char *v = std::getenv(name);
    if (!v || !*v)
      return;
    using TField = std::remove_reference_t<decltype(field)>;
    if (*v < '0' || *v > '9')
      return;
    char *end = nullptr;
    errno = 0;
    unsigned long long n = std::strtoull(v, &end, 10);
    // A number the field cannot hold would wrap (an idle time-out turned
    // negative cuts every connection at once): keep the default instead.
    if (errno == 0 && end && *end == '\0' && n > 0 &&
        n <= static_cast<unsigned long long>(std::numeric_limits<TField>::max()))
      field = static_cast<TField>(n);
  };
  read("QUENDREL_HTTP_MAX_HEADER_BYTES", l.MaxHeaderBytes);
  read("QUENDREL_HTTP_MAX_BODY_BYTES", l.MaxBodyBytes);
  read("QUENDREL_HTTP_IDLE_SECONDS", l.IdleTimeoutSeconds);
  read("QUENDREL_HTTP_MAX_CONNECTIONS", l.MaxConnections);
  return l;
}

namespace {

using Clock = std::chrono::steady_clock;

// The most a connection reads from its socket at once (Beast takes up to 64 KiB).
constexpr size_t KReadPiece = 64 * 1024;

// How long a pool thread waits for a connection before it looks whether memory
// has been handed back since, to hand back its own heap's too.
constexpr auto KIdleLook = std::chrono::seconds(1);

// One accepted connection. The watchdog shuts the socket down when a read or a
// write runs past its deadline, which wakes the blocked thread; Fd is cleared
// under the server's lock before the socket is closed, so the watchdog never
// touches a descriptor that has been reused.
struct TConnection {
  int Fd = -1;
  bool Armed = false;
  // Between reading a request and writing its answer: a stop lets the answer go
  // out (a reconfiguration answers the request that asked for it) and ends the
  // connection afterwards.
  bool Busy = false;
  Clock::time_point Deadline;
  std::atomic<bool> Done{false};
};

bool IsLoopbackAddress(const std::string &ip) {
  boost::system::error_code ec;
  auto addr = asio::ip::make_address(ip, ec);
  return !ec && addr.is_loopback();
}

// A stream whose every read and write starts the connection's idle time-out
// afresh: the time-out measures silence, so a large body that keeps moving is
// never cut, however long it takes.
template <class Next, class Server> class TWatchedStream {
public:
  TWatchedStream(Next &ANext, Server &AServer, TConnection &AConnection)
      : FNext(ANext), FServer(AServer), FConnection(AConnection) {}
  template <class Buffers> std::size_t read_some(const Buffers &buffers) {
    FServer.Arm(FConnection);
    return FNext.read_some(buffers);
  }
  template <class Buffers> std::size_t read_some(const Buffers &buffers, boost::system::error_code &ec) {
    FServer.Arm(FConnection);
    return FNext.read_some(buffers, ec);
  }
  template <class Buffers> std::size_t write_some(const Buffers &buffers) {
    FServer.Arm(FConnection);
    return FNext.write_some(buffers);
  }
  template <class Buffers> std::size_t write_some(const Buffers &buffers, boost::system::error_code &ec) {
    FServer.Arm(FConnection);
    return FNext.write_some(buffers, ec);
  }

private:
  Next &FNext;
  Server &FServer;
  TConnection &FConnection;
};

// HTTP/1.1 bodies this endpoint reads: a length, or the chunked coding alone.
// Any other transfer coding would leave the body to be read as the next request.
bool UnsupportedTransferCoding(const http::request_parser<http::string_body> &AParser, std::string &AValue) {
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

} // namespace

struct TEndPointServer::TImpl {
  TEndPointServer::THandler Handler;
  TEndPointLimits Limits;
  asio::io_context Io;
  tcp::acceptor Acceptor{Io};
  std::unique_ptr<ssl::context> Tls;
  std::thread Listener;
  std::thread Watchdog;
  std::mutex Mutex; // guards Connections and each connection's Fd/Armed/Deadline
  std::condition_variable WatchdogWake;
  std::list<std::shared_ptr<TConnection>> Connections;
  std::atomic<bool> Stopping{false};
  // Set once the listener is closed; the connections already open go on.
  std::atomic<bool> Deaf{false};
  std::mutex ListenerMutex; // one thread at a time joins the listener
  std::atomic<bool> Active{false};

  // Connections are served by a pool of threads kept from one connection to the
  // next, so a client that opens a connection per request costs no thread start
  // and reuses a warm heap. Each connection has one thread to itself while it is
  // open (reads and writes block), so the pool grows on demand up to the cap of
  // connections and never beyond.
  std::mutex PoolMutex; // guards Waiting, Workers, IdleWorkers and PoolStopping
  std::condition_variable PoolWake;
  std::deque<std::pair<std::shared_ptr<TConnection>, tcp::socket>> Waiting;
  std::vector<std::thread> Workers;
  size_t IdleWorkers = 0;
  bool PoolStopping = false;

  TImpl(TEndPointServer::THandler handler, const TEndPointLimits &limits)
      : Handler(std::move(handler)), Limits(limits) {}

  void Arm(TConnection &c) {
    std::lock_guard<std::mutex> g(Mutex);
    c.Armed = true;
    c.Deadline = Clock::now() + std::chrono::seconds(Limits.IdleTimeoutSeconds);
  }
  void Disarm(TConnection &c) {
    std::lock_guard<std::mutex> g(Mutex);
    c.Armed = false;
  }
  // Waiting for the next request; false once the endpoint is stopping.
  bool BeginRead(TConnection &c) {
    std::lock_guard<std::mutex> g(Mutex);
    if (Stopping)
      return false;
    c.Busy = false;
    c.Armed = true;
    c.Deadline = Clock::now() + std::chrono::seconds(Limits.IdleTimeoutSeconds);
    return true;
  }
  void BeginWork(TConnection &c) {
    std::lock_guard<std::mutex> g(Mutex);
    c.Busy = true;
    c.Armed = false;
  }

  void WatchdogLoop() {
    std::unique_lock<std::mutex> lk(Mutex);
    while (!Stopping) {
      WatchdogWake.wait_for(lk, std::chrono::milliseconds(250));
      auto now = Clock::now();
      for (auto &c : Connections)
        if (c->Armed && c->Fd >= 0 && now >= c->Deadline) {
          ::shutdown(c->Fd, SHUT_RDWR);
          c->Armed = false;
        }
    }
  }

  void ReapFinished() {
    std::lock_guard<std::mutex> g(Mutex);
    Connections.remove_if([](const std::shared_ptr<TConnection> &c) { return c->Done.load(); });
  }

  // Hands an accepted connection to an idle pool thread, or to a new one when
  // none is idle.
  void Dispatch(std::shared_ptr<TConnection> conn, tcp::socket sock) {
    std::lock_guard<std::mutex> g(PoolMutex);
    Waiting.emplace_back(std::move(conn), std::move(sock));
    if (Waiting.size() > IdleWorkers &&
        Workers.size() < static_cast<size_t>(std::max(1, Limits.MaxConnections))) {
      try {
        Workers.emplace_back([this] { WorkerLoop(); });
      } catch (const std::system_error &e) {
        // The connection waits for the next thread that comes free.
        LogError("[EndPoint] Could not start a connection thread: %s", EscapeForLog(e.what()));
      }
    }
    PoolWake.notify_one();
  }

  void WorkerLoop() {
    uint64_t handBacks = FreeMemoryHandBacks();
    std::unique_lock<std::mutex> lk(PoolMutex);
    for (;;) {
      while (Waiting.empty() && !PoolStopping) {
        ++IdleWorkers;
        const bool woken = PoolWake.wait_for(lk, KIdleLook) == std::cv_status::no_timeout;
        --IdleWorkers;
        // The memory of a large set may have gone back to the system while this
        // thread was idle; what its own heap holds free goes back too.
        if (!woken && FreeMemoryHandBacks() != handBacks) {
          handBacks = FreeMemoryHandBacks();
          lk.unlock();
          HandBackThreadMemory();
          lk.lock();
        }
      }
      if (Waiting.empty())
        return; // stopping, and nothing left to serve
      auto [conn, sock] = std::move(Waiting.front());
      Waiting.pop_front();
      lk.unlock();
      Serve(std::move(conn), std::move(sock));
      lk.lock();
    }
  }

  size_t ActiveCount() {
    std::lock_guard<std::mutex> g(Mutex);
    return Connections.size();
  }

  // A connection beyond the cap gets a short 503 without blocking the listener.
  static void RefuseBusy(tcp::socket &sock) {
    boost::system::error_code ec;
    sock.non_blocking(true, ec);
    static const char busy[] =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    ::send(sock.native_handle(), busy, sizeof busy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    sock.shutdown(tcp::socket::shutdown_both, ec);
    sock.close(ec);
  }

  void ListenLoop() {
    while (!Stopping && !Deaf) {
      tcp::socket sock(Io);
      boost::system::error_code ec;
      Acceptor.accept(sock, ec);
      if (Stopping || Deaf)
        break;
      if (ec) {
        // Out of descriptors and the like: back off a little instead of spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      ReapFinished();
      if (ActiveCount() >= static_cast<size_t>(std::max(1, Limits.MaxConnections))) {
        RefuseBusy(sock);
        continue;
      }
      auto conn = std::make_shared<TConnection>();
      conn->Fd = sock.native_handle();
      {
        std::lock_guard<std::mutex> g(Mutex);
        Connections.push_back(conn);
      }
      Dispatch(std::move(conn), std::move(sock));
    }
  }

  // Ends the listen loop and closes the listening socket; safe from any thread
  // but the listener's own, and more than once.
  void CloseListener() {
    std::lock_guard<std::mutex> g(ListenerMutex);
    Deaf = true;
    boost::system::error_code ec;
    if (Acceptor.is_open())
      // Wakes the blocked accept(); closing from another thread alone would not.
      ::shutdown(Acceptor.native_handle(), SHUT_RDWR);
    if (Listener.joinable())
      Listener.join();
    Acceptor.close(ec);
  }

  void Serve(std::shared_ptr<TConnection> conn, tcp::socket sock) {
    boost::system::error_code ec;
    std::string remote;
    auto ep = sock.remote_endpoint(ec);
    if (!ec)
      remote = ep.address().to_string();
    try {
      if (Tls) {
        ssl::stream<tcp::socket &> stream(sock, *Tls);
        Arm(*conn);
        stream.handshake(ssl::stream_base::server, ec);
        Disarm(*conn);
        if (!ec) {
          Session(*conn, stream, remote);
          Arm(*conn);
          stream.shutdown(ec);
          Disarm(*conn);
        }
      } else {
        Session(*conn, sock, remote);
      }
    } catch (const std::exception &e) {
      LogError("[EndPoint] Connection from %s ended: %s", remote, EscapeForLog(e.what()));
    } catch (...) {
    }
    {
      std::lock_guard<std::mutex> g(Mutex);
      conn->Fd = -1;
      conn->Armed = false;
    }
    sock.shutdown(tcp::socket::shutdown_both, ec);
    sock.close(ec);
    conn->Done = true;
  }

  template <class Stream>
  void WriteSimple(TConnection &conn, Stream &stream, http::status status, unsigned version) {
    http::response<http::string_body> res{status, version};
    res.set(http::field::connection, "close");
    res.content_length(0);
    boost::system::error_code ec;
    Arm(conn);
    http::write(stream, res, ec);
    Disarm(conn);
  }

  template <class Stream> void Session(TConnection &conn, Stream &rawStream, const std::string &remote) {
    TWatchedStream<Stream, TImpl> stream(rawStream, *this, conn);
    beast::flat_buffer buffer;
    // Beast reads as much as the buffer has room for, at least 512 bytes: room
    // reserved up front lets a large body arrive in a few large reads instead of
    // thousands of small ones.
    buffer.reserve(KReadPiece);
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.header_limit(static_cast<std::uint32_t>(std::min<size_t>(Limits.MaxHeaderBytes, 0xFFFFFFFFu)));
      parser.body_limit(Limits.MaxBodyBytes);
      boost::system::error_code ec;
      if (!BeginRead(conn))
        return;
      http::read_header(stream, buffer, parser, ec);
      if (!ec) {
        std::string coding;
        if (UnsupportedTransferCoding(parser, coding)) {
          BeginWork(conn);
          LogError("[EndPoint] Request from %s refused: transfer coding %s is not supported", remote,
                   EscapeForLog(coding));
          WriteSimple(conn, stream, http::status::bad_request, 11);
          return;
        }
        auto &hdr = parser.get();
        auto expect = hdr[http::field::expect];
        if (EqualsIgnoreCaseAscii(std::string(expect), "100-continue")) {
          if (parser.content_length() && *parser.content_length() > Limits.MaxBodyBytes) {
            ec = http::error::body_limit;
          } else {
            http::response<http::empty_body> cont{http::status::continue_, hdr.version()};
            http::write(stream, cont, ec);
          }
        }
        // Room after the body's end lets the set reader parse it where it lies
        // instead of copying it (a large set's body is tens of megabytes).
        if (auto length = parser.content_length(); !ec && length && *length <= Limits.MaxBodyBytes)
          parser.get().body().reserve(static_cast<size_t>(*length) + TJSONSetReader::KReadPadding);
        if (!ec && !parser.is_done())
          http::read(stream, buffer, parser, ec);
      }
      BeginWork(conn);
      if (ec == http::error::body_limit || ec == http::error::header_limit ||
          ec == http::error::buffer_overflow) {
        LogError("[EndPoint] Request from %s refused: %s", remote, ec.message());
        WriteSimple(conn, stream, http::status::payload_too_large, 11);
        return;
      }
      if (ec) {
        // A malformed request gets a 400; a closed, reset or timed-out connection just ends.
        if (ec.category() == http::make_error_code(http::error::bad_method).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message)
          WriteSimple(conn, stream, http::status::bad_request, 11);
        return;
      }
      http::request<http::string_body> req = parser.release();
      bool keepAlive = req.keep_alive();

      TEndPointRequest request;
      TEndPointResponse response;
      if (BuildRequest(req, remote, request))
        Handler(request, response);
      else
        RefuseScheme(response);

      auto res = BuildResponse(request, response, req.version(), keepAlive);
      Arm(conn);
      http::write(stream, res, ec);
      Disarm(conn);
      if (ec || !keepAlive || Stopping)
        return;
    }
  }
};

namespace {

// The TLS 1.2 server context of an HTTPS listener; throws when a file cannot be used.
std::unique_ptr<ssl::context> MakeServerContext(const TEndPointTls &ATls) {
  auto ctx = std::make_unique<ssl::context>(ssl::context::tlsv12_server);
  SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(ctx->native_handle(), TLS1_2_VERSION);
  ctx->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                   ssl::context::single_dh_use);
  ctx->set_verify_mode(ssl::verify_none);
  if (ATls.CertPath.empty())
    throw std::runtime_error("Could not load certificate: no certificate file found");
  if (ATls.KeyPath.empty())
    throw std::runtime_error("Could not load key: no key file found");
  ctx->use_certificate_chain_file(ATls.CertPath);
  ctx->use_private_key_file(ATls.KeyPath, ssl::context::pem);
  if (!ATls.RootCertPath.empty())
    ctx->load_verify_file(ATls.RootCertPath);
  // A key that belongs to another certificate would fail every handshake.
  if (SSL_CTX_check_private_key(ctx->native_handle()) != 1)
    throw std::runtime_error("The key does not belong to the certificate");
  return ctx;
}

} // namespace

void TEndPointServer::CheckTls(const TEndPointTls &ATls) { MakeServerContext(ATls); }

TEndPointServer::TEndPointServer(THandler AHandler, const TEndPointLimits &ALimits)
    : FImpl(std::make_unique<TImpl>(std::move(AHandler), ALimits)) {}

TEndPointServer::~TEndPointServer() { Stop(); }

void TEndPointServer::Start(const std::string &AIP, uint16_t APort, const TEndPointTls *ATls) {
  TImpl &server = *FImpl;
  if (ATls)
    server.Tls = MakeServerContext(*ATls);
  tcp::endpoint ep(asio::ip::make_address(AIP), APort);
  server.Acceptor.open(ep.protocol());
  server.Acceptor.set_option(asio::socket_base::reuse_address(true));
  server.Acceptor.bind(ep);
  server.Acceptor.listen(asio::socket_base::max_listen_connections);
  if (!ATls && !IsLoopbackAddress(AIP))
    LogWarn("[EndPoint] Listening over plain HTTP on %s:%d: requests are accepted without credentials; "
            "use HTTPS to require them",
            AIP, static_cast<int>(APort));
  server.Active = true;
  TImpl *s = &server;
  server.Watchdog = std::thread([s] { s->WatchdogLoop(); });
  server.Listener = std::thread([s] { s->ListenLoop(); });
}

void TEndPointServer::Stop() {
  TImpl &s = *FImpl;
  if (!s.Listener.joinable() && !s.Watchdog.joinable())
    return;
  try {
    {
      std::lock_guard<std::mutex> g(s.Mutex);
      s.Stopping = true;
    }
    s.CloseListener();
    {
      std::lock_guard<std::mutex> g(s.Mutex);
      for (auto &c : s.Connections)
        if (c->Fd >= 0 && !c->Busy)
          ::shutdown(c->Fd, SHUT_RDWR);
    }
    // The pool threads finish the connections they serve (an answer being made
    // goes out), end the ones still waiting for a thread, and leave.
    std::vector<std::thread> workers;
    {
      std::lock_guard<std::mutex> g(s.PoolMutex);
      s.PoolStopping = true;
      s.PoolWake.notify_all();
    }
    for (;;) {
      {
        std::lock_guard<std::mutex> g(s.PoolMutex);
        workers.swap(s.Workers);
      }
      if (workers.empty())
        break;
      for (auto &w : workers)
        w.join();
      workers.clear();
    }
    {
      std::lock_guard<std::mutex> g(s.Mutex);
      s.Connections.clear();
    }
    s.WatchdogWake.notify_all();
    if (s.Watchdog.joinable())
      s.Watchdog.join();
    s.Active = false;
  } catch (...) {
  }
}

void TEndPointServer::StopAccepting() { FImpl->CloseListener(); }

bool TEndPointServer::Active() const { return FImpl->Active; }
