// The structured-data editor and the SD-ID picker: the two texts made into one
// element, the checks, the hint that follows the SD-ID, and the picker's
// remembered choice.
#include "GuiTest.h"

#include "manager/dialogs/messages/INAStructuredDataIDSelect.h"
#include "manager/dialogs/messages/StructuredDataEdit.h"

#include "foundation/Utilities.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <vector>

namespace {

class StructuredDataEditTest : public TGuiTest {
protected:
  StructuredDataEditTest() {
    TUtilities::SetFormKey(TfmINAStructuredDataIDSelect::FormSection, "Selected", "");
  }

  static std::vector<std::pair<std::string, std::string>> Params(const TStructuredData &element) {
    std::vector<std::pair<std::string, std::string>> params;
    for (int i = 0; i < element.Count(); ++i)
      params.emplace_back(element.GetParamName(i), element.GetParamValue(i));
    return params;
  }
  static QRadioButton *Item(QDialog &picker, const char *text) {
    for (auto *item : picker.findChildren<QRadioButton *>())
      if (item->text() == text)
        return item;
    ADD_FAILURE() << "no item " << text;
    return nullptr;
  }
};

TEST_F(StructuredDataEditTest, TextsMakeAnElement) {
  using TParams = std::vector<std::pair<std::string, std::string>>;
  const struct {
    const char *id, *pairs;
    TStructuredDataCheck check;
    const char *name;
    int32_t number;
    TParams params;
  } cases[] = {
      {"exampleSDID@3427",
       R"(iut="3" eventSource="Application")",
       TStructuredDataCheck::Valid,
       "exampleSDID",
       3427,
       {{"iut", "3"}, {"eventSource", "Application"}}},
      {"  timeQuality ",
       R"( tzKnown="1" isSynced="0" )",
       TStructuredDataCheck::Valid,
       "timeQuality",
       -1,
       {{"tzKnown", "1"}, {"isSynced", "0"}}},
      {"origin",
       R"(ip="192.0.2.1" ip="192.0.2.129")",
       TStructuredDataCheck::Valid,
       "origin",
       -1,
       {{"ip", "192.0.2.1"}, {"ip", "192.0.2.129"}}},
      // Runs of blanks between pairs add nothing.
      {"a@1", R"(x="1"   y="2")", TStructuredDataCheck::Valid, "a", 1, {{"x", "1"}, {"y", "2"}}},
      {"a@not-a-number", R"(x=1)", TStructuredDataCheck::Valid, "a", -1, {{"x", "1"}}},
      {"a", R"(empty="")", TStructuredDataCheck::Valid, "a", -1, {{"empty", ""}}},
      {"a", R"(msg="two words")", TStructuredDataCheck::Valid, "a", -1, {{"msg", "two words"}}},
      {"   ", R"(x="1")", TStructuredDataCheck::NoID, "", -1, {}},
      {"a@1", "", TStructuredDataCheck::NoPairs, "a", 1, {}},
      {"a@1", "   ", TStructuredDataCheck::NoPairs, "a", 1, {}},
      // Text that is no name="value" pair would go on the wire without a name.
      {"a@1", "novalue", TStructuredDataCheck::NoPairs, "a", 1, {}},
      {"a@1", R"(="orphan")", TStructuredDataCheck::NoPairs, "a", 1, {{"", "orphan"}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.id) + " / " + c.pairs);
    TStructuredData element;
    element.AddDataPair("old", "pair");
    EXPECT_EQ(ElementFromTexts(c.id, c.pairs, element), c.check);
    if (c.check == TStructuredDataCheck::NoID) {
      EXPECT_EQ(Params(element), (TParams{{"old", "pair"}})); // not touched
      continue;
    }
    EXPECT_EQ(element.Name(), c.name);
    EXPECT_EQ(element.EnterpriseNumber(), c.number);
    EXPECT_EQ(Params(element), c.params);
  }
}

TEST_F(StructuredDataEditTest, DialogChecksAndResult) {
  const struct {
    int language;
    const char *id, *pairs, *error;
  } cases[] = {
      {1, " ", R"(a="1")", "You must enter an ID."},
      {0, "", R"(a="1")", "You must enter an ID."},
      {1, "x@1", "", "You must enter at least one name-value pair."},
      {2, "x@1", "", "Sie müssen mindestens ein Name-Wert-Paar eingeben."},
      {1, "exampleSDID@3427", R"(iut="3" eventSource="Application")", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    Answers->Asked.clear();
    TfmStructuredDataEdit dialog(nullptr, c.language, nullptr);
    Show(dialog);
    Find<QLineEdit>(dialog, "ebID")->setText(c.id);
    Find<QLineEdit>(dialog, "ebNameValueList")->setText(c.pairs);
    Press(dialog, Qt::Key_Return);
    if (c.error) {
      EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
      EXPECT_TRUE(dialog.isVisible());
      continue;
    }
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.StructuredData().EncodedValue(),
              R"([exampleSDID@3427 iut="3" eventSource="Application"])");
  }
}

TEST_F(StructuredDataEditTest, OpensOnAnElementAndGivesItBackWhenLeftAlone) {
  // The pair text drops double quotes inside values: an element left alone is
  // given back as it came, escapes and all.
  for (const char *text : {R"([exampleSDID@32473 iut="3" eventSource="Application"])",
                           R"([a@1 quote="say \"hi\"" bracket="x\]y" slash="c:\\dir" blank="two words"])"}) {
    SCOPED_TRACE(text);
    TStructuredData element;
    element.SetEncodedValue(text);
    TfmStructuredDataEdit dialog(nullptr, 1, &element);
    EXPECT_EQ(Find<QLineEdit>(dialog, "ebID")->text().toStdString(), element.ID());
    EXPECT_EQ(Find<QLineEdit>(dialog, "ebNameValueList")->text().toStdString(), element.NameValueList());
    dialog.btnOK()->click();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.StructuredData().EncodedValue(), text);
  }
  TStructuredData element;
  element.SetEncodedValue(R"([a@1 b="c"])");
  TfmStructuredDataEdit dialog(nullptr, 1, &element);
  Find<QLineEdit>(dialog, "ebNameValueList")->setText(R"(b="changed")");
  dialog.btnOK()->click();
  EXPECT_EQ(dialog.StructuredData().EncodedValue(), R"([a@1 b="changed"])");
}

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
    QApplication::sendEvent(pairs, &enter);
    EXPECT_EQ(pairs->toolTip().toStdString(), c.hint);
  }
}

