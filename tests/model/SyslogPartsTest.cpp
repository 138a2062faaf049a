#include "model/SyslogParts.h"

#include "foundation/Exceptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

class SyslogPartsTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
};

TDateTime Utc(int y, int mo, int d, int h, int mi, int s, int ms) {
  return EncodeDateTime(y, mo, d, h, mi, s, ms);
}

TEST_F(SyslogPartsTest, PriorityValues) {
  struct Case {
    int Pri;
    TSyslogFacility Facility;
    TSyslogSeverity Severity;
    const char *Text;
  } cases[] = {
      {0, sfKernel, slEmergency, "<0>"},
      {13, sfUserLevel, slNotice, "<13>"},
      {165, sfLocalUseFour, slNotice, "<165>"},
      {191, sfLocalUseSeven, slDebug, "<191>"},
  };
  for (const auto &c : cases) {
    TPriority p;
    p.SetPriority(c.Pri);
    EXPECT_EQ(p.Facility(), c.Facility);
    EXPECT_EQ(p.Severity(), c.Severity);
    EXPECT_EQ(p.ToString(true), c.Text);
  }
  EXPECT_EQ(TPriority().ToString(true), "<191>");
  EXPECT_EQ(TPriority(sfKernel, slAlert).ToString(false), "1");
  // Stored values outside the enumerations count as 23 and 7.
  EXPECT_EQ(TPriority(static_cast<TSyslogFacility>(77), static_cast<TSyslogSeverity>(99)).ToString(false),
            "191");

  TPriority p(sfKernel, slAlert);
  try {
    p.SetPriority(192);
    FAIL();
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "Invalid Syslog PRI: 192");
  }
  EXPECT_EQ(p.Facility(), sfKernel);
  EXPECT_EQ(p.Severity(), slAlert);
}

TEST_F(SyslogPartsTest, BSDHeaderText) {
  struct Case {
    int Day;
    const char *Text;
  } cases[] = {{5, "Jan  5 14:03:09 h1"}, {15, "Jan 15 14:03:09 h1"}};
  for (const auto &c : cases) {
    TBSDSyslogHeader header("h1", EncodeDateTime(2023, 1, c.Day, 14, 3, 9, 0));
    EXPECT_EQ(header.ToString(), c.Text);
    // Berlin is one hour ahead of UTC in January.
    EXPECT_EQ(DateTimeToMSecs(header.UTCTimeStamp()), DateTimeToMSecs(Utc(2023, 1, c.Day, 13, 3, 9, 0)));
  }
  TBSDSyslogHeader empty("", EncodeDateTime(2023, 7, 4, 8, 0, 0, 0));
  EXPECT_EQ(empty.ToString(), "Jul  4 08:00:00 ");
}

TEST_F(SyslogPartsTest, BSDHeaderWithoutTimeStampTakesTheCurrentTime) {
  TBSDSyslogHeader header;
  EXPECT_LT(header.TimeStamp(), 0);
  EXPECT_EQ(header.Host(), "");
  const std::string before = TBSDSyslogHeader("x", Now()).ToString();
  const std::string text = header.ToString();
  const std::string after = TBSDSyslogHeader("x", Now()).ToString();
  EXPECT_TRUE(text == before.substr(0, before.size() - 1) || text == after.substr(0, after.size() - 1))
      << text;
}

TEST_F(SyslogPartsTest, IETFHeaderTextAtOffsets) {
  struct Case {
    int OffsetMinutes;
    const char *Text;
  } cases[] = {
      {0, "1 2023-02-10T12:00:00.000Z h1 - - -"},         {60, "1 2023-02-10T13:00:00.000+01:00 h1 - - -"},
      {-210, "1 2023-02-10T08:30:00.000-03:30 h1 - - -"}, {-30, "1 2023-02-10T11:30:00.000-00:30 h1 - - -"},
      {345, "1 2023-02-10T17:45:00.000+05:45 h1 - - -"},
  };
  for (const auto &c : cases) {
    TIETFSyslogHeader header("1", Utc(2023, 2, 10, 12, 0, 0, 0), TTimeSpan::FromMinutes(c.OffsetMinutes),
                             "h1", "-", "-", "-");
    EXPECT_EQ(header.ToString(), c.Text);
    EXPECT_EQ(header.EncodedValue(), c.Text);
    // The text reads back to the same instant and offset.
    TIETFSyslogHeader back(std::string(c.Text));
    EXPECT_EQ(DateTimeToMSecs(back.UTCTimeStamp()), DateTimeToMSecs(header.UTCTimeStamp())) << c.Text;
    EXPECT_EQ(back.UTCOffset().TotalMinutes(), c.OffsetMinutes) << c.Text;
  }
}

