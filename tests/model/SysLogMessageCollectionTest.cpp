// The message collection and its files: XML, BSD and IETF lines, JSON lines,
// plain text, the text codecs and the choice by extension.
#include "model/SysLogMessageCollection.h"
#include "model/MessageComparison.h"
#include "model/RecordText.h"
#include "model/StructuredDataReader.h"
#include "model/SysLogMessage.h"

#include "foundation/AsciiText.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>

namespace {

const std::string FixtureDir = QUENDREL_FIXTURES;

class CollectionTest : public ::testing::Test {
protected:
  testsupport::ScopedEnv FTZ{"TZ", std::string("UTC")};
  testsupport::TempDir FDir;
  std::string Path(const std::string &AName) const { return (FDir.path() / AName).string(); }
};

int CurrentYear() {
  int year, month, day;
  DecodeDate(Now(), year, month, day);
  return year;
}

std::vector<std::string> Texts(const TSysLogMessageCollection &ACollection) {
  std::vector<std::string> texts;
  for (int i = 0; i < ACollection.Count(); ++i)
    texts.push_back(ACollection[i].MessageContent());
  return texts;
}

TEST_F(CollectionTest, XmlFixtureReadsAllThreeKinds) {
  TSysLogMessageCollection messages;
  messages.LoadFromFile(FixtureDir + "/Messages.xml", false);
  ASSERT_EQ(messages.Count(), 3);

  const TBaseSysLogMessage &bsd = messages[0];
  EXPECT_EQ(bsd.Kind(), TSysLogMessageKind::BSD);
  EXPECT_EQ(bsd.Category(), "Auth");
  EXPECT_EQ(bsd.Facility(), sfSecurityOne);
  EXPECT_EQ(bsd.Severity(), slNotice);
  EXPECT_EQ(bsd.Host(), "10.0.0.99");
  EXPECT_EQ(bsd.Process(), "sshd");
  EXPECT_EQ(bsd.ProcessID(), 1234);
  EXPECT_FALSE(bsd.SendMessageOnly());
  EXPECT_EQ(bsd.TimeStamp(), EncodeDateTime(CurrentYear(), 2, 5, 17, 32, 18, 0));
  EXPECT_EQ(bsd.MessageContent(), "Accepted password for root");

  const TBaseSysLogMessage &text = messages[1];
  EXPECT_EQ(text.Kind(), TSysLogMessageKind::BSD);
  EXPECT_TRUE(text.SendMessageOnly());
  EXPECT_LT(text.TimeStamp(), 0);
  EXPECT_EQ(text.MessageContent(), "Just the text\twith a tab");

  ASSERT_EQ(messages[2].Kind(), TSysLogMessageKind::IETF);
  const auto &ietf = static_cast<const TIETFSysLogMessage &>(messages[2]);
  EXPECT_EQ(ietf.Facility(), sfLocalUseFour);
  EXPECT_EQ(ietf.Host(), "host1");
  EXPECT_EQ(ietf.Process(), "app1");
  EXPECT_EQ(ietf.ProcessID(), 4711);
  EXPECT_EQ(ietf.Header().MessageID(), "ID47");
  EXPECT_EQ(ietf.TimeStamp(), EncodeDateTime(2023, 1, 10, 17, 0, 0, 0));
  EXPECT_EQ(ietf.UTCOffset(), TTimeSpan::FromMinutes(-300));
  EXPECT_EQ(ietf.TimeStampString(), "2023-01-10T12:00:00.000-05:00");
  EXPECT_EQ(ietf.MessageContent(), "An application event");
  ASSERT_EQ(ietf.StructuredData().Count(), 2);
  EXPECT_EQ(ietf.StructuredData()[0].EncodedValue(),
            "[exampleSDID@32473 iut=\"3\" eventSource=\"Application\"]");
  EXPECT_EQ(ietf.StructuredData()[1].EncodedValue(), "[origin ip=\"10.0.0.1\"]");
}

TEST_F(CollectionTest, XmlRoundTripIsStable) {
  TSysLogMessageCollection messages;
  messages.LoadFromXMLFile(FixtureDir + "/Messages.xml");
  auto special = std::make_unique<TIETFSysLogMessage>();
  special->SetCategory("tab\there");
  special->SetMessageContent("line one\r\nline two\ttabbed <&> \"q\"");
  messages.Add(std::move(special));
  auto bsdSpecial = std::make_unique<TBSDSysLogMessage>();
  bsdSpecial->SetMessageContent("  cr\r\nlf\ttab  ");
  bsdSpecial->SetProcessID(-1);
  messages.Add(std::move(bsdSpecial));

  // The extension is compared lower-cased.
  messages.SaveToFile(Path("Messages.XML"));
  const std::string written = testsupport::ReadFileBytes(Path("Messages.XML"));
  EXPECT_EQ(
      written.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Messages>\n  <Message MsgType=\"BSD\" "
                    "Category=\"Auth\" Facility=\"4\" Severity=\"5\" Host=\"10.0.0.99\" Process=\"sshd\" "
                    "ProcessID=\"1234\" SendMsgOnly=\"F\" Date=\"0205\" Time=\"17:32:18\">",
                    0),
      0u);
  EXPECT_NE(written.find("Date=\"\" Time=\"\""), std::string::npos);
  EXPECT_NE(written.find("TimeStamp=\"2023-01-10T12:00:00.000-05:00\""), std::string::npos);

  TSysLogMessageCollection back;
  back.LoadFromFile(Path("Messages.XML"), false);
  ASSERT_EQ(back.Count(), 5);
  EXPECT_EQ(back.ToXmlText(), messages.ToXmlText());
  EXPECT_EQ(back[3].Category(), "tab\there");
  EXPECT_EQ(back[3].MessageContent(), "line one\r\nline two\ttabbed <&> \"q\"");
  EXPECT_EQ(back[4].MessageContent(), "  cr\r\nlf\ttab  ");
  EXPECT_EQ(back[4].ProcessID(), -1);
}

