/*
 * Pins down how BSD and IETF syslog messages are written as wire text, read back from it, copied,
 * and stored as text records. Many cases sit in tables whose loop gives each row a new message and
 * either sets fields and compares EncodedMessage, or hands a line to SetEncodedMessage and
 * compares the fields. Expected texts are compared whole, so blanks, escapes and the wording of
 * errors count. The fixture fixes the time zone, because local clock time enters into some of the
 * results. A negative time stamp stands for one that is not set.
 */
#include "model/SysLogMessage.h"

#include "model/RecordText.h"

#include "foundation/Exceptions.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

namespace {

// GoogleTest builds a new fixture object for each test, so the zone is in place before the test
// body runs.
class SysLogMessageTest : public ::testing::Test {
protected:
  // Berlin is at +01:00 in winter and +02:00 in summer. IETFProcessIDAndDefaults looks for one of
  // these two offsets, and the test of the repeated autumn hour needs a zone whose clocks go back
  // on 29 October 2023.
  testsupport::ScopedEnv FZone{"TZ", "Europe/Berlin"};
};

// A BSD stamp holds month, day and time but no year. The tests take the year from here, both to
// build stamps and to check the year that parsing filled in.
int CurrentYear() {
  int y, m, d;
  DecodeDate(Now(), y, m, d);
  return y;
}

// Time stamps are compared as whole milliseconds, so that two stamps put together in different
// ways do not differ by a rounding of the TDateTime value.
int64_t Ms(TDateTime v) { return DateTimeToMSecs(v); }

// Gives the text of the exception that the action throws, so a test can compare the exact message.
// When nothing is thrown the result is "(no error)", which matches none of the expected texts and
// so fails the comparison visibly. Only exceptions derived from std::exception are caught.
std::string ErrorOf(const std::function<void()> &AAction) {
  try {
    AAction();
  } catch (const std::exception &e) {
    return e.what();
  }
  return "(no error)";
}

// The process id decides the form of the tag: -1 means there is none and leaves the brackets out,
// while 0 is an id like another and is written as "[0]".
TEST_F(SysLogMessageTest, BSDWireText) {
  struct Case {
    int ProcessID;
    const char *Wire;
  } cases[] = {
      {1234, "<13>Feb  5 17:32:18 10.0.0.99 myapp[1234]: test message"},
      {-1, "<13>Feb  5 17:32:18 10.0.0.99 myapp: test message"},
      {0, "<13>Feb  5 17:32:18 10.0.0.99 myapp[0]: test message"},
  };
  for (const auto &c : cases) {
    TBSDSysLogMessage m;
    m.SetFacility(sfUserLevel);
    m.SetSeverity(slNotice);
    m.SetHost("10.0.0.99");
    m.SetProcess("myapp");
    m.SetProcessID(c.ProcessID);
    // The day fills two columns with a blank in front, so day 5 gives "Feb  5" with two blanks.
    // The year is not written; any year would give the same text here.
    m.SetTimeStamp(EncodeDateTime(CurrentYear(), 2, 5, 17, 32, 18, 0));
    m.SetMessageContent("test message");
    EXPECT_EQ(m.EncodedMessage(), c.Wire);
    EXPECT_EQ(m.TimeStampString(), "Feb  5 17:32:18");
  }
}

TEST_F(SysLogMessageTest, BSDDefaultsAndTimeStampNotSet) {
  TBSDSysLogMessage m;
  // A priority is facility * 8 + severity, so the default 191 is 23 * 8 + 7: the last facility at
  // debug level.
  EXPECT_EQ(m.Priority().ToString(true), "<191>");
  EXPECT_LT(m.TimeStamp(), 0);
  EXPECT_EQ(m.ProcessID(), 0);
  EXPECT_EQ(m.Host(), "");
  // A message without a time stamp takes the time at which it is encoded.
  TBSDSysLogMessage now;
  now.SetTimeStamp(Now());
  const std::string expected = now.EncodedMessage();
  const std::string text = m.EncodedMessage();
  // The two messages are encoded one after the other, so their seconds may differ. Only the first
  // nine characters are compared: "<191>" and the month with its blank.
  EXPECT_EQ(text.substr(0, 9), expected.substr(0, 9)) << text;
  // Host and process are empty and the process id is 0, so what is left of the tag is "[0]: " with
  // the blank before it.
  EXPECT_EQ(text.substr(text.size() - 6), " [0]: ");
}

// Each row is one line and the fields it must yield. A first word without ':' is the host and the
// tag follows it; a process id that is missing or does not read becomes -1. Where no ']' closes
// the bracket, as in "app[12 no close", the tag still ends at '[' and the text starts with that
// bracket. A line may also end after the time stamp or the host, which leaves the remaining fields
// empty.
TEST_F(SysLogMessageTest, BSDParse) {
  struct Case {
    const char *Wire;
    TSyslogFacility Facility;
    TSyslogSeverity Severity;
    const char *Host;
    const char *Process;
    int ProcessID;
    const char *Text;
    int Month, Day, Hour, Minute, Second;
  } cases[] = {
      {"<13>Feb  5 17:32:18 10.0.0.99 myapp[1234]: test message", sfUserLevel, slNotice, "10.0.0.99", "myapp",
       1234, "test message", 2, 5, 17, 32, 18},
      // A first word holding ':' is the tag of a line without a host.
      {"<13>Feb  5 17:32:18 su: hello", sfUserLevel, slNotice, "", "su", -1, "hello", 2, 5, 17, 32, 18},
      // The text is everything after ": ", colons and blanks included.
      {"<0>Dec 31 23:59:59 host my-app_1: text: with: colons ", sfKernel, slEmergency, "host", "my-app_1", -1,
       "text: with: colons ", 12, 31, 23, 59, 59},
      // Brackets that hold no process id are no process id.
      {"<191>Jan 10 01:02:03 h sshd[x]: bad pid", sfLocalUseSeven, slDebug, "h", "sshd", -1, "bad pid", 1, 10,
       1, 2, 3},
      {"<191>Jan 10 01:02:03 h sshd[-5]: below zero", sfLocalUseSeven, slDebug, "h", "sshd", -1, "below zero",
       1, 10, 1, 2, 3},
      // A blank ends the tag; the text follows it.
      {"<14>Jan 10 01:02:03 h proc 12]: odd", sfUserLevel, slInformational, "h", "proc", -1, "12]: odd", 1,
       10, 1, 2, 3},
      {"<14>Jan 10 01:02:03 h]: 7]: x", sfUserLevel, slInformational, "", "h]", -1, "7]: x", 1, 10, 1, 2, 3},
      {"<14>Jan 10 01:02:03 h app[12 no close", sfUserLevel, slInformational, "h", "app", -1, "[12 no close",
       1, 10, 1, 2, 3},
      {"<14>Jan 10 01:02:03 onlyhost", sfUserLevel, slInformational, "onlyhost", "", -1, "", 1, 10, 1, 2, 3},
      {"<14>Jan 10 01:02:03", sfUserLevel, slInformational, "", "", -1, "", 1, 10, 1, 2, 3},
      {"<+14>Jan 10 01:02:03 h p[5]: \xC3\xA9t\xC3\xA9", sfUserLevel, slInformational, "h", "p", 5,
       "\xC3\xA9t\xC3\xA9", 1, 10, 1, 2, 3},
  };
  for (const auto &c : cases) {
    TBSDSysLogMessage m;
    // The old host must not survive: for a line without a host, such as "su: hello", the parse has
    // to set it to the empty string.
    m.SetHost("old");
    m.SetEncodedMessage(c.Wire);
    EXPECT_EQ(m.Facility(), c.Facility) << c.Wire;
    EXPECT_EQ(m.Severity(), c.Severity) << c.Wire;
    EXPECT_EQ(m.Host(), c.Host) << c.Wire;
    EXPECT_EQ(m.Process(), c.Process) << c.Wire;
    EXPECT_EQ(m.ProcessID(), c.ProcessID) << c.Wire;
    EXPECT_EQ(m.MessageContent(), c.Text) << c.Wire;
    // The line names no year, so the stamp is expected in the current one, even for a date such as
    // Dec 31 that may still lie ahead.
    EXPECT_EQ(Ms(m.TimeStamp()),
              Ms(EncodeDateTime(CurrentYear(), c.Month, c.Day, c.Hour, c.Minute, c.Second, 0)))
        << c.Wire;
  }
}

// Tags as real log files hold them: the tag is everything up to '[', ':' or a
// blank, and what the writer writes reads back as it stands.
TEST_F(SysLogMessageTest, BSDTagsOfRealLogLinesReadWhole) {
  const struct {
    const char *Line;
    const char *Process;
    int ProcessID;
    const char *Text;
    bool WrittenBack; // the message writes the line back as it stands
  } cases[] = {
      {"<22>Mar  4 05:06:07 mail postfix/smtpd[4321]: connect from unknown[10.0.0.1]", "postfix/smtpd", 4321,
       "connect from unknown[10.0.0.1]", true},
      {"<14>Mar  4 05:06:07 h my_app[42]: started", "my_app", 42, "started", true},
      {"<30>Mar  4 05:06:07 h app.service[42]: ok", "app.service", 42, "ok", true},
      {"<30>Mar  4 05:06:07 h systemd[1]: Started Session 3 of user root.", "systemd", 1,
       "Started Session 3 of user root.", true},
      {"<78>Mar 14 05:06:07 h CRON[123]: (root) CMD (run-parts /etc/cron.hourly)", "CRON", 123,
       "(root) CMD (run-parts /etc/cron.hourly)", true},
      {"<4>Mar  4 05:06:07 h kernel: [   12.345678] usb 1-1: new device", "kernel", -1,
       "[   12.345678] usb 1-1: new device", true},
      {"<13>Mar  4 05:06:07 h app:   lead and trail  ", "app", -1, "  lead and trail  ", true},
      // Without its colon the line reads, but is written back with it.
      {"<13>Mar  4 05:06:07 h myapp started up", "myapp", -1, "started up", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Line);
    TBSDSysLogMessage m;
    m.SetEncodedMessage(c.Line);
    // The table has no host column: one line comes from "mail" and the others from "h", so the
    // expected host is found in the line itself.
    EXPECT_EQ(m.Host(), std::string(c.Line).find(" mail ") != std::string::npos ? "mail" : "h");
    EXPECT_EQ(m.Process(), c.Process);
    EXPECT_EQ(m.ProcessID(), c.ProcessID);
    EXPECT_EQ(m.MessageContent(), c.Text);
    // Checks both directions: a row marked false must come out different. "myapp started up" is
    // written as "myapp: started up", because the writer puts the colon after the tag in any case.
    EXPECT_EQ(m.EncodedMessage() == c.Line, c.WrittenBack) << m.EncodedMessage();
  }
}

// Where each field of a wire text lay, as the line files' check of what they
// take names the field a line departs in.
TEST_F(SysLogMessageTest, ReadersSayWhereEachFieldLay) {
  // Turns the reported ranges into "key=text" strings and checks on the way that they cover the
  // line without gap or overlap. Begin is inclusive and End exclusive, so each field has to begin
  // where the one before it ended.
  auto keys = [](const std::string &ALine, const TWireFields &AFields) {
    std::vector<std::string> out;
    size_t end = 0;
    for (const TWireField &field : AFields) {
      EXPECT_EQ(field.Begin, end) << field.Key; // they follow one another
      end = field.End;
      out.push_back(std::string(field.Key) + "=" + ALine.substr(field.Begin, field.End - field.Begin));
    }
    // The last field has to reach the end of the line; otherwise trailing characters would belong
    // to no field.
    EXPECT_EQ(end, ALine.size());
    return out;
  };
  // Separators belong to a field as well: the blank after the host counts to the host, and ": " to
  // the text. "<13>" covers 0 to 4, the time stamp with its blank 4 to 20, and the host 20 to 30.
  const std::string bsd = "<13>Feb  5 17:32:18 10.0.0.99 myapp[1234]: test message";
  EXPECT_EQ(keys(bsd, TBSDSysLogMessage().ReadEncodedMessage(bsd)),
            (std::vector<std::string>{"priority=<13>", "timeStamp=Feb  5 17:32:18 ", "host=10.0.0.99 ",
                                      "process=myapp", "processId=[1234]", "text=: test message"}));
  // A missing host is still reported, as an empty range where it would have stood, while a missing
  // process id is left out of the list.
  const std::string noHost = "<13>Feb  5 17:32:18 su: hello";
  EXPECT_EQ(keys(noHost, TBSDSysLogMessage().ReadEncodedMessage(noHost)),
            (std::vector<std::string>{"priority=<13>", "timeStamp=Feb  5 17:32:18 ", "host=", "process=su",
                                      "text=: hello"}));
  // In the IETF form the blank after each header field and after the structured data belongs to
  // the field before it, so the text starts directly at its first character.
  const std::string ietf = "<165>1 2003-10-11T22:14:15.003Z host1 app1 - ID47 [a x=\"1\"] An event";
  EXPECT_EQ(keys(ietf, TIETFSysLogMessage().ReadEncodedMessage(ietf)),
            (std::vector<std::string>{"priority=<165>", "version=1 ", "timeStamp=2003-10-11T22:14:15.003Z ",
                                      "host=host1 ", "process=app1 ", "processId=- ", "messageId=ID47 ",
                                      "structuredData=[a x=\"1\"] ", "text=An event"}));
}

TEST_F(SysLogMessageTest, BSDParseOfTheTwentyNinthOfFebruaryTakesALeapYear) {
  TBSDSysLogMessage m;
  m.SetEncodedMessage("<13>Feb 29 12:00:00 h p: t");
  int y, mo, d;
  DecodeDate(m.TimeStamp(), y, mo, d);
  EXPECT_TRUE(IsLeapYear(y));
  EXPECT_LE(y, CurrentYear());
  // Together with the checks above, this asks for the latest leap year that is not in the future.
  // In 2026 the years 2023 to 2026 pass the two bounds, and only 2024 of them is a leap year.
  EXPECT_GT(y, CurrentYear() - 4);
  EXPECT_EQ(mo, 2);
  EXPECT_EQ(d, 29);
}

// Three stages fail differently. A priority that does not read as a number from 0 up names the
// text found, one that reads but exceeds 191 gives the PRI error, and an unknown month names the
// characters taken for it. Once the month is known, a missing or impossible day or time gives
// EConvertError. The expected texts are compared letter for letter, spelling included.
TEST_F(SysLogMessageTest, ParseErrors) {
  struct Case {
    const char *Wire;
    const char *Error; // nullptr: the invalid date and time error
  } cases[] = {
      {"<13>feb  5 17:32:18 h p: t", "Invlaid Month: feb"},
      {"<x>Feb  5 17:32:18 h p: t", "Invlaid Priority: x"},
      {"<300>Feb  5 17:32:18 h p: t", "Invalid Syslog PRI: 300"},
      {"<-1>Feb  5 17:32:18 h p: t", "Invlaid Priority: -1"},
      {"<>Feb  5 17:32:18 h p: t", "Invlaid Priority: "},
      {"<99999999999>Feb  5 17:32:18 h p: t", "Invlaid Priority: 99999999999"},
      {"no angle bracket", "Invlaid Priority: "},
      {"", "Invlaid Priority: "},
      {">", "Invlaid Priority: "},
      // Texts cut short stay inside the text and fail with the message's own error.
      {"<13>", "Invlaid Month: "},
      {"<13>Fe", "Invlaid Month: Fe"},
      {"<13>Feb", nullptr},
      {"<13>Feb  5", nullptr},
      {"<13>Feb  5 17:32", nullptr},
      {"<13>Feb     17:32:18 h p: t", nullptr},
      {"<13>Feb 30 17:32:18 h p: t", nullptr},
      {"<13>Feb  5 24:32:18 h p: t", nullptr},
  };
  for (const auto &c : cases) {
    TBSDSysLogMessage m;
    if (c.Error) {
      EXPECT_EQ(ErrorOf([&] { m.SetEncodedMessage(c.Wire); }), c.Error) << c.Wire;
    } else {
      EXPECT_THROW(m.SetEncodedMessage(c.Wire), EConvertError) << c.Wire;
    }
  }
  // The priority read before a later failure stays.
  TBSDSysLogMessage m;
  // A new message has facility 23, so finding the user level afterwards shows that <13>, which is
  // 1 * 8 + 5, was stored before the month failed.
  EXPECT_THROW(m.SetEncodedMessage("<13>Xyz"), ESyslogParseError);
  EXPECT_EQ(m.Facility(), sfUserLevel);
}

// The message holds its time stamp in UTC and applies the offset only when it writes. At -210
// minutes, 22:14:15 UTC becomes 18:44:15-03:30. The row with -30 guards the sign, which would be
// lost if it were taken from the hour part, as that is 0.
TEST_F(SysLogMessageTest, IETFWireTextAtOffsets) {
  struct Case {
    int OffsetMinutes;
    const char *Wire;
    const char *Stamp;
  } cases[] = {
      {0, "<165>1 2003-10-11T22:14:15.003Z host1 app1 - ID47 - An application event",
       "2003-10-11T22:14:15.003Z"},
      {60, "<165>1 2003-10-11T23:14:15.003+01:00 host1 app1 - ID47 - An application event",
       "2003-10-11T23:14:15.003+01:00"},
      {-210, "<165>1 2003-10-11T18:44:15.003-03:30 host1 app1 - ID47 - An application event",
       "2003-10-11T18:44:15.003-03:30"},
      {-30, "<165>1 2003-10-11T21:44:15.003-00:30 host1 app1 - ID47 - An application event",
       "2003-10-11T21:44:15.003-00:30"},
  };
  const TDateTime utc = EncodeDateTime(2003, 10, 11, 22, 14, 15, 3);
  for (const auto &c : cases) {
    TIETFSysLogMessage m;
    // 165 is 20 * 8 + 5, which the message read back has to split into sfLocalUseFour and
    // slNotice.
    m.Priority().SetPriority(165);
    m.SetTimeStamp(utc);
    m.SetUTCOffset(TTimeSpan::FromMinutes(c.OffsetMinutes));
    m.SetHost("host1");
    m.SetProcess("app1");
    m.Header().SetMessageID("ID47");
    m.SetMessageContent("An application event");
    EXPECT_EQ(m.EncodedMessage(), c.Wire);
    EXPECT_EQ(m.TimeStampString(), c.Stamp);

    TIETFSysLogMessage back;
    back.SetEncodedMessage(c.Wire);
    EXPECT_EQ(back.Facility(), sfLocalUseFour);
    EXPECT_EQ(back.Severity(), slNotice);
    // Reading takes the offset off again, so each row gives the same UTC instant although the
    // clock times in the lines differ.
    EXPECT_EQ(Ms(back.TimeStamp()), Ms(utc)) << c.Wire;
    EXPECT_EQ(back.UTCOffset().TotalMinutes(), c.OffsetMinutes) << c.Wire;
    EXPECT_EQ(back.Host(), "host1");
    EXPECT_EQ(back.Process(), "app1");
    EXPECT_EQ(back.Header().ProcessID(), "-");
    EXPECT_EQ(back.Header().MessageID(), "ID47");
    EXPECT_EQ(back.Header().Version(), "1");
    EXPECT_EQ(back.StructuredData().Count(), 0);
    EXPECT_EQ(back.MessageContent(), "An application event");
    EXPECT_EQ(back.EncodedMessage(), c.Wire);
  }
}

// An empty header field goes out as the NILVALUE "-", so the wire text never
// has two blanks in a row; the message and its records keep the empty field.
TEST_F(SysLogMessageTest, IETFEmptyHeaderFieldsGoOutAsTheNilValue) {
  // Empty blanks one or more fields of an otherwise complete message, Field reads the same fields
  // back, and Wire is the line expected with "-" in their place.
  struct Case {
    const char *Name;
    std::function<void(TIETFSysLogMessage &)> Empty;
    std::function<std::string(const TIETFSysLogMessage &)> Field;
    const char *Wire;
  } cases[] = {
      {"host", [](auto &m) { m.SetHost(""); }, [](auto &m) { return m.Host(); },
       "<132>1 2026-01-05T09:09:30.000Z - app 7 ID47 - text"},
      {"application", [](auto &m) { m.SetProcess(""); }, [](auto &m) { return m.Process(); },
       "<132>1 2026-01-05T09:09:30.000Z 10.0.0.10 - 7 ID47 - text"},
      {"process id", [](auto &m) { m.Header().SetProcessID(""); },
       [](auto &m) { return m.Header().ProcessID(); },
       "<132>1 2026-01-05T09:09:30.000Z 10.0.0.10 app - ID47 - text"},
      {"message id", [](auto &m) { m.Header().SetMessageID(""); },
       [](auto &m) { return m.Header().MessageID(); },
       "<132>1 2026-01-05T09:09:30.000Z 10.0.0.10 app 7 - - text"},
      {"all four",
       [](auto &m) {
         m.SetHost("");
         m.SetProcess("");
         m.Header().SetProcessID("");
         m.Header().SetMessageID("");
       },
       [](auto &m) { return m.Host() + m.Process() + m.Header().ProcessID() + m.Header().MessageID(); },
       "<132>1 2026-01-05T09:09:30.000Z - - - - - text"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    TIETFSysLogMessage m;
    m.Priority().SetPriority(132);
    // No offset is set, so the stamp is written with "Z" despite the Berlin zone: an IETF message
    // starts at offset zero, not at the local one.
    m.SetTimeStamp(EncodeDateTime(2026, 1, 5, 9, 9, 30, 0));
    m.SetHost("10.0.0.10");
    m.SetProcess("app");
    m.SetProcessID(7);
    m.Header().SetMessageID("ID47");
    m.SetMessageContent("text");
    c.Empty(m);
    EXPECT_EQ(m.EncodedMessage(), c.Wire);
    // AppendEncodedMessage has to add to what the string already holds, so the "x" must still
    // stand in front of the line.
    std::string appended = "x";
    m.AppendEncodedMessage(appended);
    EXPECT_EQ(appended, "x" + std::string(c.Wire));
    EXPECT_EQ(m.EncodedMessage().find("  "), std::string::npos);
    // What was stored stays: the field reads empty, and so do its records.
    EXPECT_EQ(c.Field(m), "");
    // Records keep the empty value where the wire text has "-". A message rebuilt from a record or
    // from JSON therefore differs from one read off the wire, whose field holds "-".
    TIETFSysLogMessage fromRecord(m.ToString());
    EXPECT_EQ(c.Field(fromRecord), "");
    TIETFSysLogMessage fromJSON;
    fromJSON.SetAsJSONString(m.AsJSONString());
    EXPECT_EQ(c.Field(fromJSON), "");
    // The wire text reads back as a valid message with "-" in the field.
    TIETFSysLogMessage back;
    back.SetEncodedMessage(c.Wire);
    EXPECT_EQ(back.EncodedMessage(), c.Wire);
  }
}

// Exactly one blank separates the structured data from the text: the three blanks before "two
// elements" leave two in the text. Elements belong together only when they touch, so "[b y=...]"
// after a blank is text and the count stays 1. Blanks and an escaped ']' inside a quoted value do
// not end the element.
TEST_F(SysLogMessageTest, IETFParseOfStructuredData) {
  struct Case {
    const char *Wire;
    int Elements;
    const char *SD;
    const char *Text;
  } cases[] = {
      {R"(<165>1 2003-10-11T22:14:15.003Z h a 1 ID [exampleSDID@32473 iut="3" eventSource="Application"] An event)",
       1, R"([exampleSDID@32473 iut="3" eventSource="Application"])", "An event"},
      // The text is what follows the blank after the structured data, as it stands.
      {R"(<165>1 2003-10-11T22:14:15.003Z h a 1 ID [a x="1"][b y="2"]   two elements  )", 2,
       R"([a x="1"][b y="2"])", "  two elements  "},
      {"<165>1 2003-10-11T22:14:15.003Z h a 1 ID -   lead and trail  ", 0, "-", "  lead and trail  "},
      // Structured data that ends the line gives an empty text.
      {R"(<165>1 2003-10-11T22:14:15.003Z h a 1 ID [a x="1"])", 1, R"([a x="1"])", ""},
      // An escaped ']' followed by a blank does not end the element.
      {R"(<165>1 2003-10-11T22:14:15.003Z h a 1 ID [a x="p\] q"] text)", 1, R"([a x="p\] q"])", "text"},
      {R"(<165>1 2003-10-11T22:14:15.003Z h a 1 ID [a x="App Log"] text)", 1, R"([a x="App Log"])", "text"},
      {"<165>1 2003-10-11T22:14:15.003Z h a 1 ID -", 0, "-", ""},
      // The structured data ends at the blank: what follows is the text.
      {R"(<165>1 2003-10-11T22:14:15.003Z h a 1 ID [a x="1"] [b y="2"] text)", 1, R"([a x="1"])",
       R"([b y="2"] text)"},
  };
  for (const auto &c : cases) {
    TIETFSysLogMessage m;
    m.SetEncodedMessage(c.Wire);
    EXPECT_EQ(m.StructuredData().Count(), c.Elements) << c.Wire;
    EXPECT_EQ(m.StructuredData().EncodedData(), c.SD) << c.Wire;
    EXPECT_EQ(m.MessageContent(), c.Text) << c.Wire;
  }
  TIETFSysLogMessage m;
  // Row 5 is the one with "App Log", so a row added before it moves this index. The value comes
  // back without its quotes and with the blank inside it.
  m.SetEncodedMessage(cases[5].Wire);
  EXPECT_EQ(m.StructuredData()[0].GetParamValue(0), "App Log");
}

