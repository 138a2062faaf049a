#pragma once
// The open connections of the REST endpoint and the clock of each
// (RequestDeadlines.h). A connection's thread tells the watch each read, write
// and step of a request; the watchdog's rounds cut a connection that runs past
// one of its deadlines by shutting its socket down, which wakes the thread
// blocked on it. A stop ends every connection between two requests at once and
// lets an answer being made go out for the stop's grace; the rounds go on during
// the stop and, once the grace is over, cut every connection left, busy or not,
// so that no client can hold the stop (one that never reads its answer, say).
#include "engine/endpoint/RequestDeadlines.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

// One accepted connection. Fd is cleared under the watch's lock before the
// socket is closed, so the watch never touches a descriptor that has been reused.
struct TConnection {
  int Fd = -1;
  // Between reading a request and writing its answer: a stop lets the answer go
  // out (a reconfiguration answers the request that asked for it) and ends the
  // connection afterwards.
  bool Busy = false;
  TRequestClock Timer;
  // When it was accepted: its first header is timed from then.
  std::chrono::steady_clock::time_point Accepted = std::chrono::steady_clock::now();
  std::string Remote;
  // Cut by the stop: cut once, logged once.
  bool StopCut = false;
  // Its slow header or body was cut to free its thread for a waiting client.
  bool GaveWay = false;
  // Set by its thread once the socket is closed; the listener then forgets it.
  std::atomic<bool> Done{false};

  explicit TConnection(const TRequestTimes &times) : Timer(times) {}
};

class TConnectionWatch {
public:
  using Clock = std::chrono::steady_clock;

  // Takes a connection whose Fd is set under watch.
  void Add(std::shared_ptr<TConnection> AConnection);
  size_t OpenCount();
  // Forgets the connections that are done.
  void ReapFinished();
  // The connection's socket is about to close: the watch no longer touches it.
  void Release(TConnection &AConnection);

  // A thread has taken the connection up: the handshake and the first header
  // are timed from the accept (RequestDeadlines.h).
  void TakenUp(TConnection &AConnection, const std::string &ARemote);
  // A read or write is about to block.
  void StartIO(TConnection &AConnection);
  // A read returned ABytes.
  void Received(TConnection &AConnection, size_t ABytes);
  // Waiting for the next request; false once the endpoint is stopping. The
  // first request's header began with the connection; a later one begins with
  // its first byte, which may already be in the buffer (APipelined).
  bool BeginRead(TConnection &AConnection, bool AFirst, bool APipelined);
  // A body begins; ALength is its announced length, 0 when not known.
  void BeginBody(TConnection &AConnection, uint64_t ALength);
  // The request is read: the handler's work is not timed, and a stop lets its
  // answer go out.
  void BeginWork(TConnection &AConnection);
  void BeginAnswer(TConnection &AConnection);
  // Nothing of the connection is timed any more.
  void Pause(TConnection &AConnection);

  // One round of the watchdog: waits a quarter of a second (or until woken),
  // then cuts the connections past one of their deadlines, and during a stop
  // past its grace every connection, and logs each cut. False, cutting nothing,
  // once EndWatching was called; ANow is the round's time.
  bool WatchRound(Clock::time_point &ANow);
  // Ends the wait of the watchdog's round.
  void WakeWatchdog();
  // While connections wait for a thread, kept-alive connections that sit
  // between two requests give theirs up (one with bytes already on its way
  // keeps it).
  void ReclaimIdle();
  // Clients have waited for a thread a while: up to ACount connections still
  // sending their header or body that have held their thread for a second, the
  // oldest header or body first, are cut and logged so that their threads serve
  // the waiting clients. Connections cut so before whose threads are not free
  // yet count against ACount.
  void GiveWay(size_t ACount, Clock::time_point ANow);

  // No request is read from now on; the connections still open at ACutAt are cut.
  void BeginStop(Clock::time_point ACutAt);
  bool Stopping() const { return FStopping; }
  // The rounds end (WatchRound answers false); once every connection thread is done.
  void EndWatching();
  // Ends every connection that is not making an answer.
  void ShutDownIdle();
  // Forgets every connection.
  void Clear();

private:
  std::mutex FMutex; // guards FConnections and each connection's Fd, Busy, Timer and Remote
  std::condition_variable FWatchdogWake;
  std::list<std::shared_ptr<TConnection>> FConnections;
  std::atomic<bool> FStopping{false};
  bool FEnded = false;           // guarded by FMutex
  Clock::time_point FCutAt = {}; // guarded by FMutex; set with FStopping
};
