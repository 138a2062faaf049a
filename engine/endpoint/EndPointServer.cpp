#include "engine/endpoint/EndPointServer.h"

#include "engine/endpoint/ConnectionPool.h"
#include "engine/endpoint/ConnectionWatch.h"
#include "engine/endpoint/HttpSession.h"
#include "engine/endpoint/OriginCheck.h"
#include "engine/endpoint/RefusedConnections.h"
#include "engine/endpoint/RequestDeadlines.h"
#include "foundation/ClientText.h"
#include "foundation/Log.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>

#include <openssl/ssl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using namespace endpoint;

namespace {

using Clock = std::chrono::steady_clock;

// Connections that wait for a thread once every thread serves one: three times
// as many as are served at once. Each waits at most WaitLimit and is then
// answered 503, so clients that connect again at once after a cut (header
// drippers) do not fill the wait and keep a new client from a thread; beyond
// that many the 503 comes at once, which bounds the descriptors held.
constexpr int KWaitingPerServed = 3;

// A client that has waited this long for a thread makes the oldest connection
// still sending its header or body give way (ConnectionWatch.h).
constexpr auto KGiveWayAfter = std::chrono::seconds(1);

TRequestTimes TimesOf(const TEndPointLimits &ALimits) {
  TRequestTimes times;
  times.Idle = std::chrono::seconds(std::max(1, ALimits.IdleTimeoutSeconds));
  times.Header = std::chrono::seconds(std::max(1, ALimits.HeaderTimeoutSeconds));
  times.MinBodyBytesPerSecond = ALimits.MinBodyBytesPerSecond;
  times.BodyCeiling = std::chrono::seconds(std::max(1, ALimits.BodyTimeoutSeconds));
  return times;
}

} // namespace

struct TEndPointServer::TImpl {
  const THttpSessionSetup Setup;
  const TRequestTimes Times;
  asio::io_context Io;
  tcp::acceptor Acceptor{Io};
  std::unique_ptr<ssl::context> Tls;
  std::unique_ptr<TBusyAnswerer> BusyAnswers;
  std::thread Listener;
  std::thread Watchdog;
  TConnectionWatch Watch;
  // Set once the listener is closed; the connections already open go on.
  std::atomic<bool> Deaf{false};
  std::mutex ListenerMutex; // one thread at a time joins the listener
  // Pool threads accept under it shared; the listening socket closes under it
  // alone, so no thread accepts on a descriptor number used again.
  std::shared_mutex ListenLock;
  // The listener's own epoll set: it waits there behind every idle pool thread.
  int ListenEpoll = -1;
  tcp ListenProtocol = tcp::v4();
  // Admission is looked at and the connection added in one step, whichever
  // thread accepted it.
  std::mutex AdmitMutex;
  std::atomic<bool> Active{false};
  // After Io: the sockets of connections waiting for a thread belong to it.
  TConnectionPool Pool;

  explicit TImpl(const THttpSessionSetup &setup)
      : Setup(setup), Times(TimesOf(setup.Limits)),
        Pool(
            MaxServed(), std::chrono::seconds(std::max(1, setup.Limits.IdleThreadSeconds)),
            [this](std::shared_ptr<TConnection> conn, tcp::socket sock) {
              ServeHttpConnection(Setup, Watch, *conn, sock, Tls.get());
            },
            TConnectionPool::TListening{[this](int epoll) { JoinListening(epoll); },
                                        [this](int epoll) { return TakeAccepted(epoll); }}) {}

  size_t MaxServed() const { return static_cast<size_t>(std::max(1, Setup.Limits.MaxConnections)); }
  size_t MaxWaiting() const { return MaxServed() * KWaitingPerServed; }
  // How long a connection may wait for a thread: by then every connection that
  // was sending its header when it came has been served or cut.
  Clock::duration WaitLimit() const { return Times.Header + std::chrono::seconds(2); }

