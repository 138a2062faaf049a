/*
 * Pins down how BSD and IETF syslog messages, their priorities and their destinations are written
 * as JSON and read back. There are two forms: the wire form, with framing and destinations, and
 * the file form, with a category and ISO 8601 time stamps. The first tests build a sample message,
 * compare its exact text and read that text into another message. Later ones send one table of
 * members through a list of readers, so that a rule holds alike for a single object, a set, a
 * batch and a file. The last test sends messages of many shapes through the writers and back in
 * three time zones. The tests run under the fixture's time zone, because BSD time stamps are local
 * time and IETF ones are UTC.
 */
#include "model/SysLogMessage.h"

#include "model/BatchSettings.h"
#include "model/MessageComparison.h"
#include "model/MessageHeaderRules.h"
#include "model/RecordText.h"
#include "model/SysLogMessageCollection.h"
#include "model/json/JsonSetReader.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

namespace {

// Googletest builds a new fixture object for each test, so the zone is set before a test body
// starts and is given up after it ends.
class SysLogMessageJSONTest : public ::testing::Test {
protected:
  // Berlin is an hour ahead of UTC in winter and two in summer, so a reader or writer that mixes
  // up local time and UTC gives a visibly different hour. Expected texts such as 16:32 UTC for
  // 17:32 local depend on this zone.
  testsupport::ScopedEnv FZone{"TZ", "Europe/Berlin"};
};

// Time stamps are compared as whole milliseconds, the finest unit the JSON forms carry. A
// TDateTime counts days with a fraction, so two values for the same millisecond need not be equal
// as they stand.
int64_t Ms(TDateTime v) { return DateTimeToMSecs(v); }

// Lists the keys in the order the object holds them, so that a comparison checks the order of the
// members as well as their presence.
std::vector<std::string> Keys(const TJSONObject &AObject) {
  std::vector<std::string> keys;
  for (const auto &pair : AObject)
    keys.push_back(pair.Key);
  return keys;
}

// The content holds what JSON must escape: a letter beyond ASCII given as its two UTF-8 bytes,
// double quotes and a line feed. The time stamp is Berlin local time.
std::unique_ptr<TBSDSysLogMessage> SampleBSD() {
  auto m = std::make_unique<TBSDSysLogMessage>();
  m->SetFacility(sfUserLevel);
  m->SetSeverity(slNotice);
  m->SetTimeStamp(EncodeDateTime(2023, 2, 5, 17, 32, 18, 250));
  m->SetHost("10.0.0.99");
  m->SetProcess("myapp");
  m->SetProcessID(1234);
  m->SetMessageContent("caf\xC3\xA9 \"quoted\"\n");
  // These are four characters, a backslash and r, then a backslash and n, not a real line break.
  // The JSON text therefore shows each backslash doubled.
  m->SetFraming("\\r\\n");
  return m;
}

// Unlike the BSD sample, the time stamp here is UTC. The offset is kept beside it and does not
// shift it: 22:14:15.003 is written as it stands, with offsetHour 5 and offsetMin 30.
std::unique_ptr<TIETFSysLogMessage> SampleIETF() {
  auto m = std::make_unique<TIETFSysLogMessage>();
  // A syslog priority is facility * 8 + severity: 165 = 20 * 8 + 5, which the wire form names
  // LocalUseFour and Notice.
  m->Priority().SetPriority(165);
  m->SetTimeStamp(EncodeDateTime(2003, 10, 11, 22, 14, 15, 3));
  m->SetUTCOffset(TTimeSpan::FromMinutes(330));
  m->SetHost("host1");
  m->SetProcess("app1");
  m->Header().SetMessageID("ID47");
  // The quotes around the parameter values come out escaped in JSON, because the whole structured
  // data travels as one string member.
  m->StructuredData().SetEncodedData(R"([exampleSDID@32473 iut="3" eventSource="Application"])");
  m->SetMessageContent("An application event");
  m->SetFraming("T");
  return m;
}

TEST_F(SysLogMessageJSONTest, BSDWireForm) {
  auto m = SampleBSD();
  EXPECT_EQ(
      m->AsJSONString(),
      R"({"type":"BSD","facility":"UserLevel","severity":"Notice","timeStamp":"2023-02-05 17:32:18.250",)"
      R"("host":"10.0.0.99","process":"myapp","processId":1234,"text":"caf\u00E9 \"quoted\"\u000A",)"
      R"("framing":"\\r\\n","sendTo":[]})");
  // A message that sends only its text is still a BSD message. The flag has no member of its own:
  // it shows as type "TXT" in place of "BSD", and reading "TXT" sets it again.
  m->SetSendMessageOnly(true);
  m->AddSendTo(std::make_unique<TDestinationHost>("a \"b\" / c\\", "h", 514));
  m->AddSendTo(std::make_unique<TDestinationHost>("n2", "h2", 1514));
  const std::string json = m->AsJSONString();
  EXPECT_NE(json.find(R"("type":"TXT")"), std::string::npos);
  EXPECT_NE(
      json.find(
          R"("sendTo":[{"name":"a \"b\" / c\\","host":"h","port":514},{"name":"n2","host":"h2","port":1514}])"),
      std::string::npos);

  TBSDSysLogMessage back;
  // This destination must be gone after reading: the two from the JSON replace the list and are
  // not added to it. A reader that appended would give a count of 3 below.
  back.AddSendTo(std::make_unique<TDestinationHost>("old", "old", 1));
  back.SetAsJSONString(json);
  EXPECT_TRUE(back.SendMessageOnly());
  EXPECT_EQ(back.AsJSONString(), json);
  // An assertion that ends the test, because the next check indexes into the list.
  ASSERT_EQ(back.SendToCount(), 2);
  EXPECT_EQ(back.GetSendTo(0).Name(), "a \"b\" / c\\");
  EXPECT_EQ(Ms(back.TimeStamp()), Ms(m->TimeStamp()));
}

TEST_F(SysLogMessageJSONTest, IETFWireForm) {
  auto m = SampleIETF();
  const std::string json = m->AsJSONString();
  // Version 1 is written as a number, while the process id "-" is a string. The cases further down
  // show where the line between the two lies.
  EXPECT_EQ(json,
            R"({"type":"IETF","facility":"LocalUseFour","severity":"Notice","version":1,"messageId":"ID47",)"
            R"("timeStamp":"2003-10-11 22:14:15.003","offsetHour":5,"offsetMin":30,"host":"host1",)"
            R"("process":"app1","processId":"-",)"
            R"("structuredData":"[exampleSDID@32473 iut=\"3\" eventSource=\"Application\"]",)"
            R"("text":"An application event","framing":"T","sendTo":[]})");
  TIETFSysLogMessage back;
  back.SetAsJSONString(json);
  EXPECT_EQ(back.Header().Version(), "1");
  EXPECT_EQ(back.Header().ProcessID(), "-");
  EXPECT_EQ(back.AsJSONString(), json);
  // The syslog text is compared too, so that a field lost by both the JSON writer and the reader
  // would still show up here.
  EXPECT_EQ(back.EncodedMessage(), m->EncodedMessage());

  // Version and process id are texts in the message. They are written as bare JSON numbers only
  // where the text is one and comes back unchanged. "007" has leading zeros, which JSON does not
  // allow, and "-0" stays a string although "-0.0" goes out as a number.
  struct Case {
    const char *Text;
    const char *Json;
  } cases[] = {
      {"4711", "4711"},
      {"1a", R"("1a")"},
      {"", R"("")"},
      {"-1", "-1"},
      {"1.5", "1.5"},
      {"007", R"("007")"},
      {"-0", R"("-0")"},
      {"-0.0", "-0.0"},
      // Too large for a JSON reader: written as a string so the document reads back.
      {"1E999", R"("1E999")"},
  };
  for (const auto &c : cases) {
    m->Header().SetProcessID(c.Text);
    m->Header().SetVersion(c.Text);
    const std::string other = m->AsJSONString();
    // The comma after the value marks its end. Without it, an expected 1 would also be found at
    // the start of a longer number such as 1.5.
    EXPECT_NE(other.find(std::string(R"("version":)") + c.Json + ","), std::string::npos) << other;
    EXPECT_NE(other.find(std::string(R"("processId":)") + c.Json + ","), std::string::npos) << other;
    TIETFSysLogMessage read;
    read.SetAsJSONString(other);
    // Quoted or not, the reader must give back the very text that was set: 1.5 returns as "1.5",
    // not as a rounded or reformatted number.
    EXPECT_EQ(read.Header().ProcessID(), c.Text);
    EXPECT_EQ(read.Header().Version(), c.Text);
  }
}

