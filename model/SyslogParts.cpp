/*
 * Turns the parts of a syslog message into wire text and reads such text back. The priority and
 * both headers build their text in AppendTo, straight onto the caller's buffer, and ToString only
 * wraps it. Header time stamps are held in UTC; one below zero is replaced by the current time
 * while the text is built, and the stored value stays as it was. Structured data is read by the
 * sdreader functions, whose result is raised as an exception when it reports a failure.
 * TStructuredData::Fault decides which elements are valid, and both StructuredDataFault and the
 * list's EncodedData rely on it.
 */
#include "model/SyslogParts.h"

#include "foundation/AsciiText.h"
#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "model/RecordText.h"
#include "model/StructuredDataReader.h"
#include "model/SyslogText.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using syslogtext::CharSlice;
using syslogtext::TrimView;

// ---- time stamp texts ----

namespace {

// "YYYY-MM-DD?hh:nn:ss.zzz" with ASeparator between date and time; written by
// hand because these texts are built for every message sent.
void AppendDateTime(std::string &AOut, TDateTime AValue, char ASeparator) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(AValue, y, mo, d, h, mi, s, ms);
  using syslogtext::AppendPadded;
  AppendPadded(AOut, y, 4);
  AOut.push_back('-');
  AppendPadded(AOut, mo, 2);
  AOut.push_back('-');
  AppendPadded(AOut, d, 2);
  AOut.push_back(ASeparator);
  AppendPadded(AOut, h, 2);
  AOut.push_back(':');
  AppendPadded(AOut, mi, 2);
  AOut.push_back(':');
  AppendPadded(AOut, s, 2);
  AOut.push_back('.');
  AppendPadded(AOut, ms, 3);
}

} // namespace

std::string DateTimeToRecordString(TDateTime AValue) {
  std::string out;
  // 10 characters of date, the separator and 12 of time with milliseconds.
  out.reserve(23);
  AppendDateTime(out, AValue, ' ');
  return out;
}

std::string DateTimeToISOString(TDateTime AUTCValue, TTimeSpan AOffset) {
  std::string out;
  // The 23 characters of date and time plus six for "+hh:mm"; the form with 'Z' needs 24.
  out.reserve(29);
  if (AOffset.Ticks == 0) {
    AppendDateTime(out, AUTCValue, 'T');
    out.push_back('Z');
    return out;
  }
  // The instant is moved to the wall clock of the offset before it is split into fields, so the
  // date may change too: 22:14 UTC at +02:00 is written as 00:14 of the next day.
  AppendDateTime(out, IncMilliSecond(AUTCValue, AOffset.Ticks / TTimeSpan::TicksPerMillisecond), 'T');
  // The sign is written separately, so the division and remainder below must work on a positive
  // number: an offset of -330 minutes gives 330, then 5 and 30, and reads "-05:30".
  const int64_t totalMinutes = std::llabs(AOffset.TotalMinutes());
  out.push_back(AOffset.Ticks < 0 ? '-' : '+');
  syslogtext::AppendPadded(out, totalMinutes / 60, 2);
  out.push_back(':');
  syslogtext::AppendPadded(out, totalMinutes % 60, 2);
  return out;
}

std::string DateTimeToISOUTCString(TDateTime AUTCValue) {
  return TUtilities::DateTimeToISOTimestampString(AUTCValue);
}

// ---- TDestinationHost ----

TDestinationHost::TDestinationHost(std::string AName, std::string AHost, uint16_t APort)
    : FName(std::move(AName)), FHost(std::move(AHost)), FPort(APort) {}

TDestinationHost::TDestinationHost(const TDestinationHost *ADestinationHost) {
  if (ADestinationHost)
    *this = *ADestinationHost;
}

// ---- TPriority ----

TPriority::TPriority(const TPriority *APriority) {
  if (APriority)
    *this = *APriority;
}

// TSyslogPRI is a byte and can hold 192 to 255, so the range check in SetPriority is needed here
// as well.
TPriority::TPriority(TSyslogPRI APriority) { SetPriority(APriority); }

TPriority::TPriority(TSyslogFacility AFacility, TSyslogSeverity ASeverity)
    : FFacility(AFacility), FSeverity(ASeverity) {}

