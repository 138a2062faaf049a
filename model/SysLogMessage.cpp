#include "model/SysLogMessage.h"
#include "foundation/AsciiText.h"

#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "model/RecordText.h"
#include "model/StructuredDataReader.h"
#include "model/SyslogText.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

using syslogtext::CharSlice;
using syslogtext::SkipChars;
using syslogtext::TrimView;

namespace {

constexpr uint16_t DefaultRecordPort = 514;

// Reads the PRI of a wire text into APriority and returns the byte position
// right after the first '>'.
size_t ParsePriority(const std::string &AText, TPriority &APriority) {
  const size_t gt = AText.find('>');
  std::string_view priText;
  if (gt != std::string::npos && gt > 0) {
    const size_t first = syslogtext::CharLength(AText, 0);
    if (first < gt)
      priText = std::string_view(AText).substr(first, gt - first);
  }
  int32_t value = 0;
  if (!TUtilities::TryStrToInt(priText, value) || value < 0)
    throw ESyslogParseError(Format("Invlaid Priority: %s", std::string(priText)));
  APriority.SetPriority(value);
  return gt + 1;
}

// The items of a '|'-separated record: key before the first '=', value after
// it; keys compared without regard to case, the first occurrence counting.
class TRecordItems {
public:
  explicit TRecordItems(std::string_view AText) {
    std::string_view text = TrimView(AText);
    size_t pos = 0;
    while (pos <= text.size()) {
      size_t bar = text.find('|', pos);
      if (bar == std::string_view::npos)
        bar = text.size();
      const std::string_view item = text.substr(pos, bar - pos);
      const size_t eq = item.find('=');
      if (eq != std::string_view::npos)
        FItems.push_back({item.substr(0, eq), item.substr(eq + 1)});
      pos = bar + 1;
    }
  }

  // The value of AKey; nothing when the key is missing.
  std::optional<std::string_view> Find(std::string_view AKey) const {
    for (const auto &item : FItems)
      if (EqualsIgnoreCaseAscii(item.first, AKey))
        return item.second;
    return std::nullopt;
  }
  // The value, or the empty text when the key is missing.
  std::string_view Value(std::string_view AKey) const { return Find(AKey).value_or(std::string_view()); }

private:
  std::vector<std::pair<std::string_view, std::string_view>> FItems;
};

void ReadCommonRecordItems(const TRecordItems &AItems, TBaseSysLogMessage &AMessage) {
  AMessage.SetDestinationHost(UnescapeSyslogText(AItems.Value("DestinationHost")));
  // The port is read exactly: 0, which the writer writes for a message that
  // names no destination, to 65535; its low 16 bits would name another port.
  if (const auto port = AItems.Find("DestinationPort"))
    AMessage.SetDestinationPort(static_cast<uint16_t>(
        recordtext::ReadWholeNumber("DestinationPort", UnescapeSyslogText(*port), 0, 65535)));
  else
    AMessage.SetDestinationPort(DefaultRecordPort);
  AMessage.SetHost(UnescapeSyslogText(AItems.Value("Host")));
  AMessage.SetProcess(UnescapeSyslogText(AItems.Value("Process")));
  AMessage.SetMessageContent(UnescapeSyslogText(AItems.Value("Text")));
  // A facility or severity is its code, read exactly; a missing one is 0.
  if (const auto facility = AItems.Find("Facility"))
    AMessage.SetFacility(IntToFacility(static_cast<uint16_t>(
        recordtext::ReadWholeNumber("Facility", *facility, 0, FacilityToInt(sfLocalUseSeven)))));
  else
    AMessage.SetFacility(IntToFacility(0));
  if (const auto severity = AItems.Find("Severity"))
    AMessage.SetSeverity(IntToSeverity(static_cast<uint16_t>(
        recordtext::ReadWholeNumber("Severity", *severity, 0, SeverityToInt(slDebug)))));
  else
    AMessage.SetSeverity(IntToSeverity(0));
}

// A record's time stamp: empty or missing is the time the record is read (the
// text records' "Now"); any other text is read exactly.
std::optional<TDateTime> RecordTimeStamp(const TRecordItems &AItems) {
  const std::string_view stamp = AItems.Value("TimeStamp");
  if (stamp.empty())
    return std::nullopt;
  return recordtext::ReadRecordDateTime("TimeStamp", stamp);
}

} // namespace