// Every attribute of a message element reads as what its field holds: the
// kind by its MsgType in any case (none is BSD), numbers in their field's
// range, flags in every spelling, a BSD time stamp's month, day, time and year,
// an IETF time stamp to the millisecond with its offset. A missing attribute
// keeps the default, and one the reader does not know is passed over.
TEST_F(CollectionTest, XmlAttributesReadAsTheirFieldsHoldThem) {
  int leapYear = CurrentYear();
  while (!IsLeapYear(leapYear))
    --leapYear;
  using TCheck = std::function<void(const TBaseSysLogMessage &)>;
  auto ietf = [](const TBaseSysLogMessage &AMessage) -> const TIETFSysLogMessage & {
    EXPECT_EQ(AMessage.Kind(), TSysLogMessageKind::IETF);
    return static_cast<const TIETFSysLogMessage &>(AMessage);
  };
  const struct {
    std::string Element;
    TCheck Check;
  } cases[] = {
      {R"(<Message MsgType="ietf" TimeStamp="2023-02-10T12:00:00Z"/>)",
       [&](const TBaseSysLogMessage &m) {
         EXPECT_EQ(ietf(m).TimeStamp(), EncodeDateTime(2023, 2, 10, 12, 0, 0, 0));
         EXPECT_EQ(ietf(m).UTCOffset(), TTimeSpan{});
       }},
      {R"(<Message MsgType="IETF" TimeStamp="2023-01-10 12:00:00.5-05:30"/>)",
       [&](const TBaseSysLogMessage &m) {
         EXPECT_EQ(ietf(m).TimeStamp(), EncodeDateTime(2023, 1, 10, 17, 30, 0, 500));
         EXPECT_EQ(ietf(m).UTCOffset(), TTimeSpan::FromMinutes(-330));
       }},
      // The time stamp every IETF writer writes for "Now".
      {R"(<Message MsgType="IETF" TimeStamp="1899-12-28T00:00:00.000Z"/>)",
       [&](const TBaseSysLogMessage &m) { EXPECT_LT(ietf(m).TimeStamp(), 0); }},
      {R"(<Message MsgType="IETF" ProcessID="0" ProcID="worker-7" Version="2" SendMsgOnly="T" MsgContent="t"/>)",
       [&](const TBaseSysLogMessage &m) {
         EXPECT_EQ(ietf(m).Header().ProcessID(), "worker-7");
         EXPECT_EQ(ietf(m).Header().Version(), "2");
         EXPECT_TRUE(m.SendMessageOnly());
       }},
      {R"(<Message MsgType="IETF" ProcessID="0"/>)",
       [&](const TBaseSysLogMessage &m) { EXPECT_EQ(ietf(m).Header().ProcessID(), "-"); }},
      {R"(<Message SendMsgOnly="1">no type</Message>)",
       [](const TBaseSysLogMessage &m) {
         EXPECT_EQ(m.Kind(), TSysLogMessageKind::BSD);
         EXPECT_TRUE(m.SendMessageOnly());
         EXPECT_EQ(m.MessageContent(), "no type");
       }},
      {R"(<Other SendMsgOnly="t" ProcessID="-5">other name</Other>)",
       [](const TBaseSysLogMessage &m) {
         EXPECT_TRUE(m.SendMessageOnly());
         EXPECT_EQ(m.ProcessID(), -5);
         EXPECT_EQ(m.MessageContent(), "other name");
       }},
      {R"(<Message SendMsgOnly="True">flag</Message>)",
       [](const TBaseSysLogMessage &m) { EXPECT_TRUE(m.SendMessageOnly()); }},
      {R"(<Message SendMsgOnly="false" MsgType="">flag</Message>)",
       [](const TBaseSysLogMessage &m) { EXPECT_FALSE(m.SendMessageOnly()); }},
      {R"(<Message MsgType="txt">text only</Message>)",
       [](const TBaseSysLogMessage &m) {
         EXPECT_EQ(m.Kind(), TSysLogMessageKind::BSD);
         EXPECT_TRUE(m.SendMessageOnly());
       }},
      {R"(<Message Facility="0" Severity="0"/>)",
       [](const TBaseSysLogMessage &m) {
         EXPECT_EQ(m.Facility(), sfKernel);
         EXPECT_EQ(m.Severity(), slEmergency);
       }},
      {R"(<Message MsgType="IETF" Facility="4" Severity="4"/>)",
       [](const TBaseSysLogMessage &m) {
         EXPECT_EQ(m.Facility(), sfSecurityOne);
         EXPECT_EQ(m.Severity(), slWarning);
       }},
      {R"(<Message Facility="23" Severity="7" Colour="red"/>)",
       [](const TBaseSysLogMessage &m) {
         EXPECT_EQ(m.Facility(), sfLocalUseSeven);
         EXPECT_EQ(m.Severity(), slDebug);
       }},
      {R"(<Message Date="0229" Time="01:02:03"/>)",
       [&](const TBaseSysLogMessage &m) {
         EXPECT_EQ(m.TimeStamp(), EncodeDateTime(leapYear, 2, 29, 1, 2, 3, 0));
       }},
      {R"(<Message Date="0205" Time="17:32:18.250" Year="2020"/>)",
       [](const TBaseSysLogMessage &m) {
         EXPECT_EQ(m.TimeStamp(), EncodeDateTime(2020, 2, 5, 17, 32, 18, 250));
       }},
      {R"(<Message Date="" Time=""/>)", [](const TBaseSysLogMessage &m) { EXPECT_LT(m.TimeStamp(), 0); }},
      {R"(<Message/>)",
       [](const TBaseSysLogMessage &m) {
         EXPECT_LT(m.TimeStamp(), 0);
         EXPECT_EQ(m.ProcessID(), 0);
         EXPECT_EQ(m.Facility(), sfLocalUseSeven);
         EXPECT_FALSE(m.SendMessageOnly());
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Element);
    TSysLogMessageCollection messages;
    messages.LoadFromXMLText("<Messages>" + c.Element + "</Messages>");
    ASSERT_EQ(messages.Count(), 1);
    c.Check(messages[0]);
  }
}

// An attribute that does not read as what its field holds refuses the load,
// naming the message, the attribute and its value as given; so does a message
// that could not go on the wire as read (MessageHeaderFault), naming the field.
TEST_F(CollectionTest, XmlAttributesThatDoNotReadRefuseTheLoad) {
  const std::string int32 = "a whole number from -2147483648 to 2147483647";
  const std::string iso = "an ISO 8601 time stamp";
  const struct {
    std::string Attributes; // of a BSD message with a text, or IETF with MsgType
    std::string Reason;     // how the refusal begins
  } cases[] = {
      {R"(Facility="abc")", R"(Facility "abc" is not a whole number from 0 to 23)"},
      {R"(Facility="99")", R"(Facility "99" is not a whole number from 0 to 23)"},
      {R"(Facility="24")", R"(Facility "24" is not)"},
      {R"(Facility="65536")", R"(Facility "65536" is not)"},
      {R"(Facility="-1")", R"(Facility "-1" is not)"},
      {R"(Facility="")", R"(Facility "" is not)"},
      {R"(MsgType="IETF" Facility=" 4")", R"(Facility " 4" is not)"},
      {R"(Severity="8")", R"(Severity "8" is not a whole number from 0 to 7)"},
      {R"(Severity="x")", R"(Severity "x" is not)"},
      {R"(ProcessID="abc")", R"(ProcessID "abc" is not )" + int32},
      {R"(ProcessID="2147483648")", R"(ProcessID "2147483648" is not )" + int32},
      {R"(MsgType="IETF" ProcessID="x")", R"(ProcessID "x" is not )" + int32},
      {R"(SendMsgOnly="yes")", R"(SendMsgOnly "yes" is not a flag (T, True, 1, F, False or 0))"},
      {R"(SendMsgOnly=" ")", R"(SendMsgOnly " " is not a flag)"},
      {R"(Date="1332" Time="00:00:00")", R"(Date "1332" is not a month and day "MMDD")"},
      {R"(Date="1301" Time="00:00:00")", R"(Date "1301" is not a month and day)"},
      {R"(Date="0" Time="")", R"(Date "0" is not a month and day)"},
      {R"(Date="1332")", R"(Date "1332" is not a month and day)"},
      {R"(Time="25:00:00")", R"(Time "25:00:00" is not a time of day)"},
      {R"(Date="0205" Time="")", R"(Time "" is not a time of day "hh:nn:ss")"},
      {R"(Date="" Time="12:00:00")", R"(Date "" is not a month and day)"},
      {R"(Date="0205" Time="25:00:00")", R"(Time "25:00:00" is not a time of day)"},
      {R"(Date="0205" Time="17:32:18.1234")", R"(Time "17:32:18.1234" is not a time of day)"},
      {R"(Date="0205" Time="17:32")", R"(Time "17:32" is not a time of day)"},
      {R"(Date="0229" Time="00:00:00" Year="2023")", R"(Date "0229" is not a day of the year 2023)"},
      {R"(Date="0205" Time="00:00:00" Year="0")", R"(Year "0" is not a whole number from 1 to 9999)"},
      {R"(MsgType="Syslog")", R"(MsgType "Syslog" is not BSD, IETF or TXT)"},
      {R"(MsgType="IETF" TimeStamp="garbage")", R"(TimeStamp "garbage" is not )" + iso},
      {R"(MsgType="IETF" TimeStamp="")", R"(TimeStamp "" is not )" + iso},
      {R"(MsgType="IETF" TimeStamp="2023-01-10T12:00:00")",
       R"(TimeStamp "2023-01-10T12:00:00" is not )" + iso},
      {R"(MsgType="IETF" TimeStamp="2023-01-10T12:00:00+0130")", "TimeStamp \"2023-01-10T12:00:00+0130\""},
      {R"(MsgType="IETF" TimeStamp="2023-01-10T12:00:00.1234Z")", "TimeStamp \"2023-01-10T12:00:00.1234Z\""},
      {R"(MsgType="IETF" TimeStamp="2023-02-30T12:00:00Z")", "TimeStamp \"2023-02-30T12:00:00Z\""},
      {R"(MsgType="IETF" TimeStamp="2023-01-10T12:00:00+24:00")", "TimeStamp \"2023-01-10T12:00:00+24:00\""},
      {R"(MsgType="IETF" TimeStamp="2023-01-10T12:00:00Z ")", "TimeStamp \"2023-01-10T12:00:00Z \""},
      // What the header check refuses, by the field's JSON key.
      {R"(Host="a b")", R"(host "a b" holds a blank or a control character)"},
      {R"(Process="a&#9;b")", "process \"a\tb\" holds a blank or a control character"},
      {R"(MsgType="IETF" MsgID="a b")", R"(messageId "a b" holds a blank)"},
      {R"(MsgType="IETF" Version="0")", R"(version "0" is not a number from 1 to 999)"},
      {R"(MsgType="IETF" ProcID="a b")", R"(processId "a b" holds a blank)"},
      {R"(MsgType="IETF" MsgContent="&#26085;")", R"(text "日" holds a character above U+00FF)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Attributes);
    TSysLogMessageCollection messages;
    try {
      messages.LoadFromXMLText("<Messages>\n  <Message>first</Message>\n  <Message " + c.Attributes +
                               ">text</Message>\n</Messages>");
      ADD_FAILURE() << "read";
    } catch (const EMessageFileError &e) {
      EXPECT_EQ(e.Where(), "message 2 (line 3)");
      EXPECT_EQ(e.Reason().rfind(c.Reason, 0), 0u) << e.Reason();
    }
    EXPECT_EQ(messages.Count(), 0);
  }
  // A local time the clocks skip is no time of that day.
  {
    testsupport::ScopedEnv berlin("TZ", std::string("Europe/Berlin"));
    TSysLogMessageCollection messages;
    try {
      messages.LoadFromXMLText(R"(<Messages><Message Date="0329" Time="02:30:00" Year="2026"/></Messages>)");
      ADD_FAILURE() << "read";
    } catch (const EMessageFileError &e) {
      EXPECT_EQ(std::string(e.what()),
                R"(message 1 (line 1): Time "02:30:00" is not a time of day of 0329 in the local time zone)");
    }
    // The hour the clocks go back holds its time.
    messages.LoadFromXMLText(R"(<Messages><Message Date="1025" Time="02:30:00" Year="2026"/></Messages>)");
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_EQ(messages[0].TimeStamp(), EncodeDateTime(2026, 10, 25, 2, 30, 0, 0));
  }
  // A time stamp takes both Date and Time: with one of them missing the
  // message has none, as with both empty.
  for (const char *attributes : {R"(Date="0101")", R"(Time="12:00:00")", R"(Date="" Time="")", ""}) {
    SCOPED_TRACE(attributes);
    TSysLogMessageCollection messages;
    messages.LoadFromXMLText(std::string("<Messages><Message ") + attributes + ">text</Message></Messages>");
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_LT(messages[0].TimeStamp(), 0);
    EXPECT_EQ(messages[0].MessageContent(), "text");
  }
  // A text-only message without a text is no message.
  TSysLogMessageCollection messages;
  EXPECT_THROW(messages.LoadFromXMLText(R"(<Messages><Message SendMsgOnly="T"/></Messages>)"),
               EMessageFileError);
}

TEST_F(CollectionTest, NulCharacterIsRefusedNotTruncated) {
  // XML cannot carry a NUL; a reader would cut the text short at it, so the
  // writer refuses it, and a save to XML leaves the message out and says why.
  for (int field = 0; field < 3; ++field) {
    SCOPED_TRACE(field);
    TSysLogMessageCollection messages;
    messages.Add(std::make_unique<TBSDSysLogMessage>());
    auto message = std::make_unique<TBSDSysLogMessage>();
    const std::string withNul("a\0b", 3);
    if (field == 0)
      message->SetMessageContent(withNul);
    else if (field == 1)
      message->SetHost(withNul);
    else
      message->SetCategory(withNul);
    messages.Add(std::move(message));
    EXPECT_ANY_THROW(messages.ToXmlText());
    const TSavedMessages saved = messages.SaveToFile(Path("keep.xml"));
    EXPECT_EQ(saved.Of(TFileFit::Held), 1);
    ASSERT_EQ(saved.NotHeld.size(), 1u);
    EXPECT_EQ(saved.NotHeld[0].Index, 1);
    EXPECT_EQ(saved.NotHeld[0].Verdict.Fit, TFileFit::Refused);
    EXPECT_NE(saved.NotHeld[0].Verdict.Detail.find("holds a NUL character, which an XML file cannot carry"),
              std::string::npos)
        << saved.NotHeld[0].Verdict.Detail;
    TSysLogMessageCollection back;
    back.LoadFromFile(Path("keep.xml"), false);
    EXPECT_EQ(back.Count(), 1);
  }
}

// An XML document that does not read whole appends nothing, and the error
// names the message and its line and the reason.
TEST_F(CollectionTest, XmlReaderAppendsTheWholeFileOrNothing) {
  const struct {
    std::string text;
    std::string where, reasonHolds;
  } cases[] = {
      {"<M><Message>ok</Message>\n<Message MsgType=\"IETF\" TimeStamp=\"\"/><Message>never</Message></M>",
       "message 2 (line 2)", "TimeStamp \"\" is not an ISO 8601 time stamp"},
      {"<M>\n<Message>ok</Message>\n\n<Message MsgType=\"ietf\" TimeStamp=\"garbage\"/></M>",
       "message 2 (line 4)", "TimeStamp \"garbage\" is not an ISO 8601 time stamp"},
      {"<M><Message>ok</Message><Message>text<b>bold</b></Message></M>", "message 2 (line 1)",
       "holds child elements"},
      {"<Messages>\n  <Message>unclosed</Messages>", "", "XML parse error at line 2, column"},
      {"<!DOCTYPE M [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><M><Message>&x;</Message></M>", "",
       "DOCTYPE"},
      {"<Config/>", "", "The document \"Config\" holds no messages"},
      {"", "", "The file is empty: it holds no XML document"},
      {"  \r\n\t", "", "The file is empty: it holds no XML document"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    TSysLogMessageCollection messages;
    messages.LoadFromTxtText("already here");
    try {
      messages.LoadFromXMLText(c.text);
      ADD_FAILURE() << "read";
    } catch (const EMessageFileError &e) {
      EXPECT_EQ(e.Where(), c.where);
      EXPECT_NE(e.Reason().find(c.reasonHolds), std::string::npos) << e.Reason();
      EXPECT_EQ(std::string(e.what()), c.where.empty() ? e.Reason() : c.where + ": " + e.Reason());
    }
    EXPECT_EQ(Texts(messages), std::vector<std::string>{"already here"});
  }
  // A file that cannot be opened appends nothing either.
  TSysLogMessageCollection messages;
  EXPECT_ANY_THROW(messages.LoadFromFile(Path("missing.ietf"), false));
  EXPECT_EQ(messages.Count(), 0);
}

TEST_F(CollectionTest, EmptyDocumentsAndBlankLinesHoldNoMessages) {
  TSysLogMessageCollection messages;
  messages.LoadFromXMLText("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Messages />\n");
  messages.LoadFromXMLText("<Messages/>");
  messages.LoadFromBSDText("\r\n  \r\n", false);
  messages.LoadFromIETFText("\n\n", true);
  EXPECT_EQ(messages.Count(), 0);
  // An empty list saved as XML reads back as an empty list.
  messages.SaveToFile(Path("empty.xml"));
  messages.LoadFromFile(Path("empty.xml"), false);
  EXPECT_EQ(messages.Count(), 0);
  // Blank lines before the first message are skipped.
  messages.LoadFromIETFText("\r\n\r\n<13>1 2003-10-11T22:14:15.003Z h a - - - t\r\n", false);
  ASSERT_EQ(messages.Count(), 1);
  EXPECT_EQ(messages[0].MessageContent(), "t");
}

TEST_F(CollectionTest, BsdLinesWithContinuations) {
  for (bool preserve : {true, false}) {
    SCOPED_TRACE(preserve);
    TSysLogMessageCollection messages;
    messages.LoadFromFile(FixtureDir + "/Continuation.bsd", preserve);
    ASSERT_EQ(messages.Count(), 2);
    EXPECT_EQ(messages[0].MessageContent(),
              preserve ? "first line\r\nsecond line\r\nthird line" : "first line second line third line");
    EXPECT_EQ(messages[0].Host(), "10.0.0.99");
    EXPECT_EQ(messages[0].ProcessID(), 1234);
    EXPECT_EQ(messages[1].Host(), "host2");
    EXPECT_EQ(messages[1].Process(), "cron");
    EXPECT_EQ(messages[1].MessageContent(), "second message");
  }

  // Written back, the text spreads over lines again and reads back the same.
  TSysLogMessageCollection messages;
  messages.LoadFromBSDFile(FixtureDir + "/Continuation.bsd", true);
  messages.SaveToFile(Path("out.bsd"));
  EXPECT_EQ(testsupport::ReadFileBytes(Path("out.bsd")),
            messages[0].EncodedMessage() + "\r\n" + messages[1].EncodedMessage() + "\r\n");
  TSysLogMessageCollection back;
  back.LoadFromFile(Path("out.bsd"), true);
  EXPECT_EQ(Texts(back), Texts(messages));
}

TEST_F(CollectionTest, LeadingContinuationsAreJoinedAndParsed) {
  // Lines before the first "<" make one pending text that begins with the
  // separator and is parsed like any other: the parser skips its first
  // character as it would skip "<", so a single blank lets "13>..." read. The
  // message writes "<13>" where the file has " 13>": it is read with a change.
  TSysLogMessageCollection messages;
  TLoadReport report =
      messages.LoadFromBSDText("13>Feb  5 17:32:18 h p: lead\n<14>Feb  5 17:32:18 h p: t\n", false);
  ASSERT_EQ(messages.Count(), 2);
  EXPECT_EQ(messages[0].MessageContent(), "lead");
  EXPECT_EQ(messages[1].MessageContent(), "t");
  EXPECT_TRUE(report.Skipped.empty());
  EXPECT_EQ(report.Changed, (std::vector<TChangedLine>{{1, "priority"}}));
  // With newlines preserved the separator is CR LF and the same text is no
  // message: it is left out, and the message after it reads.
  messages.Clear();
  report = messages.LoadFromBSDText("13>Feb  5 17:32:18 h p: lead\n<14>Feb  5 17:32:18 h p: t\n", true);
  ASSERT_EQ(report.Skipped.size(), 1u);
  EXPECT_EQ(report.Skipped[0].Line, 1);
  report = messages.LoadFromIETFText("x\n\n<13>1 2003-10-11T22:14:15.003Z h a - - - t\n", false);
  ASSERT_EQ(report.Skipped.size(), 1u);
  EXPECT_EQ(report.Skipped[0].Line, 1);
  EXPECT_TRUE(report.Changed.empty());
  EXPECT_EQ(Texts(messages), (std::vector<std::string>{"t", "t"}));
}

// A line file loads every message that reads and names the lines it left out;
// a line that begins with "<" but not as a message of the file's kind does
// continues the pending text like any other line.
// A line that begins with "<", digits and ">" begins a message: when it does
// not read, it is left out with its continuation lines and every one of them
// is counted. Any other line continues the text before it.
TEST_F(CollectionTest, LineFilesLoadWhatReadsAndNameTheLinesLeftOut) {
  const std::string bsd = "<14>Feb  5 17:32:18 h p: ";
  const std::string ietf = "<13>1 2003-10-11T22:14:15.003Z h a - - - ";
  using TSpan = std::pair<int, int>; // first line, lines spanned
  const struct {
    bool isIETF;
    std::string text;
    std::vector<std::string> texts;
    std::vector<TSpan> left;
    std::string reasonHolds; // in the first text's reason
  } cases[] = {
      {false,
       "# comment\n" + bsd + "one\n" + bsd + "two\n",
       {"one", "two"},
       {{1, 1}},
       "The text is no BSD syslog message: Invlaid Priority"},
      {false,
       bsd + "one\n<14>Feb 30 17:32:18 h p: bad\n" + bsd + "two\n",
       {"one", "two"},
       {{2, 1}},
       "The text is no BSD syslog message: "},
      {false,
       bsd + "fine\ncontinued\n<no syslog\n" + bsd + "kept\n",
       {"fine\r\ncontinued\r\n<no syslog", "kept"},
       {},
       ""},
      {false,
       bsd + "html\n<html><b>x</b></html>\n<99999>no PRI\n<13>no month\n<13>Fbr 5\n",
       {"html\r\n<html><b>x</b></html>"},
       {{3, 1}, {4, 1}, {5, 1}},
       "The text is no BSD syslog message: "},
      {false,
       bsd + "one\n<13>feb  5 17:32:18 h p: x\n<300>Feb  5 17:32:18 h p: y\nmore of y\n" + bsd + "two\n",
       {"one", "two"},
       {{2, 1}, {3, 2}},
       "The text is no BSD syslog message: "},
      {false, "just some text\nsaved with the wrong extension\n", {}, {{1, 2}}, ""},
      {false,
       "<13>Feb  5\n" + bsd + "a\n<13>Jan 99 00:00:00 h p: b\n" + bsd + "c\n",
       {"a", "c"},
       {{1, 1}, {3, 1}},
       ""},
      {true,
       "# comment\n" + ietf + "one\n<13>1 bad\n" + ietf + "two\n<13>2 x\n",
       {"one", "two"},
       {{1, 1}, {3, 1}, {5, 1}},
       "The text is no IETF syslog message: "},
      {true,
       ietf + "one\n<p>para</p>\n<13>x 2003\n<13>0 x\n" + ietf + "two\n",
       {"one\r\n<p>para</p>", "two"},
       {{3, 1}, {4, 1}},
       "The text is no IETF syslog message: "},
      {true,
       ietf +
           "one\n<999>1 2003-10-11T22:14:15.003Z h a - - - x\n"
           "<13>1 2003-10-11T25:14:15.003Z h a - - - y\ncontinued\n\nand more\n" +
           ietf + "two\n",
       {"one", "two"},
       {{2, 1}, {3, 4}},
       "The text is no IETF syslog message: "},
      {true,
       ietf + "one\n<13>0 2003-10-11T22:14:15.003Z h a - - - zero\ncontinued\n" + ietf + "two\n",
       {"one", "two"},
       {{2, 2}},
       "The text is no IETF syslog message: version \"0\" is not a number from 1 to 999"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    TSysLogMessageCollection messages;
    const std::vector<TSkippedLine> skipped =
        (c.isIETF ? messages.LoadFromIETFText(c.text, true) : messages.LoadFromBSDText(c.text, true)).Skipped;
    EXPECT_EQ(Texts(messages), c.texts);
    std::vector<TSpan> left;
    int lines = 0;
    for (const auto &line : skipped) {
      left.emplace_back(line.Line, line.Lines);
      lines += line.Lines;
    }
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(SkippedLineCount(skipped), lines);
    if (!skipped.empty()) {
      EXPECT_NE(skipped[0].Reason.find(c.reasonHolds), std::string::npos) << skipped[0].Reason;
    }
  }
  // Through the file, too; other formats leave no lines out.
  testsupport::WriteFileBytes(Path("mixed.bsd"), "# comment\r\n" + bsd + "one\r\n");
  TSysLogMessageCollection messages;
  EXPECT_EQ(messages.LoadFromFile(Path("mixed.bsd"), false).Skipped.size(), 1u);
  EXPECT_EQ(Texts(messages), std::vector<std::string>{"one"});
}

// An IETF line's time stamp is read as RFC 5424 writes it, by the reader of
// every other form: one that does not read leaves the line out with a reason
// naming the time stamp; a fraction past the milliseconds or an offset the
// writer writes otherwise is taken and named as changed.
TEST_F(CollectionTest, IetfTimeStampsReadAsRFC5424WritesThem) {
  const std::string refused = "\" is not an RFC 5424 time stamp";
  const struct {
    const char *Stamp;
    const char *Changed; // "" when the line comes back the same; nullptr when it is left out
  } cases[] = {
      {"2026-03-10T12:00:00.000+05:45", ""},
      {"2026-03-10T12:00:00.000-12:00", ""},
      {"2026-03-10T12:00:00.000+14:00", ""},
      {"2026-03-10T12:00:00.000Z", ""},
      {"2026-03-10T12:00:00.000+00:00", "timeStamp"},
      {"2026-03-10T12:00:00.5Z", "timeStamp"},
      {"2026-03-10T12:00:00.000003-07:00", "timeStamp"},
      {"2026-03-10T12:00:00.000+0545", nullptr},
      {"2026-03-10T12:00:00.000+05:75", nullptr},
      {"2026-03-10T12:00:00.000+24:00", nullptr},
      {"2026-03-1012:00:00.000Z", nullptr},
      {"2026-03-10t12:00:00.000Z", nullptr},
      {"2026-03-10T12:00:00.000z", nullptr},
      {"2026-03-10T12:00:00.0000001Z", nullptr},
      {"2026-03-10T12:00:00.000", nullptr},
      {"-", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Stamp);
    const std::string file = "<165>1 2026-03-10T12:00:00.000Z h a - - - before\r\n<165>1 " +
                             std::string(c.Stamp) + " h a - - - x\r\n";
    testsupport::WriteFileBytes(Path("stamps.ietf"), file);
    TSysLogMessageCollection messages;
    const TLoadReport report = messages.LoadFromFile(Path("stamps.ietf"), false);
    if (!c.Changed) {
      EXPECT_EQ(Texts(messages), std::vector<std::string>{"before"});
      ASSERT_EQ(report.Skipped.size(), 1u);
      EXPECT_EQ(report.Skipped[0].Line, 2);
      EXPECT_EQ(report.Skipped[0].Reason,
                "The text is no IETF syslog message: timeStamp \"" + std::string(c.Stamp) + refused +
                    " \"YYYY-MM-DDThh:mm:ss.ffffff\" with \"Z\" or an offset \"+hh:mm\"");
      continue;
    }
    EXPECT_TRUE(report.Skipped.empty());
    EXPECT_EQ(Texts(messages), (std::vector<std::string>{"before", "x"}));
    if (*c.Changed)
      EXPECT_EQ(report.Changed, (std::vector<TChangedLine>{{2, c.Changed}}));
    else
      EXPECT_TRUE(report.Changed.empty());
  }
  // The instant and the offset are the ones written.
  TSysLogMessageCollection messages;
  messages.LoadFromIETFText("<165>1 2026-03-10T12:00:00.000+05:45 h a - - - x\n", false);
  ASSERT_EQ(messages.Count(), 1);
  const auto &ietf = static_cast<const TIETFSysLogMessage &>(messages[0]);
  EXPECT_EQ(DateTimeToMSecs(ietf.TimeStamp()), DateTimeToMSecs(EncodeDateTime(2026, 3, 10, 6, 15, 0, 0)));
  EXPECT_EQ(ietf.UTCOffset().TotalMinutes(), 345);
}

// A BSD message keeps an instant and sends the local time of it: a local time
// the clocks skip names none, so every reader of a BSD time stamp refuses it
// with the field, the value and the day, rather than send it an hour later.
TEST_F(CollectionTest, ALocalTimeTheClocksSkipIsRefusedByEveryReader) {
  // Clocks go from 02:00 to 03:00 on 8 March of every year.
  testsupport::ScopedEnv zone("TZ", std::string("XST3XDT,J67/2,J300/2"));
  const std::string skipped = " is not a time of day of ";
  {
    TSysLogMessageCollection messages;
    try {
      messages.LoadFromXMLText(R"(<Messages><Message Date="0308" Time="02:30:00">x</Message></Messages>)");
      ADD_FAILURE() << "read";
    } catch (const EMessageFileError &e) {
      EXPECT_EQ(e.Reason(), R"(Time "02:30:00" is not a time of day of 0308 in the local time zone)");
    }
  }
  {
    testsupport::WriteFileBytes(Path("skipped.bsd"), "<13>Mar  8 02:30:00 h app: skipped\r\n"
                                                     "<13>Mar  8 03:30:00 h app: kept\r\n");
    TSysLogMessageCollection messages;
    const TLoadReport report = messages.LoadFromFile(Path("skipped.bsd"), false);
    EXPECT_EQ(Texts(messages), std::vector<std::string>{"kept"});
    ASSERT_EQ(report.Skipped.size(), 1u);
    EXPECT_EQ(report.Skipped[0].Reason, R"(The text is no BSD syslog message: timeStamp "Mar  8 02:30:00")" +
                                            skipped + "Mar  8 in the local time zone");
    EXPECT_TRUE(report.Changed.empty());
  }
  {
    TSysLogMessageCollection messages;
    try {
      messages.LoadFromJSONText(
          R"({"messageSet":[{"type":"BSD","timeStamp":"2026-03-08 02:30:00.000","text":"x","sendTo":[]}]})");
      ADD_FAILURE() << "read";
    } catch (const EMessageFileError &e) {
      EXPECT_EQ(e.Reason(),
                R"(timeStamp "2026-03-08 02:30:00.000")" + skipped + "2026-03-08 in the local time zone");
    }
  }
  try {
    TBSDSysLogMessage record("Type=BSD|Text=x|TimeStamp=2026-03-08 02:30:00.000");
    ADD_FAILURE() << "read";
  } catch (const recordtext::EFieldValueError &e) {
    EXPECT_EQ(e.Field(), "TimeStamp");
  }
  // The hour before and after reads, and goes out as written.
  TBSDSysLogMessage before("Type=BSD|Text=x|TimeStamp=2026-03-08 01:59:59.000");
  EXPECT_EQ(before.TimeStampString(), "Mar  8 01:59:59");
  TBSDSysLogMessage after;
  after.SetEncodedMessage("<13>Mar  8 03:00:00 h app: x");
  EXPECT_EQ(after.EncodedMessage(), "<13>Mar  8 03:00:00 h app: x");
}

// Every line a load takes is written back in the file's form and compared
// with the line as read: one that would not come back the same is taken and
// reported as read with a change, naming the field where the two part. A line
// ending where an empty text would begin, and line breaks the reader joined as
// asked, are no change.
TEST_F(CollectionTest, LinesReadWithAChangeAreNamedWithTheField) {
  const struct {
    bool IsIETF;
    std::string File;
    std::string Text;  // of the one message read
    std::string Field; // where it was read with a change; "" for none
  } cases[] = {
      {true, "<165>1 2003-10-11T22:14:15.123456Z h a - - - six digits\n", "six digits", "timeStamp"},
      {true, "<165>1 2003-10-11T22:14:15Z h a - - - no fraction\n", "no fraction", "timeStamp"},
      {true, "<165>1 2003-10-11T22:14:15.003Z h  - - - empty field\n", "empty field", "process"},
      {true, "<165>1 2003-10-11T22:14:15.003Z \"h\" a - - - quoted\n", "quoted", ""},
      {true, "<165>1 2003-10-11T22:14:15.003Z h\x01 a - - - control\n", "control", "host"},
      {true, "<165>1 2003-10-11T22:14:15.003Z h a - - [x a=\"1\"]\n", "", ""},
      {true, "<165>1 2003-10-11T22:14:15.003Z h a - - -\n", "", ""},
      {true, "<165>1 2003-10-11T22:14:15.003Z h a - - -   lead and trail  \n", "  lead and trail  ", ""},
      {true, "<165>1 2003-10-11T22:14:15.003Z h a - - - one\ntwo\n", "one\r\ntwo", ""},
      {false, "<13>Feb 05 17:32:18 h app: day\n", "day", "timeStamp"},
      {false, "<13>Feb  5 17:32:18 su: hello\n", "hello", "host"},
      {false, "<13>Feb  5 17:32:18 h myapp started up\n", "started up", "text"},
      {false, "<13>Feb  5 17:32:18 h sshd[x]: bad pid\n", "bad pid", "processId"},
      {false, "<13>Feb  5 17:32:18 h app:text\n", "text", "text"},
      {false, "<013>Feb  5 17:32:18 h app: zero\n", "zero", "priority"},
      {false, "<13>Feb  5 17:32:18 h app:\n", "", ""},
      {false, "<13>Feb  5 17:32:18 h app:   lead and trail  \r\n", "  lead and trail  ", ""},
      {false, "<22>Feb  5 17:32:18 mail postfix/smtpd[4321]: connect\r", "connect", ""},
      {false, "<13>Feb  5 17:32:18 h app: one\ntwo\r\n\nfour\n", "one\r\ntwo\r\n\r\nfour", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.File);
    TSysLogMessageCollection messages;
    const TLoadReport report =
        c.IsIETF ? messages.LoadFromIETFText(c.File, true) : messages.LoadFromBSDText(c.File, true);
    EXPECT_TRUE(report.Skipped.empty());
    EXPECT_EQ(Texts(messages), std::vector<std::string>{c.Text});
    if (c.Field.empty()) {
      EXPECT_TRUE(report.Changed.empty()) << report.Changed[0].Field;
    } else {
      EXPECT_EQ(report.Changed, (std::vector<TChangedLine>{{1, c.Field}}));
    }
  }
  // The message keeps milliseconds; the fraction's other digits are what the
  // report names.
  TSysLogMessageCollection six;
  six.LoadFromIETFText(cases[0].File, false);
  EXPECT_EQ(six[0].TimeStampString(), "2003-10-11T22:14:15.123Z");

  // In a file, each line with its number and the lines it spans, beside the
  // lines left out.
  TSysLogMessageCollection messages;
  const TLoadReport report = messages.LoadFromIETFText("<165>1 2003-10-11T22:14:15.003Z h a - - - fine\r\n"
                                                       "<165>1 2003-10-11T22:14:15.1234Z h a - - - four\r\n"
                                                       "<165>0 2003-10-11T22:14:15.003Z h a - - - zero\r\n"
                                                       "<165>1 2003-10-11T22:14:15Z h a - - - two\r\n"
                                                       "lines\r\n",
                                                       false);
  EXPECT_EQ(Texts(messages), (std::vector<std::string>{"fine", "four", "two lines"}));
  ASSERT_EQ(report.Skipped.size(), 1u);
  EXPECT_EQ(report.Skipped[0].Line, 3);
  EXPECT_EQ(report.Changed, (std::vector<TChangedLine>{{2, "timeStamp"}, {4, "timeStamp", 2}}));
  EXPECT_EQ(ChangedLineCount(report.Changed), 3);
}

// A file whose lines the messages write back as they stand reports nothing:
// real log lines, and every message the list writes to a line file.
TEST_F(CollectionTest, AFileWhoseLinesAllComeBackTheSameReportsNothing) {
  const std::string bsd = "<22>Mar  4 05:06:07 mail postfix/smtpd[4321]: connect from unknown[10.0.0.1]\r\n"
                          "<14>Mar  4 05:06:07 h my_app[42]: started\r\n"
                          "<30>Mar  4 05:06:07 h app.service[42]: ok\r\n"
                          "<30>Mar  4 05:06:07 h systemd[1]: Started Session 3 of user root.\r\n"
                          "<78>Mar 14 05:06:07 h CRON[123]: (root) CMD (run-parts /etc/cron.hourly)\r\n"
                          "<4>Mar  4 05:06:07 h kernel: [   12.345678] usb 1-1: new device\r\n"
                          "<13>Mar  4 05:06:07  nohost: the writer's empty host\r\n"
                          "<13>Mar  4 05:06:07 h : no process\r\n";
  const std::string ietf =
      "<165>1 2003-10-11T22:14:15.003Z mymachine.example.com evntslog - ID47 "
      "[exampleSDID@32473 iut=\"3\" eventSource=\"Application\" eventID=\"1011\"] "
      "An application event log entry...\r\n"
      "<34>1 2003-10-11T22:14:15.003Z mymachine.example.com su - ID47 - 'su root' failed\r\n"
      "<165>1 2003-08-24T05:14:15.000-07:00 192.0.2.1 myproc 8710 - - %% It's time\r\n";
  TSysLogMessageCollection messages;
  EXPECT_TRUE(messages.LoadFromBSDText(bsd, false).Empty());
  EXPECT_TRUE(messages.LoadFromIETFText(ietf, false).Empty());
  ASSERT_EQ(messages.Count(), 11);
  EXPECT_EQ(messages[6].Host(), "");
  EXPECT_EQ(messages[7].Process(), "");

  // Saved and loaded again, in both line forms, with blanks kept around texts.
  for (int i = 0; i < messages.Count(); i += 3)
    messages[i].SetMessageContent("  lead and trail  ");
  for (const char *name : {"back.bsd", "back.ietf"}) {
    SCOPED_TRACE(name);
    messages.SaveToFile(Path(name));
    TSysLogMessageCollection back;
    EXPECT_TRUE(back.LoadFromFile(Path(name), true).Empty());
    for (int i = 0, j = 0; i < messages.Count(); ++i) {
      if (TSysLogMessageCollection::FitIn(name, messages[i]).Fit != TFileFit::Held)
        continue;
      ASSERT_LT(j, back.Count());
      EXPECT_EQ(back[j].MessageContent(), messages[i].MessageContent());
      EXPECT_EQ(back[j++].EncodedMessage(), messages[i].EncodedMessage());
    }
  }
}

TEST_F(CollectionTest, IetfLinesIncludingStructuredDataAtLineEnd) {
  TSysLogMessageCollection messages;
  messages.LoadFromFile(FixtureDir + "/Messages.ietf", false);
  ASSERT_EQ(messages.Count(), 2);
  const auto &first = static_cast<const TIETFSysLogMessage &>(messages[0]);
  EXPECT_EQ(first.StructuredData().Count(), 1);
  EXPECT_EQ(first.MessageContent(), "");
  EXPECT_EQ(messages[1].MessageContent(), "An application event");
  EXPECT_EQ(messages[1].EncodedMessage(),
            "<165>1 2003-10-11T22:14:15.003Z host1 app1 - ID47 - An application event");

  messages.SaveToFile(Path("out.ietf"));
  TSysLogMessageCollection back;
  back.LoadFromFile(Path("out.ietf"), false);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back[0].EncodedMessage(), messages[0].EncodedMessage());
  EXPECT_EQ(back[1].EncodedMessage(), messages[1].EncodedMessage());
}

// Every line of a text file is a text-only message; one that could not go on
// the wire as read (an empty frame, a character above U+00FF) is left out and
// named, the decoded text in its reason.
TEST_F(CollectionTest, PlainTextAndItsCodecs) {
  TSysLogMessageCollection messages;
  TLoadReport report = messages.LoadFromFile(FixtureDir + "/Plain.txt", false);
  EXPECT_EQ(Texts(messages), (std::vector<std::string>{"first", "third"}));
  for (int i = 0; i < messages.Count(); ++i)
    EXPECT_TRUE(messages[i].SendMessageOnly());
  ASSERT_EQ(report.Skipped.size(), 1u);
  EXPECT_EQ(report.Skipped[0].Line, 2);
  EXPECT_EQ(report.Skipped[0].Reason.rfind("text is empty", 0), 0u) << report.Skipped[0].Reason;
  EXPECT_TRUE(report.Changed.empty());

  const std::string dash = "Grüße aus Köln – café"; // the dash is U+2013
  for (const char *name : {"Windows1252.txt", "Utf8Bom.txt", "Utf16LeBom.txt"}) {
    SCOPED_TRACE(name);
    TSysLogMessageCollection encoded;
    report = encoded.LoadFromFile(FixtureDir + "/" + name, false);
    EXPECT_EQ(Texts(encoded), std::vector<std::string>{"zweite Zeile"});
    ASSERT_EQ(report.Skipped.size(), 1u);
    EXPECT_EQ(report.Skipped[0].Line, 1);
    EXPECT_EQ(report.Skipped[0].Reason.rfind("text \"" + dash + "\" holds a character above U+00FF", 0), 0u)
        << report.Skipped[0].Reason;
  }

  // Written as UTF-8 without BOM, CR LF after every line; IETF messages and a
  // text the wire cannot carry (which would not read back) are left out. Read
  // back, every line comes back as it was written.
  TSysLogMessageCollection texts;
  for (const std::string &text : {std::string("  lead and trail  "), dash, std::string("Grüße, café")}) {
    auto message = std::make_unique<TBSDSysLogMessage>();
    message->SetMessageContent(text);
    message->SetSendMessageOnly(true);
    texts.Add(std::move(message));
  }
  texts.Add(std::make_unique<TIETFSysLogMessage>());
  texts.SaveToFile(Path("noext"));
  EXPECT_EQ(testsupport::ReadFileBytes(Path("noext")), "  lead and trail  \r\nGrüße, café\r\n");
  TSysLogMessageCollection back;
  report = back.LoadFromFile(Path("noext"), false);
  EXPECT_EQ(Texts(back), (std::vector<std::string>{"  lead and trail  ", "Grüße, café"}));
  EXPECT_TRUE(report.Skipped.empty());
  EXPECT_TRUE(report.Changed.empty());
}

// One file-form object per line, CR LF after each, read back by the same form
// whatever the letter case of the extension.
// Without a byte-order mark each line of a file is read in its own encoding,
// UTF-8 when it is valid UTF-8 and Windows-1252 when not, as a file that holds
// the lines of an old program beside those of newer ones needs; a message set
// in a .json file string by string. Every line is taken as it stands.
TEST_F(CollectionTest, EachLineOfAFileIsReadInItsOwnEncoding) {
  const std::string cafe = "caf\xC3\xA9", gruss = "Gr\xC3\xBC\xC3\x9F";
  const struct {
    const char *Name;
    std::vector<std::string> Lines;
  } encodings[] = {
      {"mixed", {"caf\xC3\xA9", "caf\xE9", "Gr\xFC\xDF", gruss}},
      {"UTF-8", {cafe, cafe, gruss, gruss}},
      {"Windows-1252", {"caf\xE9", "caf\xE9", "Gr\xFC\xDF", "Gr\xFC\xDF"}},
  };
  const struct {
    const char *Extension, *Head;
  } forms[] = {
      {"bsd", "<13>Mar  5 10:11:12 web01 app[42]: "},
      {"ietf", "<13>1 2024-03-05T10:11:12.000Z web01 app 42 ID1 - "},
      {"txt", ""},
  };
  for (const auto &encoding : encodings)
    for (const auto &form : forms) {
      SCOPED_TRACE(std::string(encoding.Name) + " ." + form.Extension);
      std::string bytes;
      for (const std::string &line : encoding.Lines)
        bytes += form.Head + line + "\r\n";
      const std::string file = Path(std::string("lines.") + form.Extension);
      testsupport::WriteFileBytes(file, bytes);
      TSysLogMessageCollection messages;
      const TLoadReport report = messages.LoadFromFile(file, false);
      EXPECT_EQ(Texts(messages), (std::vector<std::string>{cafe, cafe, gruss, gruss}));
      EXPECT_TRUE(report.Empty());
    }

  const std::string set = R"({"messageSet":[{"type":"BSD","host":"h","process":"p","text":")" + cafe +
                          R"("},{"type":"BSD","host":"h","process":"p","text":"caf)" + "\xE9" + R"("}]})";
  testsupport::WriteFileBytes(Path("set.json"), set);
  TSysLogMessageCollection messages;
  EXPECT_TRUE(messages.LoadFromFile(Path("set.json"), false).Empty());
  EXPECT_EQ(Texts(messages), (std::vector<std::string>{cafe, cafe}));
}

