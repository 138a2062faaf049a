/*
 * Checks the parts of a syslog message as text and back: the priority, the BSD and IETF headers,
 * structured data and the destination. Structured data gets the most attention: sdreader reports
 * what is wrong as a kind, subject and element number, while the setters throw the same reason as
 * an exception, and a refused text must leave the old content in place. In the other direction, a
 * list leaves out elements that are not valid when it is written. That output is judged by a small
 * grammar checker in this file, so a mistake shared by reader and writer can still show up.
 */
#include "model/SyslogParts.h"
#include "model/StructuredDataReader.h"
#include "model/SysLogMessage.h"

#include "foundation/Exceptions.h"

#include "TestSupport.h"
#include "model/RecordText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

class SyslogPartsTest : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture for each test, so the zone is set before the test body runs.
  // The BSD header holds local time and derives UTC from it, so without a fixed zone the expected
  // instants would depend on the machine.
  testsupport::ScopedEnv FZone{"TZ", "Europe/Berlin"};
};

// Does no zone conversion. The name marks at the call that the fields are meant as UTC, in
// contrast to the plain EncodeDateTime calls that give local time.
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
  // The number is facility * 8 + severity: 165 is 20 * 8 + 5, so it splits into sfLocalUseFour and
  // slNotice.
  for (const auto &c : cases) {
    TPriority p;
    p.SetPriority(c.Pri);
    EXPECT_EQ(p.Facility(), c.Facility);
    EXPECT_EQ(p.Severity(), c.Severity);
    EXPECT_EQ(p.ToString(true), c.Text);
  }
  // A default priority is 23 * 8 + 7 = 191, and the flag of ToString decides whether the angle
  // brackets are written.
  EXPECT_EQ(TPriority().ToString(true), "<191>");
  EXPECT_EQ(TPriority(sfKernel, slAlert).ToString(false), "1");
  // Stored values outside the enumerations count as 23 and 7.
  EXPECT_EQ(TPriority(static_cast<TSyslogFacility>(77), static_cast<TSyslogSeverity>(99)).ToString(false),
            "191");

  // 192 is the first number past 23 * 8 + 7. It must be refused before anything is stored, so the
  // earlier facility and severity are still there afterwards.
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
  // The day takes two columns and is padded with a blank, not a zero, hence the two blanks before
  // 5.
  for (const auto &c : cases) {
    TBSDSyslogHeader header("h1", EncodeDateTime(2023, 1, c.Day, 14, 3, 9, 0));
    EXPECT_EQ(header.ToString(), c.Text);
    // Berlin is one hour ahead of UTC in January.
    EXPECT_EQ(DateTimeToMSecs(header.UTCTimeStamp()), DateTimeToMSecs(Utc(2023, 1, c.Day, 13, 3, 9, 0)));
  }
  // The blank after the time is written even when the host is empty.
  TBSDSyslogHeader empty("", EncodeDateTime(2023, 7, 4, 8, 0, 0, 0));
  EXPECT_EQ(empty.ToString(), "Jul  4 08:00:00 ");
}

