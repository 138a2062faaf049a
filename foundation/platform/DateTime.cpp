#include "foundation/platform/DateTime.h"

#include "foundation/Exceptions.h"
#include "foundation/Format.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

#include <unistd.h>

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

namespace {

constexpr int64_t SecsPerDay = MSecsPerDay / 1000;

// Seconds east of UTC at the UTC second ASecs, as the C library reads the zone;
// false when it cannot tell.
bool ZoneOffsetAtUtc(int64_t ASecs, int64_t &AOffset) {
  const time_t secs = static_cast<time_t>(ASecs);
  std::tm local{};
  if (!::localtime_r(&secs, &local))
    return false;
  AOffset = local.tm_gmtoff;
  return true;
}

// Seconds east of UTC of the wall-clock second ALocalSecs (seconds since 1970 on
// the local scale), as the C library reads the zone.
int64_t ZoneOffsetAtLocal(int64_t ALocalSecs) {
  const int64_t days = FloorDiv(ALocalSecs, SecsPerDay);
  const int64_t rest = ALocalSecs - days * SecsPerDay;
  int y, mo, d;
  CivilFromDays(days, y, mo, d);
  std::tm fields{};
  fields.tm_year = y - 1900;
  fields.tm_mon = mo - 1;
  fields.tm_mday = d;
  fields.tm_hour = static_cast<int>(rest / 3600);
  fields.tm_min = static_cast<int>(rest / 60 % 60);
  fields.tm_sec = static_cast<int>(rest % 60);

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
  return ALocalSecs - static_cast<int64_t>(t);
}

// The zone's offset remembered per thread, an hour at a time on each scale:
// localtime_r and mktime take the C library's zone lock and read the rules on
// every call, which every default time stamp and every encoded message would
// pay. No zone changes its offset twice within an hour, so an hour whose first
// and last seconds have one offset has it throughout and is exact to remember;
// an hour with a change is read from the zone each time. The memo is kept for
// one value of TZ: when TZ changes it starts again and has the zone re-read.
class TZoneMemo {
public:
  bool OffsetAtUtc(int64_t ASecs, int64_t &AOffset) {
    CheckZone();
    const THour &hour = Find(FUtc, FloorDiv(ASecs, 3600), [](int64_t AHour) {
      int64_t first = 0, last = 0;
      const bool known = ZoneOffsetAtUtc(AHour * 3600, first) && ZoneOffsetAtUtc(AHour * 3600 + 3599, last);
      return THour{AHour, known && first == last, first};
    });
    if (hour.Even) {
      AOffset = hour.Offset;
      return true;
    }
    return ZoneOffsetAtUtc(ASecs, AOffset);
  }

  int64_t OffsetAtLocal(int64_t ALocalSecs) {
    CheckZone();
    const THour &hour = Find(FLocal, FloorDiv(ALocalSecs, 3600), [](int64_t AHour) {
      const int64_t first = ZoneOffsetAtLocal(AHour * 3600);
      return THour{AHour, first == ZoneOffsetAtLocal(AHour * 3600 + 3599), first};
    });
    return hour.Even ? hour.Offset : ZoneOffsetAtLocal(ALocalSecs);
  }

private:
  struct THour {
    int64_t Hour = INT64_MIN;
    bool Even = false; // one offset throughout the hour
    int64_t Offset = 0;
  };
  // The two hours used last, the latest first: a thread often alternates
  // between two (a message's own time and now).
  using THours = std::array<THour, 2>;

  template <class TRead> static const THour &Find(THours &AHours, int64_t AHour, TRead ARead) {
    if (AHours[0].Hour != AHour) {
      if (AHours[1].Hour != AHour)
        AHours[1] = ARead(AHour);
      std::swap(AHours[0], AHours[1]);
    }
    return AHours[0];
  }

  void CheckZone() {
    // getenv walks the whole environment, twice or more for every message. While
    // the environment's entry that held TZ still holds the same text, TZ has not
    // changed: setenv puts a new text in the entry, unsetenv moves the entries
    // after it down, and a grown environment is a new array.
    if (FKnown && FSlot && environ == FEnvironment && *FSlot == FSlotText && FZone == FSlotText + 3)
      return;
    const char *zone = std::getenv("TZ");
    if (!FKnown || (zone != nullptr) != FHasZone || (zone && FZone != zone)) {
      // localtime_r does not look at TZ again by itself.
      ::tzset();
      FKnown = true;
      FHasZone = zone != nullptr;
      FZone = zone ? zone : "";
      FUtc = {};
      FLocal = {};
    }
    FEnvironment = environ;
    FSlot = nullptr;
    for (char **entry = environ; zone && entry && *entry; ++entry)
      if (*entry + 3 == zone) {
        FSlot = entry;
        FSlotText = *entry;
      }
  }

  bool FKnown = false;
  bool FHasZone = false;
  std::string FZone;
  char **FEnvironment = nullptr;
  char **FSlot = nullptr; // the entry "TZ=..." of FEnvironment
  const char *FSlotText = nullptr;
  THours FUtc;
  THours FLocal;
};

thread_local TZoneMemo ZoneMemo;

} // namespace

TDateTime UTCToLocal(TDateTime utc) {
  const int64_t unixMs = DateTimeToUnixMs(utc);
  int64_t offset = 0;
  if (!ZoneMemo.OffsetAtUtc(FloorDiv(unixMs, 1000), offset))
    return utc;
  return UnixMsToDateTime(unixMs + offset * 1000);
}

TDateTime LocalToUTC(TDateTime local) {
  const int64_t localMs = DateTimeToUnixMs(local);
  return UnixMsToDateTime(localMs - ZoneMemo.OffsetAtLocal(FloorDiv(localMs, 1000)) * 1000);
}

TTimeSpan LocalUtcOffset(TDateTime local) {
  const int64_t diffMs = DateTimeToMSecs(local) - DateTimeToMSecs(LocalToUTC(local));
  return TTimeSpan{diffMs * TTimeSpan::TicksPerMillisecond};
}

const char *MonthAbbreviation(int month) { return month >= 1 && month <= 12 ? MonthNames[month - 1] : ""; }
