/*
 * Turns connections away with a fixed 503 without holding up the thread that accepted them, and
 * offers a lingering close for other sockets. Answer takes the descriptor out of the caller's
 * socket and posts it to the one thread running Io, where a TBusyConnection does the TLS handshake
 * if needed, writes, then drains. Its handlers all run on that thread and need no lock; Count is
 * atomic because the calling thread uses it too. LingerBeforeClose is separate and blocks its
 * caller.
 */
#include "engine/endpoint/RefusedConnections.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;

namespace {

const char KBusy[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// A lingering close reads at most this much, for at most this long.
constexpr size_t KLingerBytes = 1024 * 1024;
constexpr auto KLingerTime = std::chrono::seconds(2);

} // namespace

struct TBusyAnswerer::TImpl {
  ssl::context *Tls;
  std::chrono::steady_clock::duration Deadline;
  size_t MaxAtOnce;
  // Declared before Io and so destroyed after it: handlers still queued when Io goes release their
  // TPending, which counts down here.
  std::atomic<size_t> Count{0};
  asio::io_context Io;
  // Keeps run() from returning while no answer is under way.
  asio::executor_work_guard<asio::io_context::executor_type> Work{asio::make_work_guard(Io)};
  std::thread Runner;

  TImpl(ssl::context *tls, std::chrono::steady_clock::duration deadline, size_t maxAtOnce)
      : Tls(tls), Deadline(deadline), MaxAtOnce(maxAtOnce) {}
};

namespace {

// A connection handed over and not yet answered: counted until the answer ends,
// and closed here unless a socket took it.
struct TPending {
  std::atomic<size_t> &Count;
  int Fd;
  TPending(std::atomic<size_t> &count, int fd) : Count(count), Fd(fd) {}
  // Runs on every way out, even when the posted handler is destroyed without having run, so
  // neither the descriptor nor the place in the count is lost.
  ~TPending() {
    if (Fd >= 0)
      ::close(Fd);
    --Count;
  }
};

// One busy answer under way; it ends, and closes its connection, when the last
// handler holding it is done or the deadline passes.
template <class Stream> struct TBusyConnection : std::enable_shared_from_this<TBusyConnection<Stream>> {
  Stream Conn;
  asio::steady_timer Timer;
  // Held as long as the connection, so the place in the count stays taken through the drain.
  std::shared_ptr<TPending> Pending;

  template <class... Args>
  TBusyConnection(std::shared_ptr<TPending> pending, asio::io_context &io, Args &&...args)
      : Conn(std::forward<Args>(args)...), Timer(io), Pending(std::move(pending)) {}
  ~TBusyConnection() {
    // Errors are ignored, as the deadline may have closed the socket already.
    boost::system::error_code ec;
    Socket().shutdown(tcp::socket::shutdown_both, ec);
    Socket().close(ec);
  }
  tcp::socket &Socket() {
    if constexpr (std::is_same_v<Stream, tcp::socket>)
      return Conn;
    else
      return Conn.next_layer();
  }
  // Takes the descriptor over; false when the socket cannot hold it.
  bool Adopt(const tcp::endpoint::protocol_type &protocol) {
    boost::system::error_code ec;
    Socket().assign(protocol, Pending->Fd, ec);
    if (ec)
      return false;
    // From here the socket owns the descriptor; left in place, it would be closed twice. After a
    // failed assign it stays with TPending, which closes it.
    Pending->Fd = -1;
    return true;
  }
  void Watch(std::chrono::steady_clock::duration deadline) {
    Timer.expires_after(deadline);
    // The waiting handler keeps the connection alive. At the deadline, closing the socket makes
    // the pending operation end with an error, so its handler lets go as well.
    Timer.async_wait([self = this->shared_from_this()](const boost::system::error_code &ec) {
      if (!ec) {
        boost::system::error_code ignored;
        self->Socket().close(ignored);
      }
    });
  }
  // Cancelling makes the timer's handler drop its hold. Without it, a finished connection would
  // keep its place in the count until the deadline.
  void Finish() { Timer.cancel(); }
  // The answer is out: the sending side ends, and what the client still sends
  // is read and dropped until it closes or the deadline passes, so that the
  // answer is not lost to a reset.
  void Drain() {
    boost::system::error_code ec;
    Socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) {
      Finish();
      return;
    }
    // On TLS this reads the socket beneath the stream, so the leftover bytes are dropped
    // undecrypted.
    ReadAndDrop();
  }
  void ReadAndDrop() {
    Socket().async_read_some(asio::buffer(Dropped),
                             [self = this->shared_from_this()](const boost::system::error_code &ec, size_t) {
                               // The client's close arrives as an error too (end of file), which
                               // is the usual end of this loop.
                               if (ec)
                                 self->Finish();
                               else
                                 self->ReadAndDrop();
                             });
  }
  char Dropped[4096];
};

} // namespace

