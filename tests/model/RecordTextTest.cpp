// The exact readers of a field's value: each value reads as itself or is
// refused naming the field and the value as given.
#include "model/RecordText.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using recordtext::EFieldValueError;

// Each row gives one text and says separately whether the 32-bit reader and the port reader take
// it. In this table a text that reads as a port also reads as an Int32, but not the other way
// round: "-010" is -10 to ReadInt32 and is refused by ReadPort.
TEST(RecordTextReaders, WholeNumbersAndPortsReadExactlyOrNameTheField) {
  // The rows sit on both sides of the limits: 0 and 65536 lie just outside the port range, and
  // 2147483648 is one past the largest Int32. The long row of zeros shows that the value is
  // limited, not the number of digits.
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
      // Leading zeros read as decimal: 010 is ten, never eight.
      {"010", true, true},
      {"-010", true, false},
      {"+0022008", true, true},
      {"0000000000000000000000000022008", true, true},
      {"+-1", false, false},
      {"+", false, false},
      {"0x10", false, false},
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
    // std::stoll supplies the expected number, in base 10, so "010" gives 10. It is asked only
    // about texts marked as accepted, because it would itself skip the blank in " 42" and stop
    // quietly at the one in "42 ".
    if (c.Int32)
      EXPECT_EQ(recordtext::ReadInt32("processId", c.Text), std::stoll(c.Text)) << c.Text;
    else
      EXPECT_THROW(recordtext::ReadInt32("processId", c.Text), EFieldValueError) << c.Text;
    if (c.Port)
      EXPECT_EQ(recordtext::ReadPort("port", c.Text), std::stoll(c.Text)) << c.Text;
    else
      EXPECT_THROW(recordtext::ReadPort("port", c.Text), EFieldValueError) << c.Text;
  }
  // 108636 fits an Int32 but no port. Cut down to 16 bits it would become 43100 (108636 - 65536),
  // a plausible port, so the refusal has to come from a range check made before any narrowing.
  try {
    recordtext::ReadPort("port", "108636");
    FAIL();
  } catch (const EFieldValueError &e) {
    EXPECT_STREQ(e.what(), "port \"108636\" is not a whole number from 1 to 65535");
    // The error also hands out its parts: the field name as the caller passed it, and the value as
    // the original text, not as a parsed number.
    EXPECT_EQ(e.Field(), "port");
    EXPECT_EQ(e.Value(), "108636");
  }
}

TEST(RecordTextReaders, FlagsReadEverySpellingOfTrueAndFalseAndNothingElse) {
  for (const char *yes : {"T", "t", "TRUE", "True", "true", "1"})
    EXPECT_TRUE(recordtext::ReadFlag("SendMsgOnly", yes)) << yes;
  // The empty text is a flag given no value: false.
  for (const char *no : {"F", "f", "FALSE", "False", "0", ""})
    EXPECT_FALSE(recordtext::ReadFlag("SendMsgOnly", no)) << no;
  // These rule out looser readings: "Tru" a match by prefix, "2" any non-zero number as true, and
  // " T" trimming. A single blank is refused although the empty text reads as false.
  for (const char *bad : {"yes", "2", "Tru", " T", " "})
    EXPECT_THROW(recordtext::ReadFlag("SendMsgOnly", bad), EFieldValueError) << bad;
}

TEST(RecordTextReaders, DateTimesReadToTheMillisecondOrAreRefused) {
  // The fraction is a decimal fraction of a second, not a count of milliseconds: ".5" is 500 and
  // ".05" is 50. A text without a fraction has 0 milliseconds.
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
  // Apart from plain garbage, these fail by a single detail: a date with no time, a dot with no
  // digits after it, a fourth fraction digit, month 13, 29 February in a common year, hour 24,
  // slashes, or a trailing letter. "Z" is refused too, as this form carries no zone.
  for (const char *bad :
       {"garbage", "", "1332", "2026-12-17", "2026-12-17 03:43:09.", "2026-12-17 03:43:09.1234",
        "2026-13-17 03:43:09.000", "2025-02-29 03:43:09.000", "2026-12-17 24:00:00.000",
        "2026/12/17 03:43:09.000", "2026-12-17 03:43:09.79x", "2026-12-17 03:43:09Z"})
    EXPECT_THROW(recordtext::ReadRecordDateTime("timeStamp", bad), EFieldValueError) << bad;
}