TEST_F(SyslogPartsTest, BSDHeaderWithoutTimeStampTakesTheCurrentTime) {
  TBSDSyslogHeader header;
  // A negative time stamp stands for "not set". ToString then uses the current time.
  EXPECT_LT(header.TimeStamp(), 0);
  EXPECT_EQ(header.Host(), "");
  // The clock may tick while the header is written, so its text is compared with one taken before
  // and one taken after. Cutting the last character removes the host "x" but keeps the blank
  // before it, which is what an empty host leaves.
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
  // The header is given the UTC instant and the offset apart, and writes the local time: at -210
  // minutes, 12:00 becomes 08:30 with "-03:30". At -30 the hours are 0, so the minus sign has to
  // come from the whole offset, not from the hours.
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
  // 13:00 at +01:00 is stored as 12:00 UTC, with the 60 minutes kept beside it.
  EXPECT_EQ(DateTimeToMSecs(header.UTCTimeStamp()), DateTimeToMSecs(Utc(2023, 2, 10, 12, 0, 0, 0)));
  EXPECT_EQ(header.UTCOffset().TotalMinutes(), 60);
  EXPECT_EQ(header.Version(), "1");
  EXPECT_EQ(header.Host(), "h1");
  EXPECT_EQ(header.Application(), "app");
  EXPECT_EQ(header.ProcessID(), "42");
  EXPECT_EQ(header.MessageID(), "ID7");

  // The header needs exactly six items parted by single blanks. The rows have one too few, one too
  // many, doubled blanks and no text.
  for (const std::string bad :
       {"1 2023-02-10T13:00:00.000Z h1 app 42", "1 2023-02-10T13:00:00.000Z h1 app 42 ID7 x",
        "1 2023-02-10T13:00:00.000Z h1  app  42", ""}) {
    // The host "keep" shows that a wrong number of items is noticed before any field is replaced.
    TIETFSyslogHeader h("1", 1.0, TTimeSpan{}, "keep", "-", "-", "-");
    try {
      h.SetEncodedValue(bad);
      FAIL() << bad;
    } catch (const ESyslogParseError &e) {
      EXPECT_EQ(std::string(e.what()), "Invalid header: " + bad);
    }
    EXPECT_EQ(h.Host(), "keep");
  }
  // A time stamp that is not one (the NILVALUE among them) is refused naming
  // it, after the other fields were taken.
  TIETFSyslogHeader h;
  try {
    h.SetEncodedValue("1 - h2 app 42 ID7");
    ADD_FAILURE() << "read";
  } catch (const recordtext::EFieldValueError &e) {
    EXPECT_EQ(e.Field(), "timeStamp");
    EXPECT_EQ(e.Value(), "-");
  }
  // Unlike a wrong number of items, a bad time stamp leaves the header partly replaced. A caller
  // that catches the error and still needs the old values must keep its own copy.
  EXPECT_EQ(h.Host(), "h2");
  // The header quotes nothing: a double quote is part of its item, as the
  // writer writes it.
  h.SetEncodedValue(R"(1 2023-02-10T13:00:00Z "a""b" app 42 ID7)");
  EXPECT_EQ(h.Host(), "\"a\"\"b\"");
  // Milliseconds may be missing when read, but are written as three digits.
  EXPECT_EQ(h.EncodedValue(), R"(1 2023-02-10T13:00:00.000Z "a""b" app 42 ID7)");
  // As quotes do not group, the blank between them starts another item, which makes seven.
  EXPECT_THROW(h.SetEncodedValue(R"(1 2023-02-10T13:00:00Z "a b" app 42 ID7)"), ESyslogParseError);
}

TEST_F(SyslogPartsTest, StructuredDataElementText) {
  TStructuredData sd;
  sd.SetName("exampleSDID");
  sd.SetEnterprise("32473");
  sd.AddDataPair("iut", "3");
  sd.AddDataPair("eventSource", "Application");
  const std::string text = R"([exampleSDID@32473 iut="3" eventSource="Application"])";
  // The SD-ID is written as the name, '@' and the enterprise, and the parameters follow in the
  // order they were added.
  EXPECT_EQ(sd.EncodedValue(), text);

  TStructuredData back;
  back.SetEncodedValue(text);
  EXPECT_EQ(back.Name(), "exampleSDID");
  EXPECT_EQ(back.Enterprise(), "32473");
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.GetParamName(1), "eventSource");
  EXPECT_EQ(back.GetParamValue(1), "Application");
  EXPECT_EQ(back.EncodedValue(), text);
  // Valid indexes run from 0 to Count() - 1. Both ends are tried: 2 with two parameters, and -1.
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

// The SD-ID setter of code that builds an element splits at '@' and checks
// nothing (Fault says what cannot go out).
TEST_F(SyslogPartsTest, StructuredDataIDSetter) {
  TStructuredData sd;
  sd.AddDataPair("keep", "me");
  sd.SetID("name@notanumber");
  EXPECT_EQ(sd.Name(), "name");
  EXPECT_EQ(sd.Enterprise(), "notanumber");
  EXPECT_EQ(sd.ID(), "name@notanumber");
  // Setting the ID leaves the parameters alone, unlike SetEncodedValue, which replaces the whole
  // element.
  EXPECT_EQ(sd.Count(), 1);
  sd.SetID("origin");
  EXPECT_EQ(sd.ID(), "origin");
  sd.SetID(" spaced @42");
  // The split trims nothing: the blanks on both sides of the name stay part of it, so ID() gives
  // back the same text.
  EXPECT_EQ(sd.Name(), " spaced ");
  EXPECT_EQ(sd.Enterprise(), "42");
  EXPECT_EQ(sd.ID(), " spaced @42");
}