// The table asks only that each line is refused, whatever the type of the error, since the lines
// fail in different ways. The checks after it pin down the exact errors.
TEST_F(SysLogMessageTest, IETFParseFailures) {
  const char *lines[] = {
      "<165>1 2003-10-11T22:14:15.003Z h a 1",         // five items
      "<165>1 2003-10-11T22:14:15.003Z h a 1 ID",      // header only
      "<165>1 2003-10-11T22:14:15.003Z h a 1 ID text", // text without structured data
      "<165>1 2003-10-11T22:14:15.003Z h a 1 ID [a x=\"1\"]text",
      "<165>1 2003-10-11T22:14:15.003Z h a 1 ID -text", // no blank after the NILVALUE
      "<165>1 - h a 1 ID - text",                       // NILVALUE time stamp
      "<165>",
  };
  for (const char *line : lines) {
    TIETFSysLogMessage m;
    EXPECT_ANY_THROW(m.SetEncodedMessage(line)) << line;
  }
  TIETFSysLogMessage m;
  EXPECT_EQ(ErrorOf([&] { m.SetEncodedMessage("<1x>1 2003-10-11T22:14:15.003Z h a 1 ID - t"); }),
            "Invlaid Priority: 1x");
  // 192 is the first value past the highest priority, 23 * 8 + 7 = 191.
  EXPECT_EQ(ErrorOf([&] { m.SetEncodedMessage("<192>1 2003-10-11T22:14:15.003Z h a 1 ID - t"); }),
            "Invalid Syslog PRI: 192");
  EXPECT_THROW(m.SetEncodedMessage("<165>1 2003-10-11T22:14:15.003Z h a 1"), EListError);
  // A double quote quotes nothing in the header: RFC 5424 has no quoting there.
  const std::string quote = "<165>1 2003-10-11T22:14:15.003Z \"h a 1 ID - text";
  // The same message has just refused three lines. A good line must still be read in full
  // afterwards.
  m.SetEncodedMessage(quote);
  EXPECT_EQ(m.Host(), "\"h");
  EXPECT_EQ(m.Header().MessageID(), "ID");
  EXPECT_EQ(m.MessageContent(), "text");
  EXPECT_EQ(m.EncodedMessage(), quote);
}

