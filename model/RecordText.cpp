#include "model/RecordText.h"

#include "foundation/AsciiText.h"
#include "foundation/Format.h"
#include "foundation/Utilities.h"

#include <limits>

namespace recordtext {

EFieldValueError::EFieldValueError(std::string_view AField, std::string_view AValue,
                                   std::string_view AExpected)
    : ESyslogParseError(
          Format("%s \"%s\" is not %s", std::string(AField), std::string(AValue), std::string(AExpected))),
      FField(AField), FValue(AValue) {}

int64_t ReadWholeNumber(std::string_view AField, std::string_view AText, int64_t AMin, int64_t AMax) {
  int64_t value = 0;
  if (!TUtilities::TryStrToInt64(AText, value) || value < AMin || value > AMax)
    throw EFieldValueError(AField, AText,
                           Format("a whole number from %lld to %lld", static_cast<long long>(AMin),
                                  static_cast<long long>(AMax)));
  return value;
}

int32_t ReadInt32(std::string_view AField, std::string_view AText) {
  return static_cast<int32_t>(ReadWholeNumber(AField, AText, std::numeric_limits<int32_t>::min(),
                                              std::numeric_limits<int32_t>::max()));
}

uint16_t ReadPort(std::string_view AField, std::string_view AText) {
  return static_cast<uint16_t>(ReadWholeNumber(AField, AText, 1, 65535));
}

bool ReadFlag(std::string_view AField, std::string_view AText) {
  for (const char *yes : {"T", "TRUE", "1"})
    if (EqualsIgnoreCaseAscii(AText, yes))
      return true;
  for (const char *no : {"F", "FALSE", "0"})
    if (EqualsIgnoreCaseAscii(AText, no))
      return false;
  throw EFieldValueError(AField, AText, "a flag (T, True, 1, F, False or 0)");
}

TDateTime ReadRecordDateTime(std::string_view AField, std::string_view AText) {
  // "YYYY-MM-DD hh:nn:ss" and an optional ".z" to ".zzz".
  static constexpr std::string_view pattern = "dddd-dd-dd dd:dd:dd";
  bool ok = AText.size() >= pattern.size() && AText.size() != pattern.size() + 1 &&
            AText.size() <= pattern.size() + 4;
  int values[7] = {0, 0, 0, 0, 0, 0, 0};
  int field = 0;
  for (size_t i = 0; ok && i < pattern.size(); ++i) {
    const char c = AText[i];
    if (pattern[i] == 'd') {
      ok = c >= '0' && c <= '9';
      values[field] = values[field] * 10 + (c - '0');
    } else {
      ok = c == pattern[i] || (i == 10 && c == 'T');
      ++field;
    }
  }
  if (ok && AText.size() > pattern.size()) {
    ok = AText[pattern.size()] == '.';
    int scale = 100;
    for (size_t i = pattern.size() + 1; ok && i < AText.size(); ++i, scale /= 10) {
      ok = AText[i] >= '0' && AText[i] <= '9';
      values[6] += (AText[i] - '0') * scale;
    }
  }
  TDateTime result = 0;
  if (!ok ||
      !TryEncodeDateTime(values[0], values[1], values[2], values[3], values[4], values[5], values[6], result))
    throw EFieldValueError(AField, AText, "a date and time \"YYYY-MM-DD hh:nn:ss.zzz\"");
  return result;
}

TISOTimeStamp ReadISOTimeStamp(std::string_view AField, std::string_view AText) {
  // "YYYY-MM-DDThh:mm:ss", an optional ".z" to ".zzz", then the zone.
  static constexpr std::string_view pattern = "dddd-dd-ddTdd:dd:dd";
  int values[7] = {0, 0, 0, 0, 0, 0, 0};
  bool ok = AText.size() > pattern.size();
  int field = 0;
  auto digit = [&](size_t i) { return AText[i] >= '0' && AText[i] <= '9'; };
  for (size_t i = 0; ok && i < pattern.size(); ++i) {
    if (pattern[i] == 'd') {
      ok = digit(i);
      values[field] = values[field] * 10 + (AText[i] - '0');
    } else {
      ok = AText[i] == pattern[i] || (i == 10 && (AText[i] == 't' || AText[i] == ' '));
      ++field;
    }
  }
  size_t pos = pattern.size();
  if (ok && AText[pos] == '.') {
    ++pos;
    int scale = 100;
    const size_t first = pos;
    while (pos < AText.size() && digit(pos) && pos - first < 3) {
      values[6] += (AText[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    ok = pos > first;
  }
  int64_t offsetMinutes = 0;
  if (ok && pos < AText.size() && (AText[pos] == 'Z' || AText[pos] == 'z')) {
    ok = pos + 1 == AText.size();
  } else if (ok && pos < AText.size() && (AText[pos] == '+' || AText[pos] == '-')) {
    // "+hh:mm"
    ok = AText.size() == pos + 6 && digit(pos + 1) && digit(pos + 2) && AText[pos + 3] == ':' &&
         digit(pos + 4) && digit(pos + 5);
    if (ok) {
      const int hours = (AText[pos + 1] - '0') * 10 + (AText[pos + 2] - '0');
      const int minutes = (AText[pos + 4] - '0') * 10 + (AText[pos + 5] - '0');
      ok = hours <= 23 && minutes <= 59;
      offsetMinutes = (AText[pos] == '-' ? -1 : 1) * (hours * 60LL + minutes);
    }
  } else {
    ok = false;
  }
  TDateTime wallClock = 0;
  if (!ok || !TryEncodeDateTime(values[0], values[1], values[2], values[3], values[4], values[5], values[6],
                                wallClock))
    throw EFieldValueError(AField, AText,
                           "an ISO 8601 time stamp \"YYYY-MM-DDThh:mm:ss.zzz\" with \"Z\" or "
                           "an offset \"+hh:mm\"");
  TISOTimeStamp result;
  result.Offset = TTimeSpan::FromMinutes(offsetMinutes);
  result.UTC = IncMilliSecond(wallClock, -offsetMinutes * 60 * 1000);
  // Every form writes the instant in UTC with four digits of year.
  int year, month, day;
  DecodeDate(result.UTC, year, month, day);
  if (year < 1 || year > 9999)
    throw EFieldValueError(AField, AText, "a time stamp whose instant in UTC lies in the years 0001 to 9999");
  return result;
}

TTimeSpan ReadOffset(std::string_view AHourField, std::string_view AHours, std::string_view AMinuteField,
                     std::string_view AMinutes) {
  const int64_t hours = ReadWholeNumber(AHourField, AHours, -23, 23);
  int64_t minutes = 0;
  if (hours == 0) {
    minutes = ReadWholeNumber(AMinuteField, AMinutes, -59, 59);
  } else {
    // The hours carry the sign: a negative minute count beside them names no
    // offset the writer writes.
    if (!TUtilities::TryStrToInt64(AMinutes, minutes) || minutes < 0 || minutes > 59)
      throw EFieldValueError(AMinuteField, AMinutes,
                             Format("a whole number from 0 to 59 beside %s %lld", std::string(AHourField),
                                    static_cast<long long>(hours)));
    if (hours < 0)
      minutes = -minutes;
  }
  return TTimeSpan::FromMinutes(hours * 60 + minutes);
}

std::optional<int32_t> ParseInt32(std::string_view AText) {
  int32_t value = 0;
  if (!TUtilities::TryStrToInt(AText, value))
    return std::nullopt;
  return value;
}

int32_t StrToIntDef(std::string_view AText, int32_t ADefault) {
  return TUtilities::StrToIntDef(AText, ADefault);
}

bool ReadXmlFlag(std::string_view AText) {
  return AText == "1" || EqualsIgnoreCaseAscii(AText, "T") || EqualsIgnoreCaseAscii(AText, "TRUE");
}

bool ReadTrueText(std::string_view AText) { return EqualsIgnoreCaseAscii(AText, "TRUE"); }

namespace {
// Byte offset of the character with the given 0-based index, or the text's size.
size_t CharOffset(std::string_view AText, size_t AIndex) {
  size_t pos = 0;
  while (pos < AText.size() && AIndex > 0) {
    ++pos;
    while (pos < AText.size() && (static_cast<unsigned char>(AText[pos]) & 0xC0) == 0x80)
      ++pos;
    --AIndex;
  }
  return pos;
}
} // namespace

std::string Chars(std::string_view AText, size_t AFirst, size_t ACount) {
  if (AFirst == 0)
    return {};
  const size_t begin = CharOffset(AText, AFirst - 1);
  const size_t end = begin + CharOffset(AText.substr(begin), ACount);
  return std::string(AText.substr(begin, end - begin));
}

} // namespace recordtext
