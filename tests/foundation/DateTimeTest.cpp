#include "foundation/platform/DateTime.h"
#include "TestSupport.h"
#include "foundation/Utilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using testsupport::ScopedEnv;

namespace {

// POSIX zone rules, so the tests need no zone database.
constexpr const char *Berlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char *StJohns = "NST3:30NDT,M3.2.0,M11.1.0";

struct TZone : ScopedEnv {
  explicit TZone(const char *tz) : ScopedEnv("TZ", std::string(tz)) {}
};

struct TFields {
  int y, mo, d, h, mi, s, ms;
  bool operator==(const TFields &) const = default;
};

TFields Decode(TDateTime v) {
  TFields f{};
  DecodeDateTime(v, f.y, f.mo, f.d, f.h, f.mi, f.s, f.ms);
  return f;
}

std::string Show(const TFields &f) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", f.y, f.mo, f.d, f.h, f.mi, f.s, f.ms);
  return buf;
}

} // namespace

TEST(DateTimeTest, EncodeDecodeTable) {
  struct {
    TDateTime value;
    TFields fields;
  } cases[] = {
      {0.0, {1899, 12, 30, 0, 0, 0, 0}},    {0.5, {1899, 12, 30, 12, 0, 0, 0}},
      {1.0, {1899, 12, 31, 0, 0, 0, 0}},    {-2.0, {1899, 12, 28, 0, 0, 0, 0}}, // the editors' "not set"
      {-1.5, {1899, 12, 28, 12, 0, 0, 0}}, // floor: the day before, plus half a day
      {25569.0, {1970, 1, 1, 0, 0, 0, 0}},  {44967.5 + 1.0 / 86400000 * 123, {2023, 2, 10, 12, 0, 0, 123}},
      {36585.0, {2000, 2, 29, 0, 0, 0, 0}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Show(Decode(c.value)), Show(c.fields)) << c.value;
    const auto &f = c.fields;
    EXPECT_DOUBLE_EQ(EncodeDateTime(f.y, f.mo, f.d, f.h, f.mi, f.s, f.ms), c.value);
  }
  // Rounded to the nearest millisecond, not truncated.
  EXPECT_EQ(Decode(EncodeDateTime(2023, 2, 10, 23, 59, 59, 999) + 0.6 / 86400000).s, 0);
  EXPECT_EQ(Decode(EncodeDateTime(2023, 2, 10, 12, 0, 0, 5) - 0.4 / 86400000).ms, 5);
}

TEST(DateTimeTest, InvalidFieldsAreRejected) {
  const TFields bad[] = {{0, 1, 1, 0, 0, 0, 0},      {10000, 1, 1, 0, 0, 0, 0}, {2023, 0, 1, 0, 0, 0, 0},
                         {2023, 13, 1, 0, 0, 0, 0},  {2023, 4, 31, 0, 0, 0, 0}, {2023, 2, 29, 0, 0, 0, 0},
                         {2023, 1, 1, 24, 0, 0, 0},  {2023, 1, 1, 0, 60, 0, 0}, {2023, 1, 1, 0, 0, 60, 0},
                         {2023, 1, 1, 0, 0, 0, 1000}};
  for (const auto &f : bad) {
    TDateTime out = 7.0;
    EXPECT_FALSE(TryEncodeDateTime(f.y, f.mo, f.d, f.h, f.mi, f.s, f.ms, out)) << Show(f);
    EXPECT_EQ(out, 7.0);
    EXPECT_THROW(EncodeDateTime(f.y, f.mo, f.d, f.h, f.mi, f.s, f.ms), EConvertError);
  }
  try {
    EncodeDateTime(2023, 4, 31, 1, 2, 3, 4);
    FAIL();
  } catch (const EConvertError &e) {
    EXPECT_NE(std::string(e.what()).find("' is not a valid date and time"), std::string::npos);
  }
}

TEST(DateTimeTest, DayOfWeekIsOneForSunday) {
  EXPECT_EQ(DayOfWeek(EncodeDate(2023, 2, 12)), 1);
  EXPECT_EQ(DayOfWeek(EncodeDate(2023, 2, 10)), 6);
  EXPECT_EQ(DayOfWeek(0.0), 7);
  EXPECT_EQ(DayOfWeek(-2.0), 5);
}