// One element, a parameter List and an SD-ID: each read whole, or refused
// with what is at fault and nothing changed.
using TKind = TStructuredDataRead::TKind;
struct Param {
  std::string Name;
  std::string Value;
  bool operator==(const Param &) const = default;
};

// Copies the parameters in their stored order, so a comparison of two results also notices a
// changed order, a lost entry or a doubled one.
std::vector<Param> ParamsOf(const TStructuredData &AElement) {
  std::vector<Param> params;
  for (int i = 0; i < AElement.Count(); ++i)
    params.push_back({AElement.GetParamName(i), AElement.GetParamValue(i)});
  return params;
}

TEST_F(SyslogPartsTest, StructuredDataElementIsReadWholeOrRefused) {
  // Subject has two uses: in a row that reads it is the name without '@' and the enterprise, and
  // in a refused row it is the piece of text at fault. Enterprise and Params are not looked at for
  // refused rows. The row with the alphabet and seven digits has an ID of 33 characters, one more
  // than an SD-NAME may have.
  const struct {
    const char *Text;
    TKind Kind;
    const char *Subject; // the ID when read
    const char *Enterprise;
    std::vector<Param> Params;
  } cases[] = {
      {R"([timeQuality tzKnown="1" isSynced="0"])",
       TKind::Read,
       "timeQuality",
       "",
       {{"tzKnown", "1"}, {"isSynced", "0"}}},
      {R"([ev@1 eventSource="App Log" n="1"])",
       TKind::Read,
       "ev",
       "1",
       {{"eventSource", "App Log"}, {"n", "1"}}},
      {R"([ev@32473 a="x \" y" b="z"])", TKind::Read, "ev", "32473", {{"a", "x \" y"}, {"b", "z"}}},
      // A ']' between the quotes belongs to the value; other backslashes stay.
      {R"([ev a="one ] two" b="p\][q"])", TKind::Read, "ev", "", {{"a", "one ] two"}, {"b", "p][q"}}},
      {R"([x\y a="c:\dir\\" b="\q"])", TKind::Read, "x\\y", "", {{"a", "c:\\dir\\"}, {"b", "\\q"}}},
      {"[x]", TKind::Read, "x", "", {}},
      // The private enterprise number may be 0; an enterprise's own subtree
      // follows it in dotted parts. Blanks around the element are no part of it.
      {R"([x@0 a="1"])", TKind::Read, "x", "0", {{"a", "1"}}},
      {R"([x@32473.1.2 a="1"])", TKind::Read, "x", "32473.1.2", {{"a", "1"}}},
      {" [x]", TKind::Read, "x", "", {}},
      {"[x a=\"1\"] \t", TKind::Read, "x", "", {{"a", "1"}}},
      {R"([id@32473. a="1"])", TKind::BadID, "id@32473.", "", {}},
      {R"([id@abc a="1"])", TKind::BadID, "id@abc", "", {}},
      {R"([id@032 a="1"])", TKind::BadID, "id@032", "", {}},
      {R"([id@1@2])", TKind::BadID, "id@1@2", "", {}},
      {R"(["my id" a="1"])", TKind::BadID, "\"my", "", {}},
      {R"([a="b c" x="1"])", TKind::BadID, "a=\"b", "", {}},
      {"[abcdefghijklmnopqrstuvwxyz0123456]", TKind::BadID, "abcdefghijklmnopqrstuvwxyz0123456", "", {}},
      {R"([id a=1])", TKind::NotAPair, "a=1", "", {}},
      {R"([id noequals])", TKind::NotAPair, "noequals", "", {}},
      {R"([id a="1" ])", TKind::NotAPair, "", "", {}},
      {R"([id  a="1"])", TKind::NotAPair, "", "", {}},
      {R"([id ="1"])", TKind::NotAPair, "=\"1\"", "", {}},
      {R"([id a"="1"])", TKind::BadName, "a\"", "", {}},
      {R"([id a="])", TKind::Unclosed, "a", "", {}},
      {R"([id a="1"b="2"])", TKind::UnescapedQuote, "a", "", {}},
      {"[]", TKind::NoID, "", "", {}},
      {"[ a=\"1\"]", TKind::NoID, "", "", {}},
      {"[unclosed", TKind::NotClosed, "", "", {}},
      {R"([id a="1")", TKind::NotClosed, "", "", {}},
      {"no brackets", TKind::NoOpen, "no brackets", "", {}},
      {"", TKind::NoOpen, "", "", {}},
      {"[a][b]", TKind::TextAfter, "[b]", "", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Text);
    // The element starts with content of its own, so a successful read must replace it rather than
    // add to it, and a refused one must leave it as it was.
    TStructuredData sd;
    sd.SetName("old");
    sd.AddDataPair("old", "old");
    const TStructuredDataRead read = sdreader::ReadElement(c.Text, sd);
    EXPECT_EQ(read.Kind, c.Kind) << read.Reason();
    if (c.Kind == TKind::Read) {
      EXPECT_EQ(sd.Name(), c.Subject);
      EXPECT_EQ(sd.Enterprise(), c.Enterprise);
      EXPECT_EQ(ParamsOf(sd), c.Params);
      // The values are compared, not the texts, because the written form can differ from the
      // input: the value read from "\q" holds a plain backslash, which is written doubled.
      TStructuredData back;
      back.SetEncodedValue(sd.EncodedValue());
      EXPECT_EQ(back, sd);
      continue;
    }
    EXPECT_EQ(read.Subject, c.Subject);
    // A text read as one element counts from 1, so its place is 1 even when no element could be
    // made out.
    EXPECT_EQ(read.Element, 1);
    EXPECT_EQ(sd.Name(), "old");
    EXPECT_EQ(ParamsOf(sd), (std::vector<Param>{{"old", "old"}}));
    // The setter must refuse the same texts by throwing, again without touching the element.
    EXPECT_THROW(sd.SetEncodedValue(c.Text), EStructuredDataError);
    EXPECT_EQ(sd.Name(), "old");
  }
}