// The sign sits on the hour when there is one: -210 is -(3 * 60 + 30), written as hour -3 and
// minute 30. With hour 0 there is no place for a sign, so -30 is written as hour 0 and minute -30.
// Both directions must follow this, or western offsets come back wrong.
TEST_F(SysLogMessageJSONTest, IETFOffsetsThroughTheWireForm) {
  struct Case {
    int Minutes;
    const char *Pairs;
  } cases[] = {
      {330, R"("offsetHour":5,"offsetMin":30)"},  {-210, R"("offsetHour":-3,"offsetMin":30)"},
      {-30, R"("offsetHour":0,"offsetMin":-30)"}, {-59, R"("offsetHour":0,"offsetMin":-59)"},
      {45, R"("offsetHour":0,"offsetMin":45)"},   {-60, R"("offsetHour":-1,"offsetMin":0)"},
  };
  for (const auto &c : cases) {
    auto m = SampleIETF();
    m->SetUTCOffset(TTimeSpan::FromMinutes(c.Minutes));
    const std::string json = m->AsJSONString();
    EXPECT_NE(json.find(c.Pairs), std::string::npos) << json;
    TIETFSysLogMessage back;
    back.SetAsJSONString(json);
    EXPECT_EQ(back.UTCOffset().TotalMinutes(), c.Minutes) << json;
  }
  // Given members set the offset, a missing one counting as 0; none leaves it.
  TIETFSysLogMessage keep;
  // The same message is read into again and again, so each result also shows what the reading
  // before it left behind. The first text names no offset and must leave these 120 minutes alone.
  keep.SetUTCOffset(TTimeSpan::FromMinutes(120));
  keep.SetAsJSONString(R"({"host":"h"})");
  EXPECT_EQ(keep.UTCOffset().TotalMinutes(), 120);
  keep.SetAsJSONString(R"({"offsetMin":-15})");
  // A missing hour counts as 0, not as the hour held before: 120 minutes were set, and the result
  // is -15 rather than 105.
  EXPECT_EQ(keep.UTCOffset().TotalMinutes(), -15);
  keep.SetAsJSONString(R"({"offsetHour":-3,"offsetMin":30})");
  // The minutes take the sign of the hour, so this is -180 - 30 = -210. Adding 30 as a positive
  // number would give -150.
  EXPECT_EQ(keep.UTCOffset().TotalMinutes(), -210);
  keep.SetAsJSONString(R"({"offsetHour":0,"offsetMin":0})");
  // Two zeros are given members, so they set the offset to UTC. This differs from giving neither,
  // which keeps the old offset.
  EXPECT_EQ(keep.UTCOffset().TotalMinutes(), 0);
  // An offset the writer would not write is refused, not wrapped or re-signed.
  for (const char *bad :
       {R"({"offsetHour":-311111111})", R"({"offsetHour":101})", R"({"offsetHour":24})",
        R"({"offsetMin":2147483647})", R"({"offsetMin":60})", R"({"offsetHour":0,"offsetMin":"x"})",
        R"({"offsetHour":2,"offsetMin":-30})", R"({"offsetHour":1.5})"}) {
    // A fresh message for each text, so that no offset from an earlier one plays a part. The texts
    // cover a value that overflows 32 bits once multiplied by 60, values just past a limit such as
    // 24 and 60, a fraction, a word, and a minute whose sign disagrees with the hour.
    TIETFSysLogMessage refused;
    EXPECT_THROW(refused.SetAsJSONString(bad), recordtext::EFieldValueError) << bad;
  }
}

TEST_F(SysLogMessageJSONTest, WireFormReadRules) {
  // "type" decides the class: exactly "IETF"; "BSD", "TXT", the empty text or
  // none at all give BSD.
  struct Case {
    // Keys are matched by exact letter case: "Type" is an unknown member, so the object counts as
    // having no type and gives BSD. Of two "type" members the first decides.
    const char *Json;
    TSysLogMessageKind Kind;
  } kinds[] = {
      {R"({"type":"IETF"})", TSysLogMessageKind::IETF},
      {R"({"type":""})", TSysLogMessageKind::BSD},
      {R"({"type":"TXT"})", TSysLogMessageKind::BSD},
      {R"({})", TSysLogMessageKind::BSD},
      {R"({"Type":"IETF"})", TSysLogMessageKind::BSD},
      {R"({"type":"IETF","type":"BSD"})", TSysLogMessageKind::IETF},
  };
  // Kind() is asked of the created object, so this checks the class that was built and not just
  // how the text was read.
  for (const auto &c : kinds)
    EXPECT_EQ(TBaseSysLogMessage::CreateFromJSONObject(TJSONObject::ParseJSONObject(c.Json))->Kind(), c.Kind)
        << c.Json;

  // A process id given as a text of digits and a host given as a number read
  // as their texts; a missing key keeps its default.
  auto bsd =
      TBSDSysLogMessage::GetFromJSONObject(TJSONObject::ParseJSONObject(R"({"processId":"12","host":7})"));
  // LocalUseSeven and Debug are what a new message holds when the JSON names neither.
  EXPECT_EQ(bsd->Facility(), sfLocalUseSeven);
  EXPECT_EQ(bsd->Severity(), slDebug);
  EXPECT_EQ(bsd->ProcessID(), 12);
  EXPECT_EQ(bsd->Host(), "7");
  // A value below 0 marks a time stamp that is not set. A missing "timeStamp" leaves a BSD message
  // in that state, whereas an IETF message takes the current time.
  EXPECT_LT(bsd->TimeStamp(), 0);
  bsd->SetAsJSONString(R"({"facility":"Kernel","severity":"Alert"})");
  // The second text has no "processId", and the 12 from the first one stays. Reading into a used
  // message does not reset such fields to their defaults.
  EXPECT_EQ(bsd->ProcessID(), 12);
  EXPECT_EQ(bsd->Facility(), sfKernel);
  EXPECT_EQ(bsd->Severity(), slAlert);

  // IETF: no "timeStamp" gives the current UTC time.
  TIETFSysLogMessage ietf;
  // The clock is read before and after, and the message's time must lie between the two. Comparing
  // with one reading would fail whenever a millisecond passes.
  const TDateTime before = NowUTC();
  ietf.SetAsJSONString(R"({"type":"IETF"})");
  EXPECT_GE(Ms(ietf.TimeStamp()), Ms(before));
  EXPECT_LE(Ms(ietf.TimeStamp()), Ms(NowUTC()));
  // An object holding only "Type" reads into an IETF message without error.
  EXPECT_NO_THROW(ietf.SetAsJSONString(R"({"Type":"BSD"})"));

  // A wrong "type" raises before anything changes.
  ietf.SetHost("keep");
  // Written out as try and catch because the text of the exception is checked, not just its class.
  // FAIL ends the test if nothing was raised.
  try {
    ietf.SetAsJSONString(R"({"type":"BSD","host":"changed"})");
    FAIL();
  } catch (const ESyslogParseError &e) {
    EXPECT_STREQ(e.what(), "Invalid Message Type BSD");
  }
  EXPECT_EQ(ietf.Host(), "keep");
}

