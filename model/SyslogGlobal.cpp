#include "model/SyslogGlobal.h"

#include "foundation/AsciiText.h"

namespace {

constexpr std::array<std::string_view, 5> TransportTexts = {"UDP", "TCP", "TLSv1", "TLSv1.1", "TLSv1.2"};
constexpr std::array<std::string_view, 5> TransportLogNames = {"UDP", "TCP", "TLS 1.0", "TLS 1.1", "TLS 1.2"};
constexpr std::array<std::string_view, 5> DelimiterTexts = {"", "\\r\\n", "\\0", "\\r", "\\n"};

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

TSyslogFacility StringToFacility(std::string_view AText) {
  for (size_t i = 0; i < SyslogFacilityNames.size(); ++i)
    if (SyslogFacilityNames[i] == AText)
      return static_cast<TSyslogFacility>(i);
  return sfLocalUseSeven;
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

TSyslogSeverity StringToSeverity(std::string_view AText) {
  for (size_t i = 0; i < SyslogSeverityNames.size(); ++i)
    if (SyslogSeverityNames[i] == AText)
      return static_cast<TSyslogSeverity>(i);
  return slDebug;
}

std::string TransportToString(TSysLogTransport ATransport) {
  const auto code = static_cast<size_t>(ATransport);
  return std::string(code >= 1 && code <= 4 ? TransportTexts[code] : TransportTexts[0]);
}

std::string DelimiterToString(TSyslogDelimiter ADelimiter) {
  const auto code = static_cast<size_t>(ADelimiter);
  return std::string(code >= 1 && code <= 4 ? DelimiterTexts[code] : DelimiterTexts[0]);
}

std::string TransportLogName(TSysLogTransport ATransport) {
  const auto code = static_cast<size_t>(ATransport);
  return std::string(code >= 1 && code <= 4 ? TransportLogNames[code] : TransportLogNames[0]);
}

bool TryStringToDelimiter(std::string_view AText, TSyslogDelimiter &ADelimiter) {
  for (size_t code = 1; code < DelimiterTexts.size(); ++code)
    if (DelimiterTexts[code] == AText) {
      ADelimiter = static_cast<TSyslogDelimiter>(code);
      return true;
    }
  return false;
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