// The List keeps values with their escapes; blanks around the parameters are
// separators. A List written before values were escaped reads without them.
TEST_F(SyslogPartsTest, StructuredDataListIsReadWholeOrRefused) {
  const struct {
    const char *Text;
    bool Escapes;
    TKind Kind;
    std::vector<Param> Params; // the subject at fault when refused
  } cases[] = {
      {R"(a="1" b="2")", true, TKind::Read, {{"a", "1"}, {"b", "2"}}},
      {"  a=\"1\"   b=\"2\"  ", true, TKind::Read, {{"a", "1"}, {"b", "2"}}},
      {"", true, TKind::Read, {}},
      {R"(src="App Log" x="q\r")", true, TKind::Read, {{"src", "App Log"}, {"x", "q\\r"}}},
      {R"(k="a\"b" m="q\" r" n="x\]y" o="c:\\")",
       true,
       TKind::Read,
       {{"k", "a\"b"}, {"m", "q\" r"}, {"n", "x]y"}, {"o", "c:\\"}}},
      {R"(o="c:\" p="1")", false, TKind::Read, {{"o", "c:\\"}, {"p", "1"}}},
      {R"(o="c:\" p="1")", true, TKind::UnescapedQuote, {{"o", ""}}},
      {R"(a="1" "b=2 3")", true, TKind::BadName, {{"\"b", ""}}},
      {"a=1", true, TKind::NotAPair, {{"a=1", ""}}},
      {R"(k="a"b")", true, TKind::UnescapedQuote, {{"k", ""}}},
      {R"(k="a)", true, TKind::Unclosed, {{"k", ""}}},
      {R"(k]="a")", true, TKind::BadName, {{"k]", ""}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Text);
    TStructuredData sd;
    sd.SetName("id");
    sd.AddDataPair("old", "old");
    const TStructuredDataRead read = sdreader::ReadList(c.Text, sd, c.Escapes);
    EXPECT_EQ(read.Kind, c.Kind) << read.Reason();
    // A bare parameter list belongs to no numbered element, so the place is 0 whether it was read
    // or refused.
    EXPECT_EQ(read.Element, 0);
    if (c.Kind != TKind::Read) {
      EXPECT_EQ(read.Subject, c.Params[0].Name);
      // The ID set above is not part of the list text. Here the old parameter must survive the
      // refusal.
      EXPECT_EQ(ParamsOf(sd), (std::vector<Param>{{"old", "old"}}));
      continue;
    }
    EXPECT_EQ(ParamsOf(sd), c.Params);
    // What the List is written as reads back to the same parameters.
    TStructuredData back;
    back.SetNameValueList(sd.NameValueList());
    EXPECT_EQ(ParamsOf(back), c.Params) << sd.NameValueList();
  }
  EXPECT_TRUE(sdreader::IsSDID("exampleSDID@32473"));
  EXPECT_FALSE(sdreader::IsSDID("@32473"));
  // The private enterprise number may be 0, and an enterprise's own subtree
  // goes after it in dotted parts.
  for (const char *id : {"a@2147483648", "x@0", "x@32473.1.2", "x@1.0.3"})
    EXPECT_TRUE(sdreader::IsSDID(id)) << id;
  // Each dotted part needs at least one digit and no leading zero, unless it is 0 itself: "1.0.3"
  // passes above, while "01" and "1.02" do not.
  for (const char *id : {"a@", "a@.1", "a@1.", "a@1..2", "a@01", "a@1.02", "a@-1", "a@1@2", "a@x"})
    EXPECT_FALSE(sdreader::IsSDID(id)) << id;
}