// A batch's start time: 14 digits of a date and time that exists, nothing else.
TEST(RecordTextReaders, DigitDateTimesReadFourteenDigitsOrAreRefused) {
  EXPECT_EQ(recordtext::ReadDigitDateTime("startTime", "20261218120000"),
            EncodeDateTime(2026, 12, 18, 12, 0, 0, 0));
  EXPECT_EQ(recordtext::ReadDigitDateTime("startTime", "20240229235959"),
            EncodeDateTime(2024, 2, 29, 23, 59, 59, 0));
  // Length alone does not decide. "2026121812000 " and "+2026121812000" are 14 characters long but
  // hold 13 digits, and "20230229120000" is 14 digits naming a day that 2023 does not have. The
  // last text begins with full-width digits, which do not count as digits here.
  for (const char *bad : {"", "2026121812000", "20261218120000x", "202612181200000", "2026-12-18 12:00:00",
                          "2026121812000 ", " 20261218120000", "20230229120000", "20261318120000",
                          "20261218240000", "+2026121812000", "２０２６1218120000"}) {
    try {
      recordtext::ReadDigitDateTime("startTime", bad);
      // ADD_FAILURE records the miss and lets the loop go on to the remaining texts, where FAIL
      // would return from the test at the first one.
      ADD_FAILURE() << bad;
    } catch (const EFieldValueError &e) {
      EXPECT_EQ(std::string(e.what()), "startTime \"" + std::string(bad) +
                                           "\" is not a date and time of 14 digits \"YYYYMMDDhhnnss\"");
    }
  }
}

// The file form's ISO 8601 time stamps: the instant in UTC and the offset the
// text was written at, or a refusal naming the field.
TEST(RecordTextReaders, ISOTimeStampsReadTheirInstantAndOffsetOrAreRefused) {
  // The offset is subtracted to get UTC: 03:43 at +02:00 is 01:43, and 03:43 at -05:30 is 09:13.
  // This can move the date, as 00:10 at +00:30 is 23:40 of the day before. OffsetMinutes has one
  // sign for hours and minutes together, so -05:30 is -330.
  const struct {
    const char *Text;
    int Year, Month, Day, Hour, Minute, Second, Ms; // UTC
    int OffsetMinutes;
  } good[] = {
      {"2026-12-17T03:43:09.798Z", 2026, 12, 17, 3, 43, 9, 798, 0},
      {"2026-12-17T03:43:09.798+02:00", 2026, 12, 17, 1, 43, 9, 798, 120},
      {"2026-12-17T03:43:09.798-05:30", 2026, 12, 17, 9, 13, 9, 798, -330},
      {"2026-12-17T00:10:00.000+00:30", 2026, 12, 16, 23, 40, 0, 0, 30},
      {"2026-12-17T03:43:09Z", 2026, 12, 17, 3, 43, 9, 0, 0},
      {"2026-12-17T03:43:09.5Z", 2026, 12, 17, 3, 43, 9, 500, 0},
      {"2026-12-17T03:43:09.05z", 2026, 12, 17, 3, 43, 9, 50, 0},
      {"2026-12-17 03:43:09.798Z", 2026, 12, 17, 3, 43, 9, 798, 0},
      {"2026-12-17t03:43:09.798-00:00", 2026, 12, 17, 3, 43, 9, 798, 0},
      {"2026-12-17T03:43:09.798+23:59", 2026, 12, 16, 3, 44, 9, 798, 23 * 60 + 59},
      {"9999-12-31T23:30:00.000+01:00", 9999, 12, 31, 22, 30, 0, 0, 60},
      {"0001-01-01T00:30:00.000-01:00", 1, 1, 1, 1, 30, 0, 0, -60},
  };
  for (const auto &c : good) {
    SCOPED_TRACE(c.Text);
    const recordtext::TISOTimeStamp stamp = recordtext::ReadISOTimeStamp("timeStamp", c.Text);
    // Both instants are compared as milliseconds, the finest step the table states.
    EXPECT_EQ(DateTimeToMSecs(stamp.UTC),
              DateTimeToMSecs(EncodeDateTime(c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second, c.Ms)));
    EXPECT_EQ(stamp.Offset.TotalMinutes(), c.OffsetMinutes);
  }
  // What the file form writes for "Now" reads back as not set.
  EXPECT_LT(recordtext::ReadISOTimeStamp("timeStamp", "1899-12-28T00:00:00.000Z").UTC, 0);
  // Two of these have a valid date as written and fail only once the offset is applied:
  // 9999-12-31T23:30 at -01:00 would fall in the year 10000, and 0001-01-01T00:30 at +01:00 before
  // the year 1. The range therefore has to hold for the UTC instant as well. A missing zone is
  // refused, not taken as UTC or local time.
  for (const char *bad : {"",
                          "garbage",
                          "2026-12-17T03:43:09.798",
                          "2026-12-17T03:43:09.7981Z",
                          "2026-12-17T03:43:09.Z",
                          "2026-12-17T03:43:09.798+2:00",
                          "2026-12-17T03:43:09.798+0200",
                          "2026-12-17T03:43:09.798+24:00",
                          "2026-12-17T03:43:09.798+02:60",
                          "2026-12-17T03:43:09.798Z ",
                          "2026-02-30T03:43:09.798Z",
                          "2026/12/17T03:43:09.798Z",
                          "2026-12-17X03:43:09.798Z",
                          "1332",
                          "9999-12-31T23:30:00.000-01:00",
                          "0001-01-01T00:30:00.000+01:00",
                          "2026-12-17",
                          "2026-12-17T03:43:09",
                          "2026-12-17T03:43:09+02",
                          "2026-12-17T24:00:00Z",
                          " 2026-12-17T03:43:09Z",
                          "2026-12-17T03:43:09ZZ",
                          "0000-12-17T03:43:09Z"}) {
    try {
      recordtext::ReadISOTimeStamp("timeStamp", bad);
      ADD_FAILURE() << bad;
    } catch (const EFieldValueError &e) {
      // The field and the value are checked for every refused text, the empty one included; the
      // full wording is checked once, below.
      EXPECT_EQ(e.Field(), "timeStamp");
      EXPECT_EQ(e.Value(), bad);
    }
  }
  try {
    // The name is passed with a capital "T" here, and the message must repeat it in that spelling,
    // since callers name the same field differently.
    recordtext::ReadISOTimeStamp("TimeStamp", "garbage");
    FAIL();
  } catch (const EFieldValueError &e) {
    EXPECT_STREQ(e.what(), "TimeStamp \"garbage\" is not an ISO 8601 time stamp \"YYYY-MM-DDThh:mm:ss.zzz\" "
                           "with \"Z\" or an offset \"+hh:mm\"");
  }
}

