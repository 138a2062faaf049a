/*
 * Keeps the list of open connections and, under one mutex, moves each connection's clock on as its
 * thread reports the steps of a request. WatchRound, ReclaimIdle, GiveWay and ShutDownIdle act on
 * the same list from outside: they shut a socket down but leave closing it and marking the
 * connection done to its own thread. A stop needs BeginStop before ShutDownIdle, and EndWatching
 * last, since the rounds in between enforce the grace.
 */
#include "engine/endpoint/ConnectionWatch.h"

#include "foundation/Log.h"

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// How long a connection still sending its header or body holds its thread
// before it gives way to a client waiting for one: a header or body that comes
// at the pace of the network is rarely read for that long while every thread is
// taken.
constexpr auto KGiveWayHeld = std::chrono::seconds(1);

} // namespace

void TConnectionWatch::Add(std::shared_ptr<TConnection> AConnection) {
  std::lock_guard<std::mutex> g(FMutex);
  FConnections.push_back(std::move(AConnection));
}

size_t TConnectionWatch::OpenCount() {
  std::lock_guard<std::mutex> g(FMutex);
  return FConnections.size();
}

void TConnectionWatch::ReapFinished() {
  std::lock_guard<std::mutex> g(FMutex);
  FConnections.remove_if([](const std::shared_ptr<TConnection> &c) { return c->Done.load(); });
}

// Cuts hold FMutex through their shutdown call, so once this returns none is still under way on
// the old descriptor. The entry stays listed until Done, and the loops skip it.
void TConnectionWatch::Release(TConnection &AConnection) {
  std::lock_guard<std::mutex> g(FMutex);
  AConnection.Fd = -1;
}

void TConnectionWatch::TakenUp(TConnection &AConnection, const std::string &ARemote) {
  // Read before the lock, so that a wait for the mutex does not shift the time of the event.
  const auto now = Clock::now();
  std::lock_guard<std::mutex> g(FMutex);
  AConnection.Remote = ARemote;
  AConnection.Timer.BeginFirstHeader(AConnection.Accepted, now);
}

void TConnectionWatch::StartIO(TConnection &AConnection) {
  const auto now = Clock::now();
  std::lock_guard<std::mutex> g(FMutex);
  AConnection.Timer.StartIO(now);
}

void TConnectionWatch::Received(TConnection &AConnection, size_t ABytes) {
  if (ABytes == 0)
    return;
  const auto now = Clock::now();
  std::lock_guard<std::mutex> g(FMutex);
  AConnection.Timer.Received(ABytes, now);
}

bool TConnectionWatch::BeginRead(TConnection &AConnection, bool AFirst, bool APipelined) {
  const auto now = Clock::now();
  std::lock_guard<std::mutex> g(FMutex);
  // Tested under the lock BeginStop takes: either the stop is seen here, or Busy is already false
  // when ShutDownIdle looks, and the socket is shut down. No idle read slips between the two.
  if (FStopping)
    return false;
  AConnection.Busy = false;
  // For the first request the clock begun in TakenUp runs on; restarting it here would lose the
  // time since the accept.
  if (!AFirst) {
    if (APipelined)
      AConnection.Timer.BeginHeader(now);
    else
      AConnection.Timer.WaitForRequest(now);
  }
  return true;
}

void TConnectionWatch::BeginBody(TConnection &AConnection, uint64_t ALength) {
  const auto now = Clock::now();
  std::lock_guard<std::mutex> g(FMutex);
  AConnection.Timer.BeginBody(now, ALength);
}

void TConnectionWatch::BeginWork(TConnection &AConnection) {
  std::lock_guard<std::mutex> g(FMutex);
  // Stays set through BeginAnswer until the next BeginRead, so ShutDownIdle spares the writing of
  // the answer too.
  AConnection.Busy = true;
  AConnection.Timer.Pause();
}

void TConnectionWatch::BeginAnswer(TConnection &AConnection) {
  const auto now = Clock::now();
  std::lock_guard<std::mutex> g(FMutex);
  AConnection.Timer.BeginAnswer(now);
}

void TConnectionWatch::Pause(TConnection &AConnection) {
  std::lock_guard<std::mutex> g(FMutex);
  AConnection.Timer.Pause();
}