// A refusal names the element by its place and says why.
TEST_F(SyslogPartsTest, StructuredDataRefusalsSayWhereAndWhy) {
  // The reason gives the element's number and adds its ID in brackets once one was found, so the
  // row for "garbage" has the number alone.
  const struct {
    const char *Text;
    const char *Reason;
  } cases[] = {
      {R"([a b="1"] [c d="2"])", R"(element 1 (a): it is followed by " [c d="2"]", which is no element)"},
      {R"([x a=1])", R"(element 1 (x): "a=1" is no name="value" parameter)"},
      {R"([ok][x@abc a="1"])", "element 2 (x@abc): the SD-ID \"x@abc\" is neither an SD-NAME nor an SD-NAME, "
                               "'@' and an enterprise number"},
      {"garbage", R"(element 1: the text "garbage" does not begin an element with '[')"},
      {R"([x a="1")", "element 1 (x): no ']' closes the element"},
      {R"([x a="1"]garbage)", R"(element 1 (x): it is followed by "garbage", which is no element)"},
      {R"([x a="1" b="2)", "element 1 (x): the value of b has no closing double quote"},
      {"-x", R"(the text "x" follows the structured data)"},
  };
  for (const auto &c : cases) {
    TStructuredDataList list;
    // Reading a list is all or nothing: in the row that starts with [ok] the first element is
    // good, yet the list must still hold just [keep] after both calls.
    list.SetEncodedData(R"([keep])");
    const TStructuredDataRead read = sdreader::Read(c.Text, list);
    EXPECT_EQ(read.Reason(), c.Reason) << c.Text;
    try {
      list.SetEncodedData(c.Text);
      ADD_FAILURE() << c.Text;
    } catch (const EStructuredDataError &e) {
      EXPECT_EQ(std::string(e.what()), "Invalid structured data: " + std::string(c.Reason));
    }
    EXPECT_EQ(list.EncodedData(), "[keep]") << c.Text;
  }
}

TEST_F(SyslogPartsTest, StructuredDataList) {
  TStructuredDataList list;
  // An empty list is written as "-", not as empty text, since the grammar has no empty form.
  EXPECT_EQ(list.EncodedData(), "-");
  struct Case {
    const char *Text;
    std::vector<const char *> Elements;
  } cases[] = {
      {"-", {}},
      {"", {}},
      // Blanks around the text belong to whatever holds it.
      {" - ", {}},
      {" \t", {}},
      {R"([x a="1"] )", {R"([x a="1"])"}},
      {R"(  [x@0 a="1"][y@32473.1.2])", {R"([x@0 a="1"])", "[y@32473.1.2]"}},
      {R"([a x="1"][b@2 y="2"])", {R"([a x="1"])", R"([b@2 y="2"])"}},
      // An escaped ']' followed by '[' inside a value does not split.
      {R"([a x="p\][q"][b])", {R"([a x="p\][q"])", "[b]"}},
      // A backslash is part of an SD-NAME: escapes are only inside values.
      {R"([a\ x="1"][x\][y\ a\="1"])", {R"([a\ x="1"])", R"([x\])", R"([y\ a\="1"])"}},
  };
  for (const auto &c : cases) {
    // The same list is reused for the rows, so each call must drop the elements of the row before.
    list.SetEncodedData(c.Text);
    // The loop below indexes the list, so a wrong count has to end the test here.
    ASSERT_EQ(list.Count(), static_cast<int>(c.Elements.size())) << c.Text;
    for (size_t i = 0; i < c.Elements.size(); ++i)
      EXPECT_EQ(list[static_cast<int>(i)].EncodedValue(), c.Elements[i]) << c.Text;
  }
  list.SetEncodedData(R"([a x="p\][q"][b])");
  EXPECT_EQ(list[0].GetParamValue(0), "p][q");
  // The copy owns elements of its own: renaming the first one in the original must not show in the
  // copy.
  TStructuredDataList copy(&list);
  list[0].SetName("changed");
  EXPECT_EQ(copy.EncodedData(), R"([a x="p\][q"][b])");
  EXPECT_THROW(copy.GetStructuredData(2), EListError);
}

