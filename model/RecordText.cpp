/*
 * Reads the texts of record fields (numbers, flags, dates, times, offsets) and raises
 * EFieldValueError for one that does not fit. The date and time readers share a cursor: small
 * helpers move a position forward through the text and return nothing on a mismatch. The public
 * reader then checks that the position reached the end, so trailing characters are refused, and
 * has the calendar checked where there is a date. No state is kept between calls.
 */
#include "model/RecordText.h"

#include "foundation/AsciiText.h"
#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "model/json/Json.h"

#include <limits>
#include <optional>

namespace recordtext {

// The message reads, for a port of 70000: port "70000" is not a whole number from 1 to 65535.
EFieldValueError::EFieldValueError(std::string_view AField, std::string_view AValue,
                                   std::string_view AExpected)
    : ESyslogParseError(
          Format("%s \"%s\" is not %s", std::string(AField), std::string(AValue), std::string(AExpected))),
      FField(AField), FValue(AValue) {}

// Both bounds are inclusive. The narrower readers below pass the limits of their own type, which
// is why their casts cannot lose digits.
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
  // An empty text is a plain false, not a fault.
  if (AText.empty())
    return false;
  for (const char *yes : {"T", "TRUE", "1"})
    if (EqualsIgnoreCaseAscii(AText, yes))
      return true;
  for (const char *no : {"F", "FALSE", "0"})
    if (EqualsIgnoreCaseAscii(AText, no))
      return false;
  throw EFieldValueError(AField, AText, "a flag (T, True, 1, F, False or 0)");
}

// A JSON true has no number or string form, so it goes out as its JSON text, which ReadFlag
// matches without regard to case.
std::string NumberText(const TJSONValue &AValue) {
  return AValue.IsNumber() || AValue.IsString() ? AValue.Value() : AValue.ToJSON();
}

// An absent or null key leaves AFlag as the caller set it, so the default stands; a value that is
// refused raises before AFlag changes.
void ReadJSONFlag(const TJSONObject &AObject, std::string_view AKey, bool &AFlag) {
  if (const TJSONValue *value = AObject.GetValue(AKey); value && !value->IsNull())
    AFlag = ReadFlag(AKey, NumberText(*value));
}

namespace {

// ACount decimal digits of AText from APos, advancing APos; nothing when any is
// missing or not a digit.
std::optional<int> Digits(std::string_view AText, size_t &APos, size_t ACount) {
  // Checked before the loop so that indexing stays inside the text. A non-digit found later leaves
  // APos partway, so a caller must give up on the text once this returns nothing.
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

// Takes one character if it is among AOneOf. On a mismatch APos stays put, which lets callers try
// an optional part such as a fraction or "Z" and go on from the same place.
bool Skip(std::string_view AText, size_t &APos, std::string_view AOneOf) {
  if (APos >= AText.size() || AOneOf.find(AText[APos]) == std::string_view::npos)
    return false;
  ++APos;
  return true;
}

// Digits as read, not yet checked against the calendar: month 13 gets this far and is refused by
// TryEncodeDateTime in the readers.
struct TDate {
  int Year = 0;
  int Month = 0;
  int Day = 0;
};

// "YYYY-MM-DD" from APos; nothing when the text there is not that shape.
std::optional<TDate> DateAt(std::string_view AText, size_t &APos) {
  const std::optional<int> year = Digits(AText, APos, 4);
  if (!year || !Skip(AText, APos, "-"))
    return std::nullopt;
  const std::optional<int> month = Digits(AText, APos, 2);
  if (!month || !Skip(AText, APos, "-"))
    return std::nullopt;
  const std::optional<int> day = Digits(AText, APos, 2);
  if (!day)
    return std::nullopt;
  return TDate{*year, *month, *day};
}

// "hh:nn:ss" and an optional fraction of one to AMaxFraction digits from APos,
// the first three of them the milliseconds; nothing when the text there is not
// that shape or the time does not exist.
std::optional<TTimeOfDay> TimeOfDayAt(std::string_view AText, size_t &APos, size_t AMaxFraction = 3) {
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
    // Each digit weighs a tenth of the one before: ".25" gives 2*100 + 5*10 = 250 ms. From the
    // fourth digit the scale is 0, so ".123456" gives 123 and the rest is checked but dropped.
    int scale = 100;
    const size_t first = APos;
    for (; APos < AText.size() && AText[APos] >= '0' && AText[APos] <= '9'; ++APos, scale /= 10) {
      // Tested before the digit is added, so exactly AMaxFraction digits pass and one more is
      // refused.
      if (APos - first == AMaxFraction)
        return std::nullopt;
      time.Millisecond += (AText[APos] - '0') * scale;
    }
    if (APos == first)
      return std::nullopt;
  }
  return time;
}

} // namespace

