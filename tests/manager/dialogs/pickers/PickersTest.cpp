// The five pickers: what each refuses, what it hands back, what it remembers.
#include "manager/dialogs/NumericEdit.h"
#include "manager/dialogs/pickers/CategorySelect.h"
#include "manager/dialogs/pickers/CodeSelect.h"
#include "manager/dialogs/pickers/ProcessSettings.h"
#include "manager/dialogs/pickers/ReceiverSelect.h"
#include "manager/services/AnswerService.h"
#include "manager/services/StringTable.h"

#include "GuiTest.h"

#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "manager/services/QtText.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using TKind = TRecordingAnswerService::TKind;

// Exercises the dialogs that pick a severity, a facility, a category, a process or receivers,
// along with the numeric field used for the process ID. The common path is to fill a widget, press
// OK or a key, and then read either the refusal from Errors() or the accepted value from the
// dialog's getter. Process settings also pass through stored form keys, so that test empties them
// first and follows them from one dialog to the next. Language numbers without a translation, 0
// and 6 here, are used to reach the built-in English texts.
class PickersTest : public TGuiTest {};

TEST_F(PickersTest, SeverityAndFacilityListTheirNamesInCodeOrderAndRefuseNoChoice) {
  struct Case {
    int language;
    bool severity;
    std::string error;
  } cases[] = {{1, true, "You must select a severity."},
               {0, true, "You must select a severity."},
               {2, false, "Sie müssen eine Facility auswählen."},
               {6, false, "You must select a facility."}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.language) + (c.severity ? " severity" : " facility"));
    Answers->Asked.clear();
    // Held through the common base, so that one sequence of steps serves both pickers; only the
    // widget's name, the counts and the getter differ.
    std::unique_ptr<TfmCodeSelect> dialog;
    if (c.severity)
      dialog = std::make_unique<TfmSeveritySelect>(nullptr, c.language);
    else
      dialog = std::make_unique<TfmFacilitySelect>(nullptr, c.language);
    auto *list = Find<QComboBox>(*dialog, c.severity ? "cbSeverity" : "cbFacility");
    // The position in the list is the code itself, hence 8 severities (0 to 7) and 24 facilities
    // (0 to 23). Sorting the names or adding an entry in front would shift the codes handed back.
    ASSERT_EQ(list->count(), c.severity ? 8 : 24);
    EXPECT_EQ(list->itemText(0), c.severity ? "Emergency" : "Kernel");
    EXPECT_EQ(list->itemText(list->count() - 1), c.severity ? "Debug" : "LocalUseSeven");
    // The list starts without a choice, so the first OK has something to refuse; a preselected
    // entry would let a code through that nobody picked.
    EXPECT_EQ(list->currentIndex(), -1);
    Show(*dialog);
    dialog->btnOK()->click();
    EXPECT_TRUE(dialog->isVisible());
    if (c.language == 2) {
      // The German row, whatever its exact words: not the English literal.
      ASSERT_EQ(Errors().size(), 1u);
      EXPECT_EQ(Errors()[0], TStringTable::Row(2, static_cast<int>(TCodeSelectRow::FacilityMissing)));
    } else {
      EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
    }
    // Choosing in the same dialog after the refusal shows that it can still be accepted. 23 is the
    // last facility, so the upper end of the list is covered as well.
    list->setCurrentIndex(c.severity ? 6 : 23);
    dialog->btnOK()->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The cast tells which picker was built. Only two types are created above, so the static_cast
    // in the other branch always meets a facility picker.
    if (auto *severity = dynamic_cast<TfmSeveritySelect *>(dialog.get())) {
      EXPECT_EQ(severity->Severity(), 6);
    } else {
      EXPECT_EQ(static_cast<TfmFacilitySelect *>(dialog.get())->Facility(), 23);
    }
  }
}

TEST_F(PickersTest, CancelLeavesTheCodeUnset) {
  TfmSeveritySelect dialog(nullptr, 1);
  // A choice is made before cancelling, so that -1 below proves the code is taken over on OK and
  // not when the list changes.
  Find<QComboBox>(dialog, "cbSeverity")->setCurrentIndex(3);
  Show(dialog);
  // Escape rejects a QDialog, so this covers leaving by keyboard.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(dialog.Severity(), -1);
}

TEST_F(PickersTest, CategoryIsTrimmedAndABlankOneRefused) {
  struct Case {
    const char *typed;
    int language;
    bool accepted;
    // In the row for language 0 the expected error is an empty text, which still counts as one
    // message: the list compared holds one empty string and is not itself empty.
    std::string category, error;
  } cases[] = {{"  web tier  ", 1, true, "web tier", ""},
               {"   ", 1, false, "", "You must enter a category."},
               {"", 0, false, "", ""}, // no English literal: an empty box
               {"\tdb", 1, true, "db", ""}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    Answers->Asked.clear();
    TfmCategorySelect dialog(nullptr, c.language);
    Find<QLineEdit>(dialog, "ebCategory")->setText(c.typed);
    Show(dialog);
    dialog.btnOK()->click();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(dialog.Category(), c.category);
    } else {
      // The row with three blanks counts as blank because trimming comes before the check; without
      // that order it would be accepted as a category.
      EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
    }
  }
}