// Every reader of a name takes each name of the tables and refuses any other
// text with the field and the text, where it once read LocalUseSeven or Debug.
TEST_F(SysLogMessageJSONTest, NamesOutsideTheVocabularyAreRefusedByEveryReader) {
  using TRead = void (*)(const std::string &);
  // The lambdas capture nothing and so convert to the plain function pointer. They drop what they
  // read, since the refusal is all that counts here. "priority" reads facility and severity
  // without a message around them.
  const struct {
    const char *Form;
    TRead Read;
  } readers[] = {
      {"BSD wire", [](const std::string &j) { TBSDSysLogMessage().SetAsJSONString(j); }},
      {"BSD file", [](const std::string &j) { TBSDSysLogMessage().SetAsJSONFileString(j); }},
      {"IETF wire", [](const std::string &j) { TIETFSysLogMessage().SetAsJSONString(j); }},
      {"IETF file", [](const std::string &j) { TIETFSysLogMessage().SetAsJSONFileString(j); }},
      {"set element",
       [](const std::string &j) {
         TBaseSysLogMessage::CreateFromJSONObject(TJSONObject::ParseJSONObject(j));
       }},
      {"priority",
       [](const std::string &j) { TPriority::GetFromJSONObject(TJSONObject::ParseJSONObject(j)); }},
  };
  const struct {
    // The refused value is quoted as it was given, including a leading blank, and null or 16 show
    // as their JSON text. Matching is by exact name: no trimming, no change of letter case and no
    // numeric codes.
    const char *Json, *Refusal;
  } refused[] = {
      {R"({"facility":"LocalUse0"})", R"(facility "LocalUse0" is no facility name)"},
      {R"({"facility":"kernel"})", R"(facility "kernel" is no facility name)"},
      {R"({"facility":" Kernel"})", R"(facility " Kernel" is no facility name)"},
      {R"({"facility":null})", R"(facility "null" is no facility name)"},
      {R"({"facility":16})", R"(facility "16" is no facility name)"},
      {R"({"facility":"Kernel","severity":"Warn"})", R"(severity "Warn" is no severity name)"},
      {R"({"severity":"notice"})", R"(severity "notice" is no severity name)"},
  };
  for (const auto &reader : readers)
    for (const auto &c : refused) {
      // Names the reader and the text in any failure inside this scope. Without it, a failure in
      // the nested loops would not tell which pair caused it.
      SCOPED_TRACE(std::string(reader.Form) + " " + c.Json);
      std::string json = c.Json;
      // Only the two readers whose form begins with "IETF" get a type member, put in at index 1
      // right behind the opening brace. The set element stays without one and is therefore read as
      // BSD.
      if (std::string(reader.Form).rfind("IETF", 0) == 0)
        json.insert(1, R"("type":"IETF",)");
      try {
        reader.Read(json);
        // Records the failure but goes on, so that one reader that accepts a bad name does not
        // hide the results of the others.
        ADD_FAILURE() << "read";
      } catch (const ESyslogParseError &e) {
        EXPECT_STREQ(e.what(), c.Refusal);
      }
    }
  // Goes through each pair of facility and severity names. The casts also tie the tables to the
  // enums: the name at index f must be the facility with value f, so an entry added or moved in
  // one and not in the other fails here.
  for (size_t f = 0; f < SyslogFacilityNames.size(); ++f)
    for (size_t s = 0; s < SyslogSeverityNames.size(); ++s) {
      const std::string json = R"({"facility":")" + std::string(SyslogFacilityNames[f]) +
                               R"(","severity":")" + std::string(SyslogSeverityNames[s]) + R"("})";
      const auto priority = TPriority::GetFromJSONObject(TJSONObject::ParseJSONObject(json));
      EXPECT_EQ(priority->Facility(), static_cast<TSyslogFacility>(f)) << json;
      EXPECT_EQ(priority->Severity(), static_cast<TSyslogSeverity>(s)) << json;
    }
  // A type that names no kind is refused the same way; BSD, TXT, IETF and the
  // empty text read as before.
  EXPECT_THROW(TBSDSysLogMessage().SetAsJSONString(R"({"type":"bsd"})"), ESyslogParseError);
  // Type names are as strict as the others: "bsd" in small letters and "Text" are refused, though
  // a missing type or an empty one would read as BSD.
  EXPECT_THROW(TBSDSysLogMessage().SetAsJSONFileString(R"({"type":"Text"})"), ESyslogParseError);
  for (const char *type : {"BSD", "TXT", ""})
    EXPECT_NO_THROW(TBSDSysLogMessage().SetAsJSONString(R"({"type":")" + std::string(type) + R"("})"))
        << type;
}

TEST_F(SysLogMessageJSONTest, ReadersTakeTheFirstOfTwoEqualKeysInAnyOrder) {
  // Keys in another order than written, each given twice: the first counts.
  auto bsd = TBSDSysLogMessage::GetFromJSONObject(TJSONObject::ParseJSONObject(
      R"({"sendTo":[{"port":1,"name":"n1","port":2}],"text":"t1","host":"h1","type":"TXT","host":"h2",)"
      R"("text":"t2","processId":7,"type":"BSD","processId":8,"sendTo":[]})"));
  // "TXT" comes before "BSD" in the text, so the message sends only its text. A reader that let
  // the last key win would give false.
  EXPECT_TRUE(bsd->SendMessageOnly());
  EXPECT_EQ(bsd->Host(), "h1");
  EXPECT_EQ(bsd->MessageContent(), "t1");
  EXPECT_EQ(bsd->ProcessID(), 7);
  // The first "sendTo" has one destination and the second is empty. A count of 0 would mean that
  // the later array had replaced the first. Inside the destination the same rule picks port 1 over
  // port 2.
  ASSERT_EQ(bsd->SendToCount(), 1);
  EXPECT_EQ(bsd->GetSendTo(0).Port(), 1);
  EXPECT_EQ(bsd->GetSendTo(0).Name(), "n1");

  TIETFSysLogMessage ietf;
  ietf.SetAsJSONString(
      R"({"offsetMin":15,"offsetHour":2,"type":"IETF","offsetHour":-9,"structuredData":"[a x=\"1\"]",)"
      R"("structuredData":"-","version":"2","version":"3"})");
  // 2 * 60 + 15 = 135. The minute stands before the hour in the text, so the two can only be
  // joined once both are known, and the later -9 is ignored.
  EXPECT_EQ(ietf.UTCOffset().TotalMinutes(), 135);
  EXPECT_EQ(ietf.StructuredData().Count(), 1);
  EXPECT_EQ(ietf.Header().Version(), "2");
  // A wrong "type" after a right one does not count; a wrong one first does.
  EXPECT_NO_THROW(ietf.SetAsJSONFileString(R"({"type":"IETF","type":"BSD"})"));
  // The type stands behind "host" here, yet the host is not taken over: the check below still
  // finds "-", which the message held before. The type must be checked before any member is
  // stored, wherever it stands in the text.
  EXPECT_THROW(ietf.SetAsJSONFileString(R"({"host":"x","type":"BSD","type":"IETF"})"), ESyslogParseError);
  EXPECT_EQ(ietf.Host(), "-");
}