// The IETF header keeps the process id as text, and ProcessID() gives it as a number, with "-"
// read as 0. Setting 0 or a negative number stores "-", unlike the BSD message, which writes 0 as
// "[0]". A new IETF message already has a time stamp, where a new BSD message has none.
TEST_F(SysLogMessageTest, IETFProcessIDAndDefaults) {
  TIETFSysLogMessage m;
  EXPECT_EQ(m.Header().ProcessID(), "-");
  EXPECT_EQ(m.ProcessID(), 0);
  EXPECT_GT(m.TimeStamp(), 0);
  EXPECT_EQ(m.Priority().ToString(true), "<191>");
  m.SetProcessID(4711);
  EXPECT_EQ(m.Header().ProcessID(), "4711");
  EXPECT_EQ(m.ProcessID(), 4711);
  m.SetProcessID(0);
  EXPECT_EQ(m.Header().ProcessID(), "-");
  m.SetProcessID(-5);
  EXPECT_EQ(m.Header().ProcessID(), "-");
  // A message without a time stamp takes the current instant at the local offset.
  m.SetTimeStamp(NotSetTimeStamp);
  // The offset of -10:00 is there to be ignored: with no time stamp set, the line has to carry the
  // offset of the Berlin zone instead.
  m.SetUTCOffset(TTimeSpan::FromMinutes(-600));
  const std::string wire = m.EncodedMessage();
  EXPECT_TRUE(wire.find("+01:00 ") != std::string::npos || wire.find("+02:00 ") != std::string::npos) << wire;
}