TEST_F(SyslogPartsTest, IETFHeaderParse) {
  TIETFSyslogHeader header;
  header.SetEncodedValue("1 2023-02-10T13:00:00.000+01:00 h1 app 42 ID7");
  EXPECT_EQ(DateTimeToMSecs(header.UTCTimeStamp()), DateTimeToMSecs(Utc(2023, 2, 10, 12, 0, 0, 0)));
  EXPECT_EQ(header.UTCOffset().TotalMinutes(), 60);
  EXPECT_EQ(header.Version(), "1");
  EXPECT_EQ(header.Host(), "h1");
  EXPECT_EQ(header.Application(), "app");
  EXPECT_EQ(header.ProcessID(), "42");
  EXPECT_EQ(header.MessageID(), "ID7");

  for (const std::string bad :
       {"1 2023-02-10T13:00:00.000Z h1 app 42", "1 2023-02-10T13:00:00.000Z h1 app 42 ID7 x",
        "1 2023-02-10T13:00:00.000Z h1  app  42", ""}) {
    TIETFSyslogHeader h("1", 1.0, TTimeSpan{}, "keep", "-", "-", "-");
    try {
      h.SetEncodedValue(bad);
      FAIL() << bad;
    } catch (const ESyslogParseError &e) {
      EXPECT_EQ(std::string(e.what()), "Invalid header: " + bad);
    }
    EXPECT_EQ(h.Host(), "keep");
  }
  // A time stamp that is not one (the NILVALUE among them) raises the conversion
  // error after the other fields were taken.
  TIETFSyslogHeader h;
  EXPECT_THROW(h.SetEncodedValue("1 - h2 app 42 ID7"), EConvertError);
  EXPECT_EQ(h.Host(), "h2");
  // Quoted items lose their quotes, doubled quotes standing for one.
  h.SetEncodedValue(R"(1 2023-02-10T13:00:00Z "a""b" app 42 ID7)");
  EXPECT_EQ(h.Host(), "a\"b");
}

TEST_F(SyslogPartsTest, StructuredDataElementText) {
  TStructuredData sd;
  sd.SetName("exampleSDID");
  sd.SetEnterpriseNumber(32473);
  sd.AddDataPair("iut", "3");
  sd.AddDataPair("eventSource", "Application");
  const std::string text = R"([exampleSDID@32473 iut="3" eventSource="Application"])";
  EXPECT_EQ(sd.EncodedValue(), text);

  TStructuredData back;
  back.SetEncodedValue(text);
  EXPECT_EQ(back.Name(), "exampleSDID");
  EXPECT_EQ(back.EnterpriseNumber(), 32473);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.GetParamName(1), "eventSource");
  EXPECT_EQ(back.GetParamValue(1), "Application");
  EXPECT_EQ(back.EncodedValue(), text);
  EXPECT_THROW(back.GetParamName(2), EListError);
  EXPECT_THROW(back.GetParamValue(-1), EListError);
}

TEST_F(SyslogPartsTest, StructuredDataValueEscapes) {
  TStructuredData sd;
  sd.SetName("x");
  sd.AddDataPair("v", "a\"b]c\\");
  EXPECT_EQ(sd.EncodedValue(), R"([x v="a\"b\]c\\"])");
  TStructuredData back;
  back.SetEncodedValue(sd.EncodedValue());
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.GetParamValue(0), "a\"b]c\\");
}

