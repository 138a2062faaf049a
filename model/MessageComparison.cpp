#include "model/MessageComparison.h"

#include <cmath>
#include <cstdint>

namespace {

// A time stamp in whole milliseconds; every value not set is one value.
int64_t Millis(TDateTime AValue) {
  if (AValue < 0)
    return -1;
  return std::llround(AValue * 86400000.0);
}

// The structured data as the list holds it: the elements that can go on the
// wire, and how many elements there are.
bool SameStructuredData(const TIETFSysLogMessage &AWritten, const TIETFSysLogMessage &ARead) {
  return AWritten.StructuredData().Count() == ARead.StructuredData().Count() &&
         AWritten.StructuredData().EncodedData() == ARead.StructuredData().EncodedData();
}

// The wire text, with a time stamp not set taken as one fixed instant so that
// two encodings made a moment apart compare alike.
std::string WireText(const TBaseSysLogMessage &AMessage) {
  if (AMessage.TimeStamp() >= 0)
    return AMessage.EncodedMessage();
  auto copy = AMessage.Clone();
  copy->SetTimeStamp(EncodeDateTime(2000, 1, 1, 0, 0, 0, 0));
  return copy->EncodedMessage();
}

} // namespace

std::string MessageChange(const TBaseSysLogMessage &AWritten, const TBaseSysLogMessage &ARead) {
  if (AWritten.Kind() != ARead.Kind() || AWritten.SendMessageOnly() != ARead.SendMessageOnly())
    return "type";
  if (AWritten.Category() != ARead.Category())
    return "category";
  // A BSD text-only message is its text: the grid shows no header field of it
  // and the sender puts the text alone on the wire.
  if (AWritten.Kind() == TSysLogMessageKind::BSD && AWritten.SendMessageOnly())
    return AWritten.MessageContent() != ARead.MessageContent() ? "text" : "";
  if (AWritten.Facility() != ARead.Facility())
    return "facility";
  if (AWritten.Severity() != ARead.Severity())
    return "severity";
  if (Millis(AWritten.TimeStamp()) != Millis(ARead.TimeStamp()))
    return "timeStamp";
  if (AWritten.Host() != ARead.Host())
    return "host";
  if (AWritten.Process() != ARead.Process())
    return "process";
  if (AWritten.Kind() == TSysLogMessageKind::IETF) {
    const auto &written = static_cast<const TIETFSysLogMessage &>(AWritten);
    const auto &read = static_cast<const TIETFSysLogMessage &>(ARead);
    if (written.UTCOffset().Ticks != read.UTCOffset().Ticks)
      return "timeStamp";
    if (written.Header().ProcessID() != read.Header().ProcessID())
      return "processId";
    if (written.Header().Version() != read.Header().Version())
      return "version";
    if (written.Header().MessageID() != read.Header().MessageID())
      return "messageId";
    if (!SameStructuredData(written, read))
      return "structuredData";
  } else if (AWritten.ProcessID() != ARead.ProcessID()) {
    return "processId";
  }
  if (AWritten.MessageContent() != ARead.MessageContent())
    return "text";
  if (WireText(AWritten) != WireText(ARead))
    return "wire text";
  return {};
}
