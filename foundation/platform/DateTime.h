#pragma once
// The one date-time value of the system: days since 1899-12-30 00:00 as a double,
// the time of day as the fraction. A negative value means "not set" (editors
// write -2.0). Encoding and decoding work at millisecond precision, rounding to
// the nearest millisecond, with floor division for negative values.
#include <cstdint>
#include <string>

using TDateTime = double;

// Signed count of 100-nanosecond ticks.
struct TTimeSpan {
  int64_t Ticks = 0;

  static constexpr int64_t TicksPerMillisecond = 10000;
  static constexpr int64_t TicksPerSecond = 10000000;
  static constexpr int64_t TicksPerMinute = 600000000;
  static constexpr int64_t TicksPerHour = 36000000000;
  static constexpr int64_t TicksPerDay = 864000000000;

  static constexpr TTimeSpan FromMinutes(int64_t minutes) { return TTimeSpan{minutes * TicksPerMinute}; }
  static constexpr TTimeSpan Create(int hours, int minutes, int seconds) {
    return TTimeSpan{hours * TicksPerHour + minutes * TicksPerMinute + seconds * TicksPerSecond};
  }
  // Whole parts, truncated toward zero (a span of -5:30 has Hours -5, Minutes -30).
  constexpr int64_t Hours() const { return Ticks / TicksPerHour; }
  constexpr int64_t Minutes() const { return (Ticks / TicksPerMinute) % 60; }
  constexpr int64_t TotalMinutes() const { return Ticks / TicksPerMinute; }
  constexpr bool operator==(const TTimeSpan &other) const = default;
};

constexpr int64_t MSecsPerDay = 86400000;

// Throws EConvertError "'%s' is not a valid date and time" for fields outside
// year 1..9999, month 1..12, day 1..month length, hour 0..23, minute/second 0..59,
// millisecond 0..999.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms);
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms,
                       TDateTime &result);
TDateTime EncodeDate(int year, int month, int day);
bool IsValidDateTime(int year, int month, int day, int hour, int minute, int second, int ms);
void DecodeDateTime(TDateTime value, int &year, int &month, int &day, int &hour, int &minute, int &second,
                    int &ms);
void DecodeDate(TDateTime value, int &year, int &month, int &day);

// The whole day (midnight) of a value, and milliseconds since 1899-12-30 (rounded).
TDateTime DateOf(TDateTime value);
int64_t DateTimeToMSecs(TDateTime value);
TDateTime MSecsToDateTime(int64_t msecs);
TDateTime IncMilliSecond(TDateTime value, int64_t ms);

// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime value);
int DaysInMonth(int year, int month);
bool IsLeapYear(int year);

// Unix time (milliseconds since 1970-01-01 UTC) and the date-time value.
TDateTime UnixMsToDateTime(int64_t unixMs);
int64_t DateTimeToUnixMs(TDateTime value);

TDateTime Now();    // local time of the machine's zone
TDateTime NowUTC(); // UTC
// Conversion by the machine's zone (TZ). A local time that does not exist keeps
// its value; an ambiguous one is taken as standard time.
TDateTime LocalToUTC(TDateTime local);
TDateTime UTCToLocal(TDateTime utc);
// Offset of local time from UTC at a given local time (local - UTC).
TTimeSpan LocalUtcOffset(TDateTime local);

// English three-letter month abbreviation in title case ("Jan"); month 1..12.
const char *MonthAbbreviation(int month);
