// The host assignment dialog: first use, remembered settings, the id checks of
// the host-name page, the octet edits' focus walk and the five languages.
#include "manager/dialogs/generators/SetHost.h"

#include "GuiTest.h"
#include "foundation/Utilities.h"
#include "foundation/platform/FormKeyStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The tests work a real TfmSetHost as an operator would: controls are found by object name, filled
// or typed into, and OK or Return is pressed. The outcome is read from the dialog's accessors,
// from Errors() and from the stored settings. Each test starts without the settings file, so its
// first dialog opens in the first-use state, and remembering is tested by opening a second dialog
// within the same test. Renaming a control or changing its widget type breaks the lookups here.
class SetHostTest : public TGuiTest {
protected:
  // Without this, settings saved by an accepted dialog in one test would fill the boxes in the
  // next. A file that does not exist is no error; remove() then just returns false.
  void SetUp() override { std::filesystem::remove(TFormKeyStore().FileName()); }

  // Builds each object name from the prefix and a letter, so "neStart" with {10, 0, 0, 254} sets
  // neStartA to 10 and neStartD to 254. The list must not hold more than four values, as there are
  // only four letters.
  static void SetOctets(QDialog &dialog, const char *prefix, std::initializer_list<int> values) {
    const char *letters[] = {"A", "B", "C", "D"};
    int i = 0;
    for (int value : values)
      Find<QSpinBox>(dialog, (std::string(prefix) + letters[i++]).c_str())->setValue(value);
  }
  // Types each character into whichever control has the focus at that moment.
  static void Type(const char *text) {
    // The focus is looked up again for each character because a third digit or a dot moves it in
    // the middle of the text.
    for (const char *c = text; *c; ++c)
      QTest::keyClick(QApplication::focusWidget(), *c);
  }
};

TEST_F(SetHostTest, FirstUseShowsTheAddressPageWithRandomAndNothingElse) {
  // The second argument picks the language: 1 here, while GermanCaptions below passes 2.
  TfmSetHost dialog(nullptr, 1);
  Show(dialog);
  EXPECT_EQ(Find<QTabWidget>(dialog, "pcHost")->currentIndex(), TfmSetHost::AddressPage);
  for (const char *name :
       {"neStartA", "neStartB", "neStartC", "neStartD", "neEndA", "neEndB", "neEndC", "neEndD"})
    EXPECT_EQ(Find<QSpinBox>(dialog, name)->value(), 0) << name;
  EXPECT_TRUE(Find<QRadioButton>(dialog, "rbRandom")->isChecked());
  EXPECT_EQ(Find<QLineEdit>(dialog, "ebHost")->text(), "");
  EXPECT_FALSE(Find<QCheckBox>(dialog, "ckbAppendID")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>(dialog, "ckbPad")->isChecked());
  // The typing test further down relies on this: its first character goes to whatever has the
  // focus after opening.
  EXPECT_EQ(QApplication::focusWidget(), Find<QSpinBox>(dialog, "neStartA"));
}

TEST_F(SetHostTest, ThreeDigitsMoveTheFocusToTheNextOctet) {
  TfmSetHost dialog(nullptr, 1);
  Show(dialog);
  auto *first = Find<QSpinBox>(dialog, "neStartA");
  first->setFocus();
  // Selecting the text lets the typed digits replace the 0 in the box instead of joining it.
  first->selectAll();
  // Two digits leave the focus where it is, since 19 may still become 192; the third digit
  // completes the octet.
  QTest::keyClicks(first, "19");
  EXPECT_EQ(QApplication::focusWidget(), first);
  QTest::keyClicks(first, "2");
  EXPECT_EQ(QApplication::focusWidget(), Find<QSpinBox>(dialog, "neStartB"));
  // The last start octet hands over to the first end octet.
  auto *fourth = Find<QSpinBox>(dialog, "neStartD");
  fourth->setFocus();
  fourth->selectAll();
  QTest::keyClicks(fourth, "100");
  EXPECT_EQ(QApplication::focusWidget(), Find<QSpinBox>(dialog, "neEndA"));
}

