// The BSD message editor: confirming without changes gives the message back as it
// was, the checks in their order, the 29 February rule, the over-long text
// placeholder and the one-line / multi-line switch.
#include "MessageDialogTest.h"

#include "manager/dialogs/NumericEdit.h"
#include "manager/dialogs/messages/MessageEdit.h"
#include "manager/dialogs/messages/MessageTextFields.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>

#include <functional>

namespace {

// These tests open the editor on a parsed message, change its controls by name and compare what
// SysLogMessage() returns after OK, Enter or Escape. The helpers are static, so lambdas without a
// capture can call them too. The constructor takes the parent, the message to edit or null for a
// new one, and the number of the caption language.
class MessageEditTest : public TMessageDialogTest {
protected:
  // Hides the template of the base class and fixes the message type, so the tests can write
  // Parsed(wire) without naming it.
  static std::unique_ptr<TBSDSysLogMessage> Parsed(const std::string &wire) {
    return TMessageDialogTest::Parsed<TBSDSysLogMessage>(wire);
  }
  // A message with every field set and a time stamp of this year.
  static std::unique_ptr<TBSDSysLogMessage> Sample(const std::string &text = "hello") {
    // The 13 in angle brackets is facility 1 times 8 plus severity 5. The "x" only fills the place
    // of the text. The real content is set afterwards, so line breaks, blanks and very long texts
    // do not pass through the parser.
    auto message = Parsed("<13>Feb  5 17:32:18 10.0.0.99 myapp[1234]: x");
    message->SetMessageContent(text);
    return message;
  }
};

TEST_F(MessageEditTest, ConfirmingWithoutChangesGivesTheMessageBack) {
  // One lambda below captures this string by reference, so it must be declared before the cases
  // and outlive them.
  const std::string longText(40000, 'L');
  // Each entry is a factory, not a message: the message is built in its own turn of the loop and
  // lives until the check on it has ended.
  const std::function<std::unique_ptr<TBSDSysLogMessage>()> cases[] = {
      [] { return Parsed("<13>Feb  5 17:32:18 10.0.0.99 myapp[1234]: test message"); },
      // RFC 3164 examples: no process id, and a text with a colon.
      [] { return Parsed("<34>Oct 11 22:14:15 mymachine su: 'su root' failed for lonvick on /dev/pts/8"); },
      [] { return Parsed("<0>Jan  1 00:00:00 h p[0]: zero process id"); },
      [] { return Parsed("<191>Dec 31 23:59:59 host-b daemon[2147483647]: the largest id"); },
      [] { return Parsed("<13>Feb 29 12:00:00 leap p[1]: the last leap day"); },
      [] {
        auto m = Sample();
        m->SetProcessID(-7); // no process id on the wire, kept as -7
        return m;
      },
      [] { return Sample("line one\nline two"); },
      [] { return Sample("line one\r\nline two\r\n\r\nline four"); },
      [] { return Sample("carriage\rreturn alone"); },
      [] { return Sample(std::string(TMessageTextFields::MaxShownLength, 'x')); },
      [] { return Sample(std::string(TMessageTextFields::MaxShownLength + 1, 'y')); },
      [&] { return Sample(longText + "\nwith a line break"); },
      [] { return Sample("  blanks kept\t"); },
      // Every character the wire carries, up to U+00FF.
      [] { return Sample("Grüße, \u00e7\u00e0 \u00ff"); },
      [] {
        // For a time stamp that is not above zero ExpectGivenBack leaves out the wire text and
        // compares only the JSON and the readable form.
        auto m = Sample();
        m->SetTimeStamp(NotSetTimeStamp);
        return m;
      },
      [] {
        auto m = Sample();
        m->SetCategory("Firewall");
        m->SetFraming("T");
        m->SetSendMessageOnly(true);
        return m;
      },
  };
  // The cases have no names, so a failure is found by its position, counted from zero: trace 5 is
  // the message with process id -7. A failed ASSERT in ExpectGivenBack leaves only that helper,
  // and the loop goes on with the next case.
  int index = 0;
  for (const auto &make : cases) {
    SCOPED_TRACE(index++);
    ExpectGivenBack<TfmMessageEdit>(*make());
  }
}

TEST_F(MessageEditTest, FieldsShowTheMessage) {
  auto message = Parsed("<165>Mar  9 08:07:06 host1 proc[42]: text");
  // Replaces the parsed 42, so that the numeric field has a negative value to show.
  message->SetProcessID(-1);
  TfmMessageEdit dialog(nullptr, message.get(), 1);
  // The priority 165 splits into 20 * 8 + 5: severity 5 reads Notice and facility 20 reads
  // LocalUseFour.
  EXPECT_EQ(Find<QComboBox>(dialog, "cbSeverity")->currentText(), "Notice");
  EXPECT_EQ(Find<QComboBox>(dialog, "cbFacility")->currentText(), "LocalUseFour");
  EXPECT_EQ(Find<QLineEdit>(dialog, "ebProcess")->text(), "proc");
  // A negative process id shows in parentheses.
  EXPECT_EQ(Find<TNumericEdit>(dialog, "neProcessID")->text(), "(1)");
  EXPECT_EQ(Find<QLineEdit>(dialog, "ebHost")->text(), "host1");
  EXPECT_TRUE(Find<QCheckBox>(dialog, "ckbSetTime")->isChecked());
  EXPECT_EQ(Find<QComboBox>(dialog, "cbMonth")->currentText(), "Mar");
  EXPECT_EQ(Find<QSpinBox>(dialog, "neDay")->value(), 9);
  EXPECT_EQ(Find<QTimeEdit>(dialog, "teTime")->time(), QTime(8, 7, 6));
  EXPECT_TRUE(Find<QComboBox>(dialog, "cbMonth")->isEnabled());
  EXPECT_EQ(Find<QLineEdit>(dialog, "ebText")->text(), "text");
  ASSERT_TRUE(Ok(dialog));
  // The field holds "(1)" when OK is clicked, so this also proves that the parentheses are read
  // back as a minus sign.
  EXPECT_EQ(dialog.SysLogMessage().ProcessID(), -1);
}

// A null message makes the editor start a new one.
TEST_F(MessageEditTest, ANewMessageOpensWithoutTimeStampAndTheDateFieldsOff) {
  TfmMessageEdit dialog(nullptr, nullptr, 1);
  EXPECT_FALSE(Find<QCheckBox>(dialog, "ckbSetTime")->isChecked());
  for (const char *name : {"cbMonth", "neDay", "teTime"})
    EXPECT_FALSE(Find<QWidget>(dialog, name)->isEnabled()) << name;
  int year, month, day;
  DecodeDate(Now(), year, month, day);
  // The month is preset even while the date fields are off. The list counts from zero, so March,
  // month 3, stands at index 2.
  EXPECT_EQ(Find<QComboBox>(dialog, "cbMonth")->currentIndex(), month - 1);
  Find<QCheckBox>(dialog, "ckbSetTime")->click();
  for (const char *name : {"cbMonth", "neDay", "teTime"})
    EXPECT_TRUE(Find<QWidget>(dialog, name)->isEnabled()) << name;
}

// Each case changes the fields of a valid message; the first failing check
// shows its box and the message stays as it was.
TEST_F(MessageEditTest, ChecksInTheirOrder) {
  // Here language 1 gives the English texts, 2 the German and 5 the Dutch ones, while 0 has
  // wordings of its own. The change runs on a dialog that is already shown, and the error is the
  // one box expected from OK.
  struct Case {
    const char *name;
    int language;
    std::function<void(TfmMessageEdit &)> change;
    const char *error;
  };
  auto text = [](TfmMessageEdit &d, const char *name, const char *value) {
    d.findChild<QLineEdit *>(name)->setText(value);
  };
  // Ticks the time stamp box first, since the date counts only with it. The month is an index from
  // zero and the day is the plain number: date(d, 1, 30) means 30 February and date(d, 3, 31)
  // means 31 April.
  auto date = [](TfmMessageEdit &d, int monthIndex, int day) {
    d.findChild<QCheckBox *>("ckbSetTime")->setChecked(true);
    d.findChild<QComboBox *>("cbMonth")->setCurrentIndex(monthIndex);
    d.findChild<QSpinBox *>("neDay")->setValue(day);
  };
  // The entries capture the two helpers by reference, so text and date must stay in scope as long
  // as the array is used.
  const Case cases[] = {
      {"process blank", 1, [&](auto &d) { text(d, "ebProcess", "  "); }, "You must enter a process name."},
      {"process blank, no language", 0, [&](auto &d) { text(d, "ebProcess", ""); },
       "You must enter a process."},
      {"process blank, German", 2, [&](auto &d) { text(d, "ebProcess", ""); },
       "Sie müssen einen Prozessnamen eingeben."},
      {"host blank before text", 1,
       [&](auto &d) {
         // Both fields are made blank but only the host box is expected, which pins the host check
         // before the text check.
         text(d, "ebHost", " ");
         text(d, "ebText", "");
       },
       "You must enter a host."},
      {"text blank", 1, [&](auto &d) { text(d, "ebText", " \t "); }, "You must enter a message text."},
      {"memo blank", 1,
       [&](auto &d) {
         // In a lambda with an auto parameter the type of d is dependent, so the word template is
         // needed for the compiler to read the angle bracket as a template argument list. The text
         // helper takes a plain TfmMessageEdit and does without it.
         d.template findChild<QCheckBox *>("ckbMultiLine")->setChecked(true);
         d.template findChild<QPlainTextEdit *>("memText")->setPlainText("\n \n");
       },
       "You must enter a message text."},
      {"no month", 1,
       [&](auto &d) {
         // A valid date is set first and then the selection is taken away, index -1, so the
         // missing month is the only thing wrong.
         date(d, 0, 1);
         d.template findChild<QComboBox *>("cbMonth")->setCurrentIndex(-1);
       },
       "You must select a month."},
      {"30 February", 1, [&](auto &d) { date(d, 1, 30); }, "You have selected an invalid date."},
      {"31 April", 1, [&](auto &d) { date(d, 3, 31); }, "You have selected an invalid date."},
      {"31 April, Dutch", 5, [&](auto &d) { date(d, 3, 31); }, "U hebt een ongeldige datum geselecteerd."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Errors() is compared as a whole list below, so boxes from the case before must not remain in
    // it.
    Answers->Asked.clear();
    auto original = Sample();
    TfmMessageEdit dialog(nullptr, original.get(), c.language);
    Show(dialog);
    c.change(dialog);
    EXPECT_FALSE(Ok(dialog));
    EXPECT_TRUE(dialog.isVisible());
    // Exactly one entry: the checks stop at the first failure and do not collect further boxes.
    EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
    EXPECT_EQ(dialog.SysLogMessage().AsJSONString(), original->AsJSONString());
  }
}

TEST_F(MessageEditTest, TheTwentyNinthOfFebruaryLiesInTheLastLeapYear) {
  auto original = Sample();
  TfmMessageEdit dialog(nullptr, original.get(), 1);
  Find<QComboBox>(dialog, "cbMonth")->setCurrentIndex(1);
  Find<QSpinBox>(dialog, "neDay")->setValue(29);
  Find<QTimeEdit>(dialog, "teTime")->setTime(QTime(6, 30, 0));
  ASSERT_TRUE(Ok(dialog)) << ::testing::PrintToString(Errors());
  // The expected year is found by stepping back from this year to the nearest leap year: 2027
  // gives 2024 after three steps, and 2028 gives 2028 itself, even if its 29 February is yet to
  // come.
  int year = ThisYear();
  while (!IsLeapYear(year))
    --year;
  EXPECT_EQ(dialog.SysLogMessage().TimeStamp(), EncodeDateTime(year, 2, 29, 6, 30, 0, 0));
  EXPECT_EQ(dialog.SysLogMessage().TimeStampString(), "Feb 29 06:30:00");
}

// Both blocks open a new dialog on the same message, so the second starts from the stamp of 4
// July, 10:00, not from the time entered in the first.
TEST_F(MessageEditTest, AChangedTimeIsStoredAsLocalTimeOfThisYearAndUntickingClearsIt) {
  auto original = Parsed("<13>Jul  4 10:00:00 h p[1]: t");
  {
    TfmMessageEdit dialog(nullptr, original.get(), 1);
    Find<QTimeEdit>(dialog, "teTime")->setTime(QTime(11, 15, 30));
    ASSERT_TRUE(Ok(dialog));
    EXPECT_EQ(dialog.SysLogMessage().TimeStamp(), EncodeDateTime(ThisYear(), 7, 4, 11, 15, 30, 0));
    // Berlin keeps summer time in July: 09:15:30 UTC.
    EXPECT_EQ(dialog.SysLogMessage().Header().UTCTimeStamp(), EncodeDateTime(ThisYear(), 7, 4, 9, 15, 30, 0));
  }
  {
    TfmMessageEdit dialog(nullptr, original.get(), 1);
    // A click toggles, so this unticks the box only because a message with a time stamp opens with
    // it ticked.
    Find<QCheckBox>(dialog, "ckbSetTime")->click();
    EXPECT_FALSE(Find<QComboBox>(dialog, "cbMonth")->isEnabled());
    ASSERT_TRUE(Ok(dialog));
    // Any negative value counts as no time stamp, so the test does not tie itself to one number.
    EXPECT_LT(dialog.SysLogMessage().TimeStamp(), 0);
  }
}

// A negative id can be typed with a minus sign or in parentheses and is stored, but the wire text
// then leaves out the brackets. Zero is a real id and keeps them.
TEST_F(MessageEditTest, ProcessIdsAreStoredAsEntered) {
  const struct {
    const char *typed;
    int32_t stored;
    const char *wire;
  } cases[] = {
      {"1234", 1234, "myapp[1234]:"}, {"(1)", -1, "myapp:"}, {"-5", -5, "myapp:"}, {"0", 0, "myapp[0]:"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    auto original = Sample();
    TfmMessageEdit dialog(nullptr, original.get(), 1);
    Show(dialog);
    auto *id = Find<TNumericEdit>(dialog, "neProcessID");
    id->setFocus();
    // The field already shows 1234 from the sample; without the selection the typed characters
    // would be added to it instead of replacing it.
    id->selectAll();
    QTest::keyClicks(id, c.typed);
    // Enter goes to the form before the edit has committed the text.
    Press(dialog, Qt::Key_Return);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.SysLogMessage().ProcessID(), c.stored);
    // The colon in the searched text matters: "myapp:" is not found in "myapp[1234]:", so the
    // negative cases fail if an id is still written.
    EXPECT_NE(dialog.SysLogMessage().EncodedMessage().find(c.wire), std::string::npos);
  }
}

TEST_F(MessageEditTest, AnOverLongTextShowsThePlaceholderUntilANewTextIsTyped) {
  // One character over the limit is the shortest text that brings up the placeholder.
  const std::string longText(TMessageTextFields::MaxShownLength + 1, 'z');
  auto original = Sample(longText);
  TfmMessageEdit dialog(nullptr, original.get(), 1);
  Show(dialog);
  auto *edit = Find<QLineEdit>(dialog, "ebText");
  auto *host = Find<QLineEdit>(dialog, "ebHost");
  EXPECT_EQ(edit->text(), TMessageTextFields::TooLongText);

  // Entering the field takes the placeholder away, so that typing starts in an empty field;
  // leaving it decides whether the placeholder returns.
  edit->setFocus();
  EXPECT_EQ(edit->text(), "");
  host->setFocus(); // nothing typed: the placeholder comes back
  EXPECT_EQ(edit->text(), TMessageTextFields::TooLongText);
  edit->setFocus();
  QTest::keyClicks(edit, "  ");
  host->setFocus(); // blanks are no text
  EXPECT_EQ(edit->text(), TMessageTextFields::TooLongText);

  // The blanks typed before went when the placeholder came back, so the new text must arrive
  // without them.
  edit->setFocus();
  QTest::keyClicks(edit, "a new text");
  host->setFocus();
  EXPECT_EQ(edit->text(), "a new text");
  ASSERT_TRUE(Ok(dialog));
  EXPECT_EQ(dialog.SysLogMessage().MessageContent(), "a new text");
}

TEST_F(MessageEditTest, TypingIntoTheMemoOverThePlaceholderReplacesTheText) {
  // The line break makes the dialog open with the memo, and the five characters of the break and
  // "more" take the text over the limit.
  auto original = Sample(std::string(TMessageTextFields::MaxShownLength, 'z') + "\nmore");
  {
    TfmMessageEdit dialog(nullptr, original.get(), 1);
    Show(dialog);
    auto *memo = Find<QPlainTextEdit>(dialog, "memText");
    ASSERT_TRUE(memo->isVisible());
    EXPECT_EQ(memo->toPlainText(), TMessageTextFields::TooLongText);
    memo->setFocus();
    EXPECT_EQ(memo->toPlainText(), "");
    QTest::keyClicks(memo, "first");
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "second");
    // In the memo Enter would add another line, so the focus moves to a one-line field before
    // Enter is used to confirm.
    Find<QLineEdit>(dialog, "ebHost")->setFocus();
    Press(dialog, Qt::Key_Return);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    // The message broke its lines with LF and keeps doing so.
    EXPECT_EQ(dialog.SysLogMessage().MessageContent(), "first\nsecond");
  }
  {
    TfmMessageEdit dialog(nullptr, original.get(), 1);
    Show(dialog);
    auto *memo = Find<QPlainTextEdit>(dialog, "memText");
    // Entering and leaving without typing brings the placeholder back. Confirming then has to keep
    // the original long text and not store the placeholder as the content.
    memo->setFocus();
    Find<QLineEdit>(dialog, "ebHost")->setFocus();
    EXPECT_EQ(memo->toPlainText(), TMessageTextFields::TooLongText);
    ASSERT_TRUE(Ok(dialog));
    EXPECT_EQ(dialog.SysLogMessage().MessageContent(), original->MessageContent());
  }
}

TEST_F(MessageEditTest, MultiLineSwitchesBetweenEditAndMemoAndResizesTheForm) {
  auto single = Sample("one line");
  TfmMessageEdit small(nullptr, single.get(), 1);
  auto multi = Sample("two\nlines");
  TfmMessageEdit tall(nullptr, multi.get(), 1);

  auto *memo = Find<QPlainTextEdit>(tall, "memText");
  auto *edit = Find<QLineEdit>(tall, "ebText");
  EXPECT_TRUE(Find<QCheckBox>(tall, "ckbMultiLine")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>(small, "ckbMultiLine")->isChecked());
  EXPECT_EQ(memo->toPlainText(), "two\nlines");
  // Both dialogs are compared before either is shown, so the height must already be right after
  // construction.
  EXPECT_EQ(tall.height() - small.height(), memo->minimumHeight() - edit->sizeHint().height());
  // The label has to follow the switch: its buddy is the control in use, here the memo.
  EXPECT_EQ(Find<QLabel>(tall, "lbText")->buddy(), memo);

  // The two controls keep their own texts.
  const int before = small.height();
  Show(small);
  EXPECT_EQ(small.height(), before) << "the form is too small for its controls";
  Find<QCheckBox>(small, "ckbMultiLine")->click();
  EXPECT_EQ(small.height(), tall.height());
  EXPECT_TRUE(Find<QPlainTextEdit>(small, "memText")->isVisible());
  EXPECT_EQ(Find<QPlainTextEdit>(small, "memText")->toPlainText(), "");
  // The edit had "one line", but with Multi Line on the empty memo is the text that is checked, so
  // OK is refused.
  EXPECT_FALSE(Ok(small));
  EXPECT_EQ(Errors(), std::vector<std::string>{"You must enter a message text."});
  Find<QPlainTextEdit>(small, "memText")->setPlainText("typed\nin the memo");
  ASSERT_TRUE(Ok(small));
  // A text that had no line breaks takes CR LF.
  EXPECT_EQ(small.SysLogMessage().MessageContent(), "typed\r\nin the memo");
}

TEST_F(MessageEditTest, MultiLineOffReturnsTheFormToItsFirstHeight) {
  auto single = Sample("one line");
  auto multi = Sample("two\nlines");
  // One dialog opens with the edit and one with the memo. ExpectMultiLineHeights unticks the box
  // before it measures, so the second also has to shrink to the one-line layout.
  for (auto *message : {single.get(), multi.get()}) {
    SCOPED_TRACE(message->MessageContent());
    TfmMessageEdit dialog(nullptr, message, 1);
    ExpectMultiLineHeights(dialog, "ckbMultiLine");
  }
}

TEST_F(MessageEditTest, EnterInTheMemoAddsALineAndElsewhereConfirms) {
  auto original = Sample("a\nb");
  TfmMessageEdit dialog(nullptr, original.get(), 1);
  Show(dialog);
  auto *memo = Find<QPlainTextEdit>(dialog, "memText");
  memo->setFocus();
  // The typed line must follow the existing text, so the cursor is put at its end first.
  memo->moveCursor(QTextCursor::End);
  QTest::keyClick(memo, Qt::Key_Return);
  QTest::keyClicks(memo, "c");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(memo->toPlainText(), "a\nb\nc");
  Find<QLineEdit>(dialog, "ebProcess")->setFocus();
  Press(dialog, Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The message came with LF breaks, so the added line gets LF too and not the CR LF of a text
  // that had none.
  EXPECT_EQ(dialog.SysLogMessage().MessageContent(), "a\nb\nc");
}

TEST_F(MessageEditTest, EscapeLeavesTheMessageAlone) {
  auto original = Sample();
  TfmMessageEdit dialog(nullptr, original.get(), 1);
  Show(dialog);
  // The change stays in the control: the message is compared after Escape and must still have its
  // first host.
  Find<QLineEdit>(dialog, "ebHost")->setText("changed");
  Press(dialog, Qt::Key_Escape);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(dialog.SysLogMessage().Host(), original->Host());
}

TEST_F(MessageEditTest, CaptionsByLanguage) {
  // Captions are compared letter by letter, including the ampersand with which Qt marks a shortcut
  // key.
  const struct {
    int language;
    const char *caption, *cancel, *process, *setTime;
  } cases[] = {
      {0, "Message Edit", "&Cancel", "Process", "Set Time"},
      {1, "BSD MEssage", "Cancel", "Process Name", "Set Timestamp"},
      {2, "BSD-Nachricht", "Abbrechen", "Prozessname", "Zeitstempel festlegen"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.language);
    TfmMessageEdit dialog(nullptr, nullptr, c.language);
    EXPECT_EQ(CaptionOf(&dialog), c.caption);
    EXPECT_EQ(CaptionOf(dialog.btnCancel()), c.cancel);
    EXPECT_EQ(CaptionOf(Find<QLabel>(dialog, "lbProcess")), c.process);
    EXPECT_EQ(CaptionOf(Find<QCheckBox>(dialog, "ckbSetTime")), c.setTime);
    // The lists read the same in every language.
    EXPECT_EQ(Find<QComboBox>(dialog, "cbSeverity")->itemText(0), "Emergency");
    // Index 11 is the twelfth entry, so the list starts with January and has no blank entry before
    // it.
    EXPECT_EQ(Find<QComboBox>(dialog, "cbMonth")->itemText(11), "Dec");
    // Each field is named by its label.
    for (auto [label, field] : {std::pair{"lbProcess", "ebProcess"}, std::pair{"lbProcessID", "neProcessID"},
                                std::pair{"lbHost", "ebHost"}, std::pair{"lbText", "ebText"}})
      EXPECT_EQ(AccessibleName(Find<QWidget>(dialog, field)), CaptionOf(Find<QLabel>(dialog, label)))
          << field;
  }
}

} // namespace