TEST(DateTimeTest, LocalAndUtcUnderFixedZones) {
  struct {
    const char *tz;
    TFields local;
    TFields utc;
  } cases[] = {
      {Berlin, {2023, 1, 15, 12, 0, 0, 250}, {2023, 1, 15, 11, 0, 0, 250}},
      {Berlin, {2023, 7, 1, 12, 0, 0, 0}, {2023, 7, 1, 10, 0, 0, 0}},
      {Berlin, {2023, 10, 29, 2, 30, 0, 0}, {2023, 10, 29, 1, 30, 0, 0}}, // ambiguous: standard time
      {Berlin,
       {2023, 3, 26, 2, 30, 0, 0},
       {2023, 3, 26, 1, 30, 0, 0}}, // does not exist: kept, standard offset
      {StJohns, {2023, 1, 15, 12, 0, 0, 0}, {2023, 1, 15, 15, 30, 0, 0}},
      {StJohns, {2023, 7, 1, 23, 45, 0, 0}, {2023, 7, 2, 2, 15, 0, 0}},
      {"UTC0", {2023, 7, 1, 12, 0, 0, 0}, {2023, 7, 1, 12, 0, 0, 0}},
  };
  for (const auto &c : cases) {
    TZone zone(c.tz);
    const auto &l = c.local;
    const auto &u = c.utc;
    const TDateTime local = EncodeDateTime(l.y, l.mo, l.d, l.h, l.mi, l.s, l.ms);
    EXPECT_EQ(Show(Decode(LocalToUTC(local))), Show(u)) << c.tz << " " << Show(l);
  }
  // UTC to local for the unambiguous ones (and the repeated hour reads as summer first).
  TZone zone(Berlin);
  EXPECT_EQ(Show(Decode(UTCToLocal(EncodeDateTime(2023, 7, 1, 10, 0, 0, 999)))), "2023-07-01 12:00:00.999");
  EXPECT_EQ(Show(Decode(UTCToLocal(EncodeDateTime(2023, 10, 29, 0, 30, 0, 0)))), "2023-10-29 02:30:00.000");
  EXPECT_EQ(Show(Decode(UTCToLocal(EncodeDateTime(2023, 10, 29, 1, 30, 0, 0)))), "2023-10-29 02:30:00.000");
  EXPECT_EQ(LocalUtcOffset(EncodeDateTime(2023, 7, 1, 12, 0, 0, 0)).TotalMinutes(), 120);
  TZone nst(StJohns);
  EXPECT_EQ(LocalUtcOffset(EncodeDateTime(2023, 1, 1, 12, 0, 0, 0)).TotalMinutes(), -210);
}

TEST(DateTimeTest, ConversionIsExactToTheSecondAcrossSummerTime) {
  // Berlin 2024: summer time from 31 March 01:00 UTC (02:00 local becomes 03:00)
  // to 27 October 01:00 UTC (03:00 local becomes 02:00 again). Every second
  // of the hours around both changes, and a coarse walk over the days around
  // them, must read exactly as the rule says, by the POSIX rule and by the
  // zone database alike.
  const int64_t hour = 3600;
  const int64_t springUtc = DateTimeToUnixMs(EncodeDateTime(2024, 3, 31, 1, 0, 0, 0)) / 1000;
  const int64_t autumnUtc = DateTimeToUnixMs(EncodeDateTime(2024, 10, 27, 1, 0, 0, 0)) / 1000;
  auto offsetAtUtc = [&](int64_t AUtc) { return AUtc >= springUtc && AUtc < autumnUtc ? 2 * hour : hour; };
  // A local time in the gap keeps its value read as standard time, and one in
  // the repeated hour is standard time.
  auto offsetAtLocal = [&](int64_t ALocal) {
    return ALocal >= springUtc + 2 * hour && ALocal < autumnUtc + hour ? 2 * hour : hour;
  };
  auto toDateTime = [](int64_t ASecs, int AMs) { return UnixMsToDateTime(ASecs * 1000 + AMs); };
  for (const char *tz : {Berlin, "Europe/Berlin"}) {
    TZone zone(tz);
    for (const int64_t change : {springUtc, autumnUtc}) {
      std::vector<int64_t> seconds;
      for (int64_t s = change - 3 * hour; s < change + 3 * hour; ++s)
        seconds.push_back(s);
      for (int64_t s = change - 2 * 24 * hour; s < change + 2 * 24 * hour; s += 7 * 60 + 13)
        seconds.push_back(s);
      for (const int64_t s : seconds) {
        const int ms = static_cast<int>(s % 1000);
        const TDateTime local = UTCToLocal(toDateTime(s, ms));
        ASSERT_EQ(DateTimeToMSecs(local), DateTimeToMSecs(toDateTime(s + offsetAtUtc(s), ms)))
            << tz << " UTC " << Show(Decode(toDateTime(s, ms)));
        const TDateTime utc = LocalToUTC(toDateTime(s, ms));
        ASSERT_EQ(DateTimeToMSecs(utc), DateTimeToMSecs(toDateTime(s - offsetAtLocal(s), ms)))
            << tz << " local " << Show(Decode(toDateTime(s, ms)));
      }
    }
  }
}

