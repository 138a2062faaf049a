#include "engine/core/SinkReservation.h"

#include "model/SysLogMessage.h"

#include <algorithm>

TSinkReservation::~TSinkReservation() {
  if (FMessages > 0 || FBytes > 0)
    FSink.Release(FMessages, FBytes);
}

bool TSinkReservation::AddMessages(uint64_t ACount, std::string &AReason) {
  if (ACount == 0)
    return true;
  if (!FSink.Reserve(ACount, 0, AReason))
    return false;
  FMessages += ACount;
  return true;
}

bool TSinkReservation::AddBytes(uint64_t ABytes, std::string &AReason) {
  if (FBytesUsed + ABytes <= FBytes) {
    FBytesUsed += ABytes;
    return true;
  }
  const uint64_t need = FBytesUsed + ABytes - FBytes;
  // A whole piece when it fits, else just what is needed: near the cap a set
  // is refused only when its own bytes do not fit.
  uint64_t piece = std::max(need, KPieceBytes);
  bool reserved = FSink.Reserve(0, piece, AReason);
  if (!reserved && piece > need) {
    piece = need;
    reserved = FSink.Reserve(0, piece, AReason);
  }
  if (!reserved)
    return false;
  FBytes += piece;
  FBytesUsed += ABytes;
  return true;
}

bool TSinkReservation::Enqueue(TSysLogMessageList &AMessages, std::string &AReason) {
  const uint64_t count = AMessages.size();
  if (count > FMessages && !AddMessages(count - FMessages, AReason))
    return false;
  FSink.Release(FMessages - count, FBytes - FBytesUsed);
  FMessages = 0;
  FBytes = 0;
  FBytesUsed = 0;
  FSink.EnqueueReserved(AMessages);
  return true;
}