bool TConnectionWatch::WatchRound(Clock::time_point &ANow) {
  // Addresses are copied out so that logging needs neither the lock nor the connection.
  std::vector<std::pair<std::string, TRequestClock::TCut>> cuts;
  std::vector<std::string> stopCuts;
  {
    std::unique_lock<std::mutex> lk(FMutex);
    if (FEnded)
      return false;
    // Waking early does no harm: the round only compares deadlines with the current time. FEnded
    // is tested on both sides because a notification sent while nobody waits is lost.
    FWatchdogWake.wait_for(lk, std::chrono::milliseconds(250));
    if (FEnded)
      return false;
    ANow = Clock::now();
    const bool pastGrace = FStopping && ANow >= FCutAt;
    for (auto &c : FConnections) {
      if (c->Fd < 0)
        continue;
      if (pastGrace) {
        if (!c->StopCut) {
          // Wakes a thread blocked in a write the client never reads, or in a read.
          ::shutdown(c->Fd, SHUT_RDWR);
          c->StopCut = true;
          c->Timer.Pause();
          stopCuts.push_back(c->Remote);
        }
        continue;
      }
      if (const auto cut = c->Timer.Expired(ANow); cut != TRequestClock::TCut::None) {
        ::shutdown(c->Fd, SHUT_RDWR);
        // With its clock paused, the next round does not cut and log it again while its thread
        // winds up.
        c->Timer.Pause();
        cuts.emplace_back(c->Remote, cut);
      }
    }
  }
  for (const auto &[remote, cut] : cuts)
    LogDebug("[EndPoint] Connection from %s cut: %s", remote, std::string(CutText(cut)));
  for (const auto &remote : stopCuts)
    LogWarn("[EndPoint] Connection from %s cut: the endpoint stopped and its grace is over", remote);
  return true;
}

void TConnectionWatch::WakeWatchdog() { FWatchdogWake.notify_all(); }

void TConnectionWatch::ReclaimIdle() {
  std::lock_guard<std::mutex> g(FMutex);
  for (auto &c : FConnections) {
    int pending = 0;
    // Counts the bytes received but not yet read; 0 means no part of a next request has arrived.
    // If the count cannot be had, the connection is kept.
    if (c->Fd >= 0 && c->Timer.WaitingForRequest() && ::ioctl(c->Fd, FIONREAD, &pending) == 0 &&
        pending == 0) {
      ::shutdown(c->Fd, SHUT_RDWR);
      c->Timer.Pause();
    }
  }
}

void TConnectionWatch::GiveWay(size_t ACount, Clock::time_point ANow) {
  std::vector<std::pair<std::string, bool>> cut; // remote, header
  {
    std::lock_guard<std::mutex> g(FMutex);
    std::vector<std::pair<Clock::time_point, TConnection *>> slow;
    for (auto &c : FConnections) {
      if (c->Done)
        continue;
      if (c->GaveWay) {
        // Its thread is on its way to the waiting clients.
        if (ACount > 0)
          --ACount;
        continue;
      }
      Clock::time_point since;
      if (c->Fd >= 0 && c->Timer.GivesWay(ANow, KGiveWayHeld, since))
        slow.emplace_back(since, c.get());
    }
    // With ACount 3, one connection that gave way earlier and is not done, and five slow ones,
    // ACount is 2 by now and the two oldest are cut.
    const size_t n = std::min(ACount, slow.size());
    std::partial_sort(slow.begin(), slow.begin() + static_cast<std::ptrdiff_t>(n), slow.end(),
                      [](const auto &a, const auto &b) { return a.first < b.first; });
    for (size_t i = 0; i < n; ++i) {
      TConnection &c = *slow[i].second;
      ::shutdown(c.Fd, SHUT_RDWR);
      c.GaveWay = true;
      // Asked before Pause, while the clock still stands at the step being cut.
      cut.emplace_back(c.Remote, c.Timer.ReadingHeader());
      c.Timer.Pause();
    }
  }
  for (const auto &[remote, header] : cut)
    LogWarn("[EndPoint] Connection from %s cut: its slow %s gave way to a client waiting for a thread",
            remote, std::string(header ? "header" : "body"));
}

void TConnectionWatch::BeginStop(Clock::time_point ACutAt) {
  {
    std::lock_guard<std::mutex> g(FMutex);
    FCutAt = ACutAt;
    FStopping = true;
  }
  FWatchdogWake.notify_all();
}

void TConnectionWatch::EndWatching() {
  {
    // WatchRound holds FMutex from its test of FEnded until it waits, so the notification cannot
    // fall in between and be missed.
    std::lock_guard<std::mutex> g(FMutex);
    FEnded = true;
  }
  FWatchdogWake.notify_all();
}

// Busy is set only once a request is read, so connections still sending a header or body are ended
// too.
void TConnectionWatch::ShutDownIdle() {
  std::lock_guard<std::mutex> g(FMutex);
  for (auto &c : FConnections)
    if (c->Fd >= 0 && !c->Busy)
      ::shutdown(c->Fd, SHUT_RDWR);
}

void TConnectionWatch::Clear() {
  std::lock_guard<std::mutex> g(FMutex);
  FConnections.clear();
}
