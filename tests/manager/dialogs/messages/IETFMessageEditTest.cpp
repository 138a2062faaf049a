// The IETF message editor: confirming without changes gives the message back as
// it was (offsets, process id texts, structured data, milliseconds), the checks
// in their order, UTC and the computer's offset, and the structured-data list
// with its pop-up menu, which reaches the message only through OK.
#include "MessageDialogTest.h"

#include "manager/dialogs/NumericEdit.h"
#include "manager/dialogs/messages/IETFMessageEdit.h"
#include "manager/dialogs/messages/MessageTextFields.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>

#include <functional>

namespace {

// Opens the IETF message editor on messages parsed from wire text, changes its widgets and
// compares the edited message with the original or with expected values. Parsed and Sample make
// the originals, which the tests keep alive while a dialog uses them. List and Lines read the
// structured-data list, and ScriptElement queues the answer for the modal editor that a menu
// command opens, so it must run before that command. Changes are judged after OK, by the message
// the dialog returns; refusals and Cancel are judged by that message still equalling the original.
class IETFMessageEditTest : public TMessageDialogTest {
protected:
  // This name hides the base class's template of the same name, so the call has to be qualified;
  // unqualified, it would find only this function.
  static std::unique_ptr<TIETFSysLogMessage> Parsed(const std::string &wire) {
    return TMessageDialogTest::Parsed<TIETFSysLogMessage>(wire);
  }
  // The text is set after parsing, so line breaks and over-long texts do not depend on how the
  // parser treats them. The time of 12:00 at +02:00 is 10:00 in UTC, which the tests below count
  // on.
  static std::unique_ptr<TIETFSysLogMessage> Sample(const std::string &text = "hello") {
    auto message = Parsed("<165>1 2023-05-01T12:00:00.000+02:00 host1 app1 4711 ID7 - x");
    message->SetMessageContent(text);
    return message;
  }
  static QListWidget *List(TfmIETFMessageEdit &dialog) {
    return dialog.findChild<QListWidget *>("lbStructuredData");
  }
  // Gives the lines in list order, so a comparison also checks the order of the elements.
  static QStringList Lines(TfmIETFMessageEdit &dialog) {
    QStringList lines;
    for (int i = 0; i < List(dialog)->count(); ++i)
      lines << List(dialog)->item(i)->text();
    return lines;
  }
  // Answers the structured-data editor the next pop-up command opens.
  void ScriptElement(const char *id, const char *pairs) {
    // The lambda copies the two pointers, not the characters, and runs only when the editor opens.
    // The texts must live until then, as string literals do.
    Answers->ModalScripts.push_back([=](QDialog &editor) {
      editor.findChild<QLineEdit *>("ebID")->setText(id);
      editor.findChild<QLineEdit *>("ebNameValueList")->setText(pairs);
      editor.findChild<QPushButton *>("btnOK")->click();
    });
  }
};

TEST_F(IETFMessageEditTest, ConfirmingWithoutChangesGivesTheMessageBack) {
  // The table holds functions, so each message is made only when its turn comes, and a case that
  // reads the current time does so just before its dialog opens.
  const std::function<std::unique_ptr<TIETFSysLogMessage>()> cases[] = {
      // RFC 5424 examples.
      [] { return Parsed("<165>1 2003-10-11T22:14:15.003Z host1 app1 - ID47 - An application event"); },
      [] {
        return Parsed(
            "<165>1 2003-10-11T22:14:15.003Z mymachine.example.com evntslog - ID47 [exampleSDID@32473 "
            "iut=\"3\" eventSource=\"Application\" eventID=\"1011\"] An application event log entry...");
      },
      [] {
        return Parsed(
            "<165>1 2003-10-11T22:14:15.003Z mymachine.example.com evntslog - ID47 [exampleSDID@32473 "
            "iut=\"3\" eventSource=\"Application\" eventID=\"1011\"][examplePriority@32473 "
            "class=\"high\"] with two elements");
      },
      [] { return Parsed("<34>1 2003-10-11T22:14:15.003-07:00 mymachine.example.com su - ID47 - failed"); },
      // Offsets other than this computer's, process ids that are no positive number.
      [] { return Parsed("<13>1 2023-05-01T12:00:00.250+02:00 h app worker-7 - - textual process id"); },
      [] { return Parsed("<13>1 2023-02-10T08:30:00.000-03:30 h app -12 M1 - negative process id"); },
      [] { return Parsed("<13>1 2023-02-10T08:30:00.999+05:45 h app 0 M1 - zero process id"); },
      [] { return Parsed("<0>1 2024-02-29T23:59:59.000+01:00 h app 2147483647 - - leap day"); },
      // Escaped characters and a blank inside values.
      [] {
        return Parsed(
            R"(<14>1 2023-01-01T00:00:00.000Z h a - - [x@1 v="a\"b\]c\\" w="two words"][timeQuality )"
            R"(tzKnown="1"] text)");
      },
      [] { return Sample("line one\r\nline two"); },
      [] { return Sample("a lone\nline feed stays on one line"); },
      [] { return Sample(std::string(TMessageTextFields::MaxShownLength + 1, 'y')); },
      [] { return Sample(std::string(TMessageTextFields::MaxShownLength, 'x') + "\r\nand more"); },
      // Every character the wire carries, up to U+00FF.
      [] { return Sample("Grüße \u00ff"); },
      [] {
        // A message without a time stamp still has an offset. It is set to this computer's here,
        // and both must come back as they were.
        auto m = Sample();
        m->SetTimeStamp(NotSetTimeStamp);
        m->SetUTCOffset(LocalUtcOffset(Now()));
        return m;
      },
      [] {
        // Category and framing have no field in an RFC 5424 line, so they are set on the message
        // after parsing. The framing is the four characters backslash, r, backslash, n, not a real
        // CR LF.
        auto m = Sample();
        m->SetCategory("Auth");
        m->SetFraming("\\r\\n");
        return m;
      },
  };
  // The cases have no names, so the trace shows the position in the table, counted from 0.
  int index = 0;
  for (const auto &make : cases) {
    SCOPED_TRACE(index++);
    // The message made here lives until the end of the whole statement, so the reference stays
    // valid throughout the call.
    ExpectGivenBack<TfmIETFMessageEdit>(*make());
  }
}