// An IETF line's TIMESTAMP as RFC 5424 writes it: upper-case "T" and "Z", a
// fraction of one to six digits (the first three kept), an offset "+hh:mm".
TEST(RecordTextReaders, RFC5424TimeStampsReadAsTheRFCWritesThem) {
  // Digits past the third are cut, not rounded: .0039 gives 3 ms, and .999999 gives 999 instead of
  // carrying into the next second. Day is a column because offsets cross midnight: 12:00 at +14:00
  // is 22:00 on the 9th, and 12:00 at -12:00 is 00:00 on the 11th.
  const struct {
    const char *Text;
    int Day, Hour, Minute, Second, Ms; // UTC in March 2026
    int OffsetMinutes;
  } good[] = {
      {"2026-03-10T12:00:00Z", 10, 12, 0, 0, 0, 0},
      {"2026-03-10T12:00:00.1Z", 10, 12, 0, 0, 100, 0},
      {"2026-03-10T12:00:00.003Z", 10, 12, 0, 0, 3, 0},
      {"2026-03-10T12:00:00.0039Z", 10, 12, 0, 0, 3, 0},
      {"2026-03-10T12:00:00.999999Z", 10, 12, 0, 0, 999, 0},
      {"2026-03-10T12:00:00.000+00:00", 10, 12, 0, 0, 0, 0},
      {"2026-03-10T12:00:00.000+05:45", 10, 6, 15, 0, 0, 345},
      {"2026-03-10T12:00:00.000+14:00", 9, 22, 0, 0, 0, 840},
      {"2026-03-10T12:00:00.000-12:00", 11, 0, 0, 0, 0, -720},
      {"2026-03-10T12:00:00.000003-07:00", 10, 19, 0, 0, 0, -420},
      {"2026-03-10T12:00:00+23:59", 9, 12, 1, 0, 0, 23 * 60 + 59},
  };
  for (const auto &c : good) {
    SCOPED_TRACE(c.Text);
    // The third argument picks the stricter grammar. Without it the reader takes a lower-case "t"
    // or "z" and a blank between date and time, but no more than three fraction digits; with it
    // those spellings are refused and up to six digits are taken.
    const recordtext::TISOTimeStamp stamp =
        recordtext::ReadISOTimeStamp("timeStamp", c.Text, recordtext::TISOForm::RFC5424);
    EXPECT_EQ(DateTimeToMSecs(stamp.UTC),
              DateTimeToMSecs(EncodeDateTime(2026, 3, c.Day, c.Hour, c.Minute, c.Second, c.Ms)));
    EXPECT_EQ(stamp.Offset.TotalMinutes(), c.OffsetMinutes);
  }
  // "-", the RFC's own mark for an absent value, is refused here like any other text that holds no
  // time stamp.
  for (const char *bad : {"-", "", "2026-03-10T12:00:00.000+0545", "2026-03-10T12:00:00.000+05:75",
                          "2026-03-10T12:00:00.000+5:45", "2026-03-10T12:00:00.000+24:00",
                          "2026-03-10t12:00:00.000Z", "2026-03-10T12:00:00.000z", "2026-03-10 12:00:00.000Z",
                          "2026-03-1012:00:00.000Z", "2026-03-10T12:00:00.1234567Z", "2026-03-10T12:00:00.Z",
                          "2026-03-10T12:00:00", "2026-03-10T12:00Z", "2026-02-30T12:00:00Z"}) {
    try {
      recordtext::ReadISOTimeStamp("timeStamp", bad, recordtext::TISOForm::RFC5424);
      ADD_FAILURE() << bad;
    } catch (const EFieldValueError &e) {
      EXPECT_EQ(std::string(e.what()),
                "timeStamp \"" + std::string(bad) +
                    "\" is not an RFC 5424 time stamp \"YYYY-MM-DDThh:mm:ss.ffffff\" with "
                    "\"Z\" or an offset \"+hh:mm\"");
    }
  }
}

