#include "model/SyslogGlobal.h"

#include "foundation/AsciiText.h"

namespace {

// Every spelling of a transport, one row per value in enum order: the display
// text, the engine's XML file, the receiver JSON and the engine's log lines.
struct TTransportSpelling {
  std::string_view Display;
  std::string_view Xml;
  std::string_view Json;
  std::string_view Log;
};
constexpr std::array<TTransportSpelling, 5> TransportSpellings = {
    {{"UDP", "UDP", "UDP", "UDP"},
     {"TCP", "TCP", "TCP", "TCP"},
     {"TLSv1", "TLSv1.0", "TLS1.0", "TLS 1.0"},
     {"TLSv1.1", "TLSv1.1", "TLS1.1", "TLS 1.1"},
     {"TLSv1.2", "TLSv1.2", "TLS1.2", "TLS 1.2"}}};

// Every spelling of a delimiter, one row per value in enum order: the display
// text (also the engine's XML file) and the receiver JSON, all with literal
// backslashes. The trap: "\\n" is LF in the XML file but CR LF in receiver JSON.
struct TDelimiterSpelling {
  std::string_view Display;
  std::string_view Json;
};
constexpr std::array<TDelimiterSpelling, 5> DelimiterSpellings = {
    {{"", ""}, {"\\r\\n", "\\n"}, {"\\0", "\\0"}, {"\\r", "\\CR"}, {"\\n", "\\LF"}}};

// The message types in enum order.
constexpr std::array<std::string_view, 3> MessageTypeSpellings = {"BSD", "IETF", "TXT"};

// The row of a stored value; an out-of-range value reads as the first row.
template <class TSpelling, size_t N, class TEnum>
const TSpelling &SpellingOf(const std::array<TSpelling, N> &ATable, TEnum AValue) {
  const auto code = static_cast<size_t>(AValue);
  return code < N ? ATable[code] : ATable[0];
}

struct TEscape {
  std::string_view Plain;
  std::string_view Escaped;
};

// The order matters: unescaping runs the same steps, and the escape texts
// themselves hold no character that a later step would touch.
constexpr std::array<TEscape, 6> RecordEscapes = {{{"=", "\\0x3D"},
                                                   {"|", "\\0x7C"},
                                                   {"\x03", "\\0x03"},
                                                   {"\x04", "\\0x04"},
                                                   {"\n", "\\0x0A"},
                                                   {"\r", "\\0x0D"}}};

// The enumerator whose name in ANames (indexed by value) is AText exactly.
template <class TNames, class TEnum>
bool TryNameToEnum(const TNames &ANames, std::string_view AText, TEnum &AValue) {
  for (size_t i = 0; i < ANames.size(); ++i)
    if (EqualsShortText(ANames[i], AText)) {
      AValue = static_cast<TEnum>(i);
      return true;
    }
  return false;
}

} // namespace

TSyslogFacility IntToFacility(uint16_t ACode) {
  return ACode <= 22 ? static_cast<TSyslogFacility>(ACode) : sfLocalUseSeven;
}

uint16_t FacilityToInt(TSyslogFacility AFacility) {
  const auto code = static_cast<uint16_t>(AFacility);
  return code <= 22 ? code : 23;
}

std::string FacilityToString(TSyslogFacility AFacility) {
  return std::string(SyslogFacilityNames[FacilityToInt(AFacility)]);
}

bool TryStringToFacility(std::string_view AText, TSyslogFacility &AFacility) {
  return TryNameToEnum(SyslogFacilityNames, AText, AFacility);
}

TSyslogFacility StringToFacility(std::string_view AText) {
  TSyslogFacility facility = sfLocalUseSeven;
  return TryStringToFacility(AText, facility) ? facility : sfLocalUseSeven;
}

uint16_t CodeOf(int32_t AValue) {
  return AValue < 0 || AValue > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(AValue);
}

TSyslogSeverity IntToSeverity(uint16_t ACode) {
  return ACode <= 6 ? static_cast<TSyslogSeverity>(ACode) : slDebug;
}

uint16_t SeverityToInt(TSyslogSeverity ASeverity) {
  const auto code = static_cast<uint16_t>(ASeverity);
  return code <= 6 ? code : 7;
}

