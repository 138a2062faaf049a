#include "engine/endpoint/EndPointServer.h"

#include "engine/endpoint/HttpTranslation.h"
#include "engine/endpoint/OriginCheck.h"
#include "engine/endpoint/RefusedConnections.h"
#include "engine/endpoint/RequestDeadlines.h"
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
#include <sys/ioctl.h>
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
  read("QUENDREL_HTTP_HEADER_SECONDS", l.HeaderTimeoutSeconds);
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

// Connections that wait for a thread once every thread serves one: as many as
// are served at once.
constexpr int KWaitingPerServed = 1;

// Pool threads kept however long they have been idle.
constexpr size_t KKeptThreads = 1;

// One accepted connection. The watchdog shuts the socket down when the
// connection runs past one of its deadlines, which wakes the blocked thread; Fd
// is cleared under the server's lock before the socket is closed, so the
// watchdog never touches a descriptor that has been reused.
struct TConnection {
  int Fd = -1;
  // Between reading a request and writing its answer: a stop lets the answer go
  // out (a reconfiguration answers the request that asked for it) and ends the
  // connection afterwards.
  bool Busy = false;
  TRequestClock Timer;
  std::string Remote;
  std::atomic<bool> Done{false};

  explicit TConnection(const TRequestTimes &times) : Timer(times) {}
};

