// The message collection and its files: XML, BSD and IETF lines, JSON lines,
// plain text, the text codecs and the choice by extension.
#include "model/SysLogMessageCollection.h"
#include "model/StructuredDataReader.h"
#include "model/SysLogMessage.h"

#include "foundation/AsciiText.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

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

TEST_F(CollectionTest, XmlReaderRules) {
  TSysLogMessageCollection messages;
  messages.LoadFromXMLText(R"(<Messages>
    <Message MsgType="ietf" TimeStamp="2023-02-10T12:00:00Z" ProcessID="x" Facility="x"/>
    <Message SendMsgOnly="1">no type</Message>
    <Other SendMsgOnly="t" ProcessID="-5">other name</Other>
    <Message SendMsgOnly="True" Date="0229" Time="01:02:03"/>
    <Message Date="1301" Time="00:00:00"/>
    <Message Date="0" Time=""/>
  </Messages>)");
  ASSERT_EQ(messages.Count(), 6);
  EXPECT_EQ(messages[0].Kind(), TSysLogMessageKind::IETF);
  EXPECT_EQ(messages[0].ProcessID(), 514);
  EXPECT_EQ(messages[0].Facility(), sfKernel);
  EXPECT_EQ(messages[1].Kind(), TSysLogMessageKind::BSD);
  EXPECT_TRUE(messages[1].SendMessageOnly());
  EXPECT_EQ(messages[1].MessageContent(), "no type");
  EXPECT_FALSE(messages[2].SendMessageOnly());
  EXPECT_EQ(messages[2].ProcessID(), -5);
  EXPECT_EQ(messages[2].MessageContent(), "other name");
  EXPECT_FALSE(messages[3].SendMessageOnly());
  int leapYear = CurrentYear();
  while (!IsLeapYear(leapYear))
    --leapYear;
  EXPECT_EQ(messages[3].TimeStamp(), EncodeDateTime(leapYear, 2, 29, 1, 2, 3, 0));
  EXPECT_LT(messages[4].TimeStamp(), 0);
  EXPECT_LT(messages[5].TimeStamp(), 0);
}

TEST_F(CollectionTest, XmlFacilityAndSeverityCodes) {
  // Codes outside the tables read as the last entry, also beyond 16 bits,
  // where they must not wrap round to a small code.
  const struct {
    const char *Code;
    TSyslogFacility Facility;
    TSyslogSeverity Severity;
  } cases[] = {
      {"4", sfSecurityOne, slWarning},     {"0", sfKernel, slEmergency},
      {"x", sfKernel, slEmergency},        {"24", sfLocalUseSeven, slDebug},
      {"65536", sfLocalUseSeven, slDebug}, {"65537", sfLocalUseSeven, slDebug},
      {"-1", sfLocalUseSeven, slDebug},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Code);
    const std::string attributes = std::string("Facility=\"") + c.Code + "\" Severity=\"" + c.Code + "\"";
    TSysLogMessageCollection messages;
    messages.LoadFromXMLText("<M><Message " + attributes + "/><Message MsgType=\"IETF\" " + attributes +
                             " TimeStamp=\"2023-01-10T12:00:00Z\"/></M>");
    ASSERT_EQ(messages.Count(), 2);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(messages[i].Facility(), c.Facility);
      EXPECT_EQ(messages[i].Severity(), c.Severity);
    }
  }
}

