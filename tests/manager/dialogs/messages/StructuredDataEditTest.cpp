// The structured-data editor and the SD-ID picker: the two texts made into one
// element, the checks, the hint that follows the SD-ID, and the picker's
// remembered choice.
#include "GuiTest.h"

#include "manager/dialogs/messages/INAStructuredDataIDSelect.h"
#include "manager/dialogs/messages/StructuredDataEdit.h"

#include "foundation/Utilities.h"
#include "manager/services/QtText.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <vector>

namespace {

// Drives the structured-data editor and its SD-ID picker through their own widgets: a test sets
// texts, presses a key or clicks, then compares the returned element, its wire text or the
// messages shown. Refusals are read through Errors(), so loops that compare them clear
// Answers->Asked before each row. The picker opens from inside the editor's click, which is why a
// function that operates and closes it is queued in Answers->ModalScripts beforehand. The picker's
// last choice lives in a form key outside the dialogs; the fixture's constructor empties it, and
// tests about remembering write or read it themselves.
class StructuredDataEditTest : public TGuiTest {
protected:
  StructuredDataEditTest() {
    // GoogleTest builds a new fixture for each test, so this runs before every test body. A choice
    // stored by one test would otherwise still be there for the next, and the picker test that
    // expects timeQuality at first opening would depend on the order of the tests.
    TUtilities::SetFormKey(TfmINAStructuredDataIDSelect::FormSection, "Selected", "");
  }