TEST_F(SysLogMessageJSONTest, WireFormFailures) {
  TBSDSysLogMessage m;
  m.SetHost("keep");
  // "[1]" is valid JSON but not an object, and it raises the same exception as text that breaks
  // off. In both cases the message is left as it was.
  EXPECT_THROW(m.SetAsJSONString("[1]"), EJSONParseError);
  EXPECT_THROW(m.SetAsJSONString("{\"host\":"), EJSONParseError);
  EXPECT_EQ(m.Host(), "keep");
  // A "sendTo" that is not an array, or an element that is not an object, is
  // refused naming the field; what was read before stays.
  EXPECT_THROW(m.SetAsJSONString(R"({"host":"h1","sendTo":{}})"), ESyslogParseError);
  // The fault in "sendTo" is met after the host was stored, so the new host stays. A caller that
  // needs all or nothing has to read into a separate message first.
  EXPECT_EQ(m.Host(), "h1");
  EXPECT_THROW(m.SetAsJSONString(R"({"sendTo":[{"name":"a"},"b"]})"), ESyslogParseError);
  // The destination before the bad element is kept too, so a refused list can leave a part of
  // itself behind. The kept one also shows that a destination with only a name is accepted.
  ASSERT_EQ(m.SendToCount(), 1);
  EXPECT_EQ(m.GetSendTo(0).Name(), "a");
  // A missing "sendTo" empties the list.
  m.SetAsJSONString("{}");
  // The destination list differs here from the process id or the host, which keep their value when
  // their member is missing.
  EXPECT_EQ(m.SendToCount(), 0);
}

// Compared with the wire form, the file form drops "framing" and "sendTo" and adds "category" at
// the end.
TEST_F(SysLogMessageJSONTest, FileForms) {
  auto bsd = SampleBSD();
  bsd->SetSendMessageOnly(true);
  const TJSONObject bsdFile = bsd->ToJSONFileObject();
  // The whole key list is compared, in order, so a new or moved member must be entered here as
  // well.
  EXPECT_EQ(Keys(bsdFile), (std::vector<std::string>{"type", "facility", "severity", "timeStamp", "host",
                                                     "process", "processId", "text", "category"}));
  // 17:32:18.250 in Berlin in February is 16:32:18.250 UTC.
  EXPECT_EQ(bsdFile.GetValueText("timeStamp"), "2023-02-05T16:32:18.250Z");
  TBSDSysLogMessage bsdBack;
  bsdBack.SetAsJSONFileString(bsd->AsJSONFileString());
  EXPECT_TRUE(bsdBack.SendMessageOnly());
  // The local time was written as UTC and must come back as the same Berlin time, so the shift of
  // one hour has to be undone exactly.
  EXPECT_EQ(Ms(bsdBack.TimeStamp()), Ms(bsd->TimeStamp()));
  EXPECT_EQ(bsdBack.AsJSONFileString(), bsd->AsJSONFileString());

  auto ietf = SampleIETF();
  // Noon UTC stays noon in the file. Taken for Berlin local time by mistake, it would be written
  // as 11:00.
  ietf->SetTimeStamp(EncodeDateTime(2023, 2, 10, 12, 0, 0, 0));
  const TJSONObject ietfFile = ietf->ToJSONFileObject();
  EXPECT_EQ(Keys(ietfFile),
            (std::vector<std::string>{"type", "facility", "severity", "version", "messageId", "timeStamp",
                                      "offsetHour", "offsetMin", "host", "process", "processId",
                                      "structuredData", "text", "category"}));
  EXPECT_EQ(ietfFile.GetValueText("timeStamp"), "2023-02-10T12:00:00.000Z");
  // The zone changes between building the message and writing and reading its file text. An IETF
  // time stamp must not depend on the local zone, and a hidden conversion would now be off by a
  // different number of hours. This object goes out of scope before the fixture's, so the zones
  // are restored in reverse order.
  testsupport::ScopedEnv newYork("TZ", "America/New_York");
  TIETFSysLogMessage ietfBack;
  ietfBack.SetAsJSONFileString(ietf->AsJSONFileString());
  EXPECT_EQ(Ms(ietfBack.TimeStamp()), Ms(EncodeDateTime(2023, 2, 10, 12, 0, 0, 0)));
  EXPECT_EQ(ietfBack.StructuredData().Count(), 1);
  // The time stamp in the file ends in Z, so these 330 minutes can only have come from the two
  // offset members.
  EXPECT_EQ(ietfBack.UTCOffset().TotalMinutes(), 330);
  // An offset in the file text names the instant, and is the message's unless
  // the offset members name it; a file written before the members were has
  // none, and its time stamps are UTC.
  ietfBack.SetAsJSONFileString(R"({"timeStamp":"2023-02-10T13:00:00.000+01:00"})");
  // 13:00 at +01:00 is 12:00 UTC, and the message stores the UTC instant.
  EXPECT_EQ(Ms(ietfBack.TimeStamp()), Ms(EncodeDateTime(2023, 2, 10, 12, 0, 0, 0)));
  EXPECT_EQ(ietfBack.UTCOffset().TotalMinutes(), 60);
  ietfBack.SetAsJSONFileString(R"({"timeStamp":"2023-02-10T12:00:00.000Z","offsetHour":-3,"offsetMin":30})");
  // A Z beside an offset of -210 is no contradiction: it only says that the instant is in UTC,
  // which is how the writer puts it.
  EXPECT_EQ(ietfBack.UTCOffset().TotalMinutes(), -210);
  // Both places may name the offset as long as they agree; +01:00 and hour 1 are the same 60
  // minutes.
  ietfBack.SetAsJSONFileString(
      R"({"timeStamp":"2023-02-10T13:00:00.000+01:00","offsetHour":1,"offsetMin":0})");
  EXPECT_EQ(ietfBack.UTCOffset().TotalMinutes(), 60);
  ietfBack.SetAsJSONFileString(R"({"timeStamp":"2023-02-10T12:00:00.000Z"})");
  // The message held 60 minutes before this text, and they are not kept. This differs from the
  // wire form, where missing offset members leave the old value.
  EXPECT_EQ(ietfBack.UTCOffset().TotalMinutes(), 0);
  // The text says one hour and the members say two. Neither is preferred; the conflict is refused.
  EXPECT_THROW(ietfBack.SetAsJSONFileString(
                   R"({"timeStamp":"2023-02-10T13:00:00.000+01:00","offsetHour":2,"offsetMin":0})"),
               ESyslogParseError);
  EXPECT_THROW(ietfBack.SetAsJSONFileString(R"({"type":"BSD"})"), ESyslogParseError);
}