TEST_F(CollectionTest, JsonLinesAreWrittenAndReadAsMessages) {
  TSysLogMessageCollection messages;
  messages.LoadFromXMLFile(FixtureDir + "/Messages.xml");
  messages.SaveToFile(Path("set.JSON"));
  const std::string bytes = testsupport::ReadFileBytes(Path("set.JSON"));
  EXPECT_EQ(bytes, messages[0].AsJSONFileString() + "\r\n" + messages[1].AsJSONFileString() + "\r\n" +
                       messages[2].AsJSONFileString() + "\r\n");
  TSysLogMessageCollection back;
  back.Add(std::make_unique<TBSDSysLogMessage>());
  EXPECT_TRUE(back.LoadFromFile(Path("set.JSON"), false).Empty());
  ASSERT_EQ(back.Count(), 4);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(back[i + 1].AsJSONFileString(), messages[i].AsJSONFileString());

  // A file that does not read whole appends nothing.
  testsupport::WriteFileBytes(Path("bad.Json"), messages[0].AsJSONFileString() +
                                                    "\r\n{\"type\":\"IETF\",\"version\":\"x\"}\r\n");
  try {
    back.LoadFromFile(Path("bad.Json"), false);
    ADD_FAILURE();
  } catch (const EMessageFileError &e) {
    EXPECT_EQ(e.Where(), "message 2 (line 2)");
    EXPECT_EQ(e.Reason(), "version \"x\" is not a number from 1 to 999");
  }
  EXPECT_EQ(back.Count(), 4);
  testsupport::WriteFileBytes(Path("blank.json"), " \r\n");
  back.LoadFromFile(Path("blank.json"), false);
  EXPECT_EQ(back.Count(), 4);
}

