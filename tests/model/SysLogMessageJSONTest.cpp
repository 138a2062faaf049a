#include "model/SysLogMessage.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

class SysLogMessageJSONTest : public ::testing::Test {
protected:
  testsupport::ScopedEnv FZone{"TZ", "Europe/Berlin"};
};

int64_t Ms(TDateTime v) { return DateTimeToMSecs(v); }

std::vector<std::string> Keys(const TJSONObject &AObject) {
  std::vector<std::string> keys;
  for (const auto &pair : AObject)
    keys.push_back(pair.Key);
  return keys;
}

std::unique_ptr<TBSDSysLogMessage> SampleBSD() {
  auto m = std::make_unique<TBSDSysLogMessage>();
  m->SetFacility(sfUserLevel);
  m->SetSeverity(slNotice);
  m->SetTimeStamp(EncodeDateTime(2023, 2, 5, 17, 32, 18, 250));
  m->SetHost("10.0.0.99");
  m->SetProcess("myapp");
  m->SetProcessID(1234);
  m->SetMessageContent("caf\xC3\xA9 \"quoted\"\n");
  m->SetFraming("\\r\\n");
  return m;
}

std::unique_ptr<TIETFSysLogMessage> SampleIETF() {
  auto m = std::make_unique<TIETFSysLogMessage>();
  m->Priority().SetPriority(165);
  m->SetTimeStamp(EncodeDateTime(2003, 10, 11, 22, 14, 15, 3));
  m->SetUTCOffset(TTimeSpan::FromMinutes(330));
  m->SetHost("host1");
  m->SetProcess("app1");
  m->Header().SetMessageID("ID47");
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
  back.AddSendTo(std::make_unique<TDestinationHost>("old", "old", 1));
  back.SetAsJSONString(json);
  EXPECT_TRUE(back.SendMessageOnly());
  EXPECT_EQ(back.AsJSONString(), json);
  ASSERT_EQ(back.SendToCount(), 2);
  EXPECT_EQ(back.GetSendTo(0).Name(), "a \"b\" / c\\");
  EXPECT_EQ(Ms(back.TimeStamp()), Ms(m->TimeStamp()));
}

TEST_F(SysLogMessageJSONTest, IETFWireForm) {
  auto m = SampleIETF();
  const std::string json = m->AsJSONString();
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
  EXPECT_EQ(back.EncodedMessage(), m->EncodedMessage());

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
    EXPECT_NE(other.find(std::string(R"("version":)") + c.Json + ","), std::string::npos) << other;
    EXPECT_NE(other.find(std::string(R"("processId":)") + c.Json + ","), std::string::npos) << other;
    TIETFSysLogMessage read;
    read.SetAsJSONString(other);
    EXPECT_EQ(read.Header().ProcessID(), c.Text);
    EXPECT_EQ(read.Header().Version(), c.Text);
  }
}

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
  // Both zero keeps the offset the message had.
  TIETFSysLogMessage keep;
  keep.SetUTCOffset(TTimeSpan::FromMinutes(120));
  keep.SetAsJSONString(R"({"offsetHour":0,"offsetMin":"x"})");
  EXPECT_EQ(keep.UTCOffset().TotalMinutes(), 120);
  keep.SetAsJSONString(R"({"offsetHour":-3,"offsetMin":-30})");
  EXPECT_EQ(keep.UTCOffset().TotalMinutes(), -210);
  // An offset the wire text cannot hold is refused, not wrapped.
  for (const char *bad :
       {R"({"offsetHour":-311111111})", R"({"offsetHour":101})", R"({"offsetMin":2147483647})"}) {
    TIETFSysLogMessage refused;
    EXPECT_THROW(refused.SetAsJSONString(bad), ESyslogParseError) << bad;
  }
  // The largest offset a time stamp text can carry ("+99:99") goes through.
  keep.SetAsJSONString(R"({"offsetHour":100,"offsetMin":39})");
  EXPECT_EQ(keep.UTCOffset().TotalMinutes(), 99 * 60 + 99);
}