// What the operator types into the octet that has the focus when the dialog
// opens, and the addresses the boxes then hold.
TEST_F(SetHostTest, TypedOctetsAndAddressesFillTheBoxesInTurn) {
  const struct {
    const char *typed;
    const char *start, *end;
  } cases[] = {
      {"10.0.0.12", "10.0.0.12", "0.0.0.0"},
      // Three digits move on by themselves; the "." after them is not a second move.
      {"192.168.1.1", "192.168.1.1", "0.0.0.0"},
      {"192.168.001.010", "192.168.1.10", "0.0.0.0"},
      // The start's last octet hands over to the end's first.
      {"10.0.0.1.10.0.0.9", "10.0.0.1", "10.0.0.9"},
      {"1.2.3.4.5.6.7.8", "1.2.3.4", "5.6.7.8"},
      // Out of range: clamped to 255 where it is typed, and the focus moves on.
      {"300.256.0.999", "255.255.0.255", "0.0.0.0"},
      // Two dots in a row leave the skipped octet as it was.
      {"7..9", "7.0.9.0", "0.0.0.0"},
      // The last octet has no next one.
      {"1.2.3.4.5.6.7.8.", "1.2.3.4", "5.6.7.8"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    // An accepted case stores its addresses, and the next dialog would open with them, while the
    // rows expect untouched octets to read 0.
    std::filesystem::remove(TFormKeyStore().FileName());
    TfmSetHost dialog(nullptr, 1);
    Show(dialog);
    ASSERT_EQ(QApplication::focusWidget(), Find<QSpinBox>(dialog, "neStartA"));
    // Drops what earlier cases left behind, so that Errors() below counts this case alone.
    Answers->Asked.clear();
    Type(c.typed);
    Press(dialog, Qt::Key_Return);
    EXPECT_EQ(dialog.StartIP(), c.start);
    EXPECT_EQ(dialog.EndIP(), c.end);
    // A range that runs backwards is refused, and the dialog keeps it.
    uint32_t start = 0, end = 0;
    ASSERT_TRUE(TUtilities::TryDottedQuadToUInt32(c.start, start));
    ASSERT_TRUE(TUtilities::TryDottedQuadToUInt32(c.end, end));
    EXPECT_EQ(dialog.result(), end < start ? QDialog::Rejected : QDialog::Accepted);
    EXPECT_EQ(Errors().size(), end < start ? 1u : 0u);
  }
}

TEST_F(SetHostTest, AnOctetTypedPastItsRangeReads255AndTheFocusMovesOn) {
  TfmSetHost dialog(nullptr, 1);
  Show(dialog);
  for (const char *typed : {"300", "256", "999"}) {
    SCOPED_TRACE(typed);
    auto *first = Find<QSpinBox>(dialog, "neStartA");
    // One dialog serves all three entries, so each round has to go back to the first octet and
    // select the 255 left by the round before.
    first->setFocus();
    first->selectAll();
    QTest::keyClicks(first, typed);
    EXPECT_EQ(first->value(), 255);
    // The text is checked beside the value because a spin box can show typed characters that
    // differ from the value it holds.
    EXPECT_EQ(first->text(), "255");
    EXPECT_EQ(QApplication::focusWidget(), Find<QSpinBox>(dialog, "neStartB"));
  }
}

TEST_F(SetHostTest, AddressPageAcceptsAndIsRememberedForTheNextDialog) {
  {
    // The inner block destroys the first dialog before the second is created, so the second can
    // get its values only from what was stored.
    TfmSetHost dialog(nullptr, 1);
    Show(dialog);
    SetOctets(dialog, "neStart", {10, 0, 0, 254});
    SetOctets(dialog, "neEnd", {10, 0, 1, 1});
    Find<QRadioButton>(dialog, "rbSequential")->setChecked(true);
    // The name belongs to the page not in use, yet it is stored as well, with its blanks kept.
    Find<QLineEdit>(dialog, "ebHost")->setText(" web ");
    dialog.btnOK()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.IsHostName());
    EXPECT_EQ(dialog.StartIP(), "10.0.0.254");
    EXPECT_EQ(dialog.EndIP(), "10.0.1.1");
    EXPECT_FALSE(dialog.Random());
    EXPECT_EQ(dialog.HostName(), " web ");
    EXPECT_FALSE(dialog.AppendID());
    EXPECT_EQ(dialog.IDRangeStart(), 0);
  }
  // Reading the keys directly checks what was written, apart from how a new dialog loads it.
  // Random is stored as "0" because Sequential was chosen.
  EXPECT_EQ(TUtilities::GetFormKey(TfmSetHost::SettingsSection, "Random"), "0");
  EXPECT_EQ(TUtilities::GetFormKey(TfmSetHost::SettingsSection, "StartD"), "254");
  TfmSetHost again(nullptr, 1);
  Show(again);
  EXPECT_EQ(Find<QSpinBox>(again, "neStartD")->value(), 254);
  EXPECT_EQ(Find<QSpinBox>(again, "neEndC")->value(), 1);
  EXPECT_TRUE(Find<QRadioButton>(again, "rbSequential")->isChecked());
  EXPECT_EQ(Find<QLineEdit>(again, "ebHost")->text(), " web ");
}