// ---- TBaseSysLogMessage ----

TDestinationHost &TBaseSysLogMessage::GetSendTo(int AIndex) { return FSendTo.Get(AIndex); }

const TDestinationHost &TBaseSysLogMessage::GetSendTo(int AIndex) const { return FSendTo.Get(AIndex); }

void TBaseSysLogMessage::SetSendTo(int AIndex, std::unique_ptr<TDestinationHost> AValue) {
  if (!AValue)
    AValue = std::make_unique<TDestinationHost>();
  FSendTo.Set(AIndex, std::move(AValue));
}

void TBaseSysLogMessage::AddSendTo(std::unique_ptr<TDestinationHost> AValue) {
  if (AValue)
    FSendTo.push_back(std::move(AValue));
}

void TBaseSysLogMessage::DeleteSendTo(int AIndex) { FSendTo.Delete(AIndex); }

void TBaseSysLogMessage::CopyBaseFrom(const TBaseSysLogMessage &ASource) {
  FCategory = ASource.FCategory;
  FDestinationHost = ASource.FDestinationHost;
  FDestinationPort = ASource.FDestinationPort;
  FSendMessageOnly = ASource.FSendMessageOnly;
  FText = ASource.FText;
  FFraming = ASource.FFraming;
  FPriority = ASource.FPriority;
}

// ---- TBSDSysLogMessage ----

// The allocator rounds a larger object up to its next size, 320 bytes.
static_assert(sizeof(TBSDSysLogMessage) <= 256, "a queued BSD message outgrows its allocation size");

TBSDSysLogMessage::TBSDSysLogMessage(const std::string &AStringValue) {
  if (!TrimView(AStringValue).empty())
    ReadRecord(AStringValue);
}

// The header's host and instant are copied as they stand: going through local
// time would move a time stamp in the repeated autumn hour to the other of its
// two instants.
TBSDSysLogMessage::TBSDSysLogMessage(const TBSDSysLogMessage *ASysLogMessage)
    : FHeader(ASysLogMessage ? TBSDSyslogHeader(ASysLogMessage->FHeader) : TBSDSyslogHeader()) {
  if (!ASysLogMessage)
    return;
  CopyBaseFrom(*ASysLogMessage);
  FProcess = ASysLogMessage->FProcess;
  FProcessID = ASysLogMessage->FProcessID;
}

TBSDSysLogMessage::TBSDSysLogMessage(TUnstamped) : FHeader(TBSDSyslogHeader::TAtUTC{NotSetTimeStamp}) {}

std::unique_ptr<TBaseSysLogMessage> TBSDSysLogMessage::Clone() const {
  return std::make_unique<TBSDSysLogMessage>(this);
}

std::string TBSDSysLogMessage::TimeStampString() const {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(TimeStamp(), y, mo, d, h, mi, s, ms);
  const char *month = (mo >= 1 && mo <= 12) ? SyslogMonthNames[static_cast<size_t>(mo)].data() : "";
  return Format("%s %2d %.2d:%.2d:%.2d", month, d, h, mi, s);
}

std::string TBSDSysLogMessage::EncodedMessage() const {
  std::string out;
  AppendEncodedMessage(out);
  return out;
}

void TBSDSysLogMessage::AppendEncodedMessage(std::string &AOut) const {
  AOut.reserve(AOut.size() + 40 + FHeader.Host().size() + FProcess.size() + FText.size());
  FPriority.AppendTo(AOut, true);
  FHeader.AppendTo(AOut);
  AOut += ' ';
  AOut += FProcess;
  if (FProcessID >= 0) {
    AOut += '[';
    syslogtext::AppendPadded(AOut, FProcessID, 1);
    AOut += ']';
  }
  AOut += ": ";
  AOut += FText;
}

int BSDTimeStampYear(int AMonth, int ADay) {
  int year, month, day;
  DecodeDate(Now(), year, month, day);
  if (AMonth == 2 && ADay == 29)
    while (!IsLeapYear(year) && year > 1)
      --year;
  return year;
}