// The list filled by AddSendTo stays with the original, while the single destination host and port
// are copied like other fields.
TEST_F(SysLogMessageTest, CopiesTakeNoDestinations) {
  TIETFSysLogMessage ietf;
  ietf.SetFraming("T");
  ietf.SetDestinationPort(6514);
  ietf.SetDestinationHost("dh");
  ietf.SetCategory("cat");
  ietf.SetSendMessageOnly(true);
  ietf.SetUTCOffset(TTimeSpan::FromMinutes(90));
  ietf.StructuredData().SetEncodedData(R"([a x="1"])");
  ietf.AddSendTo(std::make_unique<TDestinationHost>("n", "h", 514));
  auto copy = ietf.Clone();
  // Clone returns a pointer to a more general type, so the cast is needed to reach the IETF
  // members.
  auto &c = static_cast<TIETFSysLogMessage &>(*copy);
  EXPECT_EQ(c.Framing(), "T");
  EXPECT_EQ(c.DestinationPort(), 6514);
  EXPECT_EQ(c.DestinationHost(), "dh");
  EXPECT_EQ(c.Category(), "cat");
  EXPECT_TRUE(c.SendMessageOnly());
  EXPECT_EQ(c.UTCOffset().TotalMinutes(), 90);
  EXPECT_EQ(c.EncodedMessage(), ietf.EncodedMessage());
  EXPECT_EQ(c.SendToCount(), 0);
  // Emptying the original must leave the copy's element in place, which shows that the two do not
  // share their structured data.
  ietf.StructuredData().Clear();
  EXPECT_EQ(c.StructuredData().Count(), 1);

  TBSDSysLogMessage bsd;
  bsd.SetEncodedMessage("<13>Feb  5 17:32:18 10.0.0.99 myapp[1234]: test message");
  bsd.SetFraming("\\n");
  bsd.AddSendTo(std::make_unique<TDestinationHost>("n", "h", 514));
  TBSDSysLogMessage bsdCopy(&bsd);
  EXPECT_EQ(bsdCopy.EncodedMessage(), bsd.EncodedMessage());
  EXPECT_EQ(bsdCopy.Framing(), "\\n");
  EXPECT_EQ(bsdCopy.SendToCount(), 0);
  // A null source is accepted and gives a message whose time stamp is not set. The cast selects
  // the constructor that copies from a pointer.
  TBSDSysLogMessage none(static_cast<const TBSDSysLogMessage *>(nullptr));
  EXPECT_LT(none.TimeStamp(), 0);
}