TEST_F(StructuredDataEditTest, ThePickerFillsTheIDAndRemembersItsChoice) {
  TfmStructuredDataEdit dialog(nullptr, 1, nullptr);
  auto *id = Find<QLineEdit>(dialog, "ebID");
  id->setText("mine@1");

  Answers->ModalScripts.push_back([](QDialog &picker) {
    EXPECT_TRUE(Item(picker, "timeQuality")->isChecked()); // nothing remembered yet
    Item(picker, "origin")->click();
    picker.findChild<QPushButton *>("btnOK")->click();
  });
  Find<QToolButton>(dialog, "btnIDSelect")->click();
  EXPECT_EQ(id->text(), "origin");
  EXPECT_EQ(TUtilities::GetFormKey(TfmINAStructuredDataIDSelect::FormSection, "Selected"), "1");

  id->setText("mine@1");
  Answers->ModalScripts.push_back([](QDialog &picker) {
    EXPECT_TRUE(Item(picker, "origin")->isChecked());
    Item(picker, "meta")->click();
    picker.findChild<QPushButton *>("btnCancel")->click();
  });
  Find<QToolButton>(dialog, "btnIDSelect")->click();
  EXPECT_EQ(id->text(), "mine@1");
  EXPECT_EQ(TUtilities::GetFormKey(TfmINAStructuredDataIDSelect::FormSection, "Selected"), "1");
}

TEST_F(StructuredDataEditTest, PickerItemsAndAnUnusableRememberedValue) {
  for (const char *stored : {"x", "7", "-1", ""}) {
    SCOPED_TRACE(stored);
    TUtilities::SetFormKey(TfmINAStructuredDataIDSelect::FormSection, "Selected", stored);
    TfmINAStructuredDataIDSelect picker(nullptr, 1);
    std::vector<std::string> items;
    for (auto *item : picker.findChildren<QRadioButton *>())
      items.push_back(item->text().toStdString());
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
  TfmINAStructuredDataIDSelect english(nullptr, 0);
  EXPECT_EQ(CaptionOf(&english), "Select INA Registered StructuredData ID ");
  TfmINAStructuredDataIDSelect picker(nullptr, 1);
  EXPECT_EQ(CaptionOf(&picker), "Select INA Registered Structured Data ID");
}

} // namespace
