// The exact readers of a field's value: each value reads as itself or is
// refused naming the field and the value as given.
#include "model/RecordText.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using recordtext::EFieldValueError;

TEST(RecordTextReaders, WholeNumbersAndPortsReadExactlyOrNameTheField) {
  const struct {
    const char *Text;
    bool Int32, Port;
  } cases[] = {
      {"0", true, false},
      {"1", true, true},
      {"65535", true, true},
      {"65536", true, false},
      {"-1", true, false},
      {"108636", true, false},
      {"+42", true, true},
      {"2147483647", true, false},
      {"2147483648", false, false},
      {"-2147483648", true, false},
      {"99999999999999999999", false, false},
      {"1.5", false, false},
      {"1e20", false, false},
      {"abc", false, false},
      {"", false, false},
      {" 42", false, false},
      {"42 ", false, false},
  };
  for (const auto &c : cases) {
    if (c.Int32)
      EXPECT_EQ(recordtext::ReadInt32("processId", c.Text), std::stoll(c.Text)) << c.Text;
    else
      EXPECT_THROW(recordtext::ReadInt32("processId", c.Text), EFieldValueError) << c.Text;
    if (c.Port)
      EXPECT_EQ(recordtext::ReadPort("port", c.Text), std::stoll(c.Text)) << c.Text;
    else
      EXPECT_THROW(recordtext::ReadPort("port", c.Text), EFieldValueError) << c.Text;
  }
  try {
    recordtext::ReadPort("port", "108636");
    FAIL();
  } catch (const EFieldValueError &e) {
    EXPECT_STREQ(e.what(), "port \"108636\" is not a whole number from 1 to 65535");
    EXPECT_EQ(e.Field(), "port");
    EXPECT_EQ(e.Value(), "108636");
  }
}

TEST(RecordTextReaders, FlagsReadEverySpellingOfTrueAndFalseAndNothingElse) {
  for (const char *yes : {"T", "t", "TRUE", "True", "true", "1"})
    EXPECT_TRUE(recordtext::ReadFlag("SendMsgOnly", yes)) << yes;
  for (const char *no : {"F", "f", "FALSE", "False", "0"})
    EXPECT_FALSE(recordtext::ReadFlag("SendMsgOnly", no)) << no;
  for (const char *bad : {"", "yes", "2", "Tru", " T"})
    EXPECT_THROW(recordtext::ReadFlag("SendMsgOnly", bad), EFieldValueError) << bad;
}

TEST(RecordTextReaders, DateTimesReadToTheMillisecondOrAreRefused) {
  const struct {
    const char *Text;
    int Year, Month, Day, Hour, Minute, Second, Ms;
  } good[] = {
      {"2026-12-17 03:43:09.798", 2026, 12, 17, 3, 43, 9, 798},
      {"2026-12-17T03:43:09.798", 2026, 12, 17, 3, 43, 9, 798},
      {"2026-12-17 03:43:09", 2026, 12, 17, 3, 43, 9, 0},
      {"2026-12-17 03:43:09.5", 2026, 12, 17, 3, 43, 9, 500},
      {"2026-12-17 03:43:09.05", 2026, 12, 17, 3, 43, 9, 50},
      {"2024-02-29 23:59:59.999", 2024, 2, 29, 23, 59, 59, 999},
  };
  for (const auto &c : good)
    EXPECT_EQ(recordtext::ReadRecordDateTime("timeStamp", c.Text),
              EncodeDateTime(c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second, c.Ms))
        << c.Text;
  // The wire form's "Now": a day before the epoch, a value below zero.
  EXPECT_LT(recordtext::ReadRecordDateTime("timeStamp", "1899-12-28 00:00:00.000"), 0);
  for (const char *bad :
       {"garbage", "", "1332", "2026-12-17", "2026-12-17 03:43:09.", "2026-12-17 03:43:09.1234",
        "2026-13-17 03:43:09.000", "2025-02-29 03:43:09.000", "2026-12-17 24:00:00.000",
        "2026/12/17 03:43:09.000", "2026-12-17 03:43:09.79x", "2026-12-17 03:43:09Z"})
    EXPECT_THROW(recordtext::ReadRecordDateTime("timeStamp", bad), EFieldValueError) << bad;
}