void TBSDSysLogMessage::SetEncodedMessage(const std::string &AValue) { ParseEncodedMessage(AValue, nullptr); }

TWireFields TBSDSysLogMessage::ReadEncodedMessage(const std::string &AValue) {
  TWireFields fields;
  ParseEncodedMessage(AValue, &fields);
  return fields;
}

void TBSDSysLogMessage::ParseEncodedMessage(const std::string &AValue, TWireFields *AFields) {
  const std::string_view text(AValue);
  // p is the byte position right after '>'; the fields lie at fixed character
  // positions from there.
  const size_t p = ParsePriority(AValue, FPriority);

  const std::string_view monthText = CharSlice(text, p, 0, 3);
  int month = 0;
  for (int m = 1; m <= 12; ++m)
    if (SyslogMonthNames[static_cast<size_t>(m)] == monthText) {
      month = m;
      break;
    }
  if (month == 0)
    throw ESyslogParseError(Format("Invlaid Month: %s", std::string(monthText)));

  const int day = TUtilities::StrToIntDef(TrimView(CharSlice(text, p, 4, 2)), 0);
  const int year = BSDTimeStampYear(month, day);
  const int hour = TUtilities::StrToIntDef(TrimView(CharSlice(text, p, 7, 2)), 25);
  const int minute = TUtilities::StrToIntDef(TrimView(CharSlice(text, p, 10, 2)), 66);
  const int second = TUtilities::StrToIntDef(TrimView(CharSlice(text, p, 13, 2)), 66);
  FHeader.SetUTCTimeStamp(
      recordtext::LocalInstant("timeStamp", CharSlice(text, p, 0, 15), CharSlice(text, p, 0, 6),
                               EncodeDateTime(year, month, day, hour, minute, second, 0)));

  const size_t restStart = SkipChars(text, p, 16);
  size_t pos = restStart;
  // The host is the first word; one that holds ':' is no host but the tag of a
  // line without one ("su: hello").
  const size_t blank = text.find(' ', pos);
  const std::string_view word = text.substr(pos, blank == std::string_view::npos ? blank : blank - pos);
  if (word.find(':') == std::string_view::npos) {
    FHeader.SetHost(std::string(word));
    pos = blank == std::string_view::npos ? text.size() : blank + 1;
  } else {
    FHeader.SetHost(std::string());
  }
  const size_t hostEnd = pos;

  // The tag is read whole, "postfix/smtpd" and "app.service" alike: it ends
  // where the process id, the colon or a blank begins.
  const size_t tagEnd = std::min(text.find_first_of("[: ", pos), text.size());
  FProcess.assign(text.substr(pos, tagEnd - pos));
  pos = tagEnd;
  FProcessID = -1;
  size_t idEnd = std::string_view::npos;
  if (pos < text.size() && text[pos] == '[') {
    const size_t close = text.find(']', pos);
    if (close != std::string_view::npos) {
      // Only a whole number from 0 up is a process id the writer writes back.
      int32_t id = -1;
      if (TUtilities::TryStrToInt(text.substr(pos + 1, close - pos - 1), id) && id >= 0)
        FProcessID = id;
      idEnd = close + 1;
    }
  }
  const size_t textStart = idEnd == std::string_view::npos ? tagEnd : idEnd;
  // The writer puts ": " before the text; what follows it is the text, blanks
  // and all.
  pos = textStart;
  if (pos < text.size() && text[pos] == ':')
    ++pos;
  if (pos < text.size() && text[pos] == ' ')
    ++pos;
  FText.assign(text.substr(pos));

  if (AFields) {
    *AFields = {{"priority", 0, p},
                {"timeStamp", p, restStart},
                {"host", restStart, hostEnd},
                {"process", hostEnd, tagEnd}};
    if (idEnd != std::string_view::npos)
      AFields->push_back({"processId", tagEnd, idEnd});
    AFields->push_back({"text", textStart, text.size()});
  }
}