TEST_F(CollectionTest, EmptyFilesAppendingAndMissingFiles) {
  testsupport::WriteFileBytes(FDir.path() / "empty.bsd", "");
  TSysLogMessageCollection messages;
  messages.LoadFromFile(Path("empty.bsd"), true);
  EXPECT_EQ(messages.Count(), 0);
  messages.LoadFromFile(FixtureDir + "/Plain.txt", false);
  messages.LoadFromFile(FixtureDir + "/Plain.txt", false);
  EXPECT_EQ(messages.Count(), 4);
  EXPECT_ANY_THROW(messages.LoadFromFile(Path("missing.xml"), false));
  EXPECT_ANY_THROW(messages.LoadFromFile(Path("missing.txt"), false));
  // A folder is no file: it raises instead of reading as an empty file.
  std::filesystem::create_directory(FDir.path() / "folder.txt");
  EXPECT_ANY_THROW(messages.LoadFromFile(Path("folder.txt"), false));
  EXPECT_EQ(messages.Count(), 4);
  EXPECT_ANY_THROW(messages.SaveToFile(Path("no/such/folder/x.xml")));

  TSysLogMessageCollection onlyIetf;
  onlyIetf.Add(std::make_unique<TIETFSysLogMessage>());
  onlyIetf.SaveToFile(Path("only.bsd"));
  onlyIetf.SaveToFile(Path("only.txt"));
  EXPECT_EQ(testsupport::ReadFileBytes(Path("only.bsd")), "");
  EXPECT_EQ(testsupport::ReadFileBytes(Path("only.txt")), "");
}