void TPriority::SetPriority(int AValue) {
  // The range is tested on the full int before the casts below narrow it. Without that, 524288 / 8
  // = 65536 would wrap to facility code 0.
  if (AValue < 0 || AValue > SyslogPRIMax)
    throw ESyslogParseError(Format("Invalid Syslog PRI: %d", AValue));
  // The PRI is facility * 8 + severity, so 165 splits into 165 / 8 = 20 (sfLocalUseFour) and 165 %
  // 8 = 5 (slNotice).
  FFacility = IntToFacility(static_cast<uint16_t>(AValue / 8));
  FSeverity = IntToSeverity(static_cast<uint16_t>(AValue % 8));
}

std::string TPriority::ToString(bool AIncludeParentheses) const {
  std::string out;
  AppendTo(out, AIncludeParentheses);
  return out;
}

void TPriority::AppendTo(std::string &AOut, bool AIncludeParentheses) const {
  // The converters bring a stored value outside the enumeration back to 23 or 7, so the result
  // cannot exceed 23 * 8 + 7 = 191, the highest value SetPriority accepts.
  const int pri = FacilityToInt(FFacility) * 8 + SeverityToInt(FSeverity);
  if (AIncludeParentheses)
    AOut.push_back('<');
  syslogtext::AppendPadded(AOut, pri, 1);
  if (AIncludeParentheses)
    AOut.push_back('>');
}

// ---- TSyslogHeader ----

TDateTime TSyslogHeader::TimeStamp() const {
  // A value the zone conversion refuses must not stop a message from being written, so the UTC
  // value stands in for the local one.
  try {
    return UTCToLocal(FUTCTimeStamp);
  } catch (const std::exception &) {
    return FUTCTimeStamp;
  }
}

void TSyslogHeader::SetTimeStamp(TDateTime AValue) {
  try {
    // The assignment happens only after LocalToUTC has returned, so when it throws the local value
    // is stored unconverted, and TimeStamp may then still try to convert it.
    FUTCTimeStamp = LocalToUTC(AValue);
  } catch (const std::exception &) {
    FUTCTimeStamp = AValue;
  }
}

// ---- TBSDSyslogHeader ----

TBSDSyslogHeader::TBSDSyslogHeader() { SetTimeStamp(NotSetTimeStamp); }

TBSDSyslogHeader::TBSDSyslogHeader(const TBSDSyslogHeader *ABSDSyslogHeader) : TBSDSyslogHeader() {
  if (ABSDSyslogHeader) {
    // The UTC value is copied directly instead of through TimeStamp and SetTimeStamp: a local time
    // in the hour repeated when daylight saving ends does not identify one instant, so the round
    // trip could shift it.
    FHost = ABSDSyslogHeader->FHost;
    FUTCTimeStamp = ABSDSyslogHeader->FUTCTimeStamp;
  }
}

TBSDSyslogHeader::TBSDSyslogHeader(TAtUTC AUTC) { FUTCTimeStamp = AUTC.UTCTimeStamp; }

TBSDSyslogHeader::TBSDSyslogHeader(std::string AHost, TDateTime ATimeStamp) {
  FHost = std::move(AHost);
  SetTimeStamp(ATimeStamp);
}

std::string TBSDSyslogHeader::ToString() const {
  std::string out;
  // 15 characters of time stamp and the blank before the host.
  out.reserve(16 + FHost.size());
  AppendTo(out);
  return out;
}

void TBSDSyslogHeader::AppendTo(std::string &AOut) const {
  // The default constructor sends NotSetTimeStamp through the zone conversion, so the stored
  // number need not be exactly -2.0. That is why the test is for any value below zero and not for
  // equality.
  TDateTime local = TimeStamp();
  if (local < 0)
    local = Now();
  // A sender writes run after run of messages with one time stamp: each thread
  // keeps the text of the last local time it wrote.
  struct TLast {
    TDateTime Local = -1; // never a time written here
    std::string Text;
  };
  thread_local TLast last;
  // The comparison covers the whole value, so a time that differs only in milliseconds builds the
  // same text again. A negative time has already been replaced by Now(), so the initial -1 cannot
  // match.
  if (local != last.Local) {
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(local, y, mo, d, h, mi, s, ms);
    // The names are views of string literals, so data() ends in a NUL and can be used as a C
    // string.
    const char *month = (mo >= 1 && mo <= 12) ? SyslogMonthNames[static_cast<size_t>(mo)].data() : "";
    std::string &text = last.Text;
    // Should an append below throw, the text would be left half built. With Local at -1 the next
    // call on this thread builds it anew instead of sending the fragment.
    last.Local = -1; // until the text is whole again
    text.clear();
    text.append(month);
    text.push_back(' ');
    if (d < 10)
      text.push_back(' '); // the day is right-aligned in two characters
    syslogtext::AppendPadded(text, d, 1);
    text.push_back(' ');
    syslogtext::AppendPadded(text, h, 2);
    text.push_back(':');
    syslogtext::AppendPadded(text, mi, 2);
    text.push_back(':');
    syslogtext::AppendPadded(text, s, 2);
    last.Local = local;
  }
  // Texts are appended, not formatted: a field may hold a NUL character.
  AOut.append(last.Text);
  AOut.push_back(' ');
  AOut.append(FHost);
}

