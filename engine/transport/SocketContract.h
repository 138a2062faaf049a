#pragma once
// What every socket call answers, and how long its waits may take: the same
// for UDP, TCP and TLS, and for the delivery ledger under the streams.
#include <cstddef>
#include <cstdint>
#include <string>

// The answer of a call that can fail. Error is empty when the call did all it
// was asked, else the reason, never empty then (the system's text for the
// error, or the TLS failure's). Count is what the call reports, as each call
// says: the frames written whole, the bytes written, the room found, or (for
// Settle) the frames lost.
struct TSocketResult {
  size_t Count = 0;
  std::string Error;

  bool Ok() const { return Error.empty(); }
  explicit operator bool() const { return Ok(); }
};

// Defaults suit a receiver on a local network; a receiver that stops reading
// holds its sender up for at most SendMs without progress.
struct TSocketTimeouts {
  // How long a connect may take.
  uint32_t ConnectMs = 10000;
  // How long a send may go without progress.
  uint32_t SendMs = 30000;
  // Once a stop was asked for, a flush goes on for at most this long, however
  // the receiver reads; what it has not delivered by then is counted as not sent.
  uint32_t StopGraceMs = 1000;
};