TEST_F(CollectionTest, OwnershipCopiesAndIndexes) {
  TSysLogMessageCollection messages;
  messages.LoadFromXMLFile(FixtureDir + "/Messages.xml");
  TSysLogMessageCollection copy(messages);
  ASSERT_EQ(copy.Count(), 3);
  EXPECT_EQ(copy[2].Kind(), TSysLogMessageKind::IETF);
  EXPECT_EQ(copy.ToXmlText(), messages.ToXmlText());
  copy[0].SetMessageContent("changed");
  EXPECT_EQ(messages[0].MessageContent(), "Accepted password for root");

  copy.SetMessage(1, std::make_unique<TIETFSysLogMessage>());
  EXPECT_EQ(copy[1].Kind(), TSysLogMessageKind::IETF);
  EXPECT_THROW(copy.GetMessage(3), EArgumentOutOfRangeException);
  EXPECT_THROW(copy.GetMessage(-1), EArgumentOutOfRangeException);
  EXPECT_THROW(copy.SetMessage(3, std::make_unique<TBSDSysLogMessage>()), EArgumentOutOfRangeException);
  EXPECT_THROW(copy.Delete(3), EArgumentOutOfRangeException);
  const TBaseSysLogMessage *last = &copy[2];
  copy.Delete(0);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(&copy[1], last);
  copy.Clear();
  EXPECT_EQ(copy.Count(), 0);

  // Appending moves the messages themselves, in order, and empties the source.
  const TBaseSysLogMessage *first = &messages[0];
  copy.Add(std::make_unique<TBSDSysLogMessage>());
  copy.Append(std::move(messages));
  ASSERT_EQ(copy.Count(), 4);
  EXPECT_EQ(&copy[1], first);
  EXPECT_EQ(copy[3].Kind(), TSysLogMessageKind::IETF);
  EXPECT_EQ(messages.Count(), 0);
}

} // namespace