std::string TBSDSysLogMessage::ToString() const {
  // Built by appending: a field may hold a NUL character, which a %s would cut.
  std::string out = "Type=";
  out += MessageTypeToString(FSendMessageOnly ? smtTXT : smtBSD);
  out += "|DestinationHost=" + EscapeSyslogText(FDestinationHost);
  out += "|DestinationPort=" + std::to_string(FDestinationPort);
  out += "|Host=" + EscapeSyslogText(FHeader.Host());
  out += "|Process=" + EscapeSyslogText(FProcess);
  out += "|Text=" + EscapeSyslogText(FText);
  out += "|ProcessID=" + std::to_string(FProcessID);
  out += "|Facility=" + std::to_string(FacilityToInt(Facility()));
  out += "|Severity=" + std::to_string(SeverityToInt(Severity()));
  out += "|TimeStamp=" + DateTimeToRecordString(TimeStamp());
  out += "|Framing=" + FFraming;
  return out;
}

void TBSDSysLogMessage::ReadRecord(const std::string &AStringValue) {
  const TRecordItems items(AStringValue);
  const std::string_view type = items.Value("Type");
  if (!type.empty() && !IsMessageType(type, smtBSD) && !IsMessageType(type, smtTXT))
    throw ESyslogParseError(Format("Invalid Message Type %s", std::string(type)));
  FSendMessageOnly = IsMessageType(type, smtTXT);
  ReadCommonRecordItems(items, *this);
  const auto processID = items.Find("ProcessID");
  FProcessID = processID ? recordtext::ReadInt32("ProcessID", *processID) : 0;
  // The record holds the local time; "YYYY-MM-DD" begins a text that reads.
  if (const std::optional<TDateTime> stamp = RecordTimeStamp(items))
    FHeader.SetUTCTimeStamp(recordtext::LocalInstant("TimeStamp", items.Value("TimeStamp"),
                                                     items.Value("TimeStamp").substr(0, 10), *stamp));
  else
    SetTimeStamp(Now());
  FFraming = std::string(items.Value("Framing"));
}

// ---- TIETFSysLogMessage ----

TIETFSysLogMessage::TIETFSysLogMessage(const std::string &AStringValue) {
  if (!AStringValue.empty())
    ReadRecord(AStringValue);
}

TIETFSysLogMessage::TIETFSysLogMessage(const TIETFSysLogMessage *ASysLogMessage) {
  if (!ASysLogMessage)
    return;
  FHeader = ASysLogMessage->FHeader;
  FStructuredData = ASysLogMessage->FStructuredData;
  CopyBaseFrom(*ASysLogMessage);
}

std::unique_ptr<TBaseSysLogMessage> TIETFSysLogMessage::Clone() const {
  return std::make_unique<TIETFSysLogMessage>(this);
}

int32_t TIETFSysLogMessage::ProcessID() const { return TUtilities::StrToIntDef(FHeader.ProcessID(), 0); }

void TIETFSysLogMessage::SetProcessID(int32_t AValue) {
  FHeader.SetProcessID(AValue > 0 ? std::to_string(AValue) : std::string("-"));
}

std::string TIETFSysLogMessage::TimeStampString() const {
  return DateTimeToISOString(FHeader.UTCTimeStamp(), FHeader.UTCOffset());
}

std::string TIETFSysLogMessage::EncodedMessage() const {
  std::string out;
  AppendEncodedMessage(out);
  return out;
}

void TIETFSysLogMessage::AppendEncodedMessage(std::string &AOut) const {
  AppendText(AOut, FStructuredData.EncodedData());
}

void TIETFSysLogMessage::AppendText(std::string &AOut, const std::string &AStructuredData) const {
  FPriority.AppendTo(AOut, true);
  FHeader.AppendTo(AOut);
  AOut += ' ';
  AOut += AStructuredData;
  AOut += ' ';
  AOut += FText;
}

void TIETFSysLogMessage::SetEncodedMessage(const std::string &AValue) {
  ParseEncodedMessage(AValue, nullptr);
}

TWireFields TIETFSysLogMessage::ReadEncodedMessage(const std::string &AValue) {
  TWireFields fields;
  ParseEncodedMessage(AValue, &fields);
  return fields;
}