// ---- TIETFSyslogHeader ----

TIETFSyslogHeader::TIETFSyslogHeader() {
  FHost = "-";
  FUTCTimeStamp = NowUTC();
}

TIETFSyslogHeader::TIETFSyslogHeader(const TIETFSyslogHeader *AIETFSyslogHeader) : TIETFSyslogHeader() {
  if (AIETFSyslogHeader)
    *this = *AIETFSyslogHeader;
}

TIETFSyslogHeader::TIETFSyslogHeader(std::string AVersion, TDateTime AUTCTimeStamp, TTimeSpan AUTCOffset,
                                     std::string AHost, std::string AApplication, std::string AProcessID,
                                     std::string AMessageID)
    : FVersion(std::move(AVersion)), FApplication(std::move(AApplication)), FProcessID(std::move(AProcessID)),
      FMessageID(std::move(AMessageID)), FUTCOffset(AUTCOffset) {
  // These two fields belong to the base class, so they cannot stand in the initializer list above.
  FHost = std::move(AHost);
  FUTCTimeStamp = AUTCTimeStamp;
}

TIETFSyslogHeader::TIETFSyslogHeader(const std::string &AHeaderString) : TIETFSyslogHeader() {
  FUTCOffset = LocalUtcOffset(Now());
  SetEncodedValue(AHeaderString);
}

std::string TIETFSyslogHeader::ToString() const {
  std::string out;
  AppendTo(out);
  return out;
}

void TIETFSyslogHeader::AppendTo(std::string &AOut) const {
  // Working on copies leaves a time stamp that is not set in that state, so each later writing
  // takes the time of its own call.
  TDateTime instant = FUTCTimeStamp;
  TTimeSpan offset = FUTCOffset;
  if (instant < 0) {
    instant = NowUTC();
    // The stored offset belongs to the stored time stamp; the current time is presented at the
    // zone's current offset instead.
    offset = LocalUtcOffset(Now());
  }
  const std::string stamp = DateTimeToISOString(instant, offset);
  // An empty field would leave two blanks in a row, which receivers refuse:
  // RFC 5424 writes the NILVALUE "-" for a field without a value.
  auto field = [](const std::string &AValue) -> std::string_view {
    // The view points either into a member of this header or to a literal, and both outlast the
    // appends below.
    return AValue.empty() ? std::string_view("-") : std::string_view(AValue);
  };
  const std::string_view host = field(FHost), application = field(FApplication),
                         processId = field(FProcessID), messageId = field(FMessageID);
  // Texts are appended, not formatted: a field may hold a NUL character.
  AOut.reserve(AOut.size() + FVersion.size() + stamp.size() + host.size() + application.size() +
               processId.size() + messageId.size() + 5);
  AOut.append(FVersion).append(1, ' ').append(stamp).append(1, ' ').append(host).append(1, ' ');
  AOut.append(application).append(1, ' ').append(processId).append(1, ' ').append(messageId);
}

void TIETFSyslogHeader::SetEncodedValue(std::string_view AValue) {
  // RFC 5424 quotes nothing in the header: the items are the blank-separated
  // slices of the text, a double quote a character like any other, so that a
  // field the writer writes (one beginning with '"' too) reads back as it was.
  std::string_view items[6];
  size_t count = 0;
  // An empty text skips the loop and leaves count at 0, which the check below refuses.
  for (size_t pos = 0; !AValue.empty();) {
    // Each single blank ends an item, so two blanks in a row give an empty item between them, and
    // a blank after the sixth item starts a seventh, empty one.
    const size_t blank = AValue.find(' ', pos);
    if (count < 6)
      items[count] =
          AValue.substr(pos, blank == std::string_view::npos ? std::string_view::npos : blank - pos);
    // Counting goes on past the six slots although nothing more is stored, so that a text with too
    // many items is noticed and not cut short.
    ++count;
    if (blank == std::string_view::npos)
      break;
    pos = blank + 1;
  }
  if (count != 6)
    throw ESyslogParseError(Format("Invalid header: %s", std::string(AValue)));
  // The items are views into AValue, so AValue must not refer to this header's own fields, which
  // are overwritten from here on.
  FVersion.assign(TrimView(items[0]));
  FHost.assign(TrimView(items[2]));
  FApplication.assign(TrimView(items[3]));
  FProcessID.assign(TrimView(items[4]));
  FMessageID.assign(TrimView(items[5]));
  const recordtext::TISOTimeStamp stamp =
      recordtext::ReadISOTimeStamp("timeStamp", TrimView(items[1]), recordtext::TISOForm::RFC5424);
  FUTCOffset = stamp.Offset;
  FUTCTimeStamp = stamp.UTC;
}

