#include "foundation/platform/DateTime.h"

#include "foundation/Exceptions.h"
#include "foundation/Format.h"

#include <cmath>
#include <ctime>

namespace {

// Days between 1899-12-30 and 1970-01-01.
constexpr int64_t UnixEpochDays = 25569;

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0)))
    --q;
  return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int &year, int &month, int &day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

TDateTime FromFields(int year, int month, int day, int hour, int minute, int second, int ms) {
  int64_t days =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + UnixEpochDays;
  int64_t msecs = days * MSecsPerDay + ((hour * 60LL + minute) * 60LL + second) * 1000LL + ms;
  return MSecsToDateTime(msecs);
}

TDateTime FromTm(const std::tm &t, int ms) {
  return FromFields(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, ms);
}

const char *const MonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12)
    return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsValidDateTime(int year, int month, int day, int hour, int minute, int second, int ms) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 &&
         second >= 0 && second <= 59 && ms >= 0 && ms <= 999;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms,
                       TDateTime &result) {
  if (!IsValidDateTime(year, month, day, hour, minute, second, ms))
    return false;
  result = FromFields(year, month, day, hour, minute, second, ms);
  return true;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms) {
  TDateTime result;
  if (!TryEncodeDateTime(year, month, day, hour, minute, second, ms, result))
    throw EConvertError(Format("'%d-%d-%d %d:%d:%d.%d' is not a valid date and time", year, month, day, hour,
                               minute, second, ms));
  return result;
}

TDateTime EncodeDate(int year, int month, int day) { return EncodeDateTime(year, month, day, 0, 0, 0, 0); }

int64_t DateTimeToMSecs(TDateTime value) { return std::llround(value * static_cast<double>(MSecsPerDay)); }

TDateTime MSecsToDateTime(int64_t msecs) {
  return static_cast<double>(msecs) / static_cast<double>(MSecsPerDay);
}

TDateTime IncMilliSecond(TDateTime value, int64_t ms) { return MSecsToDateTime(DateTimeToMSecs(value) + ms); }

void DecodeDateTime(TDateTime value, int &year, int &month, int &day, int &hour, int &minute, int &second,
                    int &ms) {
  const int64_t msecs = DateTimeToMSecs(value);
  const int64_t days = FloorDiv(msecs, MSecsPerDay);
  int64_t rest = msecs - days * MSecsPerDay;
  CivilFromDays(days - UnixEpochDays, year, month, day);
  ms = static_cast<int>(rest % 1000);
  rest /= 1000;
  second = static_cast<int>(rest % 60);
  rest /= 60;
  minute = static_cast<int>(rest % 60);
  hour = static_cast<int>(rest / 60);
}

void DecodeDate(TDateTime value, int &year, int &month, int &day) {
  int h, mi, s, ms;
  DecodeDateTime(value, year, month, day, h, mi, s, ms);
}

TDateTime DateOf(TDateTime value) {
  return MSecsToDateTime(FloorDiv(DateTimeToMSecs(value), MSecsPerDay) * MSecsPerDay);
}

int DayOfWeek(TDateTime value) {
  // 1899-12-30 was a Saturday (7).
  const int64_t days = FloorDiv(DateTimeToMSecs(value), MSecsPerDay);
  return static_cast<int>(((days % 7) + 7 + 6) % 7) + 1;
}

TDateTime UnixMsToDateTime(int64_t unixMs) { return MSecsToDateTime(unixMs + UnixEpochDays * MSecsPerDay); }

int64_t DateTimeToUnixMs(TDateTime value) { return DateTimeToMSecs(value) - UnixEpochDays * MSecsPerDay; }

namespace {
int64_t UnixMsNow() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
} // namespace

TDateTime NowUTC() { return UnixMsToDateTime(UnixMsNow()); }

TDateTime Now() { return UTCToLocal(NowUTC()); }

TDateTime UTCToLocal(TDateTime utc) {
  const int64_t unixMs = DateTimeToUnixMs(utc);
  const time_t secs = static_cast<time_t>(FloorDiv(unixMs, 1000));
  const int ms = static_cast<int>(unixMs - static_cast<int64_t>(secs) * 1000);
  std::tm local{};
  if (!::localtime_r(&secs, &local))
    return utc;
  return FromTm(local, ms);
}

TDateTime LocalToUTC(TDateTime local) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(local, y, mo, d, h, mi, s, ms);
  std::tm fields{};
  fields.tm_year = y - 1900;
  fields.tm_mon = mo - 1;
  fields.tm_mday = d;
  fields.tm_hour = h;
  fields.tm_min = mi;
  fields.tm_sec = s;

  // A candidate is right when it reads back as the same wall clock with the
  // asked-for daylight flag. Standard time is tried first, so an ambiguous hour
  // (clocks going back) takes standard time.
  auto attempt = [&](int isdst, time_t &out, bool check) {
    std::tm t = fields;
    t.tm_isdst = isdst;
    time_t r = ::mktime(&t);
    if (!check) {
      out = r;
      return true;
    }
    std::tm back{};
    if (!::localtime_r(&r, &back))
      return false;
    if (back.tm_year != fields.tm_year || back.tm_mon != fields.tm_mon || back.tm_mday != fields.tm_mday ||
        back.tm_hour != fields.tm_hour || back.tm_min != fields.tm_min || back.tm_sec != fields.tm_sec ||
        (isdst >= 0 && (back.tm_isdst > 0) != (isdst > 0)))
      return false;
    out = r;
    return true;
  };
  time_t t;
  // A wall clock in the gap of a spring-forward keeps its value: it is read with
  // the standard offset rather than being moved by an hour.
  if (!attempt(0, t, true) && !attempt(1, t, true) && !attempt(-1, t, true))
    attempt(0, t, false);
  return UnixMsToDateTime(static_cast<int64_t>(t) * 1000 + ms);
}

TTimeSpan LocalUtcOffset(TDateTime local) {
  const int64_t diffMs = DateTimeToMSecs(local) - DateTimeToMSecs(LocalToUTC(local));
  return TTimeSpan{diffMs * TTimeSpan::TicksPerMillisecond};
}

const char *MonthAbbreviation(int month) { return month >= 1 && month <= 12 ? MonthNames[month - 1] : ""; }