TEST_F(SysLogMessageJSONTest, TimeStampsNotSetTravelAsDecember1899) {
  TBSDSysLogMessage bsd;
  // Day 0 of this date type is 1899-12-30, so -2.0 is two days earlier, which gives the date in
  // the next check.
  bsd.SetTimeStamp(-2.0);
  const TJSONObject wire = bsd.ToJSONObject();
  EXPECT_EQ(wire.GetValueText("timeStamp"), "1899-12-28 00:00:00.000");
  TBSDSysLogMessage back;
  back.FromJSONObject(wire);
  EXPECT_LT(back.TimeStamp(), 0);
  TBSDSysLogMessage fileBack;
  fileBack.SetAsJSONFileString(bsd.AsJSONFileString());
  // The file form names a zone, and the value must still be below 0 after it was read. Two days
  // are more than any zone offset, so a shift between local time and UTC cannot lift it to 0 or
  // above.
  EXPECT_LT(fileBack.TimeStamp(), 0);
}

TEST_F(SysLogMessageJSONTest, DestinationAndPriorityObjects) {
  TDestinationHost d("n\"/\\", "h", 514);
  // The quote and the backslash are escaped, but the slash is not, although JSON would allow it.
  EXPECT_EQ(d.AsJSONString(), R"({"name":"n\"/\\","host":"h","port":514})");
  auto back = TDestinationHost::GetFromJSONObject(TJSONObject::ParseJSONObject(d.AsJSONString()));
  EXPECT_EQ(back->Name(), "n\"/\\");
  auto portless = TDestinationHost::GetFromJSONObject(TJSONObject::ParseJSONObject(R"({"host":"h"})"));
  // Inside the program port 0 stands for "no port given". It has no JSON value of its own: the
  // member is left out, and a given 0 is refused below.
  EXPECT_EQ(portless->Port(), 0);
  EXPECT_EQ(portless->Name(), "");
  // Without a port it is written without one, and so reads back.
  EXPECT_EQ(portless->AsJSONString(), R"({"name":"","host":"h"})");
  EXPECT_EQ(TDestinationHost::GetFromJSONObject(portless->ToJSONObject())->Port(), 0);
  EXPECT_EQ(TDestinationHost::GetFromJSONObject(TJSONObject::ParseJSONObject(R"({"port":"514"})"))->Port(),
            514);
  // 108636 does not fit in 16 bits. Cut down it would become 108636 - 65536 = 43100, a valid port
  // that nobody asked for, so the range must be checked before the value is narrowed.
  for (const char *bad : {R"({"port":"x"})", R"({"port":108636})", R"({"port":0})", R"({"port":-1})"})
    EXPECT_THROW(TDestinationHost::GetFromJSONObject(TJSONObject::ParseJSONObject(bad)),
                 recordtext::EFieldValueError)
        << bad;

  TPriority p(sfMailSystem, slError);
  EXPECT_EQ(p.AsJSONString(), R"({"facility":"MailSystem","severity":"Error"})");
  auto pb = TPriority::GetFromJSONObject(TJSONObject::ParseJSONObject(R"({"severity":"Error"})"));
  EXPECT_EQ(pb->Facility(), sfLocalUseSeven);
  EXPECT_EQ(pb->Severity(), slError);
}

// ---- every field through every JSON reader --------------------------------

// One reader of a message's JSON object: the text of the object in, the
// message out, or a refusal whose text begins with the message's place.
struct TJSONReader {
  // Used only to label failures.
  const char *Name;
  // Decides which rows of the case table apply to this reader.
  TJSONForm Form;
  // Empty for readers of a single object, which have no list position to report.
  std::string Place;
  // Gives the message to the caller, and lets the reader's own exception pass through unchanged.
  std::function<std::unique_ptr<TBaseSysLogMessage>(const std::string &)> Read;
};

// A copy of the one message of a list or batch, with its destinations.
std::unique_ptr<TBaseSysLogMessage> CopyOf(const TBaseSysLogMessage &AMessage) {
  // The clone comes without destinations, so the loop adds them. Had it brought them along, the
  // exact comparison of the destination text would show them twice.
  auto copy = AMessage.Clone();
  for (int i = 0; i < AMessage.SendToCount(); ++i)
    copy->AddSendTo(std::make_unique<TDestinationHost>(AMessage.GetSendTo(i)));
  return copy;
}

// Returns a copy because the collection is local to the calling lambda and ends with it. The count
// is checked with EXPECT, since the ASSERT macros only work in functions that return void.
std::unique_ptr<TBaseSysLogMessage> OnlyMessageOf(const TSysLogMessageCollection &ACollection) {
  EXPECT_EQ(ACollection.Count(), 1);
  return CopyOf(ACollection[0]);
}

const std::vector<TJSONReader> &JSONReaders() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<TJSONReader> readers = {
      {"wire object", TJSONForm::Wire, "",
       [](const std::string &AJson) {
         return TBaseSysLogMessage::CreateFromJSONObject(TJSONObject::ParseJSONObject(AJson));
       }},
      {"set element", TJSONForm::Wire, "",
       [](const std::string &AJson) {
         TJSONSetReader reader;
         EXPECT_TRUE(reader.Read(R"({"messageSet":[)" + AJson + "]}", "messageSet"));
         // The set reader hands the destinations over in a list of their own, not inside the
         // message. They are added afterwards so that its result can be compared with those of the
         // other readers.
         std::vector<TDestinationHost> destinations;
         auto message = TBaseSysLogMessage::CreateFromSetElement(reader, 0, destinations);
         for (const TDestinationHost &destination : destinations)
           message->AddSendTo(std::make_unique<TDestinationHost>(destination));
         return message;
       }},
      {"batch", TJSONForm::Wire, "Message 1: ",
       [](const std::string &AJson) {
         TReplayBatch batch;
         // The element is wrapped in the smallest batch these tests use: settings with a name and
         // a list of one message.
         batch.SetAsJSONString(R"({"settings":{"name":"b"},"messages":[)" + AJson + "]}");
         EXPECT_EQ(batch.MessageCount(), 1);
         return CopyOf(batch.GetMessage(0));
       }},
      {".json message set", TJSONForm::Wire, "message 1 of \"messageSet\": ",
       [](const std::string &AJson) {
         TSysLogMessageCollection collection;
         // The same loader takes two layouts, a "messageSet" object as here, or one file object
         // per line as in the last reader. It reports a fault with a different place for each.
         collection.LoadFromJSONText(R"({"messageSet":[)" + AJson + "]}");
         return OnlyMessageOf(collection);
       }},
      {"file object", TJSONForm::File, "",
       [](const std::string &AJson) -> std::unique_ptr<TBaseSysLogMessage> {
         const TJSONObject object = TJSONObject::ParseJSONObject(AJson);
         std::unique_ptr<TBaseSysLogMessage> message;
         // The caller picks the class here, because FromJSONFileObject fills an existing message
         // and refuses a type of the other kind.
         if (object.GetValueText("type") == "IETF")
           message = std::make_unique<TIETFSysLogMessage>();
         else
           message = std::make_unique<TBSDSysLogMessage>();
         message->FromJSONFileObject(object);
         return message;
       }},
      {".json file", TJSONForm::File, "message 1 (line 1): ",
       [](const std::string &AJson) {
         TSysLogMessageCollection collection;
         // The line ends in CR LF, so the line break must not become part of the object. A refusal
         // from this layout also names the line.
         collection.LoadFromJSONText(AJson + "\r\n");
         return OnlyMessageOf(collection);
       }},
  };
  return readers;
}