// A copy made by way of local time would turn both instants into 02:30 and could give back only
// one of them, an hour off for the other. Both passes of the loop are needed, since either guess
// would be right for one.
TEST_F(SysLogMessageTest, BSDCopyInTheRepeatedAutumnHourKeepsItsInstant) {
  // 2023-10-29 00:30 UTC is 02:30 summer time in Berlin; an hour later the
  // clocks show 02:30 again.
  for (int hour : {0, 1}) {
    TBSDSysLogMessage m;
    m.Header().SetUTCTimeStamp(EncodeDateTime(2023, 10, 29, hour, 30, 0, 0));
    TBSDSysLogMessage copy(&m);
    EXPECT_EQ(Ms(copy.Header().UTCTimeStamp()), Ms(m.Header().UTCTimeStamp())) << hour;
  }
}

// The message takes ownership of each destination through the unique_ptr.
TEST_F(SysLogMessageTest, SendToList) {
  TBSDSysLogMessage m;
  m.AddSendTo(std::make_unique<TDestinationHost>("a", "h1", 1));
  m.AddSendTo(std::make_unique<TDestinationHost>("b", "h2", 2));
  // Replacing keeps the position and the count: the list goes from a, b to c, b, and deleting
  // index 0 then leaves b alone.
  m.SetSendTo(0, std::make_unique<TDestinationHost>("c", "h3", 3));
  EXPECT_EQ(m.GetSendTo(0).Name(), "c");
  m.DeleteSendTo(0);
  EXPECT_EQ(m.SendToCount(), 1);
  EXPECT_EQ(m.GetSendTo(0).Name(), "b");
  // With one entry left, index 1 is the first one out of range. Reading, replacing and deleting
  // each check the index.
  EXPECT_THROW(m.GetSendTo(1), EArgumentOutOfRangeException);
  EXPECT_THROW(m.SetSendTo(-1, nullptr), EArgumentOutOfRangeException);
  EXPECT_THROW(m.DeleteSendTo(3), EArgumentOutOfRangeException);
  m.ClearSendTo();
  EXPECT_EQ(m.SendToCount(), 0);
}

