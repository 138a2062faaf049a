#pragma once
// The threads that serve the REST endpoint's connections. They are kept from one
// connection to the next, so a client that opens a connection per request costs
// no thread start and reuses a warm heap. Each connection has one thread to
// itself while it is open (reads and writes block), so the pool grows on demand
// up to the cap of connections served at once and never beyond; a connection
// that finds every thread busy waits for the next one free. An idle thread
// waits on the listening socket itself and serves what it accepts, so a new
// connection costs no hand-over from the listener, which takes only what comes
// while no thread is idle. Threads idle for
// long end, and an idle thread hands the free memory of its own heap back once
// the engine has handed memory back (foundation/platform/FreeMemory.h).
#include "engine/endpoint/ConnectionWatch.h"

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class TConnectionPool {
public:
  using Clock = std::chrono::steady_clock;
  using TSocket = boost::asio::ip::tcp::socket;
  // Serves one connection on a pool thread until it ends.
  using TServe = std::function<void(std::shared_ptr<TConnection>, TSocket)>;

  // An accepted connection no thread has taken up yet.
  struct TWaiting {
    std::shared_ptr<TConnection> Conn;
    TSocket Sock;
    Clock::time_point Since;
  };

  // How an idle thread takes connections straight off the listening socket.
  struct TListening {
    // Adds the listening socket to the thread's epoll set (level-triggered,
    // one waiter woken per connection).
    std::function<void(int AEpoll)> Join;
    // A connection accepted and admitted, if one was waiting; none when the
    // listener was quicker, the connection was refused, or the listener is
    // closed (its socket then leaves AEpoll).
    std::function<std::optional<TWaiting>(int AEpoll)> Take;
  };

  // AMaxThreads: the connections served at once; AIdleLife: how long a thread
  // beyond the one kept for good waits for a connection before it ends.
  TConnectionPool(size_t AMaxThreads, std::chrono::seconds AIdleLife, TServe AServe, TListening AListening);
  ~TConnectionPool();
  TConnectionPool(const TConnectionPool &) = delete;
  TConnectionPool &operator=(const TConnectionPool &) = delete;

  // Hands an accepted connection to an idle thread, or to a new one when none
  // is idle and the cap allows; else it waits for the next thread free.
  void Dispatch(std::shared_ptr<TConnection> AConnection, TSocket ASocket);
  // Takes out the connections that have waited ALimit or longer, for the caller
  // to refuse; AStillWaiting tells whether others still wait.
  std::vector<TWaiting> TakeLongWaiting(Clock::time_point ANow, Clock::duration ALimit, bool &AStillWaiting);
  // How many connections have waited for a thread since ASince or longer.
  size_t WaitingSince(Clock::time_point ASince);
  // Joins the threads that have ended for want of work.
  void ReapEnded();
  // The threads finish the connections they serve and the ones still waiting,
  // and end; returns once every thread has been joined.
  void StopThreads();
  // Forgets the connections still waiting, closing their sockets.
  void DropWaiting();

private:
  struct TWorker {
    std::thread Thread;
    bool Ended = false;
  };
  void WorkerLoop(TWorker &ASelf);
  enum class TWake { TimedOut, Kicked, Listener };
  // Waits idle, FMutex released: for a kick, a connection on the listening
  // socket, or ATimeout.
  TWake IdleWait(int AEpoll, std::chrono::milliseconds ATimeout);
  // Wakes one idle thread to look at FWaiting and FStopping.
  void Kick();
  // Starts a thread when more connections wait than threads are idle and the
  // cap allows one more; FMutex held.
  void GrowForWaiting();

  const size_t FMaxThreads;
  const std::chrono::seconds FIdleLife;
  const TServe FServe;
  const TListening FListening;
  // An eventfd every idle thread waits on beside the listening socket.
  int FKick = -1;
  std::mutex FMutex; // guards FWaiting, FWorkers, FLiveWorkers, FIdleWorkers and FStopping
  std::deque<TWaiting> FWaiting;
  std::list<TWorker> FWorkers;
  size_t FLiveWorkers = 0;
  size_t FIdleWorkers = 0;
  bool FStopping = false;
};