// A BSD time stamp's local time is kept as an instant: one the clocks skip
// has none and is refused, one they repeat takes standard time, "not set"
// passes.
TEST(RecordTextReaders, LocalTimesTheClocksSkipAreRefused) {
  // The zone has to be set before the first LocalInstant call and stay set for the whole test, as
  // every expected value below depends on it. Newfoundland's clocks go from 02:00 to 03:00 on 8
  // March 2026, so 02:30 does not occur that day.
  testsupport::ScopedEnv zone("TZ", std::string("America/St_Johns"));
  // EncodeDateTime takes the skipped time without complaint, because as calendar numbers it is
  // valid. The gap is noticed only when LocalInstant looks for the instant in the zone.
  const TDateTime skipped = EncodeDateTime(2026, 3, 8, 2, 30, 0, 0);
  try {
    // The second and third arguments supply the quoted value and the day in the refusal. The calls
    // further down leave them empty because they succeed.
    recordtext::LocalInstant("timeStamp", "2026-03-08 02:30:00", "2026-03-08", skipped);
    ADD_FAILURE() << "read";
  } catch (const EFieldValueError &e) {
    EXPECT_STREQ(
        e.what(),
        R"(timeStamp "2026-03-08 02:30:00" is not a time of day of 2026-03-08 in the local time zone)");
  }
  // 03:30 NDT is 06:00 UTC; 01:30 on the day the clocks go back is taken as
  // standard time (NST, 05:00 UTC).
  EXPECT_EQ(DateTimeToMSecs(recordtext::LocalInstant("t", "", "", EncodeDateTime(2026, 3, 8, 3, 30, 0, 0))),
            DateTimeToMSecs(EncodeDateTime(2026, 3, 8, 6, 0, 0, 0)));
  // 01:30 happens twice on this day, first at 04:00 UTC in daylight time and again at 05:00 UTC in
  // standard time; the later one is expected.
  EXPECT_EQ(DateTimeToMSecs(recordtext::LocalInstant("t", "", "", EncodeDateTime(2026, 11, 1, 1, 30, 0, 0))),
            DateTimeToMSecs(EncodeDateTime(2026, 11, 1, 5, 0, 0, 0)));
  // The "not set" mark must come through still below zero, since that is how the tests recognise a
  // message without a time stamp.
  EXPECT_LT(recordtext::LocalInstant("t", "", "", NotSetTimeStamp), 0);
}

