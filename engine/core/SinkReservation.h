#pragma once
// Room set aside in a sink for a set of messages while they are built: their
// count at once, their bytes as each is made. Every producer building at the
// same time thus holds only what fits, and a set that does not fit is refused
// before the rest of it is built. What is not used, or the whole room when the
// set fails, goes back; queuing the messages hands them the room they need.
#include "engine/core/MessageSink.h"

#include <cstdint>
#include <string>

class TSinkReservation {
public:
  explicit TSinkReservation(TMessageSink &ASink) : FSink(ASink) {}
  ~TSinkReservation();
  TSinkReservation(const TSinkReservation &) = delete;
  TSinkReservation &operator=(const TSinkReservation &) = delete;

  // Sets room aside for ACount more messages; false with the reason when they do not fit.
  bool AddMessages(uint64_t ACount, std::string &AReason);
  // Counts ABytes more of text for the messages built, setting room aside in
  // pieces (fewer turns at the sink's lock); false with the reason when they do not fit.
  bool AddBytes(uint64_t ABytes, std::string &AReason);
  // Queues AMessages, whose bytes AddBytes has counted, into the room: room set
  // aside beyond them goes back first. False with the reason, queuing nothing,
  // when there are more of them than the room holds and the rest does not fit.
  bool Enqueue(TSysLogMessageList &AMessages, std::string &AReason);

  uint64_t Messages() const { return FMessages; }
  uint64_t Bytes() const { return FBytes; }

private:
  // Room is set aside for text a piece of this size at a time.
  static constexpr uint64_t KPieceBytes = 1 << 20;

  TMessageSink &FSink;
  uint64_t FMessages = 0;
  uint64_t FBytes = 0;
  uint64_t FBytesUsed = 0;
};
