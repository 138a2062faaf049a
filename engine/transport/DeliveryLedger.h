#pragma once
// Delivery on a stream connection: which frames written are not yet known to be
// acknowledged by the receiver's kernel, how much may be written now, and when a
// receiver that stopped taking bytes has held a send long enough. Offsets count
// the bytes written on the connection (for TLS, the bytes of the records on the
// wire). One ledger belongs to one socket, and so to one sender thread.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "engine/transport/SocketContract.h"

class TEvent;

class TDeliveryLedger {
public:
  // A group of frames not yet known to be acknowledged: the offset at which its
  // last byte ends, and the number of its frames.
  struct TEntry {
    uint64_t End;
    size_t Frames;
  };

  void SetTimeouts(const TSocketTimeouts &timeouts) { FTimeouts = timeouts; }
  // The event (not owned) whose setting is a stop request: from then on every
  // wait of a send ends within the stop's grace, however well it moves.
  void SetCancelEvent(TEvent *cancel) { FCancel = cancel; }
  // Milliseconds left of the stop's grace, counted from the first look after
  // the stop request; -1 while no stop was asked for.
  int64_t StopGraceLeft() const;

  // A new connection: nothing written, nothing known of its receiver.
  void Reset();
  // Frames frames whose last byte ends at offset end were written.
  void Add(uint64_t end, size_t frames) { FEntries.push_back({end, frames}); }
  const std::deque<TEntry> &Entries() const { return FEntries; }
  // Forgets every entry and returns the number of their frames.
  size_t Drop();

  // The unacknowledged bytes of the connection fd, or -1 when it cannot tell.
  static int64_t Unacknowledged(int fd);
  // The connection's own error, once it has failed; 0 while it is up.
  static int StreamError(int fd);

  // A send begins on fd with written bytes written so far: its time-out runs from now.
  void StartSend(int fd, uint64_t written);
  // Waits until need bytes may be written to fd, or nothing is pending and need
  // is more than half the widest window the receiver has offered or more than
  // the send buffer holds (such a frame goes alone). Count: the room found
  // last; Error: why there is none (time-out, stop, or the connection's error).
  TSocketResult WaitForRoom(int fd, uint64_t written, size_t need);
  // Waits until the receiver's kernel has acknowledged every entry, for as long
  // as the acknowledgements still move (the send time-out; after a failure only
  // the stop's grace; after a stop request until its grace has run out).
  // Count: the frames still not acknowledged, which it forgets, with the
  // reason in Error; the caller then resets the connection.
  TSocketResult Settle(int fd, uint64_t written, bool afterFailure);
  // The connection was paced down before a cut (see Freeze): whatever Settle
  // counted, it ends with a reset, since a closing handshake would wait behind
  // the crawl and leave the receiver's end open.
  bool Frozen() const { return FFrozen; }

private:
  // The bytes that may be written to fd now without going past either the
  // socket's free send space or the receiver's free window.
  size_t Room(int fd, int64_t unacknowledged);
  // Forgets the entries acknowledged by now (written - unacknowledged).
  void Acknowledged(uint64_t written, int64_t unacknowledged);
  // The send time-out of a stream runs from the last time the receiver's
  // kernel acknowledged a good share of its window; acked counts the bytes
  // acknowledged so far on the connection.
  void StartProgress(uint64_t acked);
  // 0 while the time-out without progress (after a failure: the stop's grace)
  // has not run out, nor the grace after a stop request; else ETIMEDOUT or ECANCELED.
  int CheckProgress(uint64_t acked, bool afterFailure);
  // Sleeps one step (growing while nothing moves) or until a stop request.
  void PauseForAcknowledgements(int fd, int &step, bool afterFailure) const;
  // Before the connection is cut: keeps the kernel from putting anything more
  // on the wire, and waits briefly until the receiver has acknowledged what is
  // already on its way, so that the frames counted as not sent are exactly
  // those that can no longer arrive.
  void Freeze(int fd, uint64_t written);

  std::deque<TEntry> FEntries;
  // The largest window the receiver has offered on this connection, and the
  // socket's send buffer when Room last looked.
  uint64_t FLargestWindow = 0;
  uint64_t FSendBuffer = 0;
  bool FFrozen = false;
  int64_t FProgressAt = 0;
  uint64_t FProgressAcked = 0;
  TSocketTimeouts FTimeouts;
  TEvent *FCancel = nullptr;
  // When a send first saw the stop request.
  mutable std::optional<int64_t> FStopSeenAt;
};
