// The raw-text translator: lines from RFC 3164 and RFC 5424 and from receivers'
// logs become BSD or IETF messages by the character after the priority; lines
// that do not read say "Invalid message!" in the operator's language; text-only
// mode keeps any line unparsed.
#include "MessageDialogTest.h"
#include "foundation/AsciiText.h"

#include "manager/dialogs/messages/TextTranslator.h"

#include "foundation/Utilities.h"
#include "manager/services/QtText.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Feeds raw lines to the translator dialog and checks the message it builds: kind, host, process,
// process ID, text and the wire text encoded from them. A line goes in through the constructor or
// the ebMsg field, OK reads it, and the result is taken from SyslogMessage() after acceptance. A
// line that does not read leaves the dialog open with one error, compared through Errors(). The
// constructor's last argument switches to text-only mode, in which a line is kept without being
// parsed.
class TextTranslatorTest : public TMessageDialogTest {};

TEST_F(TextTranslatorTest, LinesBecomeMessagesOfTheirKind) {
  const struct {
    const char *line;
    TSysLogMessageKind kind;
    const char *host, *process, *text;
    // The two formats mark a missing process ID differently: an IETF line with "-" in that place
    // gives 0, while a BSD line without brackets, such as "su:", gives -1.
    int32_t processId;
    const char *wire; // the message's own wire text; nullptr: the trimmed line
  } cases[] = {
      // RFC 5424 examples.
      {"<34>1 2003-10-11T22:14:15.003Z mymachine.example.com su - ID47 - 'su root' failed for lonvick on "
       "/dev/pts/8",
       TSysLogMessageKind::IETF, "mymachine.example.com", "su", "'su root' failed for lonvick on /dev/pts/8",
       0, nullptr},
      {"<165>1 2003-10-11T22:14:15.003Z mymachine.example.com evntslog - ID47 [exampleSDID@32473 iut=\"3\" "
       "eventSource=\"Application\" eventID=\"1011\"] An application event log entry...",
       TSysLogMessageKind::IETF, "mymachine.example.com", "evntslog", "An application event log entry...", 0,
       nullptr},
      // Microseconds are read to the millisecond.
      {"<165>1 2003-08-24T05:14:15.000003-07:00 192.0.2.1 myproc 8710 - - %% It's time to make the do-nuts.",
       TSysLogMessageKind::IETF, "192.0.2.1", "myproc", "%% It's time to make the do-nuts.", 8710,
       "<165>1 2003-08-24T05:14:15.000-07:00 192.0.2.1 myproc 8710 - - %% It's time to make the do-nuts."},
      // Every offset RFC 5424 allows, as written.
      {"<165>1 2003-10-11T22:14:15.003+14:00 h app - - - east", TSysLogMessageKind::IETF, "h", "app", "east",
       0, nullptr},
      {"<165>1 2003-10-11T22:14:15.003-12:00 h app - - - west", TSysLogMessageKind::IETF, "h", "app", "west",
       0, nullptr},
      // Structured data that ends the line: a message without text.
      {"<165>1 2003-10-11T22:14:15.003Z mymachine.example.com evntslog - ID47 [exampleSDID@32473 iut=\"3\" "
       "eventSource=\"Application\" eventID=\"1011\"][examplePriority@32473 class=\"high\"]",
       TSysLogMessageKind::IETF, "mymachine.example.com", "evntslog", "", 0,
       "<165>1 2003-10-11T22:14:15.003Z mymachine.example.com evntslog - ID47 [exampleSDID@32473 iut=\"3\" "
       "eventSource=\"Application\" eventID=\"1011\"][examplePriority@32473 class=\"high\"] "},
      // RFC 3164 examples.
      {"<34>Oct 11 22:14:15 mymachine su: 'su root' failed for lonvick on /dev/pts/8",
       TSysLogMessageKind::BSD, "mymachine", "su", "'su root' failed for lonvick on /dev/pts/8", -1, nullptr},
      {"<13>Feb  5 17:32:18 10.0.0.99 myapp[1234]: test message", TSysLogMessageKind::BSD, "10.0.0.99",
       "myapp", "test message", 1234, nullptr},
      // A receiver's line; blanks around the line go.
      {"   <86>Dec  1 07:00:01 bastion sshd[811]: Accepted publickey for ops  \t", TSysLogMessageKind::BSD,
       "bastion", "sshd", "Accepted publickey for ops", 811,
       "<86>Dec  1 07:00:01 bastion sshd[811]: Accepted publickey for ops"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    // The final false asks for parsing. With true the same line would be taken as plain text, as
    // the text-only test shows.
    TfmTextTranslator dialog(nullptr, 1, c.line, false);
    Show(dialog);
    Press(dialog, Qt::Key_Return);
    // On a refusal the dialog's own messages are printed with the failure, so the log shows why
    // the line did not read.
    ASSERT_EQ(dialog.result(), QDialog::Accepted) << ::testing::PrintToString(Errors());
    const TBaseSysLogMessage *message = dialog.SyslogMessage();
    // Stops here on null, because each check below goes through the pointer.
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->Kind(), c.kind);
    EXPECT_EQ(message->Host(), c.host);
    EXPECT_EQ(message->Process(), c.process);
    EXPECT_EQ(message->ProcessID(), c.processId);
    EXPECT_EQ(message->MessageContent(), c.text);
    EXPECT_FALSE(message->SendMessageOnly());
    // Encoding the parsed message again shows that no field was lost on the way. Rows give their
    // own wire text where the result differs from the input: .000003 becomes .000, structured data
    // at the end of the line gains a blank after it, and outer blanks disappear.
    EXPECT_EQ(message->EncodedMessage(), c.wire ? c.wire : TrimBlanks(c.line));
  }
}