TEST_F(CollectionTest, NulCharacterIsRefusedNotTruncated) {
  // XML cannot carry a NUL; a reader would cut the text short at it, so the
  // writer refuses and leaves the file as it was.
  testsupport::WriteFileBytes(FDir.path() / "keep.xml", "before");
  for (int field = 0; field < 3; ++field) {
    SCOPED_TRACE(field);
    TSysLogMessageCollection messages;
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
    EXPECT_ANY_THROW(messages.SaveToFile(Path("keep.xml")));
    EXPECT_EQ(testsupport::ReadFileBytes(Path("keep.xml")), "before");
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
       "message 2 (line 2)", "TimeStamp \"\" is not an ISO 8601 date and time"},
      {"<M>\n<Message>ok</Message>\n\n<Message MsgType=\"ietf\" TimeStamp=\"garbage\"/></M>",
       "message 2 (line 4)", "TimeStamp \"garbage\" is not an ISO 8601 date and time"},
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
  // character as it would skip "<", so a single blank lets "13>..." read.
  TSysLogMessageCollection messages;
  messages.LoadFromBSDText("13>Feb  5 17:32:18 h p: lead\n<14>Feb  5 17:32:18 h p: t\n", false);
  ASSERT_EQ(messages.Count(), 2);
  EXPECT_EQ(messages[0].MessageContent(), "lead");
  EXPECT_EQ(messages[1].MessageContent(), "t");
  // With newlines preserved the separator is CR LF and the same text is no
  // message: it is left out, and the message after it reads.
  messages.Clear();
  auto skipped = messages.LoadFromBSDText("13>Feb  5 17:32:18 h p: lead\n<14>Feb  5 17:32:18 h p: t\n", true);
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0].Line, 1);
  skipped = messages.LoadFromIETFText("x\n\n<13>1 2003-10-11T22:14:15.003Z h a - - - t\n", false);
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0].Line, 1);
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
        c.isIETF ? messages.LoadFromIETFText(c.text, true) : messages.LoadFromBSDText(c.text, true);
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
  EXPECT_EQ(messages.LoadFromFile(Path("mixed.bsd"), false).size(), 1u);
  EXPECT_EQ(Texts(messages), std::vector<std::string>{"one"});
  EXPECT_TRUE(messages.LoadFromFile(FixtureDir + "/Plain.txt", false).empty());
}