  static std::vector<std::pair<std::string, std::string>> Params(const TStructuredData &element) {
    std::vector<std::pair<std::string, std::string>> params;
    for (int i = 0; i < element.Count(); ++i)
      params.emplace_back(element.GetParamName(i), element.GetParamValue(i));
    return params;
  }
  // Looks an item up by its visible text, so a test names the SD-ID itself and not an object name.
  // ADD_FAILURE is used because the ASSERT_ macros return without a value and do not compile in a
  // function that has to return a pointer.
  static QRadioButton *Item(QDialog &picker, const char *text) {
    for (auto *item : picker.findChildren<QRadioButton *>())
      if (item->text() == text)
        return item;
    ADD_FAILURE() << "no item " << text;
    return nullptr;
  }
};

// What the operator types, against the element the dialog gives back and its
// wire text, or the refusal it shows (the dialog then stays open with the
// typed texts).
TEST_F(StructuredDataEditTest, TypedTextsGiveExactlyThatElementOrAReason) {
  // Only the common tail of the message. Each refused row puts the subject in front, so the ID
  // "a@" is expected as "The ID a@ is not valid: ..." and the text has to quote exactly what was
  // typed.
  const std::string badId =
      "is not valid: an SD-ID has 1 to 32 printable ASCII characters other than blank, =, ] "
      "and \", and a custom ID ends in @ and an enterprise number.";
  const std::string badName =
      "is not valid: a name has 1 to 32 printable ASCII characters other than blank, =, ] and \".";
  const std::string notAPair = " is not a name-value pair: write name=\"value\".";
  const std::string quote =
      " holds a double quote that is not escaped: write \\\" for a double quote inside a value.";
  // One character over the limit of 32. The whole string is refused both as an ID and as a
  // parameter name, while substr(1) cuts it to 32 and gives the longest ID that is accepted.
  const std::string thirtyThree(33, 'n');
  // The raw strings hold backslashes as typed. In a="ends in \" the last quote is escaped, so the
  // value never closes. In bs="c:\dir" the backslash precedes an ordinary letter and stands for
  // itself; the wire text doubles it, just as it does for the typed c:\\dir.
  const struct {
    std::string id, pairs;
    std::string wire;  // the element given back, or empty when refused
    std::string value; // its first parameter's value
    std::string error;
  } cases[] = {
      {"exampleSDID@3427", R"(iut="3" eventSource="Application")",
       R"([exampleSDID@3427 iut="3" eventSource="Application"])", "3", ""},
      {"  timeQuality ", R"( tzKnown="1"   isSynced="0" )", R"([timeQuality tzKnown="1" isSynced="0"])", "1",
       ""},
      {"origin", R"(ip="192.0.2.1" ip="192.0.2.129")", R"([origin ip="192.0.2.1" ip="192.0.2.129"])",
       "192.0.2.1", ""},
      {"a@2147483647", R"(msg="two words" empty="")", R"([a@2147483647 msg="two words" empty=""])",
       "two words", ""},
      // An enterprise number may be 0, exceed 32 bits, and go on in dotted parts.
      {"a@2147483648", R"(a="1")", R"([a@2147483648 a="1"])", "1", ""},
      {"x@0", R"(a="1")", R"([x@0 a="1"])", "1", ""},
      {"x@32473.1.2", R"(a="1")", R"([x@32473.1.2 a="1"])", "1", ""},
      // Escapes are read once and written once.
      {"a@1", R"(q="say \"hi\"")", R"([a@1 q="say \"hi\""])", R"(say "hi")", ""},
      {"a@1", R"(bs="c:\\dir")", R"([a@1 bs="c:\\dir"])", R"(c:\dir)", ""},
      {"a@1", R"(bs="c:\dir")", R"([a@1 bs="c:\\dir"])", R"(c:\dir)", ""},
      {"a@1", R"(b="x\]y" c="x]y")", R"([a@1 b="x\]y" c="x\]y"])", "x]y", ""},
      {"a@1", R"(u="Grüße" n@x="1")", R"([a@1 u="Grüße" n@x="1"])", "Grüße", ""},
      {thirtyThree.substr(1), R"(a="1")", "[" + thirtyThree.substr(1) + R"( a="1"])", "1", ""},
      // RFC 5424 takes a backslash in an SD-NAME.
      {R"(a\b)", R"(a="1")", R"([a\b a="1"])", "1", ""},
      {R"(x\)", R"(n\x="1")", R"([x\ n\x="1"])", "1", ""},
      // Refused.
      {"   ", R"(a="1")", "", "", "You must enter an ID."},
      {"a@1", "   ", "", "", "You must enter at least one name-value pair."},
      {"weird id]x", R"(a="1")", "", "", "The ID weird id]x " + badId},
      {"a]x", R"(a="1")", "", "", "The ID a]x " + badId},
      {"a@not-a-number", R"(a="1")", "", "", "The ID a@not-a-number " + badId},
      {"a@", R"(a="1")", "", "", "The ID a@ " + badId},
      {"@1", R"(a="1")", "", "", "The ID @1 " + badId},
      {"a@0123", R"(a="1")", "", "", "The ID a@0123 " + badId},
      {"a@1.", R"(a="1")", "", "", "The ID a@1. " + badId},
      {"a=b", R"(a="1")", "", "", "The ID a=b " + badId},
      {thirtyThree, R"(a="1")", "", "", "The ID " + thirtyThree + " " + badId},
      {"a@1", R"(q="say "hi" now")", "", "", "The value of q" + quote},
      {"a@1", R"(a="1"b="2")", "", "", "The value of a" + quote},
      {"a@1", R"(a="1" foo bar)", "", "", "foo" + notAPair},
      {"a@1", R"(x=1)", "", "", "x=1" + notAPair},
      {"a@1", R"(="orphan")", "", "", "=\"orphan\"" + notAPair},
      {"a@1", R"(a="unclosed)", "", "", "The value of a has no closing double quote."},
      {"a@1", R"(a="ends in \")", "", "", "The value of a has no closing double quote."},
      {"a@1", R"(n]x="1")", "", "", "The parameter name n]x " + badName},
      {"a@1", thirtyThree + R"(="1")", "", "", "The parameter name " + thirtyThree + " " + badName},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id + " / " + c.pairs);
    // Errors() is compared as a whole list further down, so a message left from an earlier row
    // would fail this one.
    Answers->Asked.clear();
    // A null element means there is nothing to edit: both texts come from the row alone.
    TfmStructuredDataEdit dialog(nullptr, 1, nullptr);
    Show(dialog);
    auto *id = Find<QLineEdit>(dialog, "ebID");
    auto *pairs = Find<QLineEdit>(dialog, "ebNameValueList");
    id->setText(Q(c.id));
    pairs->setText(Q(c.pairs));
    // Accepts by keyboard; the other editor tests click the OK button, so both ways in are
    // covered.
    Press(dialog, Qt::Key_Return);
    // The expected message alone decides the branch. Refused rows leave wire and value empty, and
    // those two are not compared for them.
    if (!c.error.empty()) {
      // Equality with a one-element list also proves that a refusal shows a single message, even
      // where the ID and the pairs are both open to check.
      EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
      EXPECT_TRUE(dialog.isVisible());
      // The typed text has to survive a refusal unchanged, blanks included: the row with three
      // blanks as its ID still shows three blanks, so trimming must not be written back to the
      // field.
      EXPECT_EQ(S(id->text()), c.id);
      EXPECT_EQ(S(pairs->text()), c.pairs);
      // A refused text must not leave half an element behind. For a="1" foo bar the first pair
      // reads well, yet no parameter may be kept.
      EXPECT_EQ(dialog.StructuredData().Count(), 0);
      continue;
    }
    EXPECT_TRUE(Errors().empty());
    // An ASSERT, because the checks below read the element that only an accepted dialog gives
    // back.
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    // The wire text is rebuilt and not copied from the fields: the ID is trimmed and pairs are
    // parted by one blank, so "  timeQuality " with widely spaced pairs becomes [timeQuality
    // tzKnown="1" isSynced="0"].
    EXPECT_EQ(dialog.StructuredData().EncodedValue(), c.wire);
    // Checks the value behind the escapes. For q="say \"hi\"" the wire keeps the backslashes while
    // the parameter holds say "hi"; comparing the wire alone would miss a value that was stored
    // still escaped.
    EXPECT_EQ(dialog.StructuredData().GetParamValue(0), c.value);
    // What the editor takes, the message sends.
    EXPECT_TRUE(dialog.StructuredData().IsValid());
  }
}