std::string SeverityToString(TSyslogSeverity ASeverity) {
  return std::string(SyslogSeverityNames[SeverityToInt(ASeverity)]);
}

bool TryStringToSeverity(std::string_view AText, TSyslogSeverity &ASeverity) {
  return TryNameToEnum(SyslogSeverityNames, AText, ASeverity);
}

TSyslogSeverity StringToSeverity(std::string_view AText) {
  TSyslogSeverity severity = slDebug;
  return TryStringToSeverity(AText, severity) ? severity : slDebug;
}

std::string TransportToString(TSysLogTransport ATransport) {
  return std::string(SpellingOf(TransportSpellings, ATransport).Display);
}

std::string DelimiterToString(TSyslogDelimiter ADelimiter) {
  return std::string(SpellingOf(DelimiterSpellings, ADelimiter).Display);
}

std::string TransportLogName(TSysLogTransport ATransport) {
  return std::string(SpellingOf(TransportSpellings, ATransport).Log);
}

bool TryStringToDelimiter(std::string_view AText, TSyslogDelimiter &ADelimiter) {
  for (size_t code = 1; code < DelimiterSpellings.size(); ++code)
    if (DelimiterSpellings[code].Display == AText) {
      ADelimiter = static_cast<TSyslogDelimiter>(code);
      return true;
    }
  return false;
}

std::string TransportToXml(TSysLogTransport ATransport) {
  return std::string(SpellingOf(TransportSpellings, ATransport).Xml);
}

TSysLogTransport TransportFromXml(std::string_view AText) {
  for (size_t code = 1; code < TransportSpellings.size(); ++code)
    if (EqualsIgnoreCaseAscii(TransportSpellings[code].Xml, AText))
      return static_cast<TSysLogTransport>(code);
  return sltUDP;
}

std::string TransportToJson(TSysLogTransport ATransport) {
  return std::string(SpellingOf(TransportSpellings, ATransport).Json);
}

TSysLogTransport TransportFromJson(std::string_view AText) {
  for (size_t code = 1; code < TransportSpellings.size(); ++code)
    if (TransportSpellings[code].Json == AText)
      return static_cast<TSysLogTransport>(code);
  return sltUDP;
}

std::string DelimiterToXml(TSyslogDelimiter ADelimiter) { return DelimiterToString(ADelimiter); }

TSyslogDelimiter DelimiterFromXml(std::string_view AText) {
  TSyslogDelimiter delimiter = sdlNone;
  return TryStringToDelimiter(TrimBlanks(AText), delimiter) ? delimiter : sdlNone;
}

std::string DelimiterToJson(TSyslogDelimiter ADelimiter) {
  return std::string(SpellingOf(DelimiterSpellings, ADelimiter).Json);
}

TSyslogDelimiter DelimiterFromJson(std::string_view AText) {
  if (IsBlank(AText))
    return sdlNone;
  for (size_t code = 1; code < DelimiterSpellings.size(); ++code)
    if (DelimiterSpellings[code].Json == AText)
      return static_cast<TSyslogDelimiter>(code);
  // Any other text a receiver names stands for CR LF.
  return sdlNewLine;
}

std::string_view MessageTypeToString(TSyslogMessageType AType) {
  return SpellingOf(MessageTypeSpellings, AType);
}

bool IsMessageType(std::string_view AText, TSyslogMessageType AType) {
  return AText == MessageTypeToString(AType);
}

bool IsMessageTypeIgnoringCase(std::string_view AText, TSyslogMessageType AType) {
  return EqualsIgnoreCaseAscii(AText, MessageTypeToString(AType));
}

std::string EscapeSyslogText(std::string_view AText) {
  std::string out(AText);
  for (const auto &step : RecordEscapes)
    if (out.find(step.Plain) != std::string::npos)
      out = ReplaceAll(out, step.Plain, step.Escaped);
  return out;
}

std::string UnescapeSyslogText(std::string_view AText) {
  std::string out(AText);
  for (const auto &step : RecordEscapes)
    if (out.find(step.Escaped) != std::string::npos)
      out = ReplaceAll(out, step.Escaped, step.Plain);
  return out;
}
