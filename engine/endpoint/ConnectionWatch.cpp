#include "engine/endpoint/ConnectionWatch.h"

#include "foundation/Log.h"

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <utility>
#include <vector>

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

void TConnectionWatch::Release(TConnection &AConnection) {
  std::lock_guard<std::mutex> g(FMutex);
  AConnection.Fd = -1;
}

void TConnectionWatch::TakenUp(TConnection &AConnection, const std::string &ARemote) {
  const auto now = Clock::now();
  std::lock_guard<std::mutex> g(FMutex);
  AConnection.Remote = ARemote;
  AConnection.Timer.BeginHeader(now);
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
  if (FStopping)
    return false;
  AConnection.Busy = false;
  if (!AFirst) {
    if (APipelined)
      AConnection.Timer.BeginHeader(now);
    else
      AConnection.Timer.WaitForRequest(now);
  }
  return true;
}

void TConnectionWatch::BeginBody(TConnection &AConnection) {
  const auto now = Clock::now();
  std::lock_guard<std::mutex> g(FMutex);
  AConnection.Timer.BeginBody(now);
}

void TConnectionWatch::BeginWork(TConnection &AConnection) {
  std::lock_guard<std::mutex> g(FMutex);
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
  std::vector<std::pair<std::string, TRequestClock::TCut>> cuts;
  {
    std::unique_lock<std::mutex> lk(FMutex);
    if (FStopping)
      return false;
    FWatchdogWake.wait_for(lk, std::chrono::milliseconds(250));
    if (FStopping)
      return false;
    ANow = Clock::now();
    for (auto &c : FConnections) {
      if (c->Fd < 0)
        continue;
      if (const auto cut = c->Timer.Expired(ANow); cut != TRequestClock::TCut::None) {
        ::shutdown(c->Fd, SHUT_RDWR);
        c->Timer.Pause();
        cuts.emplace_back(c->Remote, cut);
      }
    }
  }
  for (const auto &[remote, cut] : cuts)
    LogDebug("[EndPoint] Connection from %s cut: %s", remote, std::string(CutText(cut)));
  return true;
}

void TConnectionWatch::WakeWatchdog() { FWatchdogWake.notify_all(); }

void TConnectionWatch::ReclaimIdle() {
  std::lock_guard<std::mutex> g(FMutex);
  for (auto &c : FConnections) {
    int pending = 0;
    if (c->Fd >= 0 && c->Timer.WaitingForRequest() && ::ioctl(c->Fd, FIONREAD, &pending) == 0 &&
        pending == 0) {
      ::shutdown(c->Fd, SHUT_RDWR);
      c->Timer.Pause();
    }
  }
}

void TConnectionWatch::BeginStop() {
  std::lock_guard<std::mutex> g(FMutex);
  FStopping = true;
}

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