// ---- TStructuredData ----

TStructuredData::TStructuredData(const TStructuredData *AStructuredData) {
  if (AStructuredData)
    *this = *AStructuredData;
}

const std::string &TStructuredData::GetParamName(int AIndex) const {
  // The index is tested while still signed: converted to size_t first, -1 would become a huge
  // position.
  if (AIndex < 0 || AIndex >= Count())
    RaiseIndexFault(TIndexFault::ListIndex, AIndex);
  return FParamNames[static_cast<size_t>(AIndex)];
}

const std::string &TStructuredData::GetParamValue(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count())
    RaiseIndexFault(TIndexFault::ListIndex, AIndex);
  return FParamValues[static_cast<size_t>(AIndex)];
}

// Names and values are kept in two vectors matched by index. They must grow and shrink together,
// since Count and the loops over the parameters take their limit from the names alone.
void TStructuredData::AddDataPair(const std::string &AName, const std::string &AValue) {
  FParamNames.push_back(AName);
  FParamValues.push_back(AValue);
}

void TStructuredData::Clear() {
  FName.clear();
  FEnterprise.clear();
  FParamNames.clear();
  FParamValues.clear();
}

std::string TStructuredData::ID() const { return FEnterprise.empty() ? FName : FName + "@" + FEnterprise; }

void TStructuredData::SetID(const std::string &AValue) {
  // Only the first '@' splits: "a@b@c" gives the name "a" and the enterprise "b@c", which
  // IsEnterprise then refuses. Without an '@' the old enterprise must be cleared, or ID would
  // still append it.
  const size_t at = AValue.find('@');
  if (at == std::string::npos) {
    FName = AValue;
    FEnterprise.clear();
  } else {
    FName = AValue.substr(0, at);
    FEnterprise = AValue.substr(at + 1);
  }
}

