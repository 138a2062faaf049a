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

  // The handshake and the first request's header begin (the connection was
  // taken up), or a request's first bytes have arrived.
  void BeginHeader(Clock::time_point ANow);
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
  // A body is being read, and has been for longer than its grace: a slow one,
  // which gives way when clients wait for a thread. ASince: when it began.
  bool SlowBody(Clock::time_point ANow, Clock::time_point &ASince) const;

private:
  enum class TPhase { Paused, Header, WaitingForRequest, Body, Answer };
  TRequestTimes FTimes;
  TPhase FPhase = TPhase::Paused;
  Clock::time_point FIOFrom{};
  Clock::time_point FPhaseFrom{};
  uint64_t FBodyBytes = 0;
  Clock::time_point FBodyDeadline{};
};

// The text of a cut for a log line.
const char *CutText(TRequestClock::TCut ACut);