// Both means that the row holds for the wire form and the file form alike.
enum class TForms { Wire, File, Both };

// A blank follows each destination, the last one too, so the expected texts in the table end in a
// blank.
std::string SendToText(const TBaseSysLogMessage &AMessage) {
  std::string text;
  for (int i = 0; i < AMessage.SendToCount(); ++i)
    text += AMessage.GetSendTo(i).Host() + ":" + std::to_string(AMessage.GetSendTo(i).Port()) + " ";
  return text;
}

// Every member of either kind, read by every reader of its form: each value
// reads as what its field holds, or is refused naming the field and the value
// as given, behind the message's place where the reader reads a list.
TEST_F(SysLogMessageJSONTest, EveryMemberReadsExactlyOrIsRefusedWithItsPlaceByEveryReader) {
  using TShow = std::string (*)(const TBaseSysLogMessage &);
  // The process id is a text in an IETF header and a whole number in a BSD message. Both are shown
  // as text so that one column of the table can hold either.
  const TShow processId = [](const TBaseSysLogMessage &m) {
    return m.Kind() == TSysLogMessageKind::IETF
               ? static_cast<const TIETFSysLogMessage &>(m).Header().ProcessID()
               : std::to_string(m.ProcessID());
  };
  // The cast is only valid for an IETF message, so this may only stand in rows of that kind. The
  // same goes for the offset below.
  const TShow version = [](const TBaseSysLogMessage &m) {
    return static_cast<const TIETFSysLogMessage &>(m).Header().Version();
  };
  // Formats the stored value with an offset of zero, so no conversion takes place. A BSD message
  // stores local time, which then appears with a Z: 03:43 UTC in a file shows as 04:43. An IETF
  // stamp of 03:43 at +02:00 shows as 01:43, its UTC instant.
  const TShow stamp = [](const TBaseSysLogMessage &m) {
    return m.TimeStamp() < 0 ? std::string("not set") : DateTimeToISOString(m.TimeStamp(), TTimeSpan{});
  };
  // Shown as total minutes with the sign applied: hour -5 and minute 30 give -(5 * 60 + 30) =
  // -330.
  const TShow offset = [](const TBaseSysLogMessage &m) {
    return std::to_string(static_cast<const TIETFSysLogMessage &>(m).UTCOffset().TotalMinutes());
  };
  const TShow host = [](const TBaseSysLogMessage &m) { return m.Host(); };
  const TShow category = [](const TBaseSysLogMessage &m) { return m.Category(); };
  const TShow sendTo = [](const TBaseSysLogMessage &m) { return SendToText(m); };
  const struct {
    TSysLogMessageKind Kind;
    // Time stamps are written differently in the two forms, so most of their rows name one form. A
    // null time stamp is refused in both.
    TForms Forms;
    // The members without braces and without a type; the loop below puts the type for Kind in
    // front.
    std::string Members;
    TShow Show;       // null for a refusal
    // For a refusal a part of the text is enough. Several rows stop after "is not" and leave the
    // full wording of the range to another row.
    std::string Read; // the value shown, or the refusal
  } cases[] = {
      // A BSD process id is a whole number within 32 bits, given as a number
      // or a text of digits; anything else would have gone out as [0].
      {TSysLogMessageKind::BSD, TForms::Both, R"("processId":4711)", processId, "4711"},
      {TSysLogMessageKind::BSD, TForms::Both, R"("processId":"12")", processId, "12"},
      {TSysLogMessageKind::BSD, TForms::Both, R"("processId":-1)", processId, "-1"},
      {TSysLogMessageKind::BSD, TForms::Both, R"("processId":-2147483648)", processId, "-2147483648"},
      {TSysLogMessageKind::BSD, TForms::Both, R"("processId":"abc")", nullptr,
       R"(processId "abc" is not a whole number from -2147483648 to 2147483647)"},
      {TSysLogMessageKind::BSD, TForms::Both, R"("processId":1.5)", nullptr, R"(processId "1.5" is not)"},
      {TSysLogMessageKind::BSD, TForms::Both, R"("processId":1e20)", nullptr, R"(processId "1e20" is not)"},
      {TSysLogMessageKind::BSD, TForms::Both, R"("processId":99999999999999999999)", nullptr,
       R"(processId "99999999999999999999" is not)"},
      {TSysLogMessageKind::BSD, TForms::Both, R"("processId":2147483648)", nullptr,
       R"(processId "2147483648" is not)"},
      // null shows as given: it names no number, and "" would hide what was sent.
      {TSysLogMessageKind::BSD, TForms::Both, R"("processId":null)", nullptr, R"(processId "null" is not)"},
      {TSysLogMessageKind::BSD, TForms::Both, R"("processId":[1])", nullptr,
       "processId is an array or an object, not a value"},
      // IETF process ids and versions are texts; a number token reads as its text.
      {TSysLogMessageKind::IETF, TForms::Both, R"("processId":1.5)", processId, "1.5"},
      {TSysLogMessageKind::IETF, TForms::Both, R"("processId":"worker-7")", processId, "worker-7"},
      {TSysLogMessageKind::IETF, TForms::Both, R"("version":2)", version, "2"},
      {TSysLogMessageKind::IETF, TForms::Both, R"("version":{})", nullptr,
       "version is an array or an object, not a value"},
      // The wire form's time stamps: a date and time to the millisecond, a day
      // before 1899-12-30 for "Now".
      {TSysLogMessageKind::BSD, TForms::Wire, R"("timeStamp":"2026-12-17 03:43:09.5")", stamp,
       "2026-12-17T03:43:09.500Z"},
      {TSysLogMessageKind::IETF, TForms::Wire, R"("timeStamp":"2026-12-17 03:43:09.798")", stamp,
       "2026-12-17T03:43:09.798Z"},
      {TSysLogMessageKind::BSD, TForms::Wire, R"("timeStamp":"1899-12-28 00:00:00.000")", stamp, "not set"},
      {TSysLogMessageKind::IETF, TForms::Wire, R"("timeStamp":"1899-12-28 00:00:00.000")", stamp, "not set"},
      {TSysLogMessageKind::IETF, TForms::Wire, R"("timeStamp":"garbage")", nullptr,
       R"(timeStamp "garbage" is not a date and time "YYYY-MM-DD hh:nn:ss.zzz")"},
      {TSysLogMessageKind::BSD, TForms::Wire, R"("timeStamp":"1332")", nullptr, R"(timeStamp "1332" is not)"},
      {TSysLogMessageKind::BSD, TForms::Both, R"("timeStamp":null)", nullptr, R"(timeStamp "null" is not)"},
      {TSysLogMessageKind::IETF, TForms::Both, R"("timeStamp":null)", nullptr, R"(timeStamp "null" is not)"},
      {TSysLogMessageKind::BSD, TForms::Wire, R"("timeStamp":"2026-02-30 00:00:00.000")", nullptr,
       R"(timeStamp "2026-02-30 00:00:00.000" is not)"},
      // The file form's: ISO 8601 with its zone.
      {TSysLogMessageKind::BSD, TForms::File, R"("timeStamp":"2026-12-17T03:43:09.798Z")", stamp,
       "2026-12-17T04:43:09.798Z"}, // shown as Berlin's local time
      {TSysLogMessageKind::IETF, TForms::File, R"("timeStamp":"2026-12-17T03:43:09.798+02:00")", stamp,
       "2026-12-17T01:43:09.798Z"},
      {TSysLogMessageKind::IETF, TForms::File, R"("timeStamp":"2026-12-17T03:43:09.798+02:00")", offset,
       "120"},
      {TSysLogMessageKind::IETF, TForms::File, R"("timeStamp":"1899-12-28T00:00:00.000Z")", stamp, "not set"},
      {TSysLogMessageKind::IETF, TForms::File, R"("timeStamp":"2026-12-17 03:43:09.798")", nullptr,
       R"(timeStamp "2026-12-17 03:43:09.798" is not an ISO 8601 time stamp)"},
      {TSysLogMessageKind::BSD, TForms::File, R"("timeStamp":"garbage")", nullptr,
       R"(timeStamp "garbage" is not an ISO 8601 time stamp)"},
      // Offsets as the writer writes them.
      {TSysLogMessageKind::IETF, TForms::Both, R"("offsetHour":-5,"offsetMin":30)", offset, "-330"},
      {TSysLogMessageKind::IETF, TForms::Both, R"("offsetHour":0,"offsetMin":-30)", offset, "-30"},
      {TSysLogMessageKind::IETF, TForms::Both, R"("offsetMin":60)", nullptr,
       R"(offsetMin "60" is not a whole number from -59 to 59)"},
      {TSysLogMessageKind::IETF, TForms::Both, R"("offsetHour":2,"offsetMin":-30)", nullptr,
       R"(offsetMin "-30" is not a whole number from 0 to 59 beside offsetHour 2)"},
      {TSysLogMessageKind::IETF, TForms::Both, R"("offsetHour":24)", nullptr,
       R"(offsetHour "24" is not a whole number from -23 to 23)"},
      {TSysLogMessageKind::IETF, TForms::Both, R"("offsetHour":null)", nullptr,
       R"(offsetHour "null" is not a whole number from -23 to 23)"},
      {TSysLogMessageKind::IETF, TForms::Both, R"("offsetMin":null)", nullptr,
       R"(offsetMin "null" is not a whole number from -59 to 59)"},
      // Texts: a number or a flag reads as its text, null as the empty text;
      // an array or an object is no text.
      {TSysLogMessageKind::BSD, TForms::Both, R"("host":7)", host, "7"},
      {TSysLogMessageKind::IETF, TForms::Both, R"("host":"web01")", host, "web01"},
      {TSysLogMessageKind::BSD, TForms::Both, R"("host":{"a":1})", nullptr,
       "host is an array or an object, not a value"},
      {TSysLogMessageKind::IETF, TForms::Both, R"("text":["a"])", nullptr,
       "text is an array or an object, not a value"},
      // The file form carries the category.
      {TSysLogMessageKind::BSD, TForms::File, R"("category":"Auth")", category, "Auth"},
      {TSysLogMessageKind::IETF, TForms::File, R"("category":"Web")", category, "Web"},
      {TSysLogMessageKind::IETF, TForms::File, R"("category":[])", nullptr,
       "category is an array or an object, not a value"},
      // Destinations: a port from 1 to 65535, never cut to 16 bits.
      {TSysLogMessageKind::BSD, TForms::Wire,
       R"("sendTo":[{"host":"h","port":"514"},{"host":"i","port":65535}])", sendTo, "h:514 i:65535 "},
      {TSysLogMessageKind::BSD, TForms::Wire, R"("sendTo":[{"host":"h","port":108636}])", nullptr,
       R"(port "108636" is not a whole number from 1 to 65535)"},
      {TSysLogMessageKind::IETF, TForms::Wire, R"("sendTo":[{"host":"h","port":0}])", nullptr,
       R"(port "0" is not a whole number from 1 to 65535)"},
      {TSysLogMessageKind::IETF, TForms::Wire, R"("sendTo":[{"host":"h","port":-1}])", nullptr,
       R"(port "-1" is not)"},
      {TSysLogMessageKind::BSD, TForms::Wire, R"("sendTo":[{"host":"h","port":"x"}])", nullptr,
       R"(port "x" is not)"},
      {TSysLogMessageKind::IETF, TForms::Wire, R"("sendTo":[{"host":"h","port":null}])", nullptr,
       R"(port "null" is not a whole number from 1 to 65535)"},
      {TSysLogMessageKind::BSD, TForms::Wire, R"("sendTo":[{"host":["h"],"port":1}])", nullptr,
       "host is an array or an object, not a value"},
  };
  for (const TJSONReader &reader : JSONReaders())
    for (const auto &c : cases) {
      // Skips a row meant for the other form. A row for Both passes this test with any reader.
      if (c.Forms != TForms::Both && (c.Forms == TForms::Wire) != (reader.Form == TJSONForm::Wire))
        continue;
      const bool ietf = c.Kind == TSysLogMessageKind::IETF;
      const std::string json =
          std::string(ietf ? R"({"type":"IETF",)" : R"({"type":"BSD",)") + c.Members + "}";
      SCOPED_TRACE(std::string(reader.Name) + " " + json);
      try {
        std::unique_ptr<TBaseSysLogMessage> message = reader.Read(json);
        // Getting here with no Show means that the reader accepted what it should refuse. The
        // macro returns from the test and does not throw, so the handler below does not catch it.
        ASSERT_NE(c.Show, nullptr) << "read, where " << c.Read << " was due";
        EXPECT_EQ(message->Kind(), c.Kind);
        EXPECT_EQ(c.Show(*message), c.Read);
      } catch (const std::exception &e) {
        // The other way round: a value that should have been read was refused. The reader's own
        // text is printed to tell why.
        ASSERT_EQ(c.Show, nullptr) << e.what();
        const std::string text = e.what();
        // The place must stand at the very start, so a batch refusal has to begin with "Message 1:
        // ". For a reader with an empty place this holds for any text.
        EXPECT_EQ(text.substr(0, reader.Place.size()), reader.Place) << text;
        // The field and its value are looked for anywhere behind the place, because what stands
        // around them may differ between readers.
        EXPECT_NE(text.find(c.Read), std::string::npos) << text;
      }
    }
}