TEST_F(IETFMessageEditTest, FieldsShowTheMessageInUTC) {
  auto message =
      Parsed("<165>1 2023-05-01T12:00:00.000+02:00 host1 app1 - ID7 [a@1 b=\"c\"][d e=\"f\"] text");
  TfmIETFMessageEdit dialog(nullptr, message.get(), 1);
  // The number 165 is 20 * 8 + 5: severity 5 is Notice and facility 20 is LocalUseFour.
  EXPECT_EQ(Find<QComboBox>(dialog, "cbSeverity")->currentText(), "Notice");
  EXPECT_EQ(Find<QComboBox>(dialog, "cbFacility")->currentText(), "LocalUseFour");
  EXPECT_EQ(Find<QLineEdit>(dialog, "ebProcess")->text(), "app1");
  EXPECT_EQ(Find<TNumericEdit>(dialog, "neProcessID")->text(), "-"); // as the wire carries it
  EXPECT_EQ(Find<QLineEdit>(dialog, "ebMsgID")->text(), "ID7");
  EXPECT_TRUE(Find<QCheckBox>(dialog, "ckbSetTime")->isChecked());
  EXPECT_EQ(Find<QComboBox>(dialog, "cbMonth")->currentText(), "May");
  EXPECT_EQ(Find<QSpinBox>(dialog, "neDay")->value(), 1);
  EXPECT_EQ(Find<QSpinBox>(dialog, "neYear")->value(), 2023);
  // The wire says 12:00 at +02:00; the fields show UTC, so 10:00.
  EXPECT_EQ(Find<QTimeEdit>(dialog, "teTime")->time(), QTime(10, 0, 0));
  // The box tells whether the message's own offset is zero, not how the time is shown: it is
  // unticked although the fields hold UTC.
  EXPECT_FALSE(Find<QCheckBox>(dialog, "ckbUTC")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>(dialog, "ckbUTC")->isEnabled());
  EXPECT_EQ(Lines(dialog), (QStringList{"[a@1 b=\"c\"]", "[d e=\"f\"]"}));
}