TEST(DateTimeTest, ConversionFollowsAChangeOfZone) {
  // The same instant and the same wall clock, read again and again while the
  // zone changes between the readings.
  const TDateTime instant = EncodeDateTime(2024, 7, 1, 10, 0, 0, 0);
  struct {
    const char *tz;
    const char *local; // of the instant
    const char *utc;   // of the instant's digits read as local time
  } cases[] = {
      {Berlin, "2024-07-01 12:00:00.000", "2024-07-01 08:00:00.000"},
      {StJohns, "2024-07-01 07:30:00.000", "2024-07-01 12:30:00.000"},
      {"UTC0", "2024-07-01 10:00:00.000", "2024-07-01 10:00:00.000"},
      {Berlin, "2024-07-01 12:00:00.000", "2024-07-01 08:00:00.000"},
  };
  for (int round = 0; round < 2; ++round)
    for (const auto &c : cases) {
      TZone zone(c.tz);
      EXPECT_EQ(Show(Decode(UTCToLocal(instant))), c.local) << c.tz;
      EXPECT_EQ(Show(Decode(LocalToUTC(instant))), c.utc) << c.tz;
    }
  // A zone set while other variables come and go around it: the environment
  // grows into a new array, and TZ moves within it when one before it goes.
  {
    ScopedEnv before("QUENDREL_TEST_BEFORE_TZ", std::string("1"));
    TZone berlin(Berlin);
    EXPECT_EQ(Show(Decode(UTCToLocal(instant))), "2024-07-01 12:00:00.000");
    std::vector<std::unique_ptr<ScopedEnv>> more;
    for (int i = 0; i < 64; ++i)
      more.push_back(
          std::make_unique<ScopedEnv>("QUENDREL_TEST_MORE_" + std::to_string(i), std::string("x")));
    EXPECT_EQ(Show(Decode(UTCToLocal(instant))), "2024-07-01 12:00:00.000");
    // Set straight, with no tzset(): the change must be seen all the same
    // (berlin puts the zone back).
    ::setenv("TZ", StJohns, 1);
    EXPECT_EQ(Show(Decode(UTCToLocal(instant))), "2024-07-01 07:30:00.000");
    ::unsetenv("QUENDREL_TEST_BEFORE_TZ");
    EXPECT_EQ(Show(Decode(UTCToLocal(instant))), "2024-07-01 07:30:00.000");
    ::setenv("TZ", "UTC0", 1);
    EXPECT_EQ(Show(Decode(LocalToUTC(instant))), "2024-07-01 10:00:00.000");
  }
  // Each thread keeps its own memory of the zone and reads the same.
  TZone zone(StJohns);
  std::string local, utc;
  std::thread([&] {
    local = Show(Decode(UTCToLocal(instant)));
    utc = Show(Decode(LocalToUTC(instant)));
  }).join();
  EXPECT_EQ(local, "2024-07-01 07:30:00.000");
  EXPECT_EQ(utc, "2024-07-01 12:30:00.000");
}

