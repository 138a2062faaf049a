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

} // namespace