TEST_F(IETFMessageEditTest, TimeStampAndOffsetAsEntered) {
  // The expected stamps are in UTC, as entered: 11:30:15 is stored as 11:30:15 and the offset of
  // 120 minutes is kept beside it, not subtracted. Ticking UTC changes only the offset, to 0, and
  // leaves the moment alone.
  const struct {
    const char *name;
    std::function<void(TfmIETFMessageEdit &)> change;
    TDateTime stamp;   // -1: the original's
    int offsetMinutes; // the stored offset
  } cases[] = {
      {"UTC ticked", [](auto &d) { d.template findChild<QCheckBox *>("ckbUTC")->setChecked(true); }, -1, 0},
      // A new time keeps the message's own offset while UTC stays unticked.
      {"time changed",
       [](auto &d) { d.template findChild<QTimeEdit *>("teTime")->setTime(QTime(11, 30, 15)); },
       EncodeDateTime(2023, 5, 1, 11, 30, 15, 0), 120},
      {"29 February 2024",
       [](auto &d) {
         // Between the second and third step the fields show 29 February 2023, which is no date.
         // The day has to stay at 29 until the leap year is entered.
         d.template findChild<QComboBox *>("cbMonth")->setCurrentIndex(1);
         d.template findChild<QSpinBox *>("neDay")->setValue(29);
         d.template findChild<QSpinBox *>("neYear")->setValue(2024);
       },
       EncodeDateTime(2024, 2, 29, 10, 0, 0, 0), 120},
      {"Set Time unticked",
       [](auto &d) { d.template findChild<QCheckBox *>("ckbSetTime")->setChecked(false); }, NotSetTimeStamp,
       120},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto original = Sample();
    TfmIETFMessageEdit dialog(nullptr, original.get(), 1);
    c.change(dialog);
    ASSERT_TRUE(Ok(dialog)) << ::testing::PrintToString(Errors());
    // The -1 stands for the original's stamp, so it has to be replaced before the comparison.
    EXPECT_EQ(dialog.SysLogMessage().TimeStamp(), c.stamp == -1 ? original->TimeStamp() : c.stamp);
    EXPECT_EQ(dialog.SysLogMessage().UTCOffset().TotalMinutes(), c.offsetMinutes);
  }

  // Unticking UTC of a message at UTC takes this computer's offset.
  auto utc = Parsed("<165>1 2023-05-01T10:00:00.000Z h a - - - t");
  TfmIETFMessageEdit dialog(nullptr, utc.get(), 1);
  EXPECT_TRUE(Find<QCheckBox>(dialog, "ckbUTC")->isChecked());
  Find<QCheckBox>(dialog, "ckbUTC")->setChecked(false);
  ASSERT_TRUE(Ok(dialog));
  // A message at UTC has no other offset to go back to, unlike the cases above, which keep their
  // +02:00.
  EXPECT_EQ(dialog.SysLogMessage().UTCOffset(), LocalUtcOffset(Now()));
  // Only the offset changes; the moment stays 10:00 UTC.
  EXPECT_EQ(dialog.SysLogMessage().TimeStamp(), utc->TimeStamp());
}

// The result may differ from the current UTC time by one minute: stamps count in days, so 60
// seconds are 60 / 86400, about 0.0007. An error of one hour would be about 0.042 and fail
// clearly.
TEST_F(IETFMessageEditTest, TickingSetTimeOnAMessageWithoutTimeStampOffersTheCurrentTimeInUTC) {
  auto original = Sample();
  original->SetTimeStamp(NotSetTimeStamp);
  TfmIETFMessageEdit dialog(nullptr, original.get(), 1);
  EXPECT_FALSE(Find<QCheckBox>(dialog, "ckbSetTime")->isChecked());
  // Without a time stamp the date fields and the UTC box are locked until Set Time is ticked.
  EXPECT_FALSE(Find<QSpinBox>(dialog, "neYear")->isEnabled());
  EXPECT_FALSE(Find<QCheckBox>(dialog, "ckbUTC")->isEnabled());
  // A click also sends the clicked signal, as a user's click does; setChecked would send only
  // toggled.
  Find<QCheckBox>(dialog, "ckbSetTime")->click();
  ASSERT_TRUE(Ok(dialog));
  // Berlin is an hour or two off UTC: a local time read as UTC would show.
  EXPECT_NEAR(dialog.SysLogMessage().TimeStamp(), NowUTC(), 60.0 / 86400);
}