TEST_F(SyslogPartsTest, StructuredDataElementParse) {
  struct Param {
    const char *Name;
    const char *Value;
  };
  struct Case {
    const char *Text;
    const char *Name;
    int Enterprise;
    std::vector<Param> Params;
  } cases[] = {
      {R"([timeQuality tzKnown="1" isSynced="0"])", "timeQuality", -1, {{"tzKnown", "1"}, {"isSynced", "0"}}},
      // Values with blanks stay one parameter.
      {R"([ev@1 eventSource="App Log" n="1"])", "ev", 1, {{"eventSource", "App Log"}, {"n", "1"}}},
      {R"([ev@1 a="x \" y" b="z"])", "ev", 1, {{"a", "x \" y"}, {"b", "z"}}},
      {R"([ev@1 a="one ] two"])", "ev", 1, {{"a", "one ] two"}}},
      // Malformed parts are skipped.
      {R"([id@abc a=1 b="2 c d="" e="4"])", "id", -1, {{"b", "2 c d=\""}, {"e", "4"}}},
      {R"([id noequals x=" y="q"])", "id", -1, {{"x", " y=\"q"}}},
      {R"([id a="])", "id", -1, {{"a", ""}}},
      // The SD-ID ends at the first blank, quotes or not.
      {R"([a="b c" x="1"])", "a=\"b", -1, {{"x", "1"}}},
      {"[]", "", -1, {}},
      {"no brackets", "", -1, {}},
      {"[unclosed", "", -1, {}},
      {"", "", -1, {}},
  };
  for (const auto &c : cases) {
    TStructuredData sd;
    sd.AddDataPair("old", "old");
    sd.SetEncodedValue(c.Text);
    EXPECT_EQ(sd.Name(), c.Name) << c.Text;
    EXPECT_EQ(sd.EnterpriseNumber(), c.Enterprise) << c.Text;
    ASSERT_EQ(sd.Count(), static_cast<int>(c.Params.size())) << c.Text;
    for (size_t i = 0; i < c.Params.size(); ++i) {
      EXPECT_EQ(sd.GetParamName(static_cast<int>(i)), c.Params[i].Name) << c.Text;
      EXPECT_EQ(sd.GetParamValue(static_cast<int>(i)), c.Params[i].Value) << c.Text;
    }
  }
}

TEST_F(SyslogPartsTest, StructuredDataIDAndNameValueList) {
  TStructuredData sd;
  sd.AddDataPair("keep", "me");
  sd.SetID("name@notanumber");
  EXPECT_EQ(sd.Name(), "name");
  EXPECT_EQ(sd.EnterpriseNumber(), -1);
  EXPECT_EQ(sd.Count(), 1);
  sd.SetID("origin");
  EXPECT_EQ(sd.ID(), "origin");
  sd.SetID(" spaced @42");
  EXPECT_EQ(sd.Name(), " spaced ");
  EXPECT_EQ(sd.EnterpriseNumber(), 42);
  EXPECT_EQ(sd.ID(), " spaced @42");

  sd.SetNameValueList(R"(a="1" b="2")");
  ASSERT_EQ(sd.Count(), 2);
  EXPECT_EQ(sd.GetParamName(1), "b");
  EXPECT_EQ(sd.GetParamValue(1), "2");
  EXPECT_EQ(sd.NameValueList(), R"(a="1" b="2")");
  sd.SetNameValueList(R"(a="1" b="2" )");
  ASSERT_EQ(sd.Count(), 3);
  EXPECT_EQ(sd.GetParamName(2), "");
  EXPECT_EQ(sd.GetParamValue(2), "");
  sd.SetNameValueList(R"(src="App Log" x="q\r")");
  ASSERT_EQ(sd.Count(), 2);
  EXPECT_EQ(sd.GetParamValue(0), "App Log");
  EXPECT_EQ(sd.GetParamValue(1), "q\\r");
  EXPECT_EQ(sd.Name(), " spaced ");
}