TEST_F(SysLogMessageJSONTest, WireFormReadRules) {
  // "type" decides the class: exactly "IETF"; "BSD", "TXT", the empty text or
  // none at all give BSD.
  struct Case {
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
  for (const auto &c : kinds)
    EXPECT_EQ(TBaseSysLogMessage::CreateFromJSONObject(TJSONObject::ParseJSONObject(c.Json))->Kind(), c.Kind)
        << c.Json;

  auto bsd = TBSDSysLogMessage::GetFromJSONObject(
      TJSONObject::ParseJSONObject(R"({"processId":"12","host":7,"timeStamp":"not a time"})"));
  EXPECT_EQ(bsd->Facility(), sfLocalUseSeven);
  EXPECT_EQ(bsd->Severity(), slDebug);
  EXPECT_EQ(bsd->ProcessID(), 12);
  EXPECT_EQ(bsd->Host(), "7");
  EXPECT_LT(bsd->TimeStamp(), 0);
  bsd->SetAsJSONString(R"({"processId":"abc","facility":"Kernel","severity":"Alert"})");
  EXPECT_EQ(bsd->ProcessID(), 0);
  EXPECT_EQ(bsd->Facility(), sfKernel);
  EXPECT_EQ(bsd->Severity(), slAlert);

  // IETF: no "timeStamp" gives the current UTC time; one that does not read keeps the old one.
  TIETFSysLogMessage ietf;
  ietf.SetTimeStamp(EncodeDateTime(2000, 1, 1, 0, 0, 0, 0));
  ietf.SetAsJSONString(R"({"type":"IETF","timeStamp":"garbage"})");
  EXPECT_EQ(Ms(ietf.TimeStamp()), Ms(EncodeDateTime(2000, 1, 1, 0, 0, 0, 0)));
  const TDateTime before = NowUTC();
  ietf.SetAsJSONString(R"({"type":"IETF"})");
  EXPECT_GE(Ms(ietf.TimeStamp()), Ms(before));
  EXPECT_LE(Ms(ietf.TimeStamp()), Ms(NowUTC()));
  // An object holding only "Type" reads into an IETF message without error.
  EXPECT_NO_THROW(ietf.SetAsJSONString(R"({"Type":"BSD"})"));

  // A wrong "type" raises before anything changes.
  ietf.SetHost("keep");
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
    const char *Json, *Refusal;
  } refused[] = {
      {R"({"facility":"LocalUse0"})", R"(facility "LocalUse0" is no facility name)"},
      {R"({"facility":"kernel"})", R"(facility "kernel" is no facility name)"},
      {R"({"facility":" Kernel"})", R"(facility " Kernel" is no facility name)"},
      {R"({"facility":null})", R"(facility "" is no facility name)"},
      {R"({"facility":16})", R"(facility "16" is no facility name)"},
      {R"({"facility":"Kernel","severity":"Warn"})", R"(severity "Warn" is no severity name)"},
      {R"({"severity":"notice"})", R"(severity "notice" is no severity name)"},
  };
  for (const auto &reader : readers)
    for (const auto &c : refused) {
      SCOPED_TRACE(std::string(reader.Form) + " " + c.Json);
      std::string json = c.Json;
      if (std::string(reader.Form).rfind("IETF", 0) == 0)
        json.insert(1, R"("type":"IETF",)");
      try {
        reader.Read(json);
        ADD_FAILURE() << "read";
      } catch (const ESyslogParseError &e) {
        EXPECT_STREQ(e.what(), c.Refusal);
      }
    }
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
  EXPECT_TRUE(bsd->SendMessageOnly());
  EXPECT_EQ(bsd->Host(), "h1");
  EXPECT_EQ(bsd->MessageContent(), "t1");
  EXPECT_EQ(bsd->ProcessID(), 7);
  ASSERT_EQ(bsd->SendToCount(), 1);
  EXPECT_EQ(bsd->GetSendTo(0).Port(), 1);
  EXPECT_EQ(bsd->GetSendTo(0).Name(), "n1");

  TIETFSysLogMessage ietf;
  ietf.SetAsJSONString(
      R"({"offsetMin":15,"offsetHour":2,"type":"IETF","offsetHour":-9,"structuredData":"[a x=\"1\"]",)"
      R"("structuredData":"-","version":"2","version":"3"})");
  EXPECT_EQ(ietf.UTCOffset().TotalMinutes(), 135);
  EXPECT_EQ(ietf.StructuredData().Count(), 1);
  EXPECT_EQ(ietf.Header().Version(), "2");
  // A wrong "type" after a right one does not count; a wrong one first does.
  EXPECT_NO_THROW(ietf.SetAsJSONFileString(R"({"type":"IETF","type":"BSD"})"));
  EXPECT_THROW(ietf.SetAsJSONFileString(R"({"host":"x","type":"BSD","type":"IETF"})"), ESyslogParseError);
  EXPECT_EQ(ietf.Host(), "-");
}

TEST_F(SysLogMessageJSONTest, WireFormFailures) {
  TBSDSysLogMessage m;
  m.SetHost("keep");
  EXPECT_THROW(m.SetAsJSONString("[1]"), EJSONParseError);
  EXPECT_THROW(m.SetAsJSONString("{\"host\":"), EJSONParseError);
  EXPECT_EQ(m.Host(), "keep");
  // A "sendTo" that is not an array, or an element that is not an object, is
  // refused naming the field; what was read before stays.
  EXPECT_THROW(m.SetAsJSONString(R"({"host":"h1","sendTo":{}})"), ESyslogParseError);
  EXPECT_EQ(m.Host(), "h1");
  EXPECT_THROW(m.SetAsJSONString(R"({"sendTo":[{"name":"a"},"b"]})"), ESyslogParseError);
  ASSERT_EQ(m.SendToCount(), 1);
  EXPECT_EQ(m.GetSendTo(0).Name(), "a");
  // A missing "sendTo" empties the list.
  m.SetAsJSONString("{}");
  EXPECT_EQ(m.SendToCount(), 0);
}