TEST_F(IETFMessageEditTest, ANewMessageTakesThisComputersOffsetUnlessUTCIsTicked) {
  // Without a message to edit, the dialog starts a new one.
  TfmIETFMessageEdit dialog(nullptr, nullptr, 1);
  // A new message carries the time of its making, at UTC.
  EXPECT_TRUE(Find<QCheckBox>(dialog, "ckbSetTime")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>(dialog, "ckbUTC")->isChecked());
  // Process, host and text must not be blank, or OK is refused before the offset can be checked.
  Find<QLineEdit>(dialog, "ebProcess")->setText("app");
  Find<QLineEdit>(dialog, "ebHost")->setText("host");
  Find<QLineEdit>(dialog, "ebText")->setText("text");
  Find<QCheckBox>(dialog, "ckbUTC")->setChecked(false);
  ASSERT_TRUE(Ok(dialog));
  EXPECT_EQ(dialog.SysLogMessage().UTCOffset(), LocalUtcOffset(Now()));
}

// The first message opens with the one-line field and the second, because of its CR LF, with the
// memo, so the heights are checked from both starting states.
TEST_F(IETFMessageEditTest, MultiLineOffReturnsTheFormToItsFirstHeight) {
  auto single = Parsed("<13>1 2023-05-01T10:00:00.000Z h app 1 M - one line");
  auto multi = Parsed("<13>1 2023-05-01T10:00:00.000Z h app 1 M - two\r\nlines");
  // The loop borrows plain pointers; the two messages above own the objects and outlive each
  // dialog.
  for (auto *message : {single.get(), multi.get()}) {
    SCOPED_TRACE(message->MessageContent());
    TfmIETFMessageEdit dialog(nullptr, message, 1);
    ExpectMultiLineHeights(dialog, "MultiLineCheckBox");
  }
}

TEST_F(IETFMessageEditTest, ProcessIdsAndMessageIds) {
  // An id left alone keeps its text, even when it is no number. Typing replaces it: 15 is stored
  // as "15", while 0 and "(3)" both end as "-", the wire's sign for no process id. Blanks around
  // the message id are trimmed, so " ID9 " becomes "ID9" and two blanks become empty.
  const struct {
    const char *wire;
    const char *typed; // nullptr: left alone
    const char *msgId;
    const char *storedId, *storedMsgId;
  } cases[] = {
      {"worker-7", nullptr, "M", "worker-7", "M"},
      {"worker-7", "15", "M", "15", "M"},
      // A number typed over the text id is a change, 0 (no id) too.
      {"worker-7", "0", "M", "-", "M"},
      {"42", "42", "M", "42", "M"},
      {"42", "0", "M", "-", "M"},
      {"42", "(3)", "M", "-", "M"},
      {"-", nullptr, "  ", "-", ""},
      {"-", "1234", " ID9 ", "1234", "ID9"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.wire) + " " + (c.typed ? c.typed : "untouched"));
    auto original = Parsed(std::string("<13>1 2023-05-01T10:00:00.000Z h app ") + c.wire + " M - t");
    TfmIETFMessageEdit dialog(nullptr, original.get(), 1);
    Show(dialog);
    // The edit shows the id as the wire carries it, as the grid does.
    EXPECT_EQ(Find<TNumericEdit>(dialog, "neProcessID")->text().toStdString(), c.wire);
    if (c.typed) {
      auto *id = Find<TNumericEdit>(dialog, "neProcessID");
      // The keys go to the edit only when it has the focus, and the selected old id is replaced by
      // the first one typed.
      id->setFocus();
      id->selectAll();
      QTest::keyClicks(id, c.typed);
    }
    Find<QLineEdit>(dialog, "ebMsgID")->setText(c.msgId);
    // Return is pressed while the number edit may still have the focus, so the typed id has to be
    // taken over without leaving the field first.
    Press(dialog, Qt::Key_Return);
    ASSERT_EQ(dialog.result(), QDialog::Accepted) << ::testing::PrintToString(Errors());
    EXPECT_EQ(dialog.SysLogMessage().Header().ProcessID(), c.storedId);
    EXPECT_EQ(dialog.SysLogMessage().Header().MessageID(), c.storedMsgId);
  }
}