TEST_F(SyslogPartsTest, StructuredDataList) {
  TStructuredDataList list;
  EXPECT_EQ(list.EncodedData(), "-");
  struct Case {
    const char *Text;
    std::vector<const char *> Elements;
  } cases[] = {
      {"-", {}},
      {"", {}},
      {R"([a x="1"][b@2 y="2"])", {R"([a x="1"])", R"([b@2 y="2"])"}},
      {R"( [a x="1"] )", {R"([a x="1"])"}},
      // An escaped ']' followed by '[' inside a value does not split.
      {R"([a x="p\][q"][b])", {R"([a x="p\][q"])", "[b]"}},
      {R"([a x="1"][garbage][])", {R"([a x="1"])", "[garbage]", "[]"}},
  };
  for (const auto &c : cases) {
    list.SetEncodedData(c.Text);
    ASSERT_EQ(list.Count(), static_cast<int>(c.Elements.size())) << c.Text;
    for (size_t i = 0; i < c.Elements.size(); ++i)
      EXPECT_EQ(list[static_cast<int>(i)].EncodedValue(), c.Elements[i]) << c.Text;
  }
  list.SetEncodedData(R"([a x="p\][q"][b])");
  EXPECT_EQ(list[0].GetParamValue(0), "p][q");
  TStructuredDataList copy(&list);
  list[0].SetName("changed");
  EXPECT_EQ(copy.EncodedData(), R"([a x="p\][q"][b])");
  EXPECT_THROW(copy.GetStructuredData(2), EListError);
}

TEST_F(SyslogPartsTest, DestinationCopies) {
  TDestinationHost d("n", "h", 514);
  TDestinationHost copy(&d);
  EXPECT_EQ(copy.Name(), "n");
  EXPECT_EQ(copy.Port(), 514);
  TDestinationHost none(static_cast<const TDestinationHost *>(nullptr));
  EXPECT_EQ(none.Host(), "");
  EXPECT_EQ(none.Port(), 0);
}

TEST_F(SyslogPartsTest, RecordTimeStampTexts) {
  EXPECT_EQ(DateTimeToRecordString(EncodeDateTime(2023, 2, 10, 9, 5, 7, 42)), "2023-02-10 09:05:07.042");
  EXPECT_EQ(DateTimeToRecordString(-2.0), "1899-12-28 00:00:00.000");
  EXPECT_EQ(DateTimeToRecordString(EncodeDateTime(999, 12, 31, 23, 59, 59, 999)), "0999-12-31 23:59:59.999");
  EXPECT_EQ(DateTimeToISOString(EncodeDateTime(2023, 2, 10, 23, 30, 0, 5), TTimeSpan::FromMinutes(45)),
            "2023-02-11T00:15:00.005+00:45");
  struct Case {
    const char *Text;
    bool Reads;
    TDateTime Value;
  } cases[] = {
      {"2023-02-10 09:05:07.042", true, EncodeDateTime(2023, 2, 10, 9, 5, 7, 42)},
      {"2023/02/10T09-05-07,042", true, EncodeDateTime(2023, 2, 10, 9, 5, 7, 42)},
      // Positions count characters: a two-byte separator moves no field.
      {"2023\xC3\xA9"
       "02\xC3\xA9"
       "10 09:05:07.042",
       true, EncodeDateTime(2023, 2, 10, 9, 5, 7, 42)},
      {"2023-02-10 09:05:07\xC3\xA9"
       "042",
       true, EncodeDateTime(2023, 2, 10, 9, 5, 7, 42)},
      {"2023-02-10 09:05:07.04\xC3\xA9", false, 0},
      {"1899-12-28 00:00:00.000", true, -2.0},
      {"2023-13-10 09:05:07.042", true, NotSetTimeStamp},
      {"2023-02-10 09:05:07", false, 0},
      {"2023-02-10 09:x5:07.042", false, 0},
      {"", false, 0},
      {"\xC3\xA9", false, 0},
  };
  for (const auto &c : cases) {
    auto value = RecordStringToDateTime(c.Text);
    ASSERT_EQ(value.has_value(), c.Reads) << c.Text;
    if (c.Reads)
      EXPECT_EQ(DateTimeToMSecs(*value), DateTimeToMSecs(c.Value)) << c.Text;
  }
}

} // namespace