TEST_F(SysLogMessageJSONTest, FileForms) {
  auto bsd = SampleBSD();
  bsd->SetSendMessageOnly(true);
  const TJSONObject bsdFile = bsd->ToJSONFileObject();
  EXPECT_EQ(Keys(bsdFile), (std::vector<std::string>{"type", "facility", "severity", "timeStamp", "host",
                                                     "process", "processId", "text"}));
  // 17:32:18.250 in Berlin in February is 16:32:18.250 UTC.
  EXPECT_EQ(bsdFile.GetValueText("timeStamp"), "2023-02-05T16:32:18.250Z");
  TBSDSysLogMessage bsdBack;
  bsdBack.SetAsJSONFileString(bsd->AsJSONFileString());
  EXPECT_TRUE(bsdBack.SendMessageOnly());
  EXPECT_EQ(Ms(bsdBack.TimeStamp()), Ms(bsd->TimeStamp()));
  EXPECT_EQ(bsdBack.AsJSONFileString(), bsd->AsJSONFileString());

  auto ietf = SampleIETF();
  ietf->SetTimeStamp(EncodeDateTime(2023, 2, 10, 12, 0, 0, 0));
  const TJSONObject ietfFile = ietf->ToJSONFileObject();
  EXPECT_EQ(Keys(ietfFile),
            (std::vector<std::string>{"type", "facility", "severity", "version", "messageId", "timeStamp",
                                      "host", "process", "processId", "structuredData", "text"}));
  EXPECT_EQ(ietfFile.GetValueText("timeStamp"), "2023-02-10T12:00:00.000Z");
  testsupport::ScopedEnv newYork("TZ", "America/New_York");
  TIETFSysLogMessage ietfBack;
  ietfBack.SetAsJSONFileString(ietf->AsJSONFileString());
  EXPECT_EQ(Ms(ietfBack.TimeStamp()), Ms(EncodeDateTime(2023, 2, 10, 12, 0, 0, 0)));
  EXPECT_EQ(ietfBack.StructuredData().Count(), 1);
  // An offset in the file text names the instant.
  ietfBack.SetAsJSONFileString(R"({"timeStamp":"2023-02-10T13:00:00.000+01:00"})");
  EXPECT_EQ(Ms(ietfBack.TimeStamp()), Ms(EncodeDateTime(2023, 2, 10, 12, 0, 0, 0)));
  EXPECT_THROW(ietfBack.SetAsJSONFileString(R"({"type":"BSD"})"), ESyslogParseError);
}

TEST_F(SysLogMessageJSONTest, TimeStampsNotSetTravelAsDecember1899) {
  TBSDSysLogMessage bsd;
  bsd.SetTimeStamp(-2.0);
  const TJSONObject wire = bsd.ToJSONObject();
  EXPECT_EQ(wire.GetValueText("timeStamp"), "1899-12-28 00:00:00.000");
  TBSDSysLogMessage back;
  back.FromJSONObject(wire);
  EXPECT_LT(back.TimeStamp(), 0);
  TBSDSysLogMessage fileBack;
  fileBack.SetAsJSONFileString(bsd.AsJSONFileString());
  EXPECT_LT(fileBack.TimeStamp(), 0);
}

TEST_F(SysLogMessageJSONTest, DestinationAndPriorityObjects) {
  TDestinationHost d("n\"/\\", "h", 514);
  EXPECT_EQ(d.AsJSONString(), R"({"name":"n\"/\\","host":"h","port":514})");
  auto back = TDestinationHost::GetFromJSONObject(TJSONObject::ParseJSONObject(d.AsJSONString()));
  EXPECT_EQ(back->Name(), "n\"/\\");
  auto odd = TDestinationHost::GetFromJSONObject(TJSONObject::ParseJSONObject(R"({"port":"x"})"));
  EXPECT_EQ(odd->Port(), 0);
  EXPECT_EQ(odd->Name(), "");

  TPriority p(sfMailSystem, slError);
  EXPECT_EQ(p.AsJSONString(), R"({"facility":"MailSystem","severity":"Error"})");
  auto pb = TPriority::GetFromJSONObject(TJSONObject::ParseJSONObject(R"({"severity":"Error"})"));
  EXPECT_EQ(pb->Facility(), sfLocalUseSeven);
  EXPECT_EQ(pb->Severity(), slError);
}

} // namespace