// ---- what the writers write reads back unchanged ---------------------------

// Messages of every shape the list holds: each kind, categories, time stamps
// set and not set, offsets on both sides of UTC and within the first hour,
// text process ids, structured data with escapes and private SD-IDs, texts
// with line breaks and letters beyond ASCII.
std::vector<std::unique_ptr<TBaseSysLogMessage>> MessagesOfEveryShape() {
  // The result holds thirteen messages: four BSD, seven IETF with different offsets, and two more
  // IETF ones. None has destinations, which the file form does not carry.
  std::vector<std::unique_ptr<TBaseSysLogMessage>> messages;
  auto bsd = SampleBSD();
  bsd->SetCategory("Auth");
  // Each clone is a snapshot. The sample is changed further afterwards and keeps its earlier
  // changes, so the order of these steps decides what the later messages hold.
  messages.push_back(bsd->Clone());
  bsd->SetSendMessageOnly(true);
  bsd->SetCategory("");
  messages.push_back(bsd->Clone());
  bsd->SetSendMessageOnly(false);
  // A message without a time must come back without one, and not with the time at which it was
  // read.
  bsd->SetTimeStamp(NotSetTimeStamp);
  bsd->SetProcessID(-1);
  messages.push_back(bsd->Clone());
  // The last millisecond of a summer day. In Berlin the UTC time lies two hours earlier, and in
  // St. John's it falls on the next day, so the date has to follow the shift as well.
  bsd->SetTimeStamp(EncodeDateTime(2026, 7, 1, 23, 59, 59, 999));
  // The largest 32-bit value. One more is refused by the readers.
  bsd->SetProcessID(2147483647);
  bsd->SetMessageContent("");
  messages.push_back(bsd->Clone());

  // The ends of the range are 23 * 60 + 59 = 1439 minutes on either side of UTC. -30 and 45 have
  // an hour of 0, where the minute alone must carry the value and its sign.
  const int offsets[] = {330, -30, -210, 23 * 60 + 59, -(23 * 60 + 59), 0, 45};
  for (const int minutes : offsets) {
    auto ietf = SampleIETF();
    ietf->SetUTCOffset(TTimeSpan::FromMinutes(minutes));
    ietf->SetCategory("Web " + std::to_string(minutes));
    messages.push_back(std::move(ietf));
  }
  auto ietf = SampleIETF();
  ietf->SetTimeStamp(NotSetTimeStamp);
  // An offset without a time stamp: it must survive although there is no instant that it belongs
  // to.
  ietf->SetUTCOffset(TTimeSpan::FromMinutes(120));
  ietf->Header().SetVersion("2");
  ietf->Header().SetProcessID("worker-7");
  // The second element holds an escaped quote, bracket and backslash, and a parameter with an
  // empty value. JSON escapes the backslashes once more, so both layers must be undone in the
  // right order.
  ietf->StructuredData().SetEncodedData(
      R"([x@0 a="1"][x@32473.1.2 q="a\"b\]c\\" r=""][timeQuality tzKnown="1"])");
  ietf->SetMessageContent("line one\r\nline two caf\xC3\xA9");
  messages.push_back(std::move(ietf));
  // Apart from the two values set below, this message keeps its defaults, so it shows that those
  // survive the way out and back too. The time is one millisecond into a leap day.
  auto bare = std::make_unique<TIETFSysLogMessage>();
  bare->SetTimeStamp(EncodeDateTime(2024, 2, 29, 0, 0, 0, 1));
  // Goes out as a bare JSON number and must return as the text "1.5".
  bare->Header().SetProcessID("1.5");
  messages.push_back(std::move(bare));
  return messages;
}