TEST_F(PickersTest, ProcessSettingsRememberTheNameAsTypedAndHandBackItTrimmed) {
  // Empties what an earlier run may have stored. The first dialog is expected to open with no name
  // and with 0.
  TUtilities::SetFormKey(TfmProcessSettings::SettingsSection, "Process", "");
  TUtilities::SetFormKey(TfmProcessSettings::SettingsSection, "ProcessID", "");
  struct Case {
    const char *name;
    const char *id;
    std::string process;
    int processId;
  } cases[] = {{"  sshd", "4711", "sshd", 4711},
               {"cron ", "(5)", "cron", -5},
               {"\tksh", "-12", "ksh", -12},
               {"x", "0", "x", 0}};
  // These carry the previous row's input forward, since each dialog has to open with what the one
  // before it stored. The second row therefore expects "  sshd" and 4711 before typing its own
  // values.
  std::string shownName;
  int shownId = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TfmProcessSettings dialog(nullptr, 1);
    Show(dialog);
    auto *name = Find<QLineEdit>(dialog, "ebProcessName");
    auto *id = Find<TNumericEdit>(dialog, "neProcessID");
    // What the last accept stored, blanks included.
    EXPECT_EQ(S(name->text()), shownName);
    EXPECT_EQ(id->value(), shownId);
    name->setText(c.name);
    // Types into the line edit inside the numeric field, not through setValue, so that the text
    // form is parsed: "(5)" has to arrive as -5.
    id->findChild<QLineEdit *>()->setText(c.id);
    // Return is pressed in the name field, so the number has to be read on acceptance without the
    // numeric field getting a key of its own.
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Process(), c.process);
    EXPECT_EQ(dialog.ProcessID(), c.processId);
    // The name is remembered as typed, although Process() gives it trimmed: "cron " is shown again
    // with its blank while the caller receives "cron".
    shownName = c.name;
    shownId = c.processId;
  }
  TfmProcessSettings dialog(nullptr, 1);
  Show(dialog);
  // The last row stored 0, which has to show as "0" and not as an empty field.
  EXPECT_EQ(Find<TNumericEdit>(dialog, "neProcessID")->text(), "0");
}

TEST_F(PickersTest, ProcessIdShowsANegativeValueInParentheses) {
  struct Case {
    // Parentheses stand for the minus sign, with blanks allowed inside them, so "( 7 )" gives -7.
    // A sign within parentheses would negate twice and is refused, as are empty text, empty
    // parentheses and trailing letters.
    const char *text;
    bool valid;
    int value;
  } cases[] = {{"(5)", true, -5},  {"-5", true, -5}, {"17", true, 17}, {"( 7 )", true, -7},
               {"(-5)", false, 0}, {"5x", false, 0}, {"()", false, 0}, {"", false, 0}};
  for (const auto &c : cases) {
    int value = 0;
    EXPECT_EQ(TNumericEdit::ParseValue(c.text, value), c.valid) << c.text;
    // The value is compared only after a successful parse; what a failed one leaves in it is not
    // laid down here.
    if (c.valid) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  TNumericEdit edit;
  // The way back from number to text uses the same notation, so the field can read again what it
  // shows: -42 becomes "(42)", which parses to -42.
  edit.setValue(-42);
  EXPECT_EQ(edit.text(), "(42)");
  edit.setValue(42);
  EXPECT_EQ(edit.text(), "42");
}

TEST_F(PickersTest, ReceiverPickerHandsBackTheTickedAddressesInListOrder) {
  // ReceiverLine joins name, host and port into the one line the picker works on. The name "c d"
  // holds a blank, so the address cannot be found by splitting at the first blank.
  const std::vector<std::string> lines = {TfmReceiverSelect::ReceiverLine("a", "10.0.0.1", 514),
                                          TfmReceiverSelect::ReceiverLine("b", "10.0.0.2", 601),
                                          TfmReceiverSelect::ReceiverLine("c d", "host.example", 6514)};
  TfmReceiverSelect dialog(nullptr, lines, 1);
  auto *list = Find<QListWidget>(dialog, "ckReceivers");
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(0)->text(), "a (10.0.0.1:514)");
  EXPECT_EQ(list->item(1)->text(), "b (10.0.0.2:601)");
  EXPECT_EQ(list->item(2)->text(), "c d (host.example:6514)");
  Show(dialog);
  // Nothing is ticked yet, so the first OK must be refused.
  dialog.btnOK()->click();
  EXPECT_EQ(Errors(), std::vector<std::string>{"You must select a Syslog receiver."});
  // Ticked b first, then a: the answer keeps the list's order.
  list->item(1)->setCheckState(Qt::Checked);
  list->item(0)->setCheckState(Qt::Checked);
  dialog.btnOK()->click();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  // Only "host:port" is handed back; the name and the parentheses of the shown line are gone, and
  // the third receiver is missing because it was never ticked.
  EXPECT_EQ(dialog.SelectedHosts(), (std::vector<std::string>{"10.0.0.1:514", "10.0.0.2:601"}));
}

