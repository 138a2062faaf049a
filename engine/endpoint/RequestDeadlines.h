#pragma once
// The time one connection of the REST endpoint may take over each part of its
// work, so that a client sending slowly cannot keep a connection, and the thread
// serving it, for long: the TLS handshake and a request's whole header section
// within one deadline, a body at a least average rate once its first seconds are
// over and whole within a deadline that follows from its length and that rate
// (with a ceiling), and no read or write silent for longer than the idle
// time-out. Nothing is timed while a handler works. The endpoint's watchdog asks
// Expired.
#include <chrono>
#include <cstddef>
#include <cstdint>

struct TRequestTimes {
  std::chrono::steady_clock::duration Idle = std::chrono::seconds(60);
  // The handshake and a header section; also the grace a body has before its rate counts.
  std::chrono::steady_clock::duration Header = std::chrono::seconds(10);
  // The least average rate of a body after its grace; 0 asks none.
  uint64_t MinBodyBytesPerSecond = 1024;
  // The most a whole body may take, however long it is (and for a chunked body,
  // whose length is not known ahead).
  std::chrono::steady_clock::duration BodyCeiling = std::chrono::seconds(300);
};

class TRequestClock {
public:
  using Clock = std::chrono::steady_clock;
  // Why a connection ran out of time.
  enum class TCut { None, Idle, Header, SlowBody, BodyDeadline };

  explicit TRequestClock(const TRequestTimes &ATimes = {}) : FTimes(ATimes) {}

  // A request's first bytes have arrived: its header begins.
  void BeginHeader(Clock::time_point ANow);
  // A thread has taken up a connection accepted at AAccepted: the handshake and
  // the first header are timed from the accept, so that a client dripping its
  // header gains nothing by having waited for a thread; one taken up near that
  // deadline still has a moment (two seconds at most) to be read.
  void BeginFirstHeader(Clock::time_point AAccepted, Clock::time_point ANow);
  // A kept-alive connection waits for its next request: only the idle time-out
  // runs until the request's first bytes arrive.
  void WaitForRequest(Clock::time_point ANow);
  // A body begins; ALength is its announced length, 0 when not known (chunked).
  // It must be whole within its grace and the time its length takes at the
  // least rate, or the ceiling when that is shorter.
  void BeginBody(Clock::time_point ANow, uint64_t ALength = 0);
  // A handler works, or the connection is done: nothing is timed.
  void Pause();
  // The answer is written: each write has the idle time-out.
  void BeginAnswer(Clock::time_point ANow);

  // A read or write is about to block: the idle time-out starts afresh.
  void StartIO(Clock::time_point ANow);
  // A read returned ABytes.
  void Received(size_t ABytes, Clock::time_point ANow);

  TCut Expired(Clock::time_point ANow) const;
  bool WaitingForRequest() const { return FPhase == TPhase::WaitingForRequest; }
  bool ReadingHeader() const { return FPhase == TPhase::Header; }
  // A header or a body is still being read and has held its thread for AHeld or
  // longer: one that gives way when clients wait for a thread. ASince: when the
  // header (from the accept, for the first) or the body began, which orders
  // them oldest first.
  bool GivesWay(Clock::time_point ANow, Clock::duration AHeld, Clock::time_point &ASince) const;

private:
  enum class TPhase { Paused, Header, WaitingForRequest, Body, Answer };
  TRequestTimes FTimes;
  TPhase FPhase = TPhase::Paused;
  Clock::time_point FIOFrom{};
  Clock::time_point FPhaseFrom{};
  // When the header or body began on the thread that reads it.
  Clock::time_point FHeldFrom{};
  uint64_t FBodyBytes = 0;
  Clock::time_point FBodyDeadline{};
};

// The text of a cut for a log line.
const char *CutText(TRequestClock::TCut ACut);