// ---- round trips ------------------------------------------------------------

namespace {

std::unique_ptr<TBaseSysLogMessage> MakeBsd(const std::string &AHost, const std::string &AProcess, int APid,
                                            const std::string &AText, bool ATextOnly = false) {
  auto m = std::make_unique<TBSDSysLogMessage>();
  m->SetHost(AHost);
  m->SetProcess(AProcess);
  m->SetProcessID(APid);
  m->SetFacility(sfMailSystem);
  m->SetSeverity(slWarning);
  m->SetTimeStamp(EncodeDateTime(CurrentYear(), 3, 4, 5, 6, 7, 0));
  m->SetMessageContent(AText);
  m->SetSendMessageOnly(ATextOnly);
  return m;
}

std::unique_ptr<TBaseSysLogMessage> MakeIetf(const std::string &ASD, const std::string &AText,
                                             int AOffsetMin = 0) {
  auto m = std::make_unique<TIETFSysLogMessage>();
  m->SetHost("web01");
  m->SetProcess("nginx");
  m->SetProcessID(4711);
  m->Header().SetMessageID("ID47");
  m->SetFacility(sfLocalUseFour);
  m->SetSeverity(slNotice);
  m->SetTimeStamp(EncodeDateTime(2025, 3, 4, 5, 6, 7, 123));
  m->SetUTCOffset(TTimeSpan::FromMinutes(AOffsetMin));
  m->StructuredData().SetEncodedData(ASD);
  m->SetMessageContent(AText);
  return m;
}

} // namespace

namespace {

// A saved file read back as the list's readers read it, a line form with the
// line breaks kept. Every line written reads (a message the save wrote with a
// change may be named as read with a change too).
TSysLogMessageCollection ReadBack(const std::string &APath) {
  TSysLogMessageCollection back;
  for (const auto &line : back.LoadFromFile(APath, true).Skipped)
    ADD_FAILURE() << "line " << line.Line << " left out: " << line.Reason;
  return back;
}

// How many records a text file reads back from a text: one per line.
int LinesOf(const std::string &AText) {
  TSysLogMessageCollection lines;
  lines.LoadFromTxtText(AText + "\r\n");
  return lines.Count();
}

// A save's verdicts against the file it wrote: each message written reads back
// from it in list order as its verdict says (the same when held, changed in
// the field the verdict names), the messages left out are not there, and the
// file holds no other record. Returns the verdicts, one per message.
std::vector<TFileVerdict> CheckedVerdicts(const TSysLogMessageCollection &AList, const TSavedMessages &ASaved,
                                          const std::string &APath) {
  std::vector<TFileVerdict> verdicts(static_cast<size_t>(AList.Count()));
  for (const TMessageVerdict &message : ASaved.NotHeld) {
    EXPECT_NE(message.Verdict.Fit, TFileFit::Held);
    verdicts.at(static_cast<size_t>(message.Index)) = message.Verdict;
  }
  std::array<int, FileFitCount> counts{};
  for (const TFileVerdict &verdict : verdicts)
    ++counts[static_cast<size_t>(verdict.Fit)];
  EXPECT_EQ(counts, ASaved.Counts);
  const TSysLogMessageCollection back = ReadBack(APath);
  int record = 0;
  for (int i = 0; i < AList.Count(); ++i) {
    SCOPED_TRACE("message " + std::to_string(i + 1));
    const TFileVerdict &verdict = verdicts[static_cast<size_t>(i)];
    EXPECT_EQ(verdict, TSysLogMessageCollection::FitIn(APath, AList[i]));
    if (!IsWritten(verdict.Fit))
      continue;
    if (verdict.Fit == TFileFit::Split) {
      record += LinesOf(AList[i].MessageContent());
      continue;
    }
    if (record >= back.Count()) {
      ADD_FAILURE() << "the file holds fewer records";
      break;
    }
    const TBaseSysLogMessage &read = back[record++];
    if (verdict.Fit == TFileFit::TextAlone)
      EXPECT_EQ(read.MessageContent(), AList[i].MessageContent());
    else
      EXPECT_EQ(MessageChange(AList[i], read), verdict.Detail);
  }
  EXPECT_EQ(record, back.Count());
  EXPECT_EQ(ASaved.Records, back.Count());
  return verdicts;
}

const char *const EveryForm[] = {"out.xml", "out.json", "out.bsd", "out.ietf", "out.txt"};

} // namespace

// Every message the editors make (texts over several lines, texts and lines
// that begin with "<", blank texts, non-ASCII, with and without structured
// data, values with every escape) saved to each file form reads back as the
// save says: the XML file holds every one of them, a line form what reads back
// the same, names what reads back changed and leaves out what it cannot take.
TEST_F(CollectionTest, EverySavedMessageReadsBackAsTheSaveSays) {
  TSysLogMessageCollection messages;
  messages.Add(MakeBsd("10.0.0.1", "app", 42, "plain"));
  messages.Add(MakeBsd("host", "app", -1, "first\r\nsecond\r\n\r\nfourth"));
  messages.Add(MakeBsd("", "app", 0, "<html>\r\n<body>x</body>\r\n<99>\r\n</html>"));
  messages.Add(MakeBsd("h", "", 7, ""));
  messages.Add(MakeBsd("h\xC3\xBC", "app", 1,
                       "Gr\xC3\xBC\xC3\x9F"
                       "e \xC2\xBD \xC2\xA9 caf\xC3\xA9"));
  messages.Add(MakeIetf(R"([exampleSDID@32473 iut="3" eventSource="Application"])", "event", 60));
  messages.Add(MakeIetf("-", "<p>one</p>\r\n<p>two</p>\r\n<13>x"));
  messages.Add(MakeIetf(R"([a@1 x="1"])", ""));
  messages.Add(MakeIetf("-", "", -210));
  messages.Add(MakeIetf("[a@1 u=\"Gr\xC3\xBC\xC3\x9F"
                        "e\"]",
                        "\xC3\xA9t\xC3\xA9\r\n\xC2\xB0"));
  messages.Add(MakeIetf(R"([a@1 q="say \"hi\"" b="x\]y" s="c:\\dir" w="two words"][x\y b="2"])", "sd"));
  messages.Add(MakeIetf(R"([x k="a\"b" m="q\" r" e="\"" n="end\\" o="\q" p=" lead" t="trail "])", "quotes"));
  messages.Add(MakeBsd("h", "app", 3, "only the text", true));

  for (const char *name : EveryForm) {
    SCOPED_TRACE(name);
    const TSavedMessages saved = messages.SaveToFile(Path(name));
    CheckedVerdicts(messages, saved, Path(name));
    if (std::string_view(name) == "out.xml") {
      EXPECT_TRUE(saved.HoldsAll());
    }
  }
}