// A ticked receiver whose "host:port" does not read is refused in the
// picker, with the reason in the dialog's language.
TEST_F(PickersTest, ReceiverPickerRefusesATickedReceiverItCouldNotSendTo) {
  // One usable receiver and two that do not read: an IPv4 part with a leading zero, and a port
  // above 65535, the highest there is.
  const std::vector<std::string> lines = {TfmReceiverSelect::ReceiverLine("ok", "10.0.0.1", 514),
                                          TfmReceiverSelect::ReceiverLine("lead", "127.0.0.010", 514),
                                          TfmReceiverSelect::ReceiverLine("wide", "h", 70000)};
  TfmReceiverSelect dialog(nullptr, lines, 2);
  auto *list = Find<QListWidget>(dialog, "ckReceivers");
  Show(dialog);
  // The usable receiver stays ticked throughout, so each refusal shows that one bad entry stops
  // the whole selection.
  list->item(0)->setCheckState(Qt::Checked);
  list->item(1)->setCheckState(Qt::Checked);
  dialog.btnOK()->click();
  list->item(1)->setCheckState(Qt::Unchecked);
  list->item(2)->setCheckState(Qt::Checked);
  dialog.btnOK()->click();
  // Both refusals are in the list because nothing is cleared between the two clicks. Each message
  // starts with the receiver's shown line, which tells the operator which entry to untick.
  EXPECT_EQ(Errors(), (std::vector<std::string>{"lead (127.0.0.010:514): " + RowText(2, 580),
                                                "wide (h:70000): " + FormatRow(RowText(2, 570).c_str(),
                                                                               std::string("\"70000\""))}));
  EXPECT_TRUE(dialog.isVisible());
  // Not even the usable address may be given back after a refusal; a caller would otherwise see a
  // partial selection.
  EXPECT_TRUE(dialog.SelectedHosts().empty());
  // With the last bad entry unticked the same dialog is accepted. Bad receivers may thus stand in
  // the list as long as they are not ticked.
  list->item(2)->setCheckState(Qt::Unchecked);
  dialog.btnOK()->click();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.SelectedHosts(), std::vector<std::string>{"10.0.0.1:514"});
}

TEST_F(PickersTest, ReceiverPickerWithoutReceiversOrLanguageShowsTheEnglishFallback) {
  TfmReceiverSelect dialog(nullptr, {}, 0);
  EXPECT_EQ(dialog.windowTitle(), "Receivers");
  EXPECT_EQ(dialog.gbModal()->title(), "Select Recievers");
  Show(dialog);
  // Clicked twice to show that a refusal changes nothing: the dialog stays open and gives the same
  // message again. The built-in wording differs from that of language 1, "You must select a Syslog
  // receiver."
  dialog.btnOK()->click();
  dialog.btnOK()->click();
  EXPECT_EQ(Errors(), (std::vector<std::string>{"You must select at least one receiver.",
                                                "You must select at least one receiver."}));
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(PickersTest, CaptionsComeFromTheLanguageOrStayBuiltIn) {
  struct Case {
    // Language 6 has to behave exactly like 0, so an unknown number ends in the built-in captions
    // and not in empty ones. The built-in "&Cancel" carries the ampersand that Qt turns into a
    // keyboard shortcut; the translated captions are expected without one.
    int language;
    std::string caption, box, cancel;
  } cases[] = {{0, "Process Settings", "Enter Process Settings", "&Cancel"},
               {1, "Set Process", "Details", "Cancel"},
               {2, TStringTable::Row(2, 218), TStringTable::Row(2, 101), "Abbrechen"},
               {6, "Process Settings", "Enter Process Settings", "&Cancel"}};
  for (const auto &c : cases) {
    TfmProcessSettings dialog(nullptr, c.language);
    // The language is added to each check because this loop sets no trace; without it a failure
    // would not tell which row it came from.
    EXPECT_EQ(CaptionOf(&dialog), c.caption) << c.language;
    EXPECT_EQ(CaptionOf(dialog.gbModal()), c.box) << c.language;
    EXPECT_EQ(CaptionOf(dialog.btnCancel()), c.cancel) << c.language;
  }
}

} // namespace