TDateTime ReadRecordDateTime(std::string_view AField, std::string_view AText) {
  size_t pos = 0;
  const std::optional<TDate> date = DateAt(AText, pos);
  // Without a date no time is read, so the test of time below also covers a missing date before
  // date is dereferenced.
  const std::optional<TTimeOfDay> time =
      date && Skip(AText, pos, " T") ? TimeOfDayAt(AText, pos) : std::nullopt;
  TDateTime result = 0;
  if (!time || pos != AText.size() ||
      !TryEncodeDateTime(date->Year, date->Month, date->Day, time->Hour, time->Minute, time->Second,
                         time->Millisecond, result))
    throw EFieldValueError(AField, AText, "a date and time \"YYYY-MM-DD hh:nn:ss.zzz\"");
  return result;
}

TDateTime ReadDigitDateTime(std::string_view AField, std::string_view AText) {
  static constexpr size_t Widths[6] = {4, 2, 2, 2, 2, 2};
  int fields[6] = {};
  size_t pos = 0;
  bool digits = true;
  for (size_t i = 0; i < 6 && digits; ++i) {
    const std::optional<int> field = Digits(AText, pos, Widths[i]);
    digits = field.has_value();
    fields[i] = field.value_or(0);
  }
  TDateTime result = 0;
  // The order matters: the fields are encoded only once all six were read and nothing is left
  // over. "20240229063000" splits into 2024, 2, 29, 6, 30, 0.
  if (!digits || pos != AText.size() ||
      !TryEncodeDateTime(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], 0, result))
    throw EFieldValueError(AField, AText, "a date and time of 14 digits \"YYYYMMDDhhnnss\"");
  return result;
}