// A record is a row of Key=Value pairs joined by '|'. In values, '|', '=' and the line end
// characters are written as \0x and two hex digits, so that a split at the separators stays
// correct. "h=1" thus becomes "h\0x3D1", where the final 1 is text again.
TEST_F(SysLogMessageTest, BSDTextRecord) {
  TBSDSysLogMessage m;
  m.SetSendMessageOnly(true);
  m.SetDestinationHost("d|h");
  m.SetDestinationPort(1514);
  m.SetHost("h=1");
  m.SetProcess("p");
  m.SetMessageContent("a=b|c\r\n");
  m.SetProcessID(-1);
  m.SetFacility(sfLocalUseFour);
  m.SetSeverity(slNotice);
  m.SetTimeStamp(EncodeDateTime(2023, 2, 10, 9, 5, 7, 42));
  // The framing is four visible characters, backslash r backslash n, not a carriage return and a
  // line feed. It therefore appears unescaped in the record, unlike the real line end in the text.
  m.SetFraming("\\r\\n");
  const std::string record = m.ToString();
  EXPECT_EQ(record, "Type=TXT|DestinationHost=d\\0x7Ch|DestinationPort=1514|Host=h\\0x3D1|Process=p|"
                    "Text=a\\0x3Db\\0x7Cc\\0x0D\\0x0A|ProcessID=-1|Facility=20|Severity=5|"
                    "TimeStamp=2023-02-10 09:05:07.042|Framing=\\r\\n");
  TBSDSysLogMessage back(record);
  // Type=TXT in the record is what carries SendMessageOnly; there is no key of its own for it.
  EXPECT_TRUE(back.SendMessageOnly());
  EXPECT_EQ(back.ToString(), record);
  EXPECT_EQ(back.MessageContent(), "a=b|c\r\n");

  // Missing keys: port 514, codes 0, the current time; keys ignore case.
  TBSDSysLogMessage sparse("  type=BSD|HOST=x|Type=TXT  ");
  // Type appears twice, and the first one, BSD, counts.
  EXPECT_FALSE(sparse.SendMessageOnly());
  EXPECT_EQ(sparse.Host(), "x");
  EXPECT_EQ(sparse.DestinationPort(), 514);
  EXPECT_EQ(sparse.Facility(), sfKernel);
  EXPECT_EQ(sparse.Severity(), slEmergency);
  EXPECT_GT(sparse.TimeStamp(), 0);
  // A time stamp, a code or a process id that does not read as its field is
  // refused, naming the field: read as "not set" or cut into range, the message
  // would go out at another time or with another priority.
  EXPECT_LT(TBSDSysLogMessage("Type=BSD|TimeStamp=1899-12-28 00:00:00.000").TimeStamp(), 0);
  // The numbers lie just past their ranges, 0 to 23 for the facility and 0 to 7 for the severity,
  // apart from 65536, which cut to 16 bits would pass as 0. The date of 30 February has the right
  // form but names no day.
  for (const char *record : {"Type=BSD|TimeStamp=yesterday", "Type=BSD|TimeStamp=2026-02-30 00:00:00.000",
                             "Type=BSD|Facility=65536", "Type=BSD|Facility=24", "Type=BSD|Severity=-1",
                             "Type=BSD|Severity=8", "Type=BSD|ProcessID=abc", "Type=IETF|Facility=x"}) {
    SCOPED_TRACE(record);
    // Each class refuses the other's type with a different error, so the record has to go to the
    // class it names for the field check to be reached.
    if (std::string_view(record).starts_with("Type=IETF"))
      EXPECT_THROW(TIETFSysLogMessage{record}, recordtext::EFieldValueError);
    else
      EXPECT_THROW(TBSDSysLogMessage{record}, recordtext::EFieldValueError);
  }
  EXPECT_EQ(TBSDSysLogMessage("Type=BSD|Facility=23|Severity=7").Facility(), sfLocalUseSeven);
  // A blank record is accepted and leaves the time stamp unset, whereas the sparse record above,
  // which lacks only that key, takes the current time.
  TBSDSysLogMessage blank("   ");
  EXPECT_LT(blank.TimeStamp(), 0);
  // A destination port reads exactly, 0 (no destination) to 65535, in both
  // records; its low 16 bits would name another port.
  EXPECT_EQ(TBSDSysLogMessage("Type=BSD|DestinationPort=0").DestinationPort(), 0);
  EXPECT_EQ(TIETFSysLogMessage("Type=IETF|DestinationPort=65535").DestinationPort(), 65535);
  // Cut to 16 bits, 70000 would become port 4464. The empty value is refused as well: only a
  // missing key gives the default 514.
  for (const char *port : {"70000", "-1", "abc", "", "5 14", "514.0"}) {
    SCOPED_TRACE(port);
    for (const std::string type : {"BSD", "IETF"}) {
      const std::string record = "Type=" + type + "|DestinationPort=" + port;
      EXPECT_EQ(ErrorOf([&] {
                  if (type == "BSD")
                    TBSDSysLogMessage x(record);
                  else
                    TIETFSysLogMessage x(record);
                }),
                std::string("DestinationPort \"") + port + "\" is not a whole number from 0 to 65535");
    }
  }

  EXPECT_EQ(ErrorOf([] { TBSDSysLogMessage x("Type=IETF|Host=h"); }), "Invalid Message Type IETF");
}