// The messages the issues of the forms were found with, through every form:
// each comes back the same or the save names it. What a form can carry with
// an added attribute it carries (an XML file: an IETF version and a process id
// that is no number, a BSD time stamp's year and milliseconds, an IETF
// text-only flag); what it cannot, the verdict names by the field's JSON key;
// what its reader would refuse it leaves out, saying why. The ".json" form's
// verdicts are checked against its file alone.
TEST_F(CollectionTest, EveryFormHoldsEachMessageOrNamesWhatItChanged) {
  using enum TFileFit;
  auto changed = [](const char *AField) { return TFileVerdict{Changed, AField}; };
  const TFileVerdict held{}, otherKind{OtherKind, {}}, textAlone{TextAlone, {}};
  auto withCategory = [](std::unique_ptr<TBaseSysLogMessage> AMessage) {
    AMessage->SetCategory("Auth");
    return AMessage;
  };
  auto ietfWith = [](const std::function<void(TIETFSysLogMessage &)> &AChange) {
    std::unique_ptr<TBaseSysLogMessage> message = MakeIetf("-", "event");
    AChange(static_cast<TIETFSysLogMessage &>(*message));
    return message;
  };
  auto bsdAt = [](TDateTime AStamp, bool ATextOnly = false) {
    std::unique_ptr<TBaseSysLogMessage> message = MakeBsd("h", "app", 1, "stamped", ATextOnly);
    message->SetTimeStamp(AStamp);
    return message;
  };
  const struct {
    const char *Name;
    std::unique_ptr<TBaseSysLogMessage> Message;
    TFileVerdict Xml, Bsd, Ietf, Txt;
    const char *Refusal = "";           // in the reason of a verdict Refused
    std::optional<TFileVerdict> Json{}; // when it is not the ".xml" form's verdict
  } cases[] = {
      {"BSD", MakeBsd("h", "app", 1, "plain"), held, held, otherKind, textAlone},
      {"BSD with a category", withCategory(MakeBsd("h", "app", 1, "plain")), held, changed("category"),
       otherKind, textAlone},
      {"BSD Now", bsdAt(NotSetTimeStamp), held, changed("timeStamp"), otherKind, textAlone},
      {"BSD with milliseconds", bsdAt(EncodeDateTime(CurrentYear(), 3, 4, 5, 6, 7, 123)), held,
       changed("timeStamp"), otherKind, textAlone},
      {"BSD of another year", bsdAt(EncodeDateTime(2020, 3, 4, 5, 6, 7, 0)), held, changed("timeStamp"),
       otherKind, textAlone},
      {"BSD at the first instant", bsdAt(0), held, changed("timeStamp"), otherKind, textAlone},
      {"BSD without a process id", MakeBsd("h", "app", -5, "plain"), held, changed("processId"), otherKind,
       textAlone},
      {"text only", MakeBsd("", "", 0, "just text", true), held, {TextOnly, {}}, otherKind, held},
      {"text only with a category",
       withCategory(MakeBsd("", "", 0, "just text", true)),
       held,
       {TextOnly, {}},
       otherKind,
       changed("category")},
      {"BSD over two lines",
       MakeBsd("h", "app", 1, "one\r\n<13>two"),
       held,
       {LineStart, {}},
       otherKind,
       {Split, {}}},
      {"IETF", MakeIetf("-", "event"), held, otherKind, held, otherKind},
      {"IETF version 2", ietfWith([](TIETFSysLogMessage &m) { m.Header().SetVersion("2"); }), held, otherKind,
       held, otherKind},
      {"IETF process worker-7", ietfWith([](TIETFSysLogMessage &m) { m.Header().SetProcessID("worker-7"); }),
       held, otherKind, held, otherKind},
      {"IETF process 007", ietfWith([](TIETFSysLogMessage &m) { m.Header().SetProcessID("007"); }), held,
       otherKind, held, otherKind},
      {"IETF empty header fields", ietfWith([](TIETFSysLogMessage &m) {
         m.SetHost("");
         m.SetProcess("");
         m.Header().SetProcessID("");
         m.Header().SetMessageID("");
       }),
       held, otherKind, changed("host"), otherKind},
      {"IETF Now", ietfWith([](TIETFSysLogMessage &m) { m.SetTimeStamp(NotSetTimeStamp); }), held, otherKind,
       changed("timeStamp"), otherKind},
      {"IETF Now at an offset", ietfWith([](TIETFSysLogMessage &m) {
         m.SetTimeStamp(NotSetTimeStamp);
         m.SetUTCOffset(TTimeSpan::FromMinutes(120));
       }),
       held, otherKind, changed("timeStamp"), otherKind},
      {"IETF at +02:00 with a category", withCategory(MakeIetf("-", "event", 120)), held, otherKind,
       changed("category"), otherKind},
      // The JSON forms name an IETF message by its kind alone.
      {"IETF text only", ietfWith([](TIETFSysLogMessage &m) { m.SetSendMessageOnly(true); }), held, otherKind,
       changed("type"), otherKind, "", changed("type")},
      {"IETF text past U+00FF",
       MakeIetf("-", "\xE6\x97\xA5"),
       {Refused, {}},
       otherKind,
       {Refused, {}},
       otherKind,
       "holds a character above U+00FF"},
      // The line reads back as another message.
      {"BSD host with a blank",
       MakeBsd("a b", "app", 1, "plain"),
       {Refused, {}},
       changed("host"),
       otherKind,
       textAlone,
       "holds a blank or a control character"},
  };
  TSysLogMessageCollection list;
  for (const auto &c : cases)
    list.Add(c.Message->Clone());
  for (const char *name : EveryForm) {
    SCOPED_TRACE(name);
    const std::vector<TFileVerdict> verdicts = CheckedVerdicts(list, list.SaveToFile(Path(name)), Path(name));
    const std::string_view form(name);
    for (size_t i = 0; i < std::size(cases); ++i) {
      const auto &c = cases[i];
      SCOPED_TRACE(c.Name);
      // The ".json" form holds every field the ".xml" form holds.
      const TFileVerdict *expected = form == "out.bsd"              ? &c.Bsd
                                     : form == "out.ietf"           ? &c.Ietf
                                     : form == "out.txt"            ? &c.Txt
                                     : form == "out.json" && c.Json ? &*c.Json
                                                                    : &c.Xml;
      EXPECT_EQ(verdicts[i].Fit, expected->Fit);
      if (expected->Fit == Refused) {
        EXPECT_NE(verdicts[i].Detail.find(c.Refusal), std::string::npos) << verdicts[i].Detail;
      } else {
        EXPECT_EQ(verdicts[i].Detail, expected->Detail);
      }
    }
  }
}

// A line form never gets a message written as something else: a text-only
// message in ".bsd", a message of the other kind and a text holding a line
// that would read back as a message start are left out and counted. A text
// file keeps a BSD message's text alone and reads a text with line breaks back
// as several messages; the counts say so.
TEST_F(CollectionTest, EachFormHoldsWhatReadsBackAndCountsTheRest) {
  using enum TFileFit;
  TSysLogMessageCollection list;
  const struct {
    std::unique_ptr<TBaseSysLogMessage> Message;
    TFileFit Bsd, Ietf, Txt;
    int TxtRecords; // what the text file reads back for it
  } cases[] = {
      {MakeBsd("h", "app", 1, "plain"), Held, OtherKind, TextAlone, 1},
      {MakeBsd("h", "app", 1, "only the text", true), TextOnly, OtherKind, Held, 1},
      {MakeBsd("h", "app", 1, "one\r\n<html>\r\ntwo"), Held, OtherKind, Split, 3},
      {MakeBsd("h", "app", 1, "one\r\n<13>two"), LineStart, OtherKind, Split, 2},
      {MakeBsd("", "", 0, "a\rb", true), TextOnly, OtherKind, Split, 2},
      {MakeIetf("-", "event"), OtherKind, Held, OtherKind, 0},
      {MakeIetf("-", "one\n<165>1 two"), OtherKind, LineStart, OtherKind, 0},
      // Read back, its line breaks are CR LF.
      {MakeIetf("-", "one\n<p>two</p>"), OtherKind, Changed, OtherKind, 0},
      {MakeIetf("-", "one\r\n<p>two</p>"), OtherKind, Held, OtherKind, 0},
  };
  TSavedMessages bsd, ietf, txt;
  int txtRecords = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Message->MessageContent());
    EXPECT_EQ(TSysLogMessageCollection::FitIn("a.BSD", *c.Message).Fit, c.Bsd);
    EXPECT_EQ(TSysLogMessageCollection::FitIn("a.ietf", *c.Message).Fit, c.Ietf);
    EXPECT_EQ(TSysLogMessageCollection::FitIn("a.txt", *c.Message).Fit, c.Txt);
    EXPECT_EQ(TSysLogMessageCollection::FitIn("noext", *c.Message).Fit, c.Txt);
    EXPECT_EQ(TSysLogMessageCollection::FitIn("a.xml", *c.Message).Fit, Held);
    EXPECT_EQ(TSysLogMessageCollection::FitIn("a.json", *c.Message).Fit, Held);
    ++bsd.Counts[static_cast<size_t>(c.Bsd)];
    ++ietf.Counts[static_cast<size_t>(c.Ietf)];
    ++txt.Counts[static_cast<size_t>(c.Txt)];
    txtRecords += c.TxtRecords;
    list.Add(c.Message->Clone());
  }
  for (const auto &[name, counts] : {std::pair{"out.bsd", bsd}, {"out.ietf", ietf}, {"out.txt", txt}}) {
    SCOPED_TRACE(name);
    const TSavedMessages saved = list.SaveToFile(Path(name));
    EXPECT_EQ(saved.Counts, counts.Counts);
    EXPECT_FALSE(saved.HoldsAll());
    EXPECT_EQ(saved.Written() + saved.LeftOut(), list.Count());
    TSysLogMessageCollection back;
    EXPECT_TRUE(back.LoadFromFile(Path(name), true).Empty());
    EXPECT_EQ(back.Count(), std::string_view(name) == "out.txt" ? txtRecords : saved.Written());
    EXPECT_EQ(saved.Records, back.Count());
  }
  EXPECT_EQ(list.SaveToFile(Path("out.xml")).Of(Held), list.Count());
  EXPECT_TRUE(list.SaveToFile(Path("out.json")).HoldsAll());
}