TEST_F(IETFMessageEditTest, ChecksInTheirOrder) {
  // The error is the whole expected list of boxes: one refused OK shows one message, not one for
  // each field.
  struct Case {
    const char *name;
    int language;
    std::function<void(TfmIETFMessageEdit &)> change;
    const char *error;
  };
  // The cases below capture this helper and the next by reference, so both must be declared before
  // the table and live as long as it does.
  auto text = [](TfmIETFMessageEdit &d, const char *name, const char *value) {
    d.findChild<QLineEdit *>(name)->setText(value);
  };
  // The month is the combo box index, counted from 0: 0 is January, 1 February and 5 June.
  auto date = [](TfmIETFMessageEdit &d, int monthIndex, int day, int year) {
    d.findChild<QComboBox *>("cbMonth")->setCurrentIndex(monthIndex);
    d.findChild<QSpinBox *>("neDay")->setValue(day);
    d.findChild<QSpinBox *>("neYear")->setValue(year);
  };
  // Each case spoils one thing in a valid message, so the box must come from that check. The years
  // 0 and 10000 have to pass through the spin box unchanged: if it limited them to 1 and 9999, the
  // date would be valid and OK would succeed. Language 6 has no texts of its own and gets the
  // general wording "a process" instead of "a process name".
  const Case cases[] = {
      {"process blank", 1, [&](auto &d) { text(d, "ebProcess", " "); }, "You must enter a process name."},
      {"process blank, no language", 6, [&](auto &d) { text(d, "ebProcess", ""); },
       "You must enter a process."},
      {"host blank", 3, [&](auto &d) { text(d, "ebHost", ""); }, "Vous devez saisir un hôte."},
      {"text blank", 1, [&](auto &d) { text(d, "ebText", ""); }, "You must enter a message text."},
      {"no month", 1, [&](auto &d) { d.template findChild<QComboBox *>("cbMonth")->setCurrentIndex(-1); },
       "You must select a month."},
      // No leap-year stepping: the year is the one entered.
      {"29 February 2023", 1, [&](auto &d) { date(d, 1, 29, 2023); }, "You have selected an invalid date."},
      {"31 June", 1, [&](auto &d) { date(d, 5, 31, 2023); }, "You have selected an invalid date."},
      {"year 0", 1, [&](auto &d) { date(d, 0, 1, 0); }, "You have selected an invalid date."},
      {"year 10000", 1, [&](auto &d) { date(d, 0, 1, 10000); }, "You have selected an invalid date."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Boxes recorded for the previous case would otherwise be counted in this one.
    Answers->Asked.clear();
    auto original = Sample();
    TfmIETFMessageEdit dialog(nullptr, original.get(), c.language);
    Show(dialog);
    c.change(dialog);
    EXPECT_FALSE(Ok(dialog));
    EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
    // A refused OK must not leave part of the input in the message; the JSON text compares all the
    // fields it holds at once.
    EXPECT_EQ(dialog.SysLogMessage().AsJSONString(), original->AsJSONString());
  }
}

TEST_F(IETFMessageEditTest, StructuredDataListNewEditDelete) {
  auto original = Parsed("<165>1 2023-05-01T10:00:00.000Z h a - - [a@1 b=\"c\"] t");
  TfmIETFMessageEdit dialog(nullptr, original.get(), 1);
  Show(dialog);
  auto *list = List(dialog);

  // Queued first, because the command below returns only after the modal editor has closed.
  ScriptElement("exampleSDID@3427", R"(iut="3" eventSource="Application")");
  Find<QAction>(dialog, "ppmiNew")->trigger();
  // A new element goes to the end of the list, behind the existing one.
  EXPECT_EQ(Lines(dialog),
            (QStringList{"[a@1 b=\"c\"]", "[exampleSDID@3427 iut=\"3\" eventSource=\"Application\"]"}));

  // Edit opens the editor on the selected line.
  list->setCurrentRow(0);
  // The selected line is split for the editor: from [a@1 b="c"] the id edit gets a@1 and the pairs
  // edit gets b="c", without the brackets.
  Answers->ModalScripts.push_back([](QDialog &editor) {
    EXPECT_EQ(editor.findChild<QLineEdit *>("ebID")->text(), "a@1");
    EXPECT_EQ(editor.findChild<QLineEdit *>("ebNameValueList")->text(), "b=\"c\"");
    editor.findChild<QLineEdit *>("ebNameValueList")->setText("b=\"changed\"");
    editor.findChild<QPushButton *>("btnOK")->click();
  });
  Find<QAction>(dialog, "ppmiEdit")->trigger();
  EXPECT_EQ(List(dialog)->item(0)->text(), "[a@1 b=\"changed\"]");

  // Cancel in the editor changes nothing.
  Find<QAction>(dialog, "ppmiEdit")->trigger();
  // No script is queued for this command or the one before it, so neither editor is confirmed: the
  // count stays at 2 and no empty element is added.
  Find<QAction>(dialog, "ppmiNew")->trigger();
  EXPECT_EQ(list->count(), 2);

  // The list's own keys: Delete removes the selected line.
  list->setFocus();
  // Row 1 is the element added above. The key press goes to the list itself, not to the menu
  // command.
  list->setCurrentRow(1);
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(Lines(dialog), QStringList{"[a@1 b=\"changed\"]"});

  // None of the list commands so far may have shown an error box.
  EXPECT_TRUE(Errors().empty());
  ASSERT_TRUE(Ok(dialog));
  const TStructuredDataList &elements = dialog.SysLogMessage().StructuredData();
  // Stops here if the count is wrong, because the next line reads element 0.
  ASSERT_EQ(elements.Count(), 1);
  // The parameter's value comes without the quotes that surround it in the list line.
  EXPECT_EQ(elements[0].GetParamValue(0), "changed");
  // The whole line is compared, so the edit must leave the time, the Z, the empty ids and the text
  // as they were.
  EXPECT_EQ(dialog.SysLogMessage().EncodedMessage(),
            "<165>1 2023-05-01T10:00:00.000Z h a - - [a@1 b=\"changed\"] t");
}

TEST_F(IETFMessageEditTest, EditOrDeleteWithoutASelectedLineSaysSoInEveryLanguage) {
  auto original = Parsed("<165>1 2023-05-01T10:00:00.000Z h a - - [a@1 b=\"c\"] t");
  for (int language : {1, 2, 4}) {
    SCOPED_TRACE(language);
    Answers->Asked.clear();
    TfmIETFMessageEdit dialog(nullptr, original.get(), language);
    // The list holds a line, but none is selected in a newly opened dialog. The command has to
    // stop at the error box before it opens an editor, for which no script is queued.
    Find<QAction>(dialog, "ppmiEdit")->trigger();
    Find<QAction>(dialog, "ppmiDelete")->trigger();
    // One box for each command. The text is the same English sentence in all three languages
    // tested.
    EXPECT_EQ(Errors(), (std::vector<std::string>{"You must select a record.", "You must select a record."}));
    EXPECT_EQ(List(dialog)->count(), 1);
  }
}

TEST_F(IETFMessageEditTest, CancelLeavesTheMessageUntouchedAfterListEdits) {
  auto original = Parsed("<165>1 2023-05-01T10:00:00.000Z h a - - [a@1 b=\"c\"][d e=\"f\"] t");
  TfmIETFMessageEdit dialog(nullptr, original.get(), 1);
  Show(dialog);
  ScriptElement("n@2", "x=\"1\"");
  Find<QAction>(dialog, "ppmiNew")->trigger();
  List(dialog)->setCurrentRow(0);
  Find<QAction>(dialog, "ppmiDelete")->trigger();
  // Two lines, plus the new one, minus the deleted first: the count is 2 again, but the lines are
  // now [d e="f"] and [n@2 x="1"]. The count alone would not show the change, so the message is
  // compared below.
  EXPECT_EQ(List(dialog)->count(), 2);
  // Escape closes the dialog as Cancel does, and the edits made in the list are dropped with it.
  Press(dialog, Qt::Key_Escape);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(dialog.SysLogMessage().AsJSONString(), original->AsJSONString());
}

TEST_F(IETFMessageEditTest, TextLinesAndTheOverLongPlaceholder) {
  {
    // A lone LF stays in the one-line edit; CR LF opens the memo.
    auto lone = Sample("a\nb");
    TfmIETFMessageEdit dialog(nullptr, lone.get(), 1);
    EXPECT_FALSE(Find<QCheckBox>(dialog, "MultiLineCheckBox")->isChecked());
    auto crlf = Sample("a\r\nb");
    TfmIETFMessageEdit tall(nullptr, crlf.get(), 1);
    EXPECT_TRUE(Find<QCheckBox>(tall, "MultiLineCheckBox")->isChecked());
    // The memo separates its lines with a bare LF, whatever the message uses.
    EXPECT_EQ(Find<QPlainTextEdit>(tall, "memText")->toPlainText(), "a\nb");
    Find<QPlainTextEdit>(tall, "memText")->setPlainText("a\nb\nc");
    ASSERT_TRUE(Ok(tall));
    // On OK each LF of the memo becomes CR LF again, so the message gets its own kind of line
    // break back, also for the added line.
    EXPECT_EQ(tall.SysLogMessage().MessageContent(), "a\r\nb\r\nc");
  }
  {
    // A newly typed text replaces an over-long one.
    auto original = Sample(std::string(TMessageTextFields::MaxShownLength + 1, 'q'));
    TfmIETFMessageEdit dialog(nullptr, original.get(), 1);
    Show(dialog);
    auto *edit = Find<QLineEdit>(dialog, "ebText");
    // One character over the limit is enough: the edit shows a fixed notice in place of the text.
    EXPECT_EQ(edit->text(), TMessageTextFields::TooLongText);
    // Taking the focus clears the notice, so what is typed next does not get mixed with it.
    edit->setFocus();
    EXPECT_EQ(edit->text(), "");
    QTest::keyClicks(edit, "short now");
    // The typed text replaces the over-long one. If nothing had been typed, the original would
    // have to come back, as the first test checks.
    Press(dialog, Qt::Key_Return);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.SysLogMessage().MessageContent(), "short now");
  }
}

TEST_F(IETFMessageEditTest, CaptionsByLanguage) {
  const struct {
    int language;
    const char *caption, *msgId, *box, *newItem;
  } cases[] = {
      {0, "IETF Message", "Msg ID", "Structured Data", "New"},
      {1, "IETF MEssage", "Message ID", "Structured Data", "New"},
      {3, "Message IETF", "ID du message", "Données structurées", "Nouveau"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.language);
    // The captions do not depend on a message, so none is given.
    TfmIETFMessageEdit dialog(nullptr, nullptr, c.language);
    EXPECT_EQ(CaptionOf(&dialog), c.caption);
    EXPECT_EQ(CaptionOf(Find<QLabel>(dialog, "lbMsgID")), c.msgId);
    EXPECT_EQ(CaptionOf(Find<QWidget>(dialog, "gbStructuredData")), c.box);
    EXPECT_EQ(CaptionOf(Find<QAction>(dialog, "ppmiNew")), c.newItem);
    // This caption is the same in each of the languages tested, so it has no column in the table.
    EXPECT_EQ(CaptionOf(Find<QCheckBox>(dialog, "ckbUTC")), "UTC");
  }
}

} // namespace