// RFC 5424 STRUCTURED-DATA, read by its grammar alone: "-", or SD-ELEMENTs,
// each '[' SD-ID *(' ' PARAM-NAME '="' PARAM-VALUE '"') ']', where the names are
// SD-NAMEs and a value holds '"', '\' and ']' only escaped by a backslash.
bool IsRfc5424StructuredData(std::string_view AText) {
  // "-" stands alone. It cannot be mixed with elements, and empty text is refused further down.
  if (AText == "-")
    return true;
  size_t p = 0;
  // Moves the shared position p over a name and tells whether it is 1 to 32 characters long. It
  // stops at the first character that cannot belong to a name and leaves p there for the caller to
  // check.
  auto name = [&] {
    const size_t start = p;
    while (p < AText.size()) {
      // As an unsigned value, a byte of a multi-byte character, such as 0xC3 = 195, is above 126
      // and so ends the name.
      const auto c = static_cast<unsigned char>(AText[p]);
      if (c < 33 || c > 126 || c == '=' || c == ']' || c == '"')
        break;
      ++p;
    }
    return p > start && p - start <= 32;
  };
  if (AText.empty())
    return false;
  while (p < AText.size()) {
    // The order matters: the bracket is stepped over first, and name() then starts at the ID.
    if (AText[p++] != '[' || !name())
      return false;
    while (p < AText.size() && AText[p] == ' ') {
      ++p;
      // After name(), p is at most the length of the text, where substr still gives an empty view
      // instead of throwing. A name at the very end therefore fails the comparison.
      if (!name() || AText.substr(p, 2) != "=\"")
        return false;
      // The loop starts behind =" and stops at the closing quote or at the end of the text.
      for (p += 2; p < AText.size() && AText[p] != '"'; ++p) {
        if (AText[p] == ']')
          return false;
        // Steps over the escaped character so that it is not taken for the end of the value. A
        // backslash before any other character counts as plain, so \q passes.
        if (AText[p] == '\\' && p + 1 < AText.size() &&
            std::string_view("\"\\]").find(AText[p + 1]) != std::string_view::npos)
          ++p;
      }
      // The test fails when the value ran to the end without a closing quote; otherwise the
      // increment moves past that quote.
      if (p++ >= AText.size())
        return false;
    }
    if (p >= AText.size() || AText[p++] != ']')
      return false;
  }
  return true;
}