TEST(DateTimeTest, NowAndNowUTCDifferByTheZoneOffset) {
  TZone zone(StJohns);
  const TDateTime local = Now();
  const TDateTime utc = NowUTC();
  const double minutes = (local - utc) * 1440.0;
  EXPECT_TRUE(std::fabs(minutes + 210) < 1 || std::fabs(minutes + 150) < 1) << minutes;
}

// ---------------------------------------------------------------- text forms

TEST(DateTimeTextTest, ConvertDateTimeStringReadsTheMonthInAnyCase) {
  struct {
    const char *text;
    TFields fields;
  } cases[] = {
      {"2023-feb-10 12:34:56", {2023, 2, 10, 12, 34, 56, 0}},
      {"2023-Feb-10T12:34:56", {2023, 2, 10, 12, 34, 56, 0}},
      {"2023-FEB-10 14:05:09", {2023, 2, 10, 14, 5, 9, 0}},
      {"2024-DEC-31 23:59:59 and more", {2024, 12, 31, 23, 59, 59, 0}},
      {"2024/jan/01_00.00.00", {2024, 1, 1, 0, 0, 0, 0}},
      {"2023-FEB-10 14:05:9", {2023, 2, 10, 14, 5, 9, 0}}, // cut short by the end
  };
  for (const auto &c : cases)
    EXPECT_EQ(Show(Decode(TUtilities::ConvertDateTimeString(c.text))), Show(c.fields)) << c.text;
}

TEST(DateTimeTextTest, ConvertDateTimeStringFailures) {
  struct {
    const char *text;
    const char *message;
  } cases[] = {
      {"2023-FÉV-10 12:34:56", "is not a valid date and time"},
      {"2023-XYZ-10 12:34:56", "is not a valid date and time"},
      {"2023-FEB-30 12:34:56", "is not a valid date and time"},
      {"2023-FEB-10 24:00:00", "is not a valid date and time"},
      {"2023-FEB-1O 12:34:56", "'1O' is not a valid integer value"},
      {"2023-FEB-10 12:34", "'' is not a valid integer value"},
      {"", "'' is not a valid integer value"},
      {"2023-FEB-10 12:3x:56", "'3x' is not a valid integer value"},
      {"2023-FEB-xx 12:3x:56", "'xx' is not a valid integer value"}, // the day fails first
  };
  for (const auto &c : cases) {
    try {
      TUtilities::ConvertDateTimeString(c.text);
      ADD_FAILURE() << c.text;
    } catch (const EConvertError &e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.text << ": " << e.what();
    }
  }
}

TEST(DateTimeTextTest, ConvertDateTimeToStringIsEnglishUpperCaseAndReadsBack) {
  const TDateTime t = EncodeDateTime(2023, 2, 10, 14, 5, 9, 700);
  EXPECT_EQ(TUtilities::ConvertDateTimeToString(t), "2023-FEB-10 14:05:09");
  for (int m = 1; m <= 12; ++m) {
    const TDateTime v = EncodeDateTime(2021, m, 28, 23, 59, 1, 0);
    EXPECT_DOUBLE_EQ(TUtilities::ConvertDateTimeString(TUtilities::ConvertDateTimeToString(v)), v);
  }
}

TEST(DateTimeTextTest, IsoTimestampWriting) {
  const TDateTime t = EncodeDateTime(2023, 2, 10, 12, 34, 56, 78);
  EXPECT_EQ(TUtilities::DateTimeToISOTimestampString(t), "2023-02-10T12:34:56.078Z");
  EXPECT_EQ(TUtilities::DateTimeToISOTimestampString(t, TTimeSpan::FromMinutes(345)),
            "2023-02-10T12:34:56.078+05:45");
  EXPECT_EQ(TUtilities::DateTimeToISOTimestampString(t, TTimeSpan::FromMinutes(-30)),
            "2023-02-10T12:34:56.078-00:30");
  EXPECT_EQ(TUtilities::DateTimeToISOTimestampString(t, TTimeSpan{0}), "2023-02-10T12:34:56.078Z");
}