TEST_F(SysLogMessageTest, IETFTextRecord) {
  TIETFSysLogMessage m;
  m.SetTimeStamp(EncodeDateTime(2023, 2, 10, 12, 0, 0, 0));
  m.SetUTCOffset(TTimeSpan::FromMinutes(-210));
  m.SetHost("h");
  m.SetProcess("app");
  m.Header().SetProcessID("42");
  m.Header().SetMessageID("ID7");
  m.SetMessageContent("x=y");
  m.StructuredData().SetEncodedData(R"([a x="1|2"])");
  const std::string record = m.ToString();
  // The time stamp stands in UTC, not shifted by the offset that is written beside it. The '=' and
  // '|' of the structured data are escaped like those of the text, so its parameter cannot be
  // taken for a record field.
  EXPECT_EQ(record,
            "Type=IETF|DestinationHost=|DestinationPort=0|Host=h|Process=app|Text=x\\0x3Dy|ProcessID=42|"
            "Facility=23|Severity=7|TimeStamp=2023-02-10 12:00:00.000|Offset=-3:30|MessageID=ID7|Version=1|"
            "SD=[a x\\0x3D\"1\\0x7C2\"]");
  TIETFSysLogMessage back(record);
  // The message built from the record has offset zero although the record says -3:30. Its instant
  // is unchanged, because the stamp is in UTC.
  EXPECT_EQ(back.UTCOffset().Ticks, 0);
  EXPECT_EQ(Ms(back.TimeStamp()), Ms(m.TimeStamp()));
  EXPECT_EQ(back.StructuredData()[0].GetParamValue(0), "1|2");
  EXPECT_EQ(back.MessageContent(), "x=y");
  EXPECT_EQ(back.Header().MessageID(), "ID7");

  EXPECT_EQ(ErrorOf([] { TIETFSysLogMessage x("Type=BSD"); }), "Invalid Message Type BSD");
  EXPECT_EQ(ErrorOf([] { TIETFSysLogMessage x("   "); }), "Invalid Message Type ");
  // The key is matched without regard to case, as the error shows by naming its value, but the
  // value itself must be IETF in capitals. A blank record is refused too, unlike in the BSD class.
  EXPECT_EQ(ErrorOf([] { TIETFSysLogMessage x("type=ietf"); }), "Invalid Message Type ietf");
}

} // namespace