// Elements built field by field (an editor, a message file) are checked the same
// way: the ID and every parameter name must be SD-NAMEs. The reason names the
// element by its place in the list and what is wrong with it.
TEST_F(SyslogPartsTest, StructuredDataElementsThatAreNotValidAreLeftOutOfTheText) {
  // Starts with the double quote that closes the quoted ID or name in the message, so the rows
  // leave theirs open.
  const std::string noName = "\", which is no SD-NAME";
  struct Case {
    const char *Name;
    const char *Enterprise;
    const char *ParamName;
    // Empty when the element is valid. Otherwise it is the exact reason, which the test also uses
    // to decide what must be written.
    std::string Fault;
  } cases[] = {
      {"exampleSDID", "32473", "iut", ""},
      {"timeQuality", "", "tzKnown", ""},
      {"weird id]x", "", "a", "element 1 has the SD-ID \"weird id]x" + noName},
      {"a@b", "", "a", "element 1 has the SD-ID \"a@b" + noName},
      {"", "", "a", "element 1 has an empty SD-ID"},
      {"a", "", "", "element 1 (a) has a parameter with an empty name"},
      {"a", "", "x=y", "element 1 (a) has the parameter name \"x=y" + noName},
      {"a", "", "x\"", "element 1 (a) has the parameter name \"x\"" + noName},
      {"a", "7", "b c", "element 1 (a@7) has the parameter name \"b c" + noName},
      {"abcdefghijklmnopqrstuvwxyz01", "1234", "a", // the ID is 33 characters long
       "element 1 has the SD-ID \"abcdefghijklmnopqrstuvwxyz01@1234" + noName},
      {"abcdefghijklmnopqrstuvwxyz0", "1234", "a", ""},
      {"x", "0", "a", ""},
      {"x", "32473.1.2", "a", ""},
      {"x", "abc", "a", "element 1 has the SD-ID \"x@abc\", whose part after '@' is no enterprise number"},
      {"a", "", "caf\xc3\xa9", "element 1 (a) has the parameter name \"caf\xc3\xa9" + noName},
      {"x\\y", "", "a\\", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name + std::string(" / ") + c.ParamName);
    auto element = std::make_unique<TStructuredData>();
    element->SetName(c.Name);
    // The enterprise counts towards the 32 characters: 28 letters and digits, '@' and "1234" make
    // 33 and fail, while 27 make 32 and pass.
    element->SetEnterprise(c.Enterprise);
    element->AddDataPair(c.ParamName, "v");
    const bool valid = c.Fault.empty();
    EXPECT_EQ(element->IsValid(), valid);
    TStructuredDataList list;
    list.Add(std::move(element));
    // A good element follows the tested one, to show that leaving one out neither stops the
    // writing nor loses the rest.
    auto good = std::make_unique<TStructuredData>();
    good->SetName("ok");
    list.Add(std::move(good));
    EXPECT_EQ(StructuredDataFault(list), c.Fault);
    const std::string written = list.EncodedData();
    EXPECT_EQ(written, valid ? list[0].EncodedValue() + "[ok]" : std::string("[ok]"));
    EXPECT_TRUE(IsRfc5424StructuredData(written)) << written;
  }
  EXPECT_EQ(StructuredDataFault(TStructuredDataList()), "");
  // IsSDName looks at the characters and the length alone, and '@' is allowed there. The stricter
  // reading of what follows '@' belongs to the SD-ID check, which refuses "a@b" above.
  EXPECT_TRUE(TStructuredData::IsSDName("a@32473"));
  EXPECT_TRUE(TStructuredData::IsSDName("a\\"));
}

// Every value comes back exactly as it was given, escapes and all.
TEST_F(SyslogPartsTest, StructuredDataValuesSurviveTheirEscapes) {
  // The values are picked to upset the search for the end of a value. A single backslash, if
  // written undoubled, would escape the closing quote, and p\][q must go out as p\\\][q so as not
  // to look like the border of two elements.
  const char *values[] = {
      "",   "\\",     "\"",      "]",     "\\]",    "\\\\]",    "\\\"", "a\\", "say \"hi\" now",
      "[q", "p\\][q", "\\\\\"]", " lead", "trail ", "c:\\dir\\"};
  for (const char *value : values) {
    TStructuredData element;
    element.SetName("x");
    element.AddDataPair("v", value);
    TStructuredDataList list;
    // The element is added twice and the second one is checked: if the first value ended in the
    // wrong place, the second element would be lost or changed.
    list.Add(std::make_unique<TStructuredData>(element));
    list.Add(std::make_unique<TStructuredData>(element));
    const std::string written = list.EncodedData();
    EXPECT_TRUE(IsRfc5424StructuredData(written)) << written;
    TStructuredDataList back;
    back.SetEncodedData(written);
    ASSERT_EQ(back.Count(), 2) << written;
    EXPECT_EQ(back[1].GetParamValue(0), value) << written;
  }
}

TEST_F(SyslogPartsTest, DestinationCopies) {
  TDestinationHost d("n", "h", 514);
  TDestinationHost copy(&d);
  EXPECT_EQ(copy.Name(), "n");
  EXPECT_EQ(copy.Port(), 514);
  // Copying from a null pointer is allowed and gives an empty host and port 0. The cast gives the
  // null its type, so that the constructor taking a pointer is chosen.
  TDestinationHost none(static_cast<const TDestinationHost *>(nullptr));
  EXPECT_EQ(none.Host(), "");
  EXPECT_EQ(none.Port(), 0);
}

} // namespace