// The RFC 5424 form takes only capital "T" and "Z" and up to six fraction digits; the other form
// also takes lower case or a blank between date and time, but at most three digits.
TISOTimeStamp ReadISOTimeStamp(std::string_view AField, std::string_view AText, TISOForm AForm) {
  const bool rfc = AForm == TISOForm::RFC5424;
  auto refuse = [&]() -> EFieldValueError {
    return EFieldValueError(
        AField, AText,
        rfc ? "an RFC 5424 time stamp \"YYYY-MM-DDThh:mm:ss.ffffff\" with \"Z\" or an "
              "offset \"+hh:mm\""
            : "an ISO 8601 time stamp \"YYYY-MM-DDThh:mm:ss.zzz\" with \"Z\" or an offset "
              "\"+hh:mm\"");
  };
  size_t pos = 0;
  const std::optional<TDate> date = DateAt(AText, pos);
  if (!date || !Skip(AText, pos, rfc ? "T" : "Tt "))
    throw refuse();
  const std::optional<TTimeOfDay> time = TimeOfDayAt(AText, pos, rfc ? 6 : 3);
  TDateTime wallClock = 0;
  if (!time || !TryEncodeDateTime(date->Year, date->Month, date->Day, time->Hour, time->Minute, time->Second,
                                  time->Millisecond, wallClock))
    throw refuse();
  TISOTimeStamp stamp;
  if (Skip(AText, pos, rfc ? "Z" : "Zz")) {
    if (pos != AText.size())
      throw refuse();
    stamp.UTC = wallClock;
    return stamp;
  }
  // Looked at before Skip, which does not tell which of the two signs it took.
  const bool negative = pos < AText.size() && AText[pos] == '-';
  if (!Skip(AText, pos, "+-"))
    throw refuse();
  const std::optional<int> hours = Digits(AText, pos, 2);
  const bool colon = Skip(AText, pos, ":");
  const std::optional<int> minutes = Digits(AText, pos, 2);
  if (!hours || !colon || !minutes || *hours > 23 || *minutes > 59 || pos != AText.size())
    throw refuse();
  // The sign applies to the whole sum, so "-00:30" keeps it and gives -30. Local time is UTC plus
  // offset, hence the subtraction below: 10:00 at "-05:30" is -330 minutes and becomes 15:30 UTC.
  const int64_t offset = (*hours * 60LL + *minutes) * (negative ? -1 : 1);
  stamp.Offset = TTimeSpan::FromMinutes(offset);
  stamp.UTC = IncMilliSecond(wallClock, -offset * 60 * 1000);
  // Every form writes the instant in UTC with four digits of year.
  int utcYear, utcMonth, utcDay;
  // The offset can carry a valid wall clock over the edge: 9999-12-31T23:30:00-01:00 falls in the
  // year 10000 in UTC.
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

// A fraction of one to three digits is accepted as well.
TTimeOfDay ReadTimeOfDay(std::string_view AField, std::string_view AText) {
  size_t pos = 0;
  const std::optional<TTimeOfDay> time = TimeOfDayAt(AText, pos);
  if (!time || pos != AText.size())
    throw EFieldValueError(AField, AText, "a time of day \"hh:nn:ss\"");
  return *time;
}

TDateTime LocalInstant(std::string_view AField, std::string_view AText, std::string_view ADay,
                       TDateTime ALocal) {
  // A local time that a clock change skips does not survive the trip to UTC and back, and is
  // refused. The comparison is in whole milliseconds, so rounding in TDateTime does not count as a
  // difference. A negative ALocal is converted without this check.
  const TDateTime utc = LocalToUTC(ALocal);
  if (ALocal >= 0 && DateTimeToMSecs(UTCToLocal(utc)) != DateTimeToMSecs(ALocal))
    throw EFieldValueError(AField, AText,
                           Format("a time of day of %s in the local time zone", std::string(ADay)));
  return utc;
}

TTimeSpan ReadOffset(std::string_view AHourField, std::string_view AHours, std::string_view AMinuteField,
                     std::string_view AMinutes) {
  const int64_t hours = ReadWholeNumber(AHourField, AHours, -23, 23);
  int64_t minutes = 0;
  // Zero hours cannot carry a sign, so only here may the minutes be negative: 0 and -30 give -30
  // minutes, while -5 and 30 give -330.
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

// Unlike ReadFlag this never raises: "T", "1" and any other text are simply false.
bool ReadTrueText(std::string_view AText) { return EqualsIgnoreCaseAscii(AText, "TRUE"); }

namespace {
// Byte offset of the character with the given 0-based index, or the text's size.
size_t CharOffset(std::string_view AText, size_t AIndex) {
  size_t pos = 0;
  while (pos < AText.size() && AIndex > 0) {
    ++pos;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so they are passed together with its
    // lead byte and a character is never cut in two.
    while (pos < AText.size() && (static_cast<unsigned char>(AText[pos]) & 0xC0) == 0x80)
      ++pos;
    --AIndex;
  }
  return pos;
}
} // namespace

// AFirst counts characters from 1; 0 gives an empty text, which also keeps AFirst - 1 from
// wrapping round. A range past the end is cut to what is there. For "aéb", first 2 and count 1
// give begin 1 and end 3, the two bytes of "é".
std::string Chars(std::string_view AText, size_t AFirst, size_t ACount) {
  if (AFirst == 0)
    return {};
  const size_t begin = CharOffset(AText, AFirst - 1);
  const size_t end = begin + CharOffset(AText.substr(begin), ACount);
  return std::string(AText.substr(begin, end - begin));
}

} // namespace recordtext