void TIETFSysLogMessage::ParseEncodedMessage(const std::string &AValue, TWireFields *AFields) {
  FStructuredData.Clear();
  const size_t p = ParsePriority(AValue, FPriority);
  const std::string_view text = std::string_view(AValue).substr(p);

  // VERSION TIMESTAMP HOSTNAME APP-NAME PROCID MSGID, each ended by one blank;
  // itemEnd holds where each ends in text, its blank included.
  size_t itemEnd[6];
  size_t pos = 0;
  for (int item = 0; item < 5; ++item) {
    const size_t blank = text.find(' ', pos);
    if (blank == std::string_view::npos)
      throw EListError(Format("List index out of bounds (%d)", item + 1));
    pos = blank + 1;
    itemEnd[item] = pos;
  }
  const size_t sixthEnd = text.find(' ', pos);
  itemEnd[5] = sixthEnd == std::string_view::npos ? text.size() : sixthEnd + 1;
  const std::string_view header = text.substr(0, sixthEnd);
  const std::string_view rest = text.substr(itemEnd[5]);

  FHeader.SetEncodedValue(header);
  // STRUCTURED-DATA, then a blank before the text or the end of the line; the
  // text is the rest as it stands.
  size_t end = 0;
  if (const TStructuredDataRead read = sdreader::ReadBeforeText(rest, FStructuredData, end); !read.IsRead())
    throw EStructuredDataError(read);
  const size_t textStart = std::min(end + 1, rest.size());
  FText.assign(rest.substr(textStart));

  if (AFields) {
    static constexpr std::string_view HeaderKeys[6] = {"version", "timeStamp", "host",
                                                       "process", "processId", "messageId"};
    AFields->assign({{"priority", 0, p}});
    size_t begin = p;
    for (int item = 0; item < 6; ++item) {
      AFields->push_back({HeaderKeys[item], begin, p + itemEnd[item]});
      begin = p + itemEnd[item];
    }
    AFields->push_back({"structuredData", begin, begin + textStart});
    AFields->push_back({"text", begin + textStart, AValue.size()});
  }
}

std::string TIETFSysLogMessage::ToString() const {
  const int64_t totalMinutes = FHeader.UTCOffset().TotalMinutes();
  std::string out = "Type=";
  out += MessageTypeToString(smtIETF);
  out += "|DestinationHost=" + EscapeSyslogText(FDestinationHost);
  out += "|DestinationPort=" + std::to_string(FDestinationPort);
  out += "|Host=" + EscapeSyslogText(FHeader.Host());
  out += "|Process=" + EscapeSyslogText(FHeader.Application());
  out += "|Text=" + EscapeSyslogText(FText);
  out += "|ProcessID=" + FHeader.ProcessID();
  out += "|Facility=" + std::to_string(FacilityToInt(Facility()));
  out += "|Severity=" + std::to_string(SeverityToInt(Severity()));
  out += "|TimeStamp=" + DateTimeToRecordString(FHeader.UTCTimeStamp());
  out += "|Offset=" + std::to_string(totalMinutes / 60) + ":" + std::to_string(std::llabs(totalMinutes % 60));
  out += "|MessageID=" + FHeader.MessageID();
  out += "|Version=" + FHeader.Version();
  out += "|SD=" + EscapeSyslogText(FStructuredData.EncodedData());
  return out;
}

void TIETFSysLogMessage::ReadRecord(const std::string &AStringValue) {
  const TRecordItems items(AStringValue);
  const std::string_view type = items.Value("Type");
  if (!IsMessageType(type, smtIETF))
    throw ESyslogParseError(Format("Invalid Message Type %s", std::string(type)));
  ReadCommonRecordItems(items, *this);
  FHeader.SetProcessID(std::string(items.Value("ProcessID")));
  FHeader.SetUTCTimeStamp(RecordTimeStamp(items).value_or(NowUTC()));
  FHeader.SetMessageID(std::string(items.Value("MessageID")));
  FHeader.SetVersion(std::string(items.Value("Version")));
  FStructuredData.SetEncodedData(UnescapeSyslogText(items.Value("SD")));
}