// The offset pair as the JSON forms write it: hours carry the sign, except
// within the first hour, where the minutes do.
TEST(RecordTextReaders, OffsetsReadAsTheWriterWritesThemOrNameTheMember) {
  // The sign of the hours covers the minutes too: "-5" and "30" make -(5 * 60 + 30) = -330, not
  // -270. Zero hours cannot carry a sign, so half an hour behind UTC is written "0" and "-30".
  const struct {
    const char *Hours, *Minutes;
    int Total;
  } good[] = {
      {"5", "30", 330},   {"-5", "30", -330},   {"0", "-30", -30}, {"0", "30", 30},  {"0", "0", 0},
      {"23", "59", 1439}, {"-23", "59", -1439}, {"0", "-59", -59}, {"-1", "0", -60}, {"+2", "0", 120},
  };
  for (const auto &c : good)
    EXPECT_EQ(recordtext::ReadOffset("offsetHour", c.Hours, "offsetMin", c.Minutes).TotalMinutes(), c.Total)
        << c.Hours << " " << c.Minutes;
  // The range allowed for the minutes depends on the hours: -59 to 59 beside 0, but 0 to 59 beside
  // anything else, where a second sign could contradict the first. The refusal then also quotes
  // the hours it was judged against. Empty hours are refused, not read as 0.
  const struct {
    const char *Hours, *Minutes, *Refusal;
  } bad[] = {
      {"24", "0", "offsetHour \"24\" is not a whole number from -23 to 23"},
      {"-24", "0", "offsetHour \"-24\" is not a whole number from -23 to 23"},
      {"1.5", "0", "offsetHour \"1.5\" is not a whole number from -23 to 23"},
      {"0", "60", "offsetMin \"60\" is not a whole number from -59 to 59"},
      {"2", "-30", "offsetMin \"-30\" is not a whole number from 0 to 59 beside offsetHour 2"},
      {"-2", "60", "offsetMin \"60\" is not a whole number from 0 to 59 beside offsetHour -2"},
      {"2", "x", "offsetMin \"x\" is not a whole number from 0 to 59 beside offsetHour 2"},
      {"", "0", "offsetHour \"\" is not a whole number from -23 to 23"},
  };
  for (const auto &c : bad) {
    try {
      recordtext::ReadOffset("offsetHour", c.Hours, "offsetMin", c.Minutes);
      ADD_FAILURE() << c.Refusal;
    } catch (const EFieldValueError &e) {
      // Comparing the whole text also proves that the member at fault is the one named, hours or
      // minutes.
      EXPECT_STREQ(e.what(), c.Refusal);
    }
  }
}

TEST(RecordTextReaders, MonthDaysAndTimesOfDayReadExactlyOrAreRefused) {
  // A month and day come without a year, so 29 February has to be accepted here. Whether a given
  // year has that day can only be settled once the year is known.
  const recordtext::TMonthDay leap = recordtext::ReadMonthDay("Date", "0229");
  EXPECT_EQ(leap.Month, 2);
  EXPECT_EQ(leap.Day, 29);
  EXPECT_EQ(recordtext::ReadMonthDay("Date", "1231").Month, 12);
  // "0230" and "0431" exist in no year, so they are refused even without one. "02 5" and "+205"
  // have the right length but are not four digits, and "0001" has month 0.
  for (const char *bad : {"", "0", "1332", "1301", "0230", "0431", "0001", "00101", "02 5", "+205"})
    EXPECT_THROW(recordtext::ReadMonthDay("Date", bad), EFieldValueError) << bad;
  const recordtext::TTimeOfDay time = recordtext::ReadTimeOfDay("Time", "17:32:18.25");
  EXPECT_EQ(time.Hour, 17);
  EXPECT_EQ(time.Minute, 32);
  EXPECT_EQ(time.Second, 18);
  // As in the date-time readers, ".25" is a quarter of a second and gives 250, not 25.
  EXPECT_EQ(time.Millisecond, 250);
  EXPECT_EQ(recordtext::ReadTimeOfDay("Time", "00:00:00").Millisecond, 0);
  // Hours need two digits, so "1:02:03" is refused, and seconds stop at 59, so a leap second
  // written as 60 does not read.
  for (const char *bad : {"", "17:32", "24:00:00", "17:60:00", "17:32:60", "17:32:18.", "17:32:18.1234",
                          "1:02:03", "17-32-18", "17:32:18 "})
    EXPECT_THROW(recordtext::ReadTimeOfDay("Time", bad), EFieldValueError) << bad;
}

} // namespace