// Walks the same refusals through the languages, with one fault per row. Number 0 selects no
// translation and is expected to give the English text.
TEST_F(StructuredDataEditTest, RefusalsComeInTheDialogsLanguage) {
  const struct {
    int language;
    const char *id, *pairs;
    std::string error;
  } cases[] = {
      {2, "x@1", "", "Sie müssen mindestens ein Name-Wert-Paar eingeben."},
      {2, "x y", R"(a="1")", "Die ID x y ist ungültig"},
      {3, "x@1", "bare", "bare n'est pas une paire nom-valeur"},
      {4, "x@1", R"(a="b"c")", "Il valore di a contiene delle virgolette"},
      {5, "x@1", R"(a="b)", "De waarde van a heeft geen afsluitend aanhalingsteken."},
      {0, "x@1", R"(a]="1")", "The parameter name a] is not valid"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.error);
    Answers->Asked.clear();
    TfmStructuredDataEdit dialog(nullptr, c.language, nullptr);
    Find<QLineEdit>(dialog, "ebID")->setText(c.id);
    Find<QLineEdit>(dialog, "ebNameValueList")->setText(c.pairs);
    dialog.btnOK()->click();
    // Guards the index in the next check: with no message at all, Errors()[0] would read past the
    // end of the list.
    ASSERT_EQ(Errors().size(), 1u);
    // rfind with position 0 can match only at the very start, so this is a "starts with" test. The
    // table can then hold just the opening words, such as "Die ID x y ist ungültig", without the
    // long rule that follows them.
    EXPECT_EQ(Errors()[0].rfind(c.error, 0), 0u) << Errors()[0];
    EXPECT_NE(dialog.result(), QDialog::Accepted);
  }
}

