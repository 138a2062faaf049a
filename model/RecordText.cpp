#include "model/RecordText.h"

#include "foundation/AsciiText.h"
#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "model/json/Json.h"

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

bool ReadFlag(std::string_view AField, std::string_view AText, TEmptyFlag AEmpty) {
  if (AText.empty() && AEmpty == TEmptyFlag::False)
    return false;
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

std::string NumberText(const TJSONValue &AValue) {
  return AValue.IsNumber() || AValue.IsString() ? AValue.Value() : AValue.ToJSON();
}

void ReadJSONFlag(const TJSONObject &AObject, std::string_view AKey, bool &AFlag, TEmptyFlag AEmpty) {
  if (const TJSONValue *value = AObject.GetValue(AKey); value && !value->IsNull())
    AFlag = ReadFlag(AKey, NumberText(*value), AEmpty);
}

namespace {

// ACount decimal digits of AText from APos, advancing APos; nothing when any is
// missing or not a digit.
std::optional<int> Digits(std::string_view AText, size_t &APos, size_t ACount) {
  if (APos + ACount > AText.size())
    return std::nullopt;
  int value = 0;
  for (size_t i = 0; i < ACount; ++i, ++APos) {
    const char c = AText[APos];
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool Skip(std::string_view AText, size_t &APos, std::string_view AOneOf) {
  if (APos >= AText.size() || AOneOf.find(AText[APos]) == std::string_view::npos)
    return false;
  ++APos;
  return true;
}

// "hh:nn:ss" and an optional ".z" to ".zzz" from APos; nothing when the text
// there is not that shape or the time does not exist.
std::optional<TTimeOfDay> TimeOfDayAt(std::string_view AText, size_t &APos) {
  TTimeOfDay time;
  std::optional<int> hour = Digits(AText, APos, 2);
  if (!hour || !Skip(AText, APos, ":"))
    return std::nullopt;
  std::optional<int> minute = Digits(AText, APos, 2);
  if (!minute || !Skip(AText, APos, ":"))
    return std::nullopt;
  std::optional<int> second = Digits(AText, APos, 2);
  if (!second || *hour > 23 || *minute > 59 || *second > 59)
    return std::nullopt;
  time.Hour = *hour;
  time.Minute = *minute;
  time.Second = *second;
  if (Skip(AText, APos, ".")) {
    int scale = 100;
    const size_t first = APos;
    for (; APos < AText.size() && AText[APos] >= '0' && AText[APos] <= '9'; ++APos, scale /= 10) {
      if (APos - first == 3)
        return std::nullopt;
      time.Millisecond += (AText[APos] - '0') * scale;
    }
    if (APos == first)
      return std::nullopt;
  }
  return time;
}

} // namespace

TISOTimeStamp ReadISOTimeStamp(std::string_view AField, std::string_view AText) {
  auto refuse = [&]() -> EFieldValueError {
    return EFieldValueError(AField, AText,
                            "an ISO 8601 time stamp \"YYYY-MM-DDThh:mm:ss.zzz\" with \"Z\" or an offset "
                            "\"+hh:mm\"");
  };
  size_t pos = 0;
  const std::optional<int> year = Digits(AText, pos, 4);
  const bool dash1 = Skip(AText, pos, "-");
  const std::optional<int> month = Digits(AText, pos, 2);
  const bool dash2 = Skip(AText, pos, "-");
  const std::optional<int> day = Digits(AText, pos, 2);
  if (!year || !dash1 || !month || !dash2 || !day || !Skip(AText, pos, "Tt "))
    throw refuse();
  const std::optional<TTimeOfDay> time = TimeOfDayAt(AText, pos);
  TDateTime wallClock = 0;
  if (!time || !TryEncodeDateTime(*year, *month, *day, time->Hour, time->Minute, time->Second,
                                  time->Millisecond, wallClock))
    throw refuse();
  TISOTimeStamp stamp;
  if (Skip(AText, pos, "Zz")) {
    if (pos != AText.size())
      throw refuse();
    stamp.UTC = wallClock;
    return stamp;
  }
  const bool negative = pos < AText.size() && AText[pos] == '-';
  if (!Skip(AText, pos, "+-"))
    throw refuse();
  const std::optional<int> hours = Digits(AText, pos, 2);
  const bool colon = Skip(AText, pos, ":");
  const std::optional<int> minutes = Digits(AText, pos, 2);
  if (!hours || !colon || !minutes || *hours > 23 || *minutes > 59 || pos != AText.size())
    throw refuse();
  const int64_t offset = (*hours * 60LL + *minutes) * (negative ? -1 : 1);
  stamp.Offset = TTimeSpan::FromMinutes(offset);
  stamp.UTC = IncMilliSecond(wallClock, -offset * 60 * 1000);
  // Every form writes the instant in UTC with four digits of year.
  int utcYear, utcMonth, utcDay;
  DecodeDate(stamp.UTC, utcYear, utcMonth, utcDay);
  if (utcYear < 1 || utcYear > 9999)
    throw EFieldValueError(AField, AText, "a time stamp whose instant in UTC lies in the years 0001 to 9999");
  return stamp;
}

TMonthDay ReadMonthDay(std::string_view AField, std::string_view AText) {
  size_t pos = 0;
  const std::optional<int> month = Digits(AText, pos, 2);
  const std::optional<int> day = Digits(AText, pos, 2);
  // A leap year holds every day a month can have.
  if (!month || !day || pos != AText.size() || !IsValidDateTime(2000, *month, *day, 0, 0, 0, 0))
    throw EFieldValueError(AField, AText, "a month and day \"MMDD\"");
  return {*month, *day};
}

TTimeOfDay ReadTimeOfDay(std::string_view AField, std::string_view AText) {
  size_t pos = 0;
  const std::optional<TTimeOfDay> time = TimeOfDayAt(AText, pos);
  if (!time || pos != AText.size())
    throw EFieldValueError(AField, AText, "a time of day \"hh:nn:ss\"");
  return *time;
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
