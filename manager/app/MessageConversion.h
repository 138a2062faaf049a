#pragma once
// Moving messages between the two kinds and stamping them, so that a time stamp
// always names the same instant: BSD messages hold local time, IETF messages
// hold UTC presented at an offset. Edit As, Clone As and Set Timestamp use it.
#include "foundation/platform/DateTime.h"
#include "model/SysLogMessage.h"

#include <memory>

class TMessageConversion {
public:
  TMessageConversion() = delete;

  // A new message of the given kind carrying the source's facility, severity,
  // process, process id, time stamp, host and text; everything else keeps the
  // new message's defaults. The time stamp is converted between local time and
  // UTC (an IETF result is presented at the local offset of that instant); a
  // stamp that is not set stays not set. An IETF PROCID that is not a number
  // gives a BSD message without process id.
  static std::unique_ptr<TBaseSysLogMessage> Convert(const TBaseSysLogMessage &ASource,
                                                     TSysLogMessageKind AKind);

  // Stamps a message with a local date-time (below zero: not set, so the
  // message takes the time its wire text is built). IETF messages get the UTC
  // instant and the offset 0 with AUTC, else the local offset of that instant
  // (of the present moment for a stamp that is not set).
  static void SetLocalTimeStamp(TBaseSysLogMessage &AMessage, TDateTime ALocal, bool AUTC);
};