TEST_F(CollectionTest, SkippedLinesAreWordedOnceWithTheFirstFew) {
  EXPECT_EQ(SkippedLinesText({}), "");
  EXPECT_EQ(SkippedLinesText({{3, "bad"}}), "1 line of the file was left out\nline 3: bad");
  // A text left out with its continuation lines counts every line.
  EXPECT_EQ(SkippedLinesText({{2, "bad", 3}, {7, "worse"}}, "; "),
            "4 lines of the file were left out; lines 2-4: bad; line 7: worse");
  std::vector<TSkippedLine> many;
  for (int i = 1; i <= 7; ++i)
    many.push_back({i * 2, "reason " + std::to_string(i)});
  EXPECT_EQ(SkippedLinesText(many), "7 lines of the file were left out\nline 2: reason 1\nline 4: reason 2\n"
                                    "line 6: reason 3\nline 8: reason 4\nline 10: reason 5\n... and 2 more");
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

TEST_F(CollectionTest, PlainTextAndItsCodecs) {
  TSysLogMessageCollection messages;
  messages.LoadFromFile(FixtureDir + "/Plain.txt", false);
  EXPECT_EQ(Texts(messages), (std::vector<std::string>{"first", "", "third"}));
  for (int i = 0; i < messages.Count(); ++i)
    EXPECT_TRUE(messages[i].SendMessageOnly());

  const std::vector<std::string> expected{"Grüße aus Köln – café", "zweite Zeile"};
  for (const char *name : {"Windows1252.txt", "Utf8Bom.txt", "Utf16LeBom.txt"}) {
    SCOPED_TRACE(name);
    TSysLogMessageCollection encoded;
    encoded.LoadFromFile(FixtureDir + "/" + name, false);
    EXPECT_EQ(Texts(encoded), expected);
  }

  // Written back as UTF-8 without BOM, CR LF after every line; IETF messages
  // are left out.
  TSysLogMessageCollection encoded;
  encoded.LoadFromFile(FixtureDir + "/Windows1252.txt", false);
  encoded.Add(std::make_unique<TIETFSysLogMessage>());
  encoded.SaveToFile(Path("noext"));
  EXPECT_EQ(testsupport::ReadFileBytes(Path("noext")), "Grüße aus Köln – café\r\nzweite Zeile\r\n");
  TSysLogMessageCollection back;
  back.LoadFromFile(Path("noext"), false);
  EXPECT_EQ(Texts(back), expected);
}

// One file-form object per line, CR LF after each, read back by the same form
// whatever the letter case of the extension.
TEST_F(CollectionTest, JsonLinesAreWrittenAndReadAsMessages) {
  TSysLogMessageCollection messages;
  messages.LoadFromXMLFile(FixtureDir + "/Messages.xml");
  messages.SaveToFile(Path("set.JSON"));
  const std::string bytes = testsupport::ReadFileBytes(Path("set.JSON"));
  EXPECT_EQ(bytes, messages[0].AsJSONFileString() + "\r\n" + messages[1].AsJSONFileString() + "\r\n" +
                       messages[2].AsJSONFileString() + "\r\n");
  TSysLogMessageCollection back;
  back.Add(std::make_unique<TBSDSysLogMessage>());
  EXPECT_TRUE(back.LoadFromFile(Path("set.JSON"), false).empty());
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
  EXPECT_EQ(messages.Count(), 6);
  EXPECT_ANY_THROW(messages.LoadFromFile(Path("missing.xml"), false));
  EXPECT_ANY_THROW(messages.LoadFromFile(Path("missing.txt"), false));
  // A folder is no file: it raises instead of reading as an empty file.
  std::filesystem::create_directory(FDir.path() / "folder.txt");
  EXPECT_ANY_THROW(messages.LoadFromFile(Path("folder.txt"), false));
  EXPECT_EQ(messages.Count(), 6);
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

// What a message holds that a file form may carry, as one text per field.
std::vector<std::string> Fields(const TBaseSysLogMessage &AMessage, bool AWithOffset) {
  std::vector<std::string> fields = {AMessage.Kind() == TSysLogMessageKind::IETF ? "IETF" : "BSD",
                                     AMessage.SendMessageOnly() ? "text only" : "",
                                     FacilityToString(AMessage.Facility()),
                                     SeverityToString(AMessage.Severity()),
                                     AMessage.Host(),
                                     AMessage.Process(),
                                     std::to_string(AMessage.ProcessID()),
                                     AMessage.MessageContent(),
                                     DateTimeToRecordString(AMessage.TimeStamp())};
  if (AMessage.Kind() == TSysLogMessageKind::IETF) {
    const auto &ietf = static_cast<const TIETFSysLogMessage &>(AMessage);
    fields.push_back(ietf.Header().Version());
    fields.push_back(ietf.Header().MessageID());
    fields.push_back(ietf.StructuredData().EncodedData());
    if (AWithOffset)
      fields.push_back(std::to_string(ietf.UTCOffset().TotalMinutes()));
  }
  return fields;
}

} // namespace

// Every message the editors make (texts over several lines, texts and lines
// that begin with "<", blank texts, non-ASCII, with and without structured
// data, values with every escape) saved to each file form reads back the same.
// The line forms keep the messages they hold (FitIn) and leave the others out.
TEST_F(CollectionTest, EverySavedMessageReadsBackTheSame) {
  TSysLogMessageCollection messages;
  messages.Add(MakeBsd("10.0.0.1", "app", 42, "plain"));
  messages.Add(MakeBsd("host", "app", -1, "first\r\nsecond\r\n\r\nfourth"));
  messages.Add(MakeBsd("", "app", 0, "<html>\r\n<body>x</body>\r\n<99>\r\n</html>"));
  messages.Add(MakeBsd("h", "", 7, ""));
  messages.Add(MakeBsd("h\xC3\xBC", "app", 1,
                       "Gr\xC3\xBC\xC3\x9F"
                       "e \xC2\xAB \xC3\xA6\xC3\xBF\xC2\xBB"));
  messages.Add(MakeIetf(R"([exampleSDID@32473 iut="3" eventSource="Application"])", "event", 60));
  messages.Add(MakeIetf("-", "<p>one</p>\r\n<p>two</p>\r\n<13>x"));
  messages.Add(MakeIetf(R"([a@1 x="1"])", ""));
  messages.Add(MakeIetf("-", "", -210));
  messages.Add(MakeIetf("[a@1 u=\"Gr\xC3\xBC\xC3\x9F"
                        "e\"]",
                        "\xC3\xA9t\xC3\xA9\r\n\xC2\xB1"));
  messages.Add(MakeIetf(R"([a@1 q="say \"hi\"" b="x\]y" s="c:\\dir" w="two words"][x\y b="2"])", "sd"));
  messages.Add(MakeIetf(R"([x k="a\"b" m="q\" r" e="\"" n="end\\" o="\q" p=" lead" t="trail "])", "quotes"));
  messages.Add(MakeBsd("h", "app", 3, "only the text", true));

  auto expected = [&](const std::string &AName, bool ATextOnlyMark, bool AWithOffset) {
    std::vector<std::vector<std::string>> list;
    for (int i = 0; i < messages.Count(); ++i) {
      if (TSysLogMessageCollection::FitIn(AName, messages[i]) != TFileFit::Held)
        continue;
      std::vector<std::string> fields = Fields(messages[i], AWithOffset);
      if (!ATextOnlyMark)
        fields[1] = "";
      list.push_back(fields);
    }
    return list;
  };
  auto fieldsOf = [](const TSysLogMessageCollection &AList, bool AWithOffset) {
    std::vector<std::vector<std::string>> list;
    for (int i = 0; i < AList.Count(); ++i)
      list.push_back(Fields(AList[i], AWithOffset));
    return list;
  };

  for (const char *name : {"out.xml", "out.bsd", "out.ietf", "out.json"}) {
    SCOPED_TRACE(name);
    const TSavedMessages saved = messages.SaveToFile(Path(name));
    TSysLogMessageCollection back;
    EXPECT_TRUE(back.LoadFromFile(Path(name), true).empty());
    const std::string ext = name + 3;
    EXPECT_EQ(fieldsOf(back, true), expected(name, ext == ".xml" || ext == ".json", true));
    EXPECT_EQ(saved.Written(), back.Count());
    EXPECT_EQ(saved.Records, back.Count());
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
      {MakeIetf("-", "one\n<p>two</p>"), OtherKind, Held, OtherKind, 0},
  };
  TSavedMessages bsd, ietf, txt;
  int txtRecords = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Message->MessageContent());
    EXPECT_EQ(TSysLogMessageCollection::FitIn("a.BSD", *c.Message), c.Bsd);
    EXPECT_EQ(TSysLogMessageCollection::FitIn("a.ietf", *c.Message), c.Ietf);
    EXPECT_EQ(TSysLogMessageCollection::FitIn("a.txt", *c.Message), c.Txt);
    EXPECT_EQ(TSysLogMessageCollection::FitIn("noext", *c.Message), c.Txt);
    EXPECT_EQ(TSysLogMessageCollection::FitIn("a.xml", *c.Message), Held);
    EXPECT_EQ(TSysLogMessageCollection::FitIn("a.json", *c.Message), Held);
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
    EXPECT_TRUE(back.LoadFromFile(Path(name), true).empty());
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
        const std::vector<TSkippedLine> skipped = lines.LoadFromIETFText(ietfFile, false);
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
    TSysLogMessageCollection lines;
    EXPECT_TRUE(lines.LoadFromIETFText(ietfFile, false).empty());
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
      EXPECT_TRUE(saved.LoadFromFile(Path(name), false).empty());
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