// Error is the complete message, compared word for word with the one the dialog gives.
struct TIdCase {
  const char *Name;
  int Start;
  int End;
  const char *Error; // empty: accepted
};

// WithParamInterface adds GetParam() to the existing fixture, so SetUp() and the helpers stay in
// use. TestWithParam would bring in a second ::testing::Test base.
class SetHostIds : public SetHostTest, public ::testing::WithParamInterface<TIdCase> {};

TEST_P(SetHostIds, HostNamePageChecksTheIds) {
  const auto &c = GetParam();
  TfmSetHost dialog(nullptr, 1);
  Show(dialog);
  Find<QTabWidget>(dialog, "pcHost")->setCurrentIndex(TfmSetHost::HostNamePage);
  Find<QLineEdit>(dialog, "ebHost")->setText("web");
  // Ticking Append ID is what brings the id checks into play; without it OK accepts ids of 0, as
  // UncheckingAppendIdClearsAndDisablesTheIds shows.
  Find<QCheckBox>(dialog, "ckbAppendID")->setChecked(true);
  Find<QSpinBox>(dialog, "neStartFrom")->setValue(c.Start);
  Find<QSpinBox>(dialog, "neEndAt")->setValue(c.End);
  Find<QCheckBox>(dialog, "ckbPad")->setChecked(true);
  dialog.btnOK()->click();
  if (std::string(c.Error).empty()) {
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.IsHostName());
    EXPECT_TRUE(dialog.AppendID());
    EXPECT_EQ(dialog.IDRangeStart(), c.Start);
    EXPECT_EQ(dialog.IDRangeEnd(), c.End);
    EXPECT_TRUE(dialog.PadID());
  } else {
    // Comparing the whole list also proves that a single message appeared, even when an entry
    // breaks two rules.
    EXPECT_EQ(Errors(), std::vector<std::string>{c.Error});
    EXPECT_TRUE(dialog.isVisible());
    // Nothing is remembered from a refused entry.
    EXPECT_EQ(TUtilities::GetFormKey(TfmSetHost::SettingsSection, "AppendID"), "");
  }
}

// EndZero, 1 to 0, is reversed as well, yet the message about the end value is expected, so the
// minimum checks must run before the order check. EqualIds is a range of one id and is accepted.
INSTANTIATE_TEST_SUITE_P(Dialog, SetHostIds,
                         ::testing::Values(TIdCase{"Accepted", 8, 10, ""}, TIdCase{"EqualIds", 3, 3, ""},
                                           TIdCase{"StartZero", 0, 3, "Start value must at least 1."},
                                           TIdCase{"EndZero", 1, 0, "End value must at least 1."},
                                           TIdCase{"Reversed", 5, 3,
                                                   "Start value must at less than or equal to end value."}),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST_F(SetHostTest, AReversedAddressRangeIsRefusedAndTheDialogKeepsIt) {
  for (const char *order : {"rbSequential", "rbRandom"}) {
    SCOPED_TRACE(order);
    // The second round would otherwise still find the message from the first in Errors().
    Answers->Asked.clear();
    TfmSetHost dialog(nullptr, 1);
    Show(dialog);
    // All eight octets and the order are set in each round, because the first round ends with an
    // accepted dialog whose settings the second one loads.
    SetOctets(dialog, "neStart", {10, 0, 0, 9});
    SetOctets(dialog, "neEnd", {10, 0, 0, 1});
    Find<QRadioButton>(dialog, order)->setChecked(true);
    // Return goes to the dialog itself rather than to a control, and has the effect of OK.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Start address greater than end address"});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Find<QSpinBox>(dialog, "neStartD")->value(), 9);
    EXPECT_EQ(Find<QSpinBox>(dialog, "neEndD")->value(), 1);
    EXPECT_TRUE(Find<QRadioButton>(dialog, order)->isChecked());
    // Put right, it is taken.
    SetOctets(dialog, "neEnd", {10, 0, 0, 20});
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.StartIP(), "10.0.0.9");
    EXPECT_EQ(dialog.EndIP(), "10.0.0.20");
  }
}