TEST_F(TextTranslatorTest, ABSDLineTakesThisYear) {
  std::unique_ptr<TBaseSysLogMessage> message;
  // Calls the translation directly, without a dialog; the message comes back through the last
  // argument.
  TranslateText("<13>Feb  5 17:32:18 h p[1]: t", false, message);
  // A BSD time stamp carries no year, so "Feb  5 17:32:18" has to be completed with the current
  // one. The expected value is computed at run time for that reason.
  EXPECT_EQ(message->TimeStamp(), EncodeDateTime(ThisYear(), 2, 5, 17, 32, 18, 0));
}

TEST_F(TextTranslatorTest, LinesThatDoNotReadSayInvalidMessage) {
  // A null error means that the expected text is taken from the string table for that language.
  // Among the rows, <300> exceeds 23 * 8 + 7 = 191, the highest priority that 24 facilities and 8
  // severities allow, and February 30 is no date. The time stamps vary one detail each, such as an
  // offset without its colon, 75 minutes, or a small t or z.
  const struct {
    int language;
    const char *line, *error;
  } cases[] = {
      {1, "", "Invalid message!"},
      {1, "Use the BFG!", "Invalid message!"},
      // RFC 3164's example with a year: the "1" after ">" makes it an IETF line.
      {1, "<0>1990 Oct 22 10:52:01 TZ-6 scapegoat.dmz.example.org 10.1.2.3 sched[0]: That's All Folks!",
       "Invalid message!"},
      // No ">": the first character decides.
      {1, "1 2003-10-11T22:14:15.003Z host app - - - text", "Invalid message!"},
      {1, "<13>1 2003-10-11T22:14:15.003Z host app", "Invalid message!"},
      {1, "<13>feb  5 17:32:18 h p: t", "Invalid message!"},
      {1, "<300>Feb  5 17:32:18 h p: t", "Invalid message!"},
      {1, "<13>Feb 30 17:32:18 h p: t", "Invalid message!"},
      // A time stamp RFC 5424 does not write, never read as another time.
      {1, "<13>1 2026-03-10T12:00:00.000+0545 h a - - - t", "Invalid message!"},
      {1, "<13>1 2026-03-10T12:00:00.000+05:75 h a - - - t", "Invalid message!"},
      {1, "<13>1 2026-03-10t12:00:00.000Z h a - - - t", "Invalid message!"},
      {1, "<13>1 2026-03-10T12:00:00.000z h a - - - t", "Invalid message!"},
      {1, "<13>1 2026-03-1012:00:00.000Z h a - - - t", "Invalid message!"},
      {1, "<13>1 - h a - - - t", "Invalid message!"},
      {2, "not syslog", "Ungültige Nachricht!"},
      {3, "not syslog", nullptr},
      {4, "not syslog", nullptr},
      {5, "not syslog", nullptr},
      {0, "not syslog", "Invalid message!"},
      // Structured data that does not read says where and why.
      {1, "<13>1 2003-10-11T22:14:15.003Z h a - - [x a=1] t",
       "Invalid message: element 1 of its structured data does not read. a=1 is not a name-value pair: write "
       "name=\"value\"."},
      {2, "<13>1 2003-10-11T22:14:15.003Z h a - - [x a=\"1\"]garbage t",
       "Ungültige Nachricht: Element 1 ihrer strukturierten Daten ist nicht lesbar. Ihm folgt \"garbage t\", "
       "das kein Element ist."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    Answers->Asked.clear();
    TfmTextTranslator dialog(nullptr, c.language, c.line, false);
    // Shown first, as the check after the click is that the dialog is still visible.
    Show(dialog);
    dialog.btnOK()->click();
    EXPECT_TRUE(dialog.isVisible());
    // In the operator's language: row 309.
    EXPECT_EQ(Errors(), std::vector<std::string>{c.error ? c.error : RowText(c.language, 309)});
    // The refused line stays in the field as it was given, ready to be corrected.
    EXPECT_EQ(S(Find<QLineEdit>(dialog, "ebMsg")->text()), c.line);
  }
}

TEST_F(TextTranslatorTest, TextOnlyKeepsAnyLineUnparsed) {
  // The list includes a line that would parse as IETF and an empty one that parsing would refuse;
  // in this mode both are accepted as they are.
  for (const char *line : {"", "not syslog", "<165>1 2003-10-11T22:14:15.003Z h a - - - t", "  padded  "}) {
    SCOPED_TRACE(line);
    TfmTextTranslator dialog(nullptr, 1, line, true);
    dialog.btnOK()->click();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const TBaseSysLogMessage *message = dialog.SyslogMessage();
    // The kind no longer follows from the line: even the one beginning with <165>1 comes back as
    // BSD, with its priority and header as part of the text.
    EXPECT_EQ(message->Kind(), TSysLogMessageKind::BSD);
    EXPECT_TRUE(message->SendMessageOnly());
    // Unparsed does not mean untouched: blanks around the line still go, so "  padded  " is kept
    // as "padded".
    EXPECT_EQ(message->MessageContent(), TrimBlanks(line));
    EXPECT_TRUE(Errors().empty());
  }
}

// A refusal must not end the dialog's use. The second OK has to read what is in the field now, not
// the line the constructor was given, and its message is the one handed back.
TEST_F(TextTranslatorTest, ASecondOkReplacesTheMessage) {
  TfmTextTranslator dialog(nullptr, 1, "bad", false);
  dialog.btnOK()->click();
  EXPECT_EQ(Errors(), std::vector<std::string>{"Invalid message!"});
  Find<QLineEdit>(dialog, "ebMsg")->setText("<13>1 2003-10-11T22:14:15.003Z h a - - - good");
  dialog.btnOK()->click();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.SyslogMessage()->MessageContent(), "good");
}

TEST_F(TextTranslatorTest, Captions) {
  // Language 0 shows the captions built into the dialog; the German dialog below has to take them
  // from the string table instead.
  TfmTextTranslator english(nullptr, 0, "", false);
  EXPECT_EQ(CaptionOf(&english), "Translate Text");
  EXPECT_EQ(CaptionOf(english.gbModal()), "Enter Text");
  TfmTextTranslator german(nullptr, 2, "", false);
  EXPECT_EQ(CaptionOf(&german), RowText(2, 308));
  EXPECT_EQ(CaptionOf(german.gbModal()), RowText(2, 270));
  EXPECT_EQ(CaptionOf(german.btnCancel()), "Abbrechen");
}

} // namespace
