#include "model/MessageHeaderRules.h"

#include "foundation/Format.h"
#include "foundation/platform/DateTime.h"

#include <cstdlib>

namespace {

// The code point starting at APos of a UTF-8 text and its length in bytes; a
// byte that starts no valid sequence counts as one character of its own.
char32_t NextCodePoint(std::string_view AText, size_t APos, size_t &ALength) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(AText[i]); };
  const unsigned char lead = byte(APos);
  ALength = 1;
  if (lead < 0x80)
    return lead;
  size_t length = 0;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return 0xFFFD;
  }
  if (APos + length > AText.size())
    return 0xFFFD;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(APos + i);
    if ((next & 0xC0) != 0x80)
      return 0xFFFD;
    value = (value << 6) | (next & 0x3F);
  }
  ALength = length;
  return value;
}

// A blank of any script (space separators), a line or paragraph separator, or
// a control character (C0, DEL, C1).
bool BreaksWord(char32_t c) {
  return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool IsPrintableAscii(unsigned char c) { return c >= 33 && c <= 126; }

// RFC 5424's VERSION: a digit 1 to 9 and at most two more digits.
bool IsVersion(std::string_view AText) {
  if (AText.empty() || AText.size() > 3 || AText.front() < '1' || AText.front() > '9')
    return false;
  for (char c : AText)
    if (c < '0' || c > '9')
      return false;
  return true;
}

std::string NotOnWireFault(std::string_view AKey, const std::string &AText) {
  return Format("%s \"%s\" holds a character above U+00FF, which the wire's one byte per character cannot "
                "carry",
                std::string(AKey), AText);
}

std::string FieldFault(std::string_view AKey, const std::string &AText, TSysLogMessageKind AKind) {
  switch (HeaderTextFault(AText, AKind)) {
  case THeaderTextFault::NotOneWord:
    return Format(
        "%s \"%s\" holds a blank or a control character: a header field goes on the wire as one word",
        std::string(AKey), AText);
  case THeaderTextFault::NotPrintableAscii:
    return Format("%s \"%s\" holds a character outside printable US-ASCII, which an IETF header cannot carry",
                  std::string(AKey), AText);
  case THeaderTextFault::NotOnWire:
    return NotOnWireFault(AKey, AText);
  case THeaderTextFault::None:
    break;
  }
  return {};
}

// The fields beyond the header that go on the wire: structured data and text.
std::string BodyFault(const TBaseSysLogMessage &AMessage) {
  if (AMessage.Kind() == TSysLogMessageKind::IETF && !AMessage.SendMessageOnly()) {
    const std::string data = static_cast<const TIETFSysLogMessage &>(AMessage).StructuredData().EncodedData();
    if (!WireCarries(data))
      return NotOnWireFault("structuredData", data);
  }
  if (!WireCarries(AMessage.MessageContent()))
    return NotOnWireFault("text", AMessage.MessageContent());
  return {};
}

std::string IETFFault(const TIETFSysLogMessage &AMessage) {
  const TIETFSyslogHeader &header = AMessage.Header();
  if (!IsVersion(header.Version()))
    return Format("version \"%s\" is not a number from 1 to 999", header.Version());
  const struct {
    std::string_view Key;
    const std::string &Text;
  } fields[] = {{"host", header.Host()},
                {"process", header.Application()},
                {"processId", header.ProcessID()},
                {"messageId", header.MessageID()}};
  for (const auto &field : fields)
    if (std::string fault = FieldFault(field.Key, field.Text, TSysLogMessageKind::IETF); !fault.empty())
      return fault;
  const int64_t minutes = header.UTCOffset().TotalMinutes();
  if (std::llabs(minutes) / 60 > 23)
    return Format("offset %s%.2d:%.2d has an hour outside -23 to 23", minutes < 0 ? "-" : "+",
                  static_cast<int>(std::llabs(minutes) / 60), static_cast<int>(std::llabs(minutes) % 60));
  // A time stamp not set is written as the time of sending; one more than a day
  // before the year's end cannot pass it at any offset the rule takes.
  static const TDateTime lastSafeDay = EncodeDateTime(9999, 12, 30, 0, 0, 0, 0);
  if (header.UTCTimeStamp() >= lastSafeDay) {
    int year, month, day;
    DecodeDate(IncMilliSecond(header.UTCTimeStamp(), minutes * 60 * 1000), year, month, day);
    if (year > 9999)
      return Format("timeStamp %s would be written past the year 9999", AMessage.TimeStampString());
  }
  return {};
}

} // namespace

THeaderTextFault HeaderTextFault(std::string_view AText, TSysLogMessageKind AKind) {
  bool ascii = true;
  for (size_t pos = 0, length = 0; pos < AText.size(); pos += length) {
    if (BreaksWord(NextCodePoint(AText, pos, length)))
      return THeaderTextFault::NotOneWord;
    for (size_t i = pos; i < pos + length; ++i)
      ascii = ascii && IsPrintableAscii(static_cast<unsigned char>(AText[i]));
  }
  if (AKind == TSysLogMessageKind::IETF)
    return ascii ? THeaderTextFault::None : THeaderTextFault::NotPrintableAscii;
  return WireCarries(AText) ? THeaderTextFault::None : THeaderTextFault::NotOnWire;
}

bool WireCarries(std::string_view AText) {
  // U+0080..U+00FF are the two-byte sequences led by C2 and C3; any other byte
  // from 0x80 up starts a larger character or is no UTF-8.
  for (size_t i = 0; i < AText.size(); ++i) {
    const auto c = static_cast<unsigned char>(AText[i]);
    if (c < 0x80)
      continue;
    if ((c != 0xC2 && c != 0xC3) || i + 1 == AText.size() ||
        (static_cast<unsigned char>(AText[i + 1]) & 0xC0) != 0x80)
      return false;
    ++i;
  }
  return true;
}

std::string MessageHeaderFault(const TBaseSysLogMessage &AMessage) {
  if (AMessage.SendMessageOnly())
    return AMessage.MessageContent().empty()
               ? std::string(
                     "text is empty: a text-only message is its text, and an empty frame is no message")
               : BodyFault(AMessage);
  if (AMessage.Kind() == TSysLogMessageKind::IETF) {
    if (std::string fault = IETFFault(static_cast<const TIETFSysLogMessage &>(AMessage)); !fault.empty())
      return fault;
    return BodyFault(AMessage);
  }
  for (const auto &[key, text] : {std::pair<std::string_view, std::string>{"host", AMessage.Host()},
                                  std::pair<std::string_view, std::string>{"process", AMessage.Process()}})
    if (std::string fault = FieldFault(key, text, TSysLogMessageKind::BSD); !fault.empty())
      return fault;
  return BodyFault(AMessage);
}