TBusyAnswerer::TBusyAnswerer(ssl::context *ATls, std::chrono::steady_clock::duration ADeadline,
                             size_t AMaxAtOnce)
    : FImpl(std::make_shared<TImpl>(ATls, ADeadline, AMaxAtOnce)) {
  TImpl *impl = FImpl.get();
  FImpl->Runner = std::thread([impl] { impl->Io.run(); });
}

TBusyAnswerer::~TBusyAnswerer() {
  // Without the guard and with Io stopped, run() returns without waiting for open answers. The
  // join must come before FImpl is released, as the thread uses it through a plain pointer.
  FImpl->Work.reset();
  FImpl->Io.stop();
  if (FImpl->Runner.joinable())
    FImpl->Runner.join();
}

void TBusyAnswerer::Answer(tcp::socket &ASocket) {
  boost::system::error_code ec;
  TImpl &impl = *FImpl;
  // At the limit the client gets no 503, only a close, which bounds the descriptors held here.
  if (impl.Count.load() >= impl.MaxAtOnce) {
    ASocket.shutdown(tcp::socket::shutdown_both, ec);
    ASocket.close(ec);
    return;
  }
  // Asked before the release, because the socket can no longer tell afterwards and Adopt needs to
  // know whether it is IPv4 or IPv6.
  const tcp::endpoint local = ASocket.local_endpoint(ec);
  if (ec) {
    ASocket.close(ec);
    return;
  }
  ++impl.Count;
  const int fd = ASocket.release(ec);
  if (ec) {
    // Undone by hand, since no TPending exists yet to do it.
    --impl.Count;
    ASocket.close(ec);
    return;
  }
  auto pending = std::make_shared<TPending>(impl.Count, fd);
  asio::post(impl.Io, [&impl, pending, protocol = local.protocol()] {
    if (impl.Tls) {
      using TStream = ssl::stream<tcp::socket>;
      auto conn =
          std::make_shared<TBusyConnection<TStream>>(pending, impl.Io, tcp::socket(impl.Io), *impl.Tls);
      // Returning drops the last holds on the connection and on TPending, which closes the
      // descriptor and counts down.
      if (!conn->Adopt(protocol))
        return;
      // Started before the handshake, so a client that stays silent is bounded too. The one
      // deadline covers handshake, write and drain together.
      conn->Watch(impl.Deadline);
      conn->Conn.async_handshake(ssl::stream_base::server, [conn](const boost::system::error_code &ec) {
        if (ec) {
          conn->Finish();
          return;
        }
        // The size leaves out the string's terminating zero.
        asio::async_write(conn->Conn, asio::buffer(KBusy, sizeof KBusy - 1),
                          [conn](const boost::system::error_code &ec, size_t) {
                            if (ec) {
                              conn->Finish();
                              return;
                            }
                            // close_notify, then the end; the deadline still bounds the wait.
                            conn->Conn.async_shutdown(
                                [conn](const boost::system::error_code &) { conn->Drain(); });
                          });
      });
    } else {
      auto conn = std::make_shared<TBusyConnection<tcp::socket>>(pending, impl.Io, impl.Io);
      if (!conn->Adopt(protocol))
        return;
      conn->Watch(impl.Deadline);
      asio::async_write(conn->Conn, asio::buffer(KBusy, sizeof KBusy - 1),
                        [conn](const boost::system::error_code &ec, size_t) {
                          if (ec)
                            conn->Finish();
                          else
                            conn->Drain();
                        });
    }
  });
}

void LingerBeforeClose(int AFd) {
  // The descriptor is not closed on any path here; that stays with the caller.
  if (AFd < 0 || ::shutdown(AFd, SHUT_WR) != 0)
    return;
  const auto end = std::chrono::steady_clock::now() + KLingerTime;
  size_t dropped = 0;
  char buffer[16 * 1024];
  while (dropped < KLingerBytes) {
    // Worked out afresh each round, so a client sending a little at a time cannot stretch the
    // total beyond KLingerTime.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return;
    pollfd p{AFd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
      return;
    // MSG_DONTWAIT keeps the read from blocking past the end time should poll's report no longer
    // hold. Zero means that the client has closed. With full 16 KiB reads the limit is reached
    // after 64 rounds.
    const ssize_t n = ::recv(AFd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n <= 0)
      return;
    dropped += static_cast<size_t>(n);
  }
}