TEST_F(StructuredDataEditTest, OpensOnAnElementAndGivesItBackWhenLeftAlone) {
  // Left alone, an element is given back as it came, even one the editor
  // would refuse as typed (built field by field: no reader takes it).
  std::vector<TStructuredData> elements(3);
  elements[0].SetEncodedValue(R"([exampleSDID@32473 iut="3" eventSource="Application"])");
  elements[1].SetEncodedValue(R"([a@1 quote="say \"hi\"" bracket="x\]y" slash="c:\\dir" blank="two words"])");
  // Neither part would pass as typed text: what follows the @ is not a number, and ] may not stand
  // in a parameter name. The element therefore comes back only if an unchanged dialog skips the
  // checks on its texts.
  elements[2].SetID("bad@x");
  elements[2].AddDataPair("n]", "1");
  for (const TStructuredData &element : elements) {
    SCOPED_TRACE(element.EncodedValue());
    TfmStructuredDataEdit dialog(nullptr, 1, &element);
    EXPECT_EQ(S(Find<QLineEdit>(dialog, "ebID")->text()), element.ID());
    // Nothing is edited between opening and OK; that is the condition under which the element has
    // to come back untouched.
    dialog.btnOK()->click();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.StructuredData().EncodedValue(), element.EncodedValue());
  }
  // The pair text shows the values escaped, so a change elsewhere keeps them.
  TStructuredData element;
  element.SetEncodedValue(R"([a@1 quote="say \"hi\"" bracket="x\]y" slash="c:\\dir" blank="two words"])");
  TfmStructuredDataEdit dialog(nullptr, 1, &element);
  auto *pairs = Find<QLineEdit>(dialog, "ebNameValueList");
  // The field shows the pairs only, without the brackets and the ID, and in escaped form, so that
  // its text can be read again as input.
  EXPECT_EQ(S(pairs->text()), R"(quote="say \"hi\"" bracket="x\]y" slash="c:\\dir" blank="two words")");
  // A changed text is read anew as a whole, including the four old pairs. Were the first one shown
  // as quote="say "hi"", this OK would be refused for a quote that is not escaped.
  pairs->setText(pairs->text() + R"( new="1")");
  dialog.btnOK()->click();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.StructuredData().EncodedValue(),
            R"([a@1 quote="say \"hi\"" bracket="x\]y" slash="c:\\dir" blank="two words" new="1"])");
}