namespace {

// An IETF message with the structured data text ASD in each of its forms, as a
// reader outside meets it.
struct TSDForms {
  std::string Wire, Record, JSONWire, JSONFile;
};

TSDForms FormsHolding(const std::string &ASD) {
  const std::string header = "<165>1 2025-03-04T05:06:07.123Z web01 nginx 4711 ID47 ";
  TIETFSysLogMessage plain;
  plain.SetEncodedMessage(header + "- msg");
  std::string record = plain.ToString();
  EXPECT_TRUE(record.ends_with("|SD=-"));
  record.resize(record.size() - 1);
  record += EscapeSyslogText(ASD);
  TJSONObject quoted;
  const std::string member = quoted.AddPair("s", ASD).ToJSON();
  const std::string value = member.substr(5, member.size() - 6); // {"s":VALUE}
  auto holding = [&](std::string AJSON) {
    EXPECT_NE(AJSON.find(R"("structuredData":"-")"), std::string::npos);
    return ReplaceAll(AJSON, R"("structuredData":"-")", "\"structuredData\":" + value);
  };
  return {header + ASD + " msg", record, holding(plain.AsJSONString()), holding(plain.AsJSONFileString())};
}

} // namespace

// Structured data through every reader: its own text, the wire text, a .ietf
// line, the JSON wire and file forms and the text record. What they read, they
// read alike, and every form (the XML file too) writes it back the same; what
// they refuse, they refuse with the element's place, a .ietf file leaving the
// line out and reporting it.
TEST_F(CollectionTest, StructuredDataIsReadExactlyOrRefusedByEveryReader) {
  const struct {
    const char *Text;
    const char *Written; // null when refused
    const char *Where;   // the place a refusal names
    bool OnTheWire;      // the wire text refuses it too
  } cases[] = {
      {R"([exampleSDID@32473 iut="3" eventSource="Application"])",
       R"([exampleSDID@32473 iut="3" eventSource="Application"])", "", true},
      {R"([a@1 q="say \"hi\"" b="x\]y" s="c:\\dir" o="\q"][x\y b="2"])",
       R"([a@1 q="say \"hi\"" b="x\]y" s="c:\\dir" o="\\q"][x\y b="2"])", "", true},
      {R"([ev a="one ] two" b="p\][q"][c])", R"([ev a="one \] two" b="p\][q"][c])", "", true},
      {"-", "-", "", true},
      // A blank between elements: on the wire the second is the text.
      {R"([a b="1"] [c d="2"])", nullptr, "element 1 (a)", false},
      {R"([x a=1])", nullptr, "element 1 (x)", true},
      {R"([x@abc a="1"])", nullptr, "element 1 (x@abc)", true},
      {"garbage", nullptr, "element 1:", true},
      {R"([x a="1")", nullptr, "element 1 (x)", true},
      {R"([x a="1"]garbage)", nullptr, "element 1 (x)", true},
      {R"([a x="1"]["T\][q"])", nullptr, "element 2 (\"T\\)", true},
      {R"(["\][])", nullptr, "element 1 (\"\\)", true},
      {R"([ a="1"][ok])", nullptr, "element 1", true},
      {R"([ok][])", nullptr, "element 2", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Text);
    const TSDForms forms = FormsHolding(c.Text);
    const std::string ietfFile = forms.Wire + "\r\n<165>1 2025-03-04T05:06:07.123Z h a 1 ID - next\r\n";
    if (!c.Written) {
      auto refusal = [&](const std::function<void()> &ARead) {
        try {
          ARead();
        } catch (const EStructuredDataError &e) {
          return std::string(e.what());
        }
        return std::string("read");
      };
      std::vector<std::string> reasons = {
          refusal([&] { TStructuredDataList().SetEncodedData(c.Text); }),
          refusal([&] { TIETFSysLogMessage().SetAsJSONString(forms.JSONWire); }),
          refusal([&] { TIETFSysLogMessage().SetAsJSONFileString(forms.JSONFile); }),
          refusal([&] { TIETFSysLogMessage{forms.Record}; })};
      for (const std::string &reason : reasons)
        EXPECT_TRUE(reason.starts_with("Invalid structured data: " + std::string(c.Where))) << reason;
      TIETFSysLogMessage wire;
      if (c.OnTheWire) {
        EXPECT_TRUE(refusal([&] { wire.SetEncodedMessage(forms.Wire); }).find(c.Where) != std::string::npos);
        TSysLogMessageCollection lines;
        const std::vector<TSkippedLine> skipped = lines.LoadFromIETFText(ietfFile, false).Skipped;
        ASSERT_EQ(skipped.size(), 1u);
        EXPECT_EQ(skipped[0].Line, 1);
        EXPECT_NE(skipped[0].Reason.find(c.Where), std::string::npos) << skipped[0].Reason;
        ASSERT_EQ(lines.Count(), 1);
        EXPECT_EQ(lines[0].MessageContent(), "next");
      }
      continue;
    }
    // Read alike by every reader...
    TStructuredDataList own;
    own.SetEncodedData(c.Text);
    TIETFSysLogMessage wire, jsonWire, jsonFile;
    wire.SetEncodedMessage(forms.Wire);
    jsonWire.SetAsJSONString(forms.JSONWire);
    jsonFile.SetAsJSONFileString(forms.JSONFile);
    TIETFSysLogMessage record(forms.Record);
    // A .ietf line whose structured data is written otherwise than it reads
    // is taken and reported as read with a change.
    TSysLogMessageCollection lines;
    const TLoadReport report = lines.LoadFromIETFText(ietfFile, false);
    EXPECT_TRUE(report.Skipped.empty());
    std::vector<TChangedLine> changed;
    if (std::string_view(c.Text) != c.Written)
      changed.push_back({1, "structuredData"});
    EXPECT_EQ(report.Changed, changed);
    ASSERT_EQ(lines.Count(), 2);
    std::vector<std::string> read = {
        own.EncodedData(),
        wire.StructuredData().EncodedData(),
        jsonWire.StructuredData().EncodedData(),
        jsonFile.StructuredData().EncodedData(),
        record.StructuredData().EncodedData(),
        static_cast<const TIETFSysLogMessage &>(lines[0]).StructuredData().EncodedData()};
    EXPECT_EQ(read, std::vector<std::string>(6, c.Written));
    // ...and written back the same by every form.
    std::vector<std::string> back;
    TIETFSysLogMessage fromWire, fromJSON, fromFile;
    fromWire.SetEncodedMessage(wire.EncodedMessage());
    back.push_back(fromWire.StructuredData().EncodedData());
    fromJSON.SetAsJSONString(wire.AsJSONString());
    back.push_back(fromJSON.StructuredData().EncodedData());
    fromFile.SetAsJSONFileString(wire.AsJSONFileString());
    back.push_back(fromFile.StructuredData().EncodedData());
    back.push_back(TIETFSysLogMessage(wire.ToString()).StructuredData().EncodedData());
    TSysLogMessageCollection list;
    list.Add(wire.Clone());
    for (const char *name : {"sd.xml", "sd.ietf"}) {
      list.SaveToFile(Path(name));
      TSysLogMessageCollection saved;
      EXPECT_TRUE(saved.LoadFromFile(Path(name), false).Empty());
      ASSERT_EQ(saved.Count(), 1);
      back.push_back(static_cast<const TIETFSysLogMessage &>(saved[0]).StructuredData().EncodedData());
    }
    EXPECT_EQ(back, std::vector<std::string>(6, c.Written));
  }
}

// The XML file's SD-ID and List read whole or refuse the load, naming the
// message and the element; a List written before values were escaped (a
// backslash before its closing quote) reads as it was written.
TEST_F(CollectionTest, XmlStructuredDataReadsWholeOrRefusesTheLoad) {
  auto load = [](const std::string &AElements) {
    TSysLogMessageCollection messages;
    messages.LoadFromXMLText(R"(<Messages><Message MsgType="IETF" TimeStamp="2025-03-04T05:06:07.000Z">)"
                             "<StructuredData>" +
                             AElements + "</StructuredData></Message></Messages>");
    return static_cast<const TIETFSysLogMessage &>(messages[0]).StructuredData().EncodedData();
  };
  EXPECT_EQ(load(R"(<SDElement ID="a" List="p=&quot;c:\dir\&quot; q=&quot;2&quot;"/>)"),
            R"([a p="c:\\dir\\" q="2"])");
  EXPECT_EQ(load(R"(<SDElement ID="a" List="  k=&quot;a\&quot;b&quot;  "/><SDElement ID="b@7" List=""/>)"),
            R"([a k="a\"b"][b@7])");
  const struct {
    const char *Elements;
    const char *Reason;
  } refused[] = {
      {R"(<SDElement ID="ok" List=""/><SDElement ID="x@abc" List=""/>)",
       "message 1 (line 1): SDElement 2: the SD-ID \"x@abc\" is neither an SD-NAME nor an SD-NAME, '@' and "
       "an "
       "enterprise number"},
      {R"(<SDElement List="a=&quot;1&quot;"/>)", "message 1 (line 1): SDElement 1: the SD-ID is empty"},
      {R"(<SDElement ID="a" List="a=1"/>)",
       "message 1 (line 1): SDElement 1: \"a=1\" is no name=\"value\" parameter"},
      {R"(<SDElement ID="a" List="k=&quot;a&quot;b&quot;"/>)",
       "message 1 (line 1): SDElement 1: the value of k ends at a double quote that is not escaped"},
  };
  for (const auto &c : refused) {
    try {
      load(c.Elements);
      ADD_FAILURE() << c.Elements;
    } catch (const EMessageFileError &e) {
      EXPECT_EQ(std::string(e.what()), c.Reason);
    }
  }
}

// Blanks around the parameters of a List are separators, a List that ends in
// one included.
TEST_F(CollectionTest, XmlListEndingInABlankKeepsItsElement) {
  TSysLogMessageCollection messages;
  messages.LoadFromXMLText(R"(<Messages><Message MsgType="IETF" TimeStamp="2025-03-04T05:06:07.000Z">)"
                           R"(<StructuredData><SDElement ID="a@1" List="x=&quot;1&quot; y=&quot;2&quot; "/>)"
                           R"(</StructuredData></Message></Messages>)");
  ASSERT_EQ(messages.Count(), 1);
  const auto &list = static_cast<const TIETFSysLogMessage &>(messages[0]).StructuredData();
  EXPECT_EQ(list.EncodedData(), R"([a@1 x="1" y="2"])");
}