// A stream whose every read and write is timed by the connection's clock: the
// idle time-out measures silence, so a large body that keeps moving is never cut
// for its length, and the bytes read tell the clock when a request begins and
// how fast its body comes.
template <class Next, class Server> class TWatchedStream {
public:
  TWatchedStream(Next &ANext, Server &AServer, TConnection &AConnection)
      : FNext(ANext), FServer(AServer), FConnection(AConnection) {}
  template <class Buffers> std::size_t read_some(const Buffers &buffers) {
    FServer.StartIO(FConnection);
    const std::size_t n = FNext.read_some(buffers);
    FServer.Received(FConnection, n);
    return n;
  }
  template <class Buffers> std::size_t read_some(const Buffers &buffers, boost::system::error_code &ec) {
    FServer.StartIO(FConnection);
    const std::size_t n = FNext.read_some(buffers, ec);
    FServer.Received(FConnection, n);
    return n;
  }
  template <class Buffers> std::size_t write_some(const Buffers &buffers) {
    FServer.StartIO(FConnection);
    return FNext.write_some(buffers);
  }
  template <class Buffers> std::size_t write_some(const Buffers &buffers, boost::system::error_code &ec) {
    FServer.StartIO(FConnection);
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
  TEndPointServer::TAdmission Admission;
  TEndPointLimits Limits;
  TRequestTimes Times;
  asio::io_context Io;
  tcp::acceptor Acceptor{Io};
  std::unique_ptr<ssl::context> Tls;
  std::unique_ptr<TBusyAnswerer> BusyAnswers;
  std::thread Listener;
  std::thread Watchdog;
  std::mutex Mutex; // guards Connections and each connection's Fd, Busy, Timer and Remote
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
  // connections and never beyond; threads idle for long end.
  struct TWaiting {
    std::shared_ptr<TConnection> Conn;
    tcp::socket Sock;
    Clock::time_point Since;
  };
  struct TWorker {
    std::thread Thread;
    bool Ended = false;
  };
  std::mutex PoolMutex; // guards Waiting, Workers, LiveWorkers, IdleWorkers and PoolStopping
  std::condition_variable PoolWake;
  std::deque<TWaiting> Waiting;
  std::list<TWorker> Workers;
  size_t LiveWorkers = 0;
  size_t IdleWorkers = 0;
  bool PoolStopping = false;

  TImpl(TEndPointServer::THandler handler, const TEndPointLimits &limits,
        TEndPointServer::TAdmission admission)
      : Handler(std::move(handler)), Admission(std::move(admission)), Limits(limits) {
    Times.Idle = std::chrono::seconds(std::max(1, Limits.IdleTimeoutSeconds));
    Times.Header = std::chrono::seconds(std::max(1, Limits.HeaderTimeoutSeconds));
    Times.MinBodyBytesPerSecond = Limits.MinBodyBytesPerSecond;
  }

  size_t MaxServed() const { return static_cast<size_t>(std::max(1, Limits.MaxConnections)); }
  size_t MaxWaiting() const { return MaxServed() * KWaitingPerServed; }
  // How long a connection may wait for a thread: by then every connection that
  // was sending its header when it came has been served or cut.
  Clock::duration WaitLimit() const { return Times.Header + std::chrono::seconds(2); }

  void StartIO(TConnection &c) {
    const auto now = Clock::now();
    std::lock_guard<std::mutex> g(Mutex);
    c.Timer.StartIO(now);
  }
  void Received(TConnection &c, size_t n) {
    if (n == 0)
      return;
    const auto now = Clock::now();
    std::lock_guard<std::mutex> g(Mutex);
    c.Timer.Received(n, now);
  }
  // Waiting for the next request; false once the endpoint is stopping. The
  // first request's header began with the connection; a later one begins with
  // its first byte, which may already be in the buffer.
  bool BeginRead(TConnection &c, bool first, bool pipelined) {
    const auto now = Clock::now();
    std::lock_guard<std::mutex> g(Mutex);
    if (Stopping)
      return false;
    c.Busy = false;
    if (!first) {
      if (pipelined)
        c.Timer.BeginHeader(now);
      else
        c.Timer.WaitForRequest(now);
    }
    return true;
  }
  void BeginBody(TConnection &c) {
    const auto now = Clock::now();
    std::lock_guard<std::mutex> g(Mutex);
    c.Timer.BeginBody(now);
  }
  void BeginWork(TConnection &c) {
    std::lock_guard<std::mutex> g(Mutex);
    c.Busy = true;
    c.Timer.Pause();
  }
  void BeginAnswer(TConnection &c) {
    const auto now = Clock::now();
    std::lock_guard<std::mutex> g(Mutex);
    c.Timer.BeginAnswer(now);
  }
  void Pause(TConnection &c) {
    std::lock_guard<std::mutex> g(Mutex);
    c.Timer.Pause();
  }

  void WatchdogLoop() {
    std::unique_lock<std::mutex> lk(Mutex);
    while (!Stopping) {
      WatchdogWake.wait_for(lk, std::chrono::milliseconds(250));
      if (Stopping)
        break;
      const auto now = Clock::now();
      std::vector<std::pair<std::string, TRequestClock::TCut>> cuts;
      for (auto &c : Connections) {
        if (c->Fd < 0)
          continue;
        if (const auto cut = c->Timer.Expired(now); cut != TRequestClock::TCut::None) {
          ::shutdown(c->Fd, SHUT_RDWR);
          c->Timer.Pause();
          cuts.emplace_back(c->Remote, cut);
        }
      }
      lk.unlock();
      for (const auto &[remote, cut] : cuts)
        LogDebug("[EndPoint] Connection from %s cut: %s", remote, std::string(CutText(cut)));
      if (AnswerLongWaiting(now))
        ReclaimIdleConnections();
      ReapEndedWorkers();
      lk.lock();
    }
  }

  // Answers 503 to the connections that have waited for a thread too long;
  // true when connections still wait.
  bool AnswerLongWaiting(Clock::time_point now) {
    std::vector<TWaiting> expired;
    bool stillWaiting = false;
    {
      std::lock_guard<std::mutex> g(PoolMutex);
      while (!Waiting.empty() && now - Waiting.front().Since >= WaitLimit()) {
        expired.push_back(std::move(Waiting.front()));
        Waiting.pop_front();
      }
      stillWaiting = !Waiting.empty();
    }
    for (auto &w : expired) {
      {
        std::lock_guard<std::mutex> g(Mutex);
        w.Conn->Fd = -1;
      }
      RefuseBusy(w.Sock);
      w.Conn->Done = true;
    }
    return stillWaiting;
  }

  // While connections wait for a thread, kept-alive connections that sit
  // between two requests give theirs up (one with bytes already on its way
  // keeps it).
  void ReclaimIdleConnections() {
    std::lock_guard<std::mutex> g(Mutex);
    for (auto &c : Connections) {
      int pending = 0;
      if (c->Fd >= 0 && c->Timer.WaitingForRequest() && ::ioctl(c->Fd, FIONREAD, &pending) == 0 &&
          pending == 0) {
        ::shutdown(c->Fd, SHUT_RDWR);
        c->Timer.Pause();
      }
    }
  }

  void ReapFinished() {
    std::lock_guard<std::mutex> g(Mutex);
    Connections.remove_if([](const std::shared_ptr<TConnection> &c) { return c->Done.load(); });
  }

  // Joins the pool threads that have ended for want of work.
  void ReapEndedWorkers() {
    std::vector<std::thread> ended;
    {
      std::lock_guard<std::mutex> g(PoolMutex);
      for (auto it = Workers.begin(); it != Workers.end();) {
        if (it->Ended) {
          ended.push_back(std::move(it->Thread));
          it = Workers.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto &t : ended)
      t.join();
  }

  // Hands an accepted connection to an idle pool thread, or to a new one when
  // none is idle and the cap allows; else it waits for the next thread free.
  void Dispatch(std::shared_ptr<TConnection> conn, tcp::socket sock) {
    std::lock_guard<std::mutex> g(PoolMutex);
    Waiting.push_back(TWaiting{std::move(conn), std::move(sock), Clock::now()});
    if (Waiting.size() > IdleWorkers && LiveWorkers < MaxServed()) {
      auto worker = Workers.emplace(Workers.end());
      try {
        worker->Thread = std::thread([this, w = &*worker] { WorkerLoop(*w); });
        ++LiveWorkers;
      } catch (const std::system_error &e) {
        Workers.erase(worker);
        // The connection waits for the next thread that comes free.
        LogError("[EndPoint] Could not start a connection thread: %s", EscapeForLog(e.what()));
      }
    }
    PoolWake.notify_one();
  }

  void WorkerLoop(TWorker &self) {
    uint64_t handBacks = FreeMemoryHandBacks();
    const auto idleLife = std::chrono::seconds(std::max(1, Limits.IdleThreadSeconds));
    std::unique_lock<std::mutex> lk(PoolMutex);
    for (;;) {
      const auto idleSince = Clock::now();
      while (Waiting.empty() && !PoolStopping) {
        ++IdleWorkers;
        const bool woken = PoolWake.wait_for(lk, KIdleLook) == std::cv_status::no_timeout;
        --IdleWorkers;
        if (woken)
          continue;
        // The memory of a large set may have gone back to the system while this
        // thread was idle; what its own heap holds free goes back too.
        if (FreeMemoryHandBacks() != handBacks) {
          handBacks = FreeMemoryHandBacks();
          lk.unlock();
          HandBackThreadMemory();
          lk.lock();
        }
        // A burst's threads do not stay for good: the watchdog joins this one.
        if (Waiting.empty() && !PoolStopping && LiveWorkers > KKeptThreads &&
            Clock::now() - idleSince >= idleLife) {
          --LiveWorkers;
          self.Ended = true;
          return;
        }
      }
      if (Waiting.empty())
        return; // stopping, and nothing left to serve
      TWaiting next = std::move(Waiting.front());
      Waiting.pop_front();
      lk.unlock();
      Serve(std::move(next.Conn), std::move(next.Sock));
      lk.lock();
    }
  }

  size_t OpenCount() {
    std::lock_guard<std::mutex> g(Mutex);
    return Connections.size();
  }

  // A connection beyond what the endpoint can take gets a short 503 without
  // blocking the listener: over TLS it gets the handshake first.
  void RefuseBusy(tcp::socket &sock) { BusyAnswers->Answer(sock); }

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
      if (OpenCount() >= MaxServed() + MaxWaiting()) {
        RefuseBusy(sock);
        continue;
      }
      auto conn = std::make_shared<TConnection>(Times);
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
    {
      // The handshake and the first header are timed from here: time spent
      // waiting for a thread is not the client's.
      const auto now = Clock::now();
      std::lock_guard<std::mutex> g(Mutex);
      conn->Remote = remote;
      conn->Timer.BeginHeader(now);
    }
    bool linger = false;
    try {
      if (Tls) {
        ssl::stream<tcp::socket &> stream(sock, *Tls);
        stream.handshake(ssl::stream_base::server, ec);
        if (!ec) {
          linger = Session(*conn, stream, remote);
          BeginAnswer(*conn);
          if (linger)
            // close_notify alone: the peer's answer would come behind the body.
            SSL_shutdown(stream.native_handle());
          else
            stream.shutdown(ec);
        }
      } else {
        linger = Session(*conn, sock, remote);
      }
    } catch (const std::exception &e) {
      LogError("[EndPoint] Connection from %s ended: %s", remote, EscapeForLog(e.what()));
    } catch (...) {
    }
    Pause(*conn);
    if (linger)
      LingerBeforeClose(sock.native_handle());
    {
      std::lock_guard<std::mutex> g(Mutex);
      conn->Fd = -1;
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
    BeginAnswer(conn);
    http::write(stream, res, ec);
  }

  // Serves the requests of one connection. True when the last answer went out
  // before its request had been read whole: the connection then lingers before
  // it is closed.
  template <class Stream> bool Session(TConnection &conn, Stream &rawStream, const std::string &remote) {
    TWatchedStream<Stream, TImpl> stream(rawStream, *this, conn);
    beast::flat_buffer buffer;
    // Beast reads as much as the buffer has room for, at least 512 bytes: room
    // reserved up front lets a large body arrive in a few large reads instead of
    // thousands of small ones.
    buffer.reserve(KReadPiece);
    for (bool first = true;; first = false) {
      http::request_parser<http::string_body> parser;
      // Beast applies its limit to the request line and to the fields each on
      // their own; the whole section is checked below against what it consumed.
      parser.header_limit(static_cast<std::uint32_t>(std::min<size_t>(Limits.MaxHeaderBytes, 0xFFFFFFFFu)));
      parser.body_limit(Limits.MaxBodyBytes);
      boost::system::error_code ec;
      if (!BeginRead(conn, first, buffer.size() > 0))
        return false;
      const size_t headerBytes = http::read_header(stream, buffer, parser, ec);
      if (!ec && headerBytes > Limits.MaxHeaderBytes)
        ec = http::error::header_limit;
      TEndPointRequest request;
      TEndPointResponse response;
      if (!ec) {
        std::string coding;
        if (UnsupportedTransferCoding(parser, coding)) {
          BeginWork(conn);
          LogError("[EndPoint] Request from %s refused: transfer coding %s is not supported", remote,
                   EscapeForLog(coding));
          WriteSimple(conn, stream, http::status::bad_request, 11);
          return true;
        }
        auto &hdr = parser.get();
        // Everything that refuses a request by its header does so before the
        // body is read: a body nobody will use is not waited for.
        bool admitted = BuildRequest(hdr, remote, request);
        if (!admitted)
          RefuseScheme(response);
        else if (Admission)
          admitted = Admission(request, response);
        if (!admitted) {
          BeginWork(conn);
          auto res = BuildResponse(request, response, hdr.version(), false);
          BeginAnswer(conn);
          http::write(stream, res, ec);
          return true;
        }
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
        if (!ec && !parser.is_done()) {
          BeginBody(conn);
          http::read(stream, buffer, parser, ec);
        }
      }
      BeginWork(conn);
      if (ec == http::error::body_limit || ec == http::error::header_limit ||
          ec == http::error::buffer_overflow) {
        LogError("[EndPoint] Request from %s refused: %s", remote, ec.message());
        WriteSimple(conn, stream, http::status::payload_too_large, 11);
        return true;
      }
      if (ec) {
        // A malformed request gets a 400; a closed, reset or timed-out connection just ends.
        if (ec.category() == http::make_error_code(http::error::bad_method).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message) {
          WriteSimple(conn, stream, http::status::bad_request, 11);
          return true;
        }
        return false;
      }
      const bool keepAlive = parser.get().keep_alive();
      const unsigned version = parser.get().version();
      request.Body = std::move(parser.get().body());

      Handler(request, response);

      auto res = BuildResponse(request, response, version, keepAlive);
      BeginAnswer(conn);
      http::write(stream, res, ec);
      if (ec || !keepAlive || Stopping)
        return false;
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

void TEndPointServer::CheckCanListen(const std::string &AIP, uint16_t APort) {
  if (APort == 0)
    throw std::runtime_error("port 0 is not a port to listen on");
  asio::io_context io;
  tcp::acceptor probe(io);
  tcp::endpoint ep(asio::ip::make_address(AIP), APort);
  probe.open(ep.protocol());
  probe.set_option(asio::socket_base::reuse_address(true));
  probe.bind(ep);
  probe.listen(1);
}

TEndPointServer::TEndPointServer(THandler AHandler, const TEndPointLimits &ALimits, TAdmission AAdmission)
    : FImpl(std::make_unique<TImpl>(std::move(AHandler), ALimits, std::move(AAdmission))) {}

TEndPointServer::~TEndPointServer() { Stop(); }

void TEndPointServer::Start(const std::string &AIP, uint16_t APort, const TEndPointTls *ATls) {
  TImpl &server = *FImpl;
  if (APort == 0)
    throw std::runtime_error("port 0 is not a port to listen on");
  if (ATls)
    server.Tls = MakeServerContext(*ATls);
  server.BusyAnswers = std::make_unique<TBusyAnswerer>(
      server.Tls.get(), std::chrono::seconds(std::max(1, server.Limits.HeaderTimeoutSeconds)),
      server.MaxServed());
  tcp::endpoint ep(asio::ip::make_address(AIP), APort);
  server.Acceptor.open(ep.protocol());
  server.Acceptor.set_option(asio::socket_base::reuse_address(true));
  server.Acceptor.bind(ep);
  server.Acceptor.listen(asio::socket_base::max_listen_connections);
  if (!ATls && !endpoint::IsLoopbackAddress(AIP))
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
    {
      std::lock_guard<std::mutex> g(s.PoolMutex);
      s.PoolStopping = true;
      s.PoolWake.notify_all();
    }
    for (;;) {
      std::list<TImpl::TWorker> workers;
      {
        std::lock_guard<std::mutex> g(s.PoolMutex);
        workers.swap(s.Workers);
      }
      if (workers.empty())
        break;
      for (auto &w : workers)
        w.Thread.join();
    }
    {
      std::lock_guard<std::mutex> g(s.Mutex);
      s.Connections.clear();
    }
    s.WatchdogWake.notify_all();
    if (s.Watchdog.joinable())
      s.Watchdog.join();
    // Nothing answers long waits any more: the connections left wait no more,
    // and busy answers under way end.
    {
      std::lock_guard<std::mutex> g(s.PoolMutex);
      s.Waiting.clear();
    }
    s.BusyAnswers.reset();
    s.Active = false;
  } catch (...) {
  }
}

void TEndPointServer::StopAccepting() { FImpl->CloseListener(); }

bool TEndPointServer::Active() const { return FImpl->Active; }