namespace {

TEST_F(SysLogMessageTest, FieldsHoldingNulCharactersAreWrittenWhole) {
  using namespace std::string_literals;
  // The length must be given: taken as a plain C string, the literal would end at the NUL and
  // leave only "a".
  const std::string nul("a\0b", 3);
  TBSDSysLogMessage bsd;
  bsd.SetTimeStamp(EncodeDateTime(2023, 2, 5, 17, 32, 18, 0));
  bsd.SetHost(nul);
  bsd.SetProcess("p");
  bsd.SetMessageContent(nul);
  // The s suffix makes a std::string of the full literal, NULs included; compared as a C string,
  // the expected text would stop at the first one.
  EXPECT_EQ(bsd.EncodedMessage(), "<191>Feb  5 17:32:18 a\0b p[0]: a\0b"s);
  // The text record has to carry the NUL as well, so the fields go through ToString and back.
  TBSDSysLogMessage bsdBack(bsd.ToString());
  EXPECT_EQ(bsdBack.Host(), nul);
  EXPECT_EQ(bsdBack.MessageContent(), nul);

  TIETFSysLogMessage ietf;
  ietf.SetTimeStamp(EncodeDateTime(2023, 2, 5, 17, 32, 18, 0));
  ietf.SetHost(nul);
  ietf.StructuredData().Add(std::make_unique<TStructuredData>());
  ietf.StructuredData()[0].SetID("x@1");
  ietf.StructuredData()[0].AddDataPair("v", nul);
  // Process, process id and message id were left alone and go out as "-". With an empty text the
  // line still ends in the blank that follows the structured data.
  EXPECT_EQ(ietf.EncodedMessage(), "<191>1 2023-02-05T17:32:18.000Z a\0b - - - [x@1 v=\"a\0b\"] "s);
  TIETFSysLogMessage ietfBack(ietf.ToString());
  EXPECT_EQ(ietfBack.Host(), nul);
  EXPECT_EQ(ietfBack.StructuredData()[0].GetParamValue(0), nul);
}

} // namespace