TEST_F(SetHostTest, UncheckingAppendIdClearsAndDisablesTheIds) {
  TfmSetHost dialog(nullptr, 1);
  Show(dialog);
  auto *append = Find<QCheckBox>(dialog, "ckbAppendID");
  append->setChecked(true);
  Find<QSpinBox>(dialog, "neStartFrom")->setValue(4);
  Find<QCheckBox>(dialog, "ckbPad")->setChecked(true);
  // Unchecking must undo what was entered: the start id goes from 4 back to 0 and the pad tick is
  // removed, not merely greyed out.
  append->setChecked(false);
  EXPECT_FALSE(Find<QSpinBox>(dialog, "neStartFrom")->isEnabled());
  EXPECT_EQ(Find<QSpinBox>(dialog, "neStartFrom")->value(), 0);
  EXPECT_FALSE(Find<QCheckBox>(dialog, "ckbPad")->isChecked());
  // Without Append ID the host-name page hands out the base name alone.
  Find<QTabWidget>(dialog, "pcHost")->setCurrentIndex(TfmSetHost::HostNamePage);
  Find<QLineEdit>(dialog, "ebHost")->setText("web");
  dialog.btnOK()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.IsHostName());
  // A start and end of 0 is the pair for which THostnameGenerator hands out the base name without
  // a number.
  EXPECT_EQ(dialog.IDRangeStart(), 0);
  EXPECT_EQ(dialog.IDRangeEnd(), 0);
}

TEST_F(SetHostTest, HostNamePageIsRememberedWithItsIds) {
  {
    TfmSetHost dialog(nullptr, 1);
    Show(dialog);
    Find<QTabWidget>(dialog, "pcHost")->setCurrentIndex(TfmSetHost::HostNamePage);
    Find<QCheckBox>(dialog, "ckbAppendID")->setChecked(true);
    Find<QSpinBox>(dialog, "neStartFrom")->setValue(8);
    Find<QSpinBox>(dialog, "neEndAt")->setValue(10);
    dialog.btnOK()->click();
  }
  TfmSetHost again(nullptr, 1);
  Show(again);
  EXPECT_EQ(Find<QTabWidget>(again, "pcHost")->currentIndex(), TfmSetHost::HostNamePage);
  EXPECT_TRUE(Find<QCheckBox>(again, "ckbAppendID")->isChecked());
  // Loading must enable the id boxes as well as tick Append ID; otherwise the remembered ids would
  // show but could not be edited.
  EXPECT_TRUE(Find<QSpinBox>(again, "neStartFrom")->isEnabled());
  EXPECT_EQ(Find<QSpinBox>(again, "neStartFrom")->value(), 8);
  EXPECT_EQ(Find<QSpinBox>(again, "neEndAt")->value(), 10);
  EXPECT_FALSE(Find<QCheckBox>(again, "ckbPad")->isChecked());
}

// The dialog is not shown, so the captions must already be in place once it is constructed. One
// caption is compared exactly; the others need only be filled in or differ from the English text,
// which leaves their wording free to change.
TEST_F(SetHostTest, GermanCaptions) {
  TfmSetHost dialog(nullptr, 2);
  EXPECT_EQ(CaptionOf(dialog.btnCancel()), "Abbrechen");
  EXPECT_FALSE(CaptionOf(&dialog).empty());
  EXPECT_NE(CaptionOf(dialog.findChild<QCheckBox *>("ckbAppendID")), "Append ID");
}

} // namespace