// Everything the system's own JSON writers write reads back as the same
// message: the wire form (what the manager posts, alone, in a set and in a
// batch) and the ".json" file, whatever the letter case of its extension.
TEST_F(SysLogMessageJSONTest, WhatTheWritersWriteReadsBackUnchanged) {
  // A whole-hour zone, one whose offset includes a half hour, and UTC itself. The messages are
  // built anew in each, because a BSD time stamp means a different instant in each zone.
  for (const char *zone : {"Europe/Berlin", "America/St_Johns", "UTC"}) {
    testsupport::ScopedEnv tz("TZ", zone);
    SCOPED_TRACE(zone);
    const auto messages = MessagesOfEveryShape();
    // The wire form carries no category: the engine has no use for it.
    auto sameCategory = [](std::unique_ptr<TBaseSysLogMessage> ARead, const TBaseSysLogMessage &AWritten) {
      // Copies the category over before the comparison, which would otherwise report it as a
      // change.
      ARead->SetCategory(AWritten.Category());
      return ARead;
    };
    std::string set = R"({"messageSet":[)";
    TReplayBatch batch;
    for (size_t i = 0; i < messages.size(); ++i) {
      const TBaseSysLogMessage &written = *messages[i];
      SCOPED_TRACE(written.AsJSONFileString());
      // Makes sure that the sample is valid before its way through JSON is judged. A header that
      // breaks the rules could differ for reasons unrelated to the writers.
      EXPECT_EQ(MessageHeaderFault(written), "");
      auto wire = sameCategory(TBaseSysLogMessage::CreateFromJSONObject(written.ToJSONObject()), written);
      // MessageChange returns the empty text when it finds no difference, and otherwise a text
      // that then appears in the failure.
      EXPECT_EQ(MessageChange(written, *wire), "");
      // The message to read into must already be of the right kind, since the file reader refuses
      // a type of the other one.
      std::unique_ptr<TBaseSysLogMessage> file =
          written.Kind() == TSysLogMessageKind::IETF
              ? std::unique_ptr<TBaseSysLogMessage>(new TIETFSysLogMessage)
              : std::make_unique<TBSDSysLogMessage>();
      file->SetAsJSONFileString(written.AsJSONFileString());
      EXPECT_EQ(MessageChange(written, *file), "");
      // The set is put together by hand from single messages, with a comma before each one but the
      // first. The batch beside it is written by its own writer.
      set += (i ? "," : "") + written.AsJSONString();
      batch.AddMessage(written.Clone());
    }
    set += "]}";
    TJSONSetReader reader;
    ASSERT_TRUE(reader.Read(set, "messageSet"));
    // The counts must agree before the loop below uses one index for the written messages, the set
    // and the batch.
    ASSERT_EQ(reader.Count(), messages.size());
    TReplayBatch batchBack;
    batchBack.SetAsJSONString(batch.AsJSONString());
    ASSERT_EQ(batchBack.MessageCount(), static_cast<int>(messages.size()));
    for (size_t i = 0; i < messages.size(); ++i) {
      // Read by index from the set, so this also checks that the elements keep their order.
      EXPECT_EQ(MessageChange(*messages[i], *sameCategory(TBaseSysLogMessage::CreateFromSetElement(reader, i),
                                                          *messages[i])),
                "")
          << i;
      EXPECT_EQ(MessageChange(*messages[i],
                              *sameCategory(batchBack.GetMessage(static_cast<int>(i)).Clone(), *messages[i])),
                "")
          << i;
    }

    testsupport::TempDir dir;
    TSysLogMessageCollection list;
    for (const auto &message : messages)
      list.Add(message->Clone());
    // All three names must be taken as JSON files, both when saving and when loading. If the
    // letter case mattered, "l2.JSON" could be written or read in another format.
    for (const char *name : {"l1.json", "l2.JSON", "l3.Json"}) {
      SCOPED_TRACE(name);
      const std::string file = (dir / name).string();
      // The save reports how many records it wrote, and that must be the whole list.
      EXPECT_EQ(list.SaveToFile(file).Records, list.Count());
      TSysLogMessageCollection back;
      // Loading must have nothing to report, and the count below then shows that no message was
      // dropped or added.
      EXPECT_TRUE(back.LoadFromFile(file, false).Empty());
      ASSERT_EQ(back.Count(), list.Count());
      for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(MessageChange(list[i], back[i]), "") << i;
    }
  }
}

} // namespace