std::string TStructuredData::EscapeValue(std::string_view AValue) {
  std::string out;
  out.reserve(AValue.size() + 4);
  for (char c : AValue) {
    // The value a"b] becomes a\"b\]. The backslash needs escaping too, otherwise one already in
    // the value would be read as the start of an escape.
    if (c == '\\' || c == '"' || c == ']')
      out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string TStructuredData::UnescapeValue(std::string_view AValue) {
  if (AValue.find('\\') == std::string_view::npos)
    return std::string(AValue);
  // One pass, so that the character an escape gives is never read again as
  // part of another escape.
  std::string out;
  out.reserve(AValue.size());
  for (size_t i = 0; i < AValue.size(); ++i) {
    const char c = AValue[i];
    // A backslash at the very end, or before any other character, is no escape and is kept as it
    // is.
    if (c == '\\' && i + 1 < AValue.size() &&
        (AValue[i + 1] == '\\' || AValue[i + 1] == '"' || AValue[i + 1] == ']')) {
      // The increment here skips the backslash and the loop's own skips the character taken. Two
      // backslashes followed by ] therefore give \], because the second backslash is used up by
      // the first.
      out.push_back(AValue[++i]);
      continue;
    }
    out.push_back(c);
  }
  return out;
}

bool TStructuredData::IsSDName(std::string_view AText) {
  // The limit of 32 applies to the whole SD-ID, since Fault passes name, '@' and enterprise as one
  // text.
  if (AText.empty() || AText.size() > 32)
    return false;
  for (const char c : AText) {
    const auto u = static_cast<unsigned char>(c);
    // The range 33 to 126 rules out the blank, control characters and the bytes of non-ASCII UTF-8
    // characters.
    if (u < 33 || u > 126 || c == '=' || c == ']' || c == '"')
      return false;
  }
  return true;
}

bool TStructuredData::IsEnterprise(std::string_view AText) {
  size_t start = 0;
  for (;;) {
    // Each pass checks one part between dots. "32473.1" passes as "32473" and "1"; "1..2" and "1."
    // fail on an empty part, and "007" fails on its leading zero, while a lone "0" is allowed.
    const size_t dot = AText.find('.', start);
    const std::string_view part = AText.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (part.empty() || (part.size() > 1 && part.front() == '0'))
      return false;
    for (const char c : part)
      if (c < '0' || c > '9')
        return false;
    if (dot == std::string_view::npos)
      return true;
    start = dot + 1;
  }
}

// The checks run from the SD-ID to the parameters and the first fault ends them. Each text is
// worded to follow "element 2 ", which StructuredDataFault puts in front.
std::string TStructuredData::Fault() const {
  if (FName.empty())
    return "has an empty SD-ID";
  const std::string id = ID();
  // An '@' inside the name itself is refused even where the joined ID would be a proper SD-NAME: a
  // name "a@1" without an enterprise would read back as name "a" and enterprise "1".
  if (FName.find('@') != std::string::npos || !IsSDName(id))
    return Format("has the SD-ID \"%s\", which is no SD-NAME", id);
  if (!FEnterprise.empty() && !IsEnterprise(FEnterprise))
    return Format("has the SD-ID \"%s\", whose part after '@' is no enterprise number", id);
  for (size_t i = 0; i < FParamNames.size(); ++i) {
    if (FParamNames[i].empty())
      return Format("(%s) has a parameter with an empty name", id);
    if (!IsSDName(FParamNames[i]))
      return Format("(%s) has the parameter name \"%s\", which is no SD-NAME", id, FParamNames[i]);
  }
  return {};
}

std::string StructuredDataFault(const TStructuredDataList &AList) {
  for (int i = 0; i < AList.Count(); ++i) {
    const std::string fault = AList[i].Fault();
    if (!fault.empty())
      return Format("element %d %s", i + 1, fault);
  }
  return {};
}

// Only the values are escaped; the SD-ID and the parameter names go out as stored. Where the text
// has to be valid, IsValid must be asked first, as TStructuredDataList::EncodedData does.
std::string TStructuredData::EncodedValue() const {
  std::string out = "[";
  out += ID();
  for (size_t i = 0; i < FParamNames.size(); ++i) {
    out += ' ';
    out += FParamNames[i];
    out += "=\"";
    out += EscapeValue(FParamValues[i]);
    out += '"';
  }
  out += ']';
  return out;
}

void TStructuredData::SetEncodedValue(std::string_view AValue) {
  // The result of the read is kept so that the exception can carry the reason to the caller.
  if (const TStructuredDataRead read = sdreader::ReadElement(AValue, *this); !read.IsRead())
    throw EStructuredDataError(read);
}

std::string TStructuredData::NameValueList() const {
  std::string out;
  for (size_t i = 0; i < FParamNames.size(); ++i) {
    // The blank goes before every parameter but the first, so the list neither starts nor ends
    // with one.
    if (i > 0)
      out += ' ';
    out += FParamNames[i];
    out += "=\"";
    out += EscapeValue(FParamValues[i]);
    out += '"';
  }
  return out;
}

void TStructuredData::SetNameValueList(std::string_view AValue) {
  if (const TStructuredDataRead read = sdreader::ReadList(AValue, *this); !read.IsRead())
    throw EStructuredDataError(read);
}

void TStructuredData::ClearParams() {
  FParamNames.clear();
  FParamValues.clear();
}

// ---- TStructuredDataList ----

TStructuredDataList::TStructuredDataList(const TStructuredDataList *AStructuredDataList) {
  if (AStructuredDataList)
    FList = AStructuredDataList->FList;
}

TStructuredData &TStructuredDataList::GetStructuredData(int AIndex) { return FList.Get(AIndex); }

const TStructuredData &TStructuredDataList::GetStructuredData(int AIndex) const { return FList.Get(AIndex); }

// Ownership passes to the list. A null pointer is dropped, so that code walking the list can use
// each element without testing it.
void TStructuredDataList::Add(std::unique_ptr<TStructuredData> AStructuredData) {
  if (AStructuredData)
    FList.push_back(std::move(AStructuredData));
}

std::string TStructuredDataList::EncodedData() const {
  if (FList.empty())
    return "-";
  std::string out;
  for (const auto &element : FList)
    if (element->IsValid())
      out += element->EncodedValue();
  // The text is also empty when every element was left out as invalid. The field must still be
  // present in the message, so "-" is written then too.
  return out.empty() ? std::string("-") : out;
}

void TStructuredDataList::SetEncodedData(std::string_view AValue) {
  if (const TStructuredDataRead read = sdreader::Read(AValue, *this); !read.IsRead())
    throw EStructuredDataError(read);
}