  // A connection beyond what the endpoint can take gets a short 503 without
  // blocking the listener: over TLS it gets the handshake first.
  void RefuseBusy(tcp::socket &sock) { BusyAnswers->Answer(sock); }

  void WatchdogLoop() {
    Clock::time_point now;
    while (Watch.WatchRound(now)) {
      if (AnswerLongWaiting(now)) {
        Watch.ReclaimIdle();
        if (const size_t waiting = Pool.WaitingSince(now - KGiveWayAfter))
          Watch.GiveWay(waiting, now);
      }
      Pool.ReapEnded();
    }
  }

  // Answers 503 to the connections that have waited for a thread too long;
  // true when connections still wait.
  bool AnswerLongWaiting(Clock::time_point now) {
    bool stillWaiting = false;
    for (auto &w : Pool.TakeLongWaiting(now, WaitLimit(), stillWaiting)) {
      Watch.Release(*w.Conn);
      RefuseBusy(w.Sock);
      w.Conn->Done = true;
    }
    return stillWaiting;
  }

  // Adds the listening socket to an epoll set, one waiter woken per connection.
  static void WatchListening(int AEpoll, int AFd) {
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLEXCLUSIVE;
    ev.data.fd = AFd;
    ::epoll_ctl(AEpoll, EPOLL_CTL_ADD, AFd, &ev);
  }

  // A pool thread waits on the listening socket from now on; the listener's
  // wait moves behind it, so a connection goes to an idle pool thread first.
  void JoinListening(int AEpoll) {
    std::shared_lock<std::shared_mutex> g(ListenLock);
    if (Deaf || !Acceptor.is_open() || ListenEpoll < 0)
      return;
    const int fd = Acceptor.native_handle();
    WatchListening(AEpoll, fd);
    ::epoll_ctl(ListenEpoll, EPOLL_CTL_DEL, fd, nullptr);
    WatchListening(ListenEpoll, fd);
  }

  // Counts the connection in, or answers it busy beyond what the endpoint can
  // take (then none).
  std::shared_ptr<TConnection> Admit(tcp::socket &sock) {
    std::lock_guard<std::mutex> g(AdmitMutex);
    Watch.ReapFinished();
    if (Watch.OpenCount() >= MaxServed() + MaxWaiting()) {
      RefuseBusy(sock);
      return nullptr;
    }
    auto conn = std::make_shared<TConnection>(Times);
    conn->Fd = sock.native_handle();
    Watch.Add(conn);
    return conn;
  }

