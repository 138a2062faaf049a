#pragma once
// The threads that serve the REST endpoint's connections. They are kept from one
// connection to the next, so a client that opens a connection per request costs
// no thread start and reuses a warm heap. Each connection has one thread to
// itself while it is open (reads and writes block), so the pool grows on demand
// up to the cap of connections served at once and never beyond; a connection
// that finds every thread busy waits for the next one free. Threads idle for
// long end, and an idle thread hands the free memory of its own heap back once
// the engine has handed memory back (foundation/platform/FreeMemory.h).
#include "engine/endpoint/ConnectionWatch.h"

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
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

  // AMaxThreads: the connections served at once; AIdleLife: how long a thread
  // beyond the one kept for good waits for a connection before it ends.
  TConnectionPool(size_t AMaxThreads, std::chrono::seconds AIdleLife, TServe AServe);
  TConnectionPool(const TConnectionPool &) = delete;
  TConnectionPool &operator=(const TConnectionPool &) = delete;

  // Hands an accepted connection to an idle thread, or to a new one when none
  // is idle and the cap allows; else it waits for the next thread free.
  void Dispatch(std::shared_ptr<TConnection> AConnection, TSocket ASocket);
  // Takes out the connections that have waited ALimit or longer, for the caller
  // to refuse; AStillWaiting tells whether others still wait.
  std::vector<TWaiting> TakeLongWaiting(Clock::time_point ANow, Clock::duration ALimit, bool &AStillWaiting);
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

  const size_t FMaxThreads;
  const std::chrono::seconds FIdleLife;
  const TServe FServe;
  std::mutex FMutex; // guards FWaiting, FWorkers, FLiveWorkers, FIdleWorkers and FStopping
  std::condition_variable FWake;
  std::deque<TWaiting> FWaiting;
  std::list<TWorker> FWorkers;
  size_t FLiveWorkers = 0;
  size_t FIdleWorkers = 0;
  bool FStopping = false;
};
