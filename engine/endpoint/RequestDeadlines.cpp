/*
 * Keeps the phase one connection is in and the moments its limits count from. The Begin methods
 * and WaitForRequest set the phase, StartIO restarts the idle limit before a read or write, and
 * Received counts body bytes or turns a wait into a header. Expired only compares these with the
 * time passed in, so nothing here reads the clock itself.
 */
#include "engine/endpoint/RequestDeadlines.h"

#include <algorithm>

namespace {

// The least time a connection taken up near its header deadline has left.
constexpr std::chrono::steady_clock::duration KTakenUpLeast = std::chrono::seconds(2);

} // namespace

void TRequestClock::BeginHeader(Clock::time_point ANow) {
  FPhase = TPhase::Header;
  FPhaseFrom = ANow;
  FHeldFrom = ANow;
  FIOFrom = ANow;
}

void TRequestClock::BeginFirstHeader(Clock::time_point AAccepted, Clock::time_point ANow) {
  BeginHeader(ANow);
  const Clock::duration left = std::min(FTimes.Header, KTakenUpLeast);
  // With a 10 second header limit, a connection accepted 3 seconds ago keeps 7; one accepted 9
  // seconds ago is counted from 8 seconds back and keeps 2. The outer min keeps the start from
  // lying in the future. FHeldFrom stays at ANow, so waiting for a thread does not count as
  // holding one.
  FPhaseFrom = std::min(ANow, std::max(AAccepted, ANow - (FTimes.Header - left)));
}

void TRequestClock::WaitForRequest(Clock::time_point ANow) {
  FPhase = TPhase::WaitingForRequest;
  FIOFrom = ANow;
}

void TRequestClock::BeginBody(Clock::time_point ANow, uint64_t ALength) {
  FPhase = TPhase::Body;
  FPhaseFrom = ANow;
  FHeldFrom = ANow;
  FIOFrom = ANow;
  FBodyBytes = 0;
  Clock::duration allowed = FTimes.BodyCeiling;
  if (ALength > 0 && FTimes.MinBodyBytesPerSecond > 0) {
    // In seconds first: a length of gigabytes at a byte a second must not
    // overflow the clock's ticks.
    const double seconds = std::chrono::duration<double>(FTimes.Header).count() +
                           static_cast<double>(ALength) / static_cast<double>(FTimes.MinBodyBytesPerSecond);
    // At the default times 102400 bytes get 10 + 100 = 110 seconds, while 1 MiB would need 1034
    // and keeps the ceiling of 300. Only a value below the ceiling is converted to ticks.
    if (seconds < std::chrono::duration<double>(allowed).count())
      allowed = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  }
  FBodyDeadline = ANow + allowed;
}

bool TRequestClock::GivesWay(Clock::time_point ANow, Clock::duration AHeld, Clock::time_point &ASince) const {
  if ((FPhase != TPhase::Header && FPhase != TPhase::Body) || ANow - FHeldFrom < AHeld)
    return false;
  ASince = FPhaseFrom;
  return true;
}

void TRequestClock::Pause() { FPhase = TPhase::Paused; }

void TRequestClock::BeginAnswer(Clock::time_point ANow) {
  FPhase = TPhase::Answer;
  FIOFrom = ANow;
}

void TRequestClock::StartIO(Clock::time_point ANow) { FIOFrom = ANow; }

// Does not restart the idle limit for body bytes; that takes a StartIO before the next read. An
// empty read leaves a waiting connection waiting.
void TRequestClock::Received(size_t ABytes, Clock::time_point ANow) {
  if (ABytes == 0)
    return;
  if (FPhase == TPhase::WaitingForRequest)
    BeginHeader(ANow);
  else if (FPhase == TPhase::Body)
    FBodyBytes += ABytes;
}

TRequestClock::TCut TRequestClock::Expired(Clock::time_point ANow) const {
  if (FPhase == TPhase::Paused)
    return TCut::None;
  if (ANow - FIOFrom >= FTimes.Idle)
    return TCut::Idle;
  if (FPhase == TPhase::Header && ANow - FPhaseFrom >= FTimes.Header)
    return TCut::Header;
  if (FPhase == TPhase::Body && ANow >= FBodyDeadline)
    return TCut::BodyDeadline;
  if (FPhase == TPhase::Body && FTimes.MinBodyBytesPerSecond > 0) {
    // After its grace a body must have come at the rate on average: each byte
    // buys 1/rate of a second beyond the grace.
    const auto earned = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
        static_cast<double>(FBodyBytes) / static_cast<double>(FTimes.MinBodyBytesPerSecond)));
    // By default, 20480 bytes received earn 20 seconds, so the cut comes 30 seconds after the body
    // began unless more arrives.
    if (ANow - FPhaseFrom >= FTimes.Header + earned)
      return TCut::SlowBody;
  }
  return TCut::None;
}

const char *CutText(TRequestClock::TCut ACut) {
  switch (ACut) {
  case TRequestClock::TCut::Idle:
    return "nothing moved within the idle time-out";
  case TRequestClock::TCut::Header:
    return "the handshake and header were not complete within their deadline";
  case TRequestClock::TCut::SlowBody:
    return "the body came slower than the least rate";
  case TRequestClock::TCut::BodyDeadline:
    return "the body was not whole within its deadline";
  default:
    return "";
  }
}