// An IETF time stamp reads to the millisecond with its offset, as the forms
// write it; any other shape is refused rather than read as another time.
TEST(RecordTextReaders, IsoTimeStampsReadWithTheirOffsetOrAreRefused) {
  const struct {
    const char *Text;
    TDateTime UTC;
    int OffsetMinutes;
  } good[] = {
      {"2026-12-17T03:43:09.798Z", EncodeDateTime(2026, 12, 17, 3, 43, 9, 798), 0},
      {"2026-12-17T03:43:09Z", EncodeDateTime(2026, 12, 17, 3, 43, 9, 0), 0},
      {"2026-12-17t03:43:09.7z", EncodeDateTime(2026, 12, 17, 3, 43, 9, 700), 0},
      {"2026-12-17 03:43:09.79+00:00", EncodeDateTime(2026, 12, 17, 3, 43, 9, 790), 0},
      {"2026-12-17T03:43:09.798+02:00", EncodeDateTime(2026, 12, 17, 1, 43, 9, 798), 120},
      {"2026-12-17T03:43:09.798-05:30", EncodeDateTime(2026, 12, 17, 9, 13, 9, 798), -330},
      {"2026-12-17T00:10:00.000-00:30", EncodeDateTime(2026, 12, 17, 0, 40, 0, 0), -30},
      {"2026-01-01T01:00:00.000+23:59", EncodeDateTime(2025, 12, 31, 1, 1, 0, 0), 23 * 60 + 59},
  };
  for (const auto &c : good) {
    const recordtext::TISOTimeStamp stamp = recordtext::ReadISOTimeStamp("TimeStamp", c.Text);
    EXPECT_EQ(stamp.UTC, c.UTC) << c.Text;
    EXPECT_EQ(stamp.Offset, TTimeSpan::FromMinutes(c.OffsetMinutes)) << c.Text;
  }
  // "Now", as the writers write it.
  EXPECT_LT(recordtext::ReadISOTimeStamp("TimeStamp", "1899-12-28T00:00:00.000Z").UTC, 0);
  for (const char *bad :
       {"", "garbage", "2026-12-17", "2026-12-17T03:43:09", "2026-12-17T03:43:09.798",
        "2026-12-17T03:43:09.Z", "2026-12-17T03:43:09.1234Z", "2026-12-17T03:43:09+0200",
        "2026-12-17T03:43:09+02", "2026-12-17T03:43:09+24:00", "2026-12-17T03:43:09+02:60",
        "2026-12-17T24:00:00Z", "2026-02-30T03:43:09Z", "2026/12/17T03:43:09Z", "2026-12-17T03:43:09Z ",
        " 2026-12-17T03:43:09Z", "2026-12-17T03:43:09ZZ", "0000-12-17T03:43:09Z"})
    EXPECT_THROW(recordtext::ReadISOTimeStamp("TimeStamp", bad), EFieldValueError) << bad;
  try {
    recordtext::ReadISOTimeStamp("TimeStamp", "garbage");
    FAIL();
  } catch (const EFieldValueError &e) {
    EXPECT_STREQ(e.what(),
                 "TimeStamp \"garbage\" is not an ISO 8601 date and time \"YYYY-MM-DDThh:mm:ss.zzz\" "
                 "with \"Z\" or an offset \"+hh:mm\"");
  }
}

TEST(RecordTextReaders, MonthDaysAndTimesOfDayReadExactlyOrAreRefused) {
  const recordtext::TMonthDay leap = recordtext::ReadMonthDay("Date", "0229");
  EXPECT_EQ(leap.Month, 2);
  EXPECT_EQ(leap.Day, 29);
  EXPECT_EQ(recordtext::ReadMonthDay("Date", "1231").Month, 12);
  for (const char *bad : {"", "0", "1332", "1301", "0230", "0431", "0001", "00101", "02 5", "+205"})
    EXPECT_THROW(recordtext::ReadMonthDay("Date", bad), EFieldValueError) << bad;
  const recordtext::TTimeOfDay time = recordtext::ReadTimeOfDay("Time", "17:32:18.25");
  EXPECT_EQ(time.Hour, 17);
  EXPECT_EQ(time.Minute, 32);
  EXPECT_EQ(time.Second, 18);
  EXPECT_EQ(time.Millisecond, 250);
  EXPECT_EQ(recordtext::ReadTimeOfDay("Time", "00:00:00").Millisecond, 0);
  for (const char *bad : {"", "17:32", "24:00:00", "17:60:00", "17:32:60", "17:32:18.", "17:32:18.1234",
                          "1:02:03", "17-32-18", "17:32:18 "})
    EXPECT_THROW(recordtext::ReadTimeOfDay("Time", bad), EFieldValueError) << bad;
}

} // namespace
