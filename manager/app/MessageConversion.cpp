/*
 * Builds a fresh message of the chosen kind from another and writes time stamps in the form that
 * kind stores. Convert copies the shared fields, brings the stamp to local time whatever the
 * source, and hands an IETF result to SetLocalTimeStamp, which turns it back into UTC and adds the
 * offset.
 */
#include "manager/app/MessageConversion.h"

#include "model/SyslogParts.h"

std::unique_ptr<TBaseSysLogMessage> TMessageConversion::Convert(const TBaseSysLogMessage &ASource,
                                                                TSysLogMessageKind AKind) {
  std::unique_ptr<TBaseSysLogMessage> result;
  if (AKind == TSysLogMessageKind::IETF)
    result = std::make_unique<TIETFSysLogMessage>();
  else
    result = std::make_unique<TBSDSysLogMessage>();
  result->SetFacility(ASource.Facility());
  result->SetSeverity(ASource.Severity());
  result->SetProcess(ASource.Process());
  int32_t processId = ASource.ProcessID();
  if (ASource.Kind() == TSysLogMessageKind::IETF && AKind == TSysLogMessageKind::BSD) {
    const auto &ietf = static_cast<const TIETFSysLogMessage &>(ASource);
    // A number of 0 is kept only when the PROCID text is "0"; with any other text behind it the
    // BSD message gets -1.
    if (processId == 0 && ietf.Header().ProcessID() != "0")
      processId = -1;
  }
  result->SetProcessID(processId);
  result->SetHost(ASource.Host());
  result->SetMessageContent(ASource.MessageContent());

  // The stamp as local time first, whatever the source's kind.
  TDateTime local = ASource.TimeStamp();
  if (local >= 0 && ASource.Kind() == TSysLogMessageKind::IETF)
    local = UTCToLocal(local);
  if (local < 0) {
    // Not set stays not set; an IETF result keeps its default offset.
    result->SetTimeStamp(NotSetTimeStamp);
  } else if (AKind == TSysLogMessageKind::IETF) {
    SetLocalTimeStamp(*result, local, false);
  } else {
    result->SetTimeStamp(local);
  }
  return result;
}

void TMessageConversion::SetLocalTimeStamp(TBaseSysLogMessage &AMessage, TDateTime ALocal, bool AUTC) {
  if (AMessage.Kind() == TSysLogMessageKind::BSD) {
    AMessage.SetTimeStamp(ALocal < 0 ? NotSetTimeStamp : ALocal);
    return;
  }
  auto &ietf = static_cast<TIETFSysLogMessage &>(AMessage);
  if (ALocal < 0) {
    ietf.SetTimeStamp(NotSetTimeStamp);
    ietf.SetUTCOffset(AUTC ? TTimeSpan{} : LocalUtcOffset(Now()));
    return;
  }
  ietf.SetTimeStamp(LocalToUTC(ALocal));
  // The offset is the one in force at ALocal, not today's: two hours ahead of UTC, 14:00 is stored
  // as 12:00 with offset +2.
  ietf.SetUTCOffset(AUTC ? TTimeSpan{} : LocalUtcOffset(ALocal));
}