  // An idle pool thread woken for the listening socket accepts for itself.
  std::optional<TConnectionPool::TWaiting> TakeAccepted(int AEpoll) {
    int fd;
    {
      std::shared_lock<std::shared_mutex> g(ListenLock);
      if (!Acceptor.is_open())
        return std::nullopt;
      const int listening = Acceptor.native_handle();
      if (Deaf || Watch.Stopping()) {
        ::epoll_ctl(AEpoll, EPOLL_CTL_DEL, listening, nullptr);
        return std::nullopt;
      }
      fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (fd < 0) {
      // The listener or another thread was quicker, or the client gave up.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
        return std::nullopt;
      // Out of descriptors and the like: back off a little instead of spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return std::nullopt;
    }
    tcp::socket sock(Io);
    boost::system::error_code ec;
    sock.assign(ListenProtocol, fd, ec);
    if (ec) {
      ::close(fd);
      return std::nullopt;
    }
    auto conn = Admit(sock);
    if (!conn)
      return std::nullopt;
    return TConnectionPool::TWaiting{std::move(conn), std::move(sock), Clock::now()};
  }

  // Takes the connections that come while no pool thread waits on the
  // listening socket, and hands them to the pool.
  void ListenLoop() {
    while (!Watch.Stopping() && !Deaf) {
      epoll_event ev;
      const int n = ::epoll_wait(ListenEpoll, &ev, 1, -1);
      if (Watch.Stopping() || Deaf)
        break;
      if (n <= 0)
        continue;
      tcp::socket sock(Io);
      boost::system::error_code ec;
      Acceptor.accept(sock, ec);
      if (Watch.Stopping() || Deaf)
        break;
      if (ec == asio::error::would_block || ec == asio::error::try_again)
        continue; // a pool thread took it
      if (ec) {
        // Out of descriptors and the like: back off a little instead of spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      if (auto conn = Admit(sock))
        Pool.Dispatch(std::move(conn), std::move(sock));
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
    std::unique_lock<std::shared_mutex> lk(ListenLock);
    Acceptor.close(ec);
    if (ListenEpoll >= 0)
      ::close(ListenEpoll);
    ListenEpoll = -1;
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

TEndPointServer::TEndPointServer(THandler AHandler, const TEndPointLimits &ALimits, TAdmission AAdmission,
                                 size_t ABodyRoomAfter, TBodyAdmission ABodyAdmission)
    : FImpl(std::make_unique<TImpl>(THttpSessionSetup{ALimits, ABodyRoomAfter, std::move(AHandler),
                                                      std::move(AAdmission), std::move(ABodyAdmission)})) {}

TEndPointServer::~TEndPointServer() { Stop(); }

void TEndPointServer::Start(const std::string &AIP, uint16_t APort, const TEndPointTls *ATls) {
  TImpl &server = *FImpl;
  if (APort == 0)
    throw std::runtime_error("port 0 is not a port to listen on");
  if (ATls)
    server.Tls = MakeServerContext(*ATls);
  // A busy answer has as long as a request's header has; every connection that
  // waited may get one at the same moment.
  server.BusyAnswers = std::make_unique<TBusyAnswerer>(server.Tls.get(), server.Times.Header,
                                                       server.MaxServed() + server.MaxWaiting());
  tcp::endpoint ep(asio::ip::make_address(AIP), APort);
  server.ListenProtocol = ep.protocol();
  server.Acceptor.open(ep.protocol());
  server.Acceptor.set_option(asio::socket_base::reuse_address(true));
  server.Acceptor.bind(ep);
  server.Acceptor.listen(asio::socket_base::max_listen_connections);
  // Idle pool threads and the listener all wait for connections; whoever is
  // woken and finds none left goes back to waiting.
  server.Acceptor.non_blocking(true);
  server.ListenEpoll = ::epoll_create1(EPOLL_CLOEXEC);
  if (server.ListenEpoll < 0)
    throw std::system_error(errno, std::generic_category(), "epoll_create1");
  TImpl::WatchListening(server.ListenEpoll, server.Acceptor.native_handle());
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
    // The watchdog goes on cutting what runs past its deadlines, and once the
    // grace is over it cuts every connection left: a client that never reads
    // its answer cannot hold the stop.
    s.Watch.BeginStop(Clock::now() + std::chrono::seconds(std::max(1, s.Setup.Limits.StopGraceSeconds)));
    s.CloseListener();
    s.Watch.ShutDownIdle();
    // The pool threads finish the connections they serve (an answer being made
    // goes out within the grace), end the ones still waiting for a thread, and leave.
    s.Pool.StopThreads();
    s.Watch.EndWatching();
    if (s.Watchdog.joinable())
      s.Watchdog.join();
    s.Watch.Clear();
    // Nothing answers long waits any more: the connections left wait no more,
    // and busy answers under way end.
    s.Pool.DropWaiting();
    s.BusyAnswers.reset();
    s.Active = false;
  } catch (const std::exception &e) {
    LogError("[EndPoint] Error stopping the REST endpoint: %s", EscapeForLog(e.what()));
  } catch (...) {
    LogError("[EndPoint] Error stopping the REST endpoint: unknown exception");
  }
}

void TEndPointServer::StopAccepting() { FImpl->CloseListener(); }

bool TEndPointServer::Active() const { return FImpl->Active; }
