// The header fields of both message editors go on the wire as one word each: a
// blank or a control character inside one is refused with the field's name, and
// a text pasted into the one-line Text field stays on one line.
#include "MessageDialogTest.h"

#include "manager/dialogs/messages/IETFMessageEdit.h"
#include "manager/dialogs/messages/MessageEdit.h"

#include "foundation/AsciiText.h"
#include "foundation/Format.h"
#include "manager/services/QtText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class HeaderFieldsTest : public TMessageDialogTest {
protected:
  static std::unique_ptr<TBSDSysLogMessage> Bsd() {
    return Parsed<TBSDSysLogMessage>("<13>Feb  5 17:32:18 host1 app[12]: text");
  }
  static std::unique_ptr<TIETFSysLogMessage> Ietf() {
    return Parsed<TIETFSysLogMessage>("<165>1 2023-05-01T10:00:00.000Z host1 app 12 ID7 - text");
  }
  std::string Refusal(int language, const std::string &field) {
    return FormatRow(RowText(language, 450).c_str(), field);
  }
};

struct TFieldText {
  const char *text;
  bool refused;
};

// Blanks and control characters of every kind split or hide in a field; other
// characters, letters beyond ASCII included, stay one word. Blanks around the
// text are trimmed.
const TFieldText FieldTexts[] = {
    {"my host", true},     {"my\thost", true},    {"a\x01z", true},         {"a\x7fz", true},
    {"a\u00a0z", true},    {"a\u3000z", true},    {"a\u2028z", true},       {"a\u0085z", true},
    {"line\nbreak", true}, {"  padded  ", false}, {"db_01.example", false}, {"hôte-ünïcode", false},
};

struct TField {
  const char *name;  // object name of the edit
  const char *label; // the field's name in English
};

TEST_F(HeaderFieldsTest, ABlankOrControlCharacterInAHeaderFieldIsRefusedWithItsName) {
  // BSD: the host and the process (the tag) are header fields.
  for (const TFieldText &c : FieldTexts)
    for (const TField &field : {TField{"ebHost", "Host"}, TField{"ebProcess", "Process Name"}}) {
      SCOPED_TRACE(std::string("BSD ") + field.name + " <" + c.text + ">");
      auto original = Bsd();
      TfmMessageEdit dialog(nullptr, original.get(), 1);
      Show(dialog);
      Find<QLineEdit>(dialog, field.name)->setText(QString::fromUtf8(c.text));
      const bool accepted = Ok(dialog);
      if (c.refused) {
        EXPECT_FALSE(accepted);
        EXPECT_EQ(Errors(), std::vector<std::string>{Refusal(1, field.label)});
        EXPECT_EQ(dialog.SysLogMessage().AsJSONString(), original->AsJSONString());
      } else {
        EXPECT_TRUE(accepted) << ::testing::PrintToString(Errors());
        const TBSDSysLogMessage &m = dialog.SysLogMessage();
        EXPECT_EQ(field.name == std::string("ebHost") ? m.Host() : m.Process(), TrimBlanks(c.text));
      }
      Answers->Asked.clear();
    }
  // IETF: the host, the application and the message id.
  for (const TFieldText &c : FieldTexts)
    for (const TField &field :
         {TField{"ebHost", "Host"}, TField{"ebProcess", "Process Name"}, TField{"ebMsgID", "Message ID"}}) {
      SCOPED_TRACE(std::string("IETF ") + field.name + " <" + c.text + ">");
      auto original = Ietf();
      TfmIETFMessageEdit dialog(nullptr, original.get(), 1);
      Show(dialog);
      Find<QLineEdit>(dialog, field.name)->setText(QString::fromUtf8(c.text));
      const bool accepted = Ok(dialog);
      if (c.refused) {
        EXPECT_FALSE(accepted);
        EXPECT_EQ(Errors(), std::vector<std::string>{Refusal(1, field.label)});
        EXPECT_EQ(dialog.SysLogMessage().AsJSONString(), original->AsJSONString());
      } else {
        EXPECT_TRUE(accepted) << ::testing::PrintToString(Errors());
        const TIETFSysLogMessage &m = dialog.SysLogMessage();
        const std::string value = field.name == std::string("ebHost")      ? m.Host()
                                  : field.name == std::string("ebProcess") ? m.Process()
                                                                           : m.Header().MessageID();
        EXPECT_EQ(value, TrimBlanks(c.text));
      }
      Answers->Asked.clear();
    }
}

TEST_F(HeaderFieldsTest, TheRefusalNamesTheFieldInTheDialogsLanguage) {
  for (int language = 1; language <= 5; ++language) {
    SCOPED_TRACE(language);
    auto original = Ietf();
    TfmIETFMessageEdit dialog(nullptr, original.get(), language);
    Show(dialog);
    Find<QLineEdit>(dialog, "ebMsgID")->setText("two words");
    EXPECT_FALSE(Ok(dialog));
    EXPECT_EQ(Errors(), std::vector<std::string>{Refusal(language, RowText(language, 332))});
    Answers->Asked.clear();
  }
}

TEST_F(HeaderFieldsTest, ATextPastedIntoTheOneLineFieldStaysOnOneLine) {
  struct TCase {
    const char *pasted;
    const char *shown;
  };
  const TCase cases[] = {
      {"first\nsecond\nthird", "first second third"},
      {"first\r\nsecond\r\n", "first second "},
      {"old\rmac", "old mac"},
      {"para\u2029graph", "para graph"},
      {"tab\tkept", "tab\tkept"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.pasted);
    for (int kind = 0; kind < 2; ++kind) {
      auto bsd = Bsd();
      auto ietf = Ietf();
      std::unique_ptr<TfmBaseModalForm> dialog;
      if (kind == 0)
        dialog = std::make_unique<TfmMessageEdit>(nullptr, bsd.get(), 1);
      else
        dialog = std::make_unique<TfmIETFMessageEdit>(nullptr, ietf.get(), 1);
      Show(*dialog);
      auto *edit = Find<QLineEdit>(*dialog, "ebText");
      ASSERT_TRUE(edit->isVisible());
      edit->setFocus();
      edit->selectAll();
      QGuiApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
      QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
      EXPECT_EQ(S(edit->text()), c.shown);
      // Typed on after the paste, the text goes on where the paste ended.
      QTest::keyClicks(edit, "!");
      ASSERT_TRUE(Ok(*dialog)) << ::testing::PrintToString(Errors());
      const TBaseSysLogMessage &m = kind == 0 ? static_cast<const TBaseSysLogMessage &>(
                                                    static_cast<TfmMessageEdit &>(*dialog).SysLogMessage())
                                              : static_cast<TfmIETFMessageEdit &>(*dialog).SysLogMessage();
      EXPECT_EQ(m.MessageContent(), TrimBlanks(std::string(c.shown) + "!"));
      EXPECT_EQ(m.EncodedMessage().find_first_of("\r\n"), std::string::npos);
    }
  }
}

} // namespace