// The ID is compared without its outer blanks but with its case: " origin " finds its own hint,
// while "TimeQuality" gets the general one. "meta" has no example of its own and gets the general
// one too. The dialogs run in language 2, yet the hints expected are English.
TEST_F(StructuredDataEditTest, ThePairHintFollowsTheID) {
  const struct {
    const char *id, *hint;
  } cases[] = {
      {"timeQuality", R"(Example: tzKnown="1" isSynced="1" syncAccuracy="60000000")"},
      {" origin ", R"(Example: ip="192.0.2.1" ip="192.0.2.129")"},
      {"meta", R"(Example: Name1="Value1" name2="Value2")"},
      {"TimeQuality", R"(Example: Name1="Value1" name2="Value2")"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    TfmStructuredDataEdit dialog(nullptr, 2, nullptr);
    Find<QLineEdit>(dialog, "ebID")->setText(c.id);
    auto *pairs = Find<QLineEdit>(dialog, "ebNameValueList");
    QEvent enter(QEvent::Enter);
    // Sends the event that a mouse pointer entering the field would cause, so no real pointer is
    // needed. The tool tip is read only afterwards, which leaves the dialog free to set it as late
    // as this event.
    QApplication::sendEvent(pairs, &enter);
    EXPECT_EQ(S(pairs->toolTip()), c.hint);
  }
}

TEST_F(StructuredDataEditTest, ThePickerFillsTheIDAndRemembersItsChoice) {
  TfmStructuredDataEdit dialog(nullptr, 1, nullptr);
  auto *id = Find<QLineEdit>(dialog, "ebID");
  id->setText("mine@1");

  // Queued before the click, because the click returns only once the picker is closed. The
  // function has to end with a button of the picker, or nothing would close it.
  Answers->ModalScripts.push_back([](QDialog &picker) {
    EXPECT_TRUE(Item(picker, "timeQuality")->isChecked()); // nothing remembered yet
    Item(picker, "origin")->click();
    picker.findChild<QPushButton *>("btnOK")->click();
  });
  Find<QToolButton>(dialog, "btnIDSelect")->click();
  EXPECT_EQ(id->text(), "origin");
  // The choice is stored as the item's position counted from 0, not as its text: timeQuality is 0,
  // origin 1, meta 2. Reordering the items would change the meaning of keys already stored.
  EXPECT_EQ(TUtilities::GetFormKey(TfmINAStructuredDataIDSelect::FormSection, "Selected"), "1");

  // Puts a text back that is none of the items, so that a cancelled picker writing to the field
  // would show.
  id->setText("mine@1");
  Answers->ModalScripts.push_back([](QDialog &picker) {
    EXPECT_TRUE(Item(picker, "origin")->isChecked());
    Item(picker, "meta")->click();
    picker.findChild<QPushButton *>("btnCancel")->click();
  });
  Find<QToolButton>(dialog, "btnIDSelect")->click();
  // Cancel must drop the click on meta in both places: the field keeps its text and the key stays
  // at origin's "1" instead of going to "2".
  EXPECT_EQ(id->text(), "mine@1");
  EXPECT_EQ(TUtilities::GetFormKey(TfmINAStructuredDataIDSelect::FormSection, "Selected"), "1");
}

TEST_F(StructuredDataEditTest, PickerItemsAndAnUnusableRememberedValue) {
  // Four ways to be unusable: not a number, past the last of the three items, below the first, and
  // nothing stored. Each has to fall back to the first item, so the picker never opens without a
  // choice.
  for (const char *stored : {"x", "7", "-1", ""}) {
    SCOPED_TRACE(stored);
    TUtilities::SetFormKey(TfmINAStructuredDataIDSelect::FormSection, "Selected", stored);
    // Built after the key is written, since the remembered item is already checked when the
    // constructor returns; the picker is not shown here.
    TfmINAStructuredDataIDSelect picker(nullptr, 1);
    std::vector<std::string> items;
    for (auto *item : picker.findChildren<QRadioButton *>())
      items.push_back(S(item->text()));
    EXPECT_EQ(items, (std::vector<std::string>{"timeQuality", "origin", "meta"}));
    EXPECT_TRUE(Item(picker, "timeQuality")->isChecked());
    picker.btnOK()->click();
    EXPECT_EQ(picker.StructuredDataID(), "timeQuality");
  }
}

TEST_F(StructuredDataEditTest, Captions) {
  TfmStructuredDataEdit editor(nullptr, 5, nullptr);
  EXPECT_EQ(CaptionOf(&editor), RowText(5, 331));
  EXPECT_EQ(CaptionOf(Find<QLabel>(editor, "lbNameValuePairs")), RowText(5, 333));
  EXPECT_EQ(CaptionOf(Find<QLabel>(editor, "RzLabel1")), "ID");
  EXPECT_EQ(AccessibleName(Find<QWidget>(editor, "btnIDSelect")), "Select INA Registered ID");
  // Language 0 keeps the caption built into the dialog, which differs from the one of language 1:
  // "StructuredData" is one word there and a blank ends the text. Both are compared letter for
  // letter.
  TfmINAStructuredDataIDSelect english(nullptr, 0);
  EXPECT_EQ(CaptionOf(&english), "Select INA Registered StructuredData ID ");
  TfmINAStructuredDataIDSelect picker(nullptr, 1);
  EXPECT_EQ(CaptionOf(&picker), "Select INA Registered Structured Data ID");
}

} // namespace
