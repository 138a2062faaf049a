// The header fields of both message editors go on the wire as one word each: a
// blank or a control character inside one is refused with the field's name, as
// is a character outside printable US-ASCII in an IETF header field; a text
// pasted into the one-line Text field stays on one line.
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
  std::string Refusal(int language, const std::string &field, int row = 450) {
    return FormatRow(RowText(language, row).c_str(), field);
  }

  enum class TKind { BSD, IETF };
  // A message editor of either kind, shown over a fresh message of its kind.
  struct TOpenEditor {
    std::unique_ptr<TBaseSysLogMessage> original;
    std::unique_ptr<TfmBaseModalForm> dialog;
    const TBaseSysLogMessage &Edited() const {
      if (const auto *bsd = dynamic_cast<const TfmMessageEdit *>(dialog.get()))
        return bsd->SysLogMessage();
      return static_cast<const TfmIETFMessageEdit &>(*dialog).SysLogMessage();
    }
  };
  TOpenEditor Open(TKind kind) {
    TOpenEditor editor;
    if (kind == TKind::BSD) {
      auto bsd = Bsd();
      editor.dialog = std::make_unique<TfmMessageEdit>(nullptr, bsd.get(), 1);
      editor.original = std::move(bsd);
    } else {
      auto ietf = Ietf();
      editor.dialog = std::make_unique<TfmIETFMessageEdit>(nullptr, ietf.get(), 1);
      editor.original = std::move(ietf);
    }
    Show(*editor.dialog);
    return editor;
  }
};

struct TFieldText {
  const char *text;
  int bsdRow, ietfRow; // the refusal's row, 0 when the text is taken
};

// Blanks and control characters of every kind split or hide in a field; other
// characters stay one word, letters beyond ASCII included, which only an IETF
// header cannot carry. Blanks around the text are trimmed.
const TFieldText FieldTexts[] = {
    {"my host", 450, 450},     {"my\thost", 450, 450}, {"a\x01z", 450, 450},    {"a\x7fz", 450, 450},
    {"a\u00a0z", 450, 450},    {"a\u3000z", 450, 450}, {"a\u2028z", 450, 450},  {"a\u0085z", 450, 450},
    {"line\nbreak", 450, 450}, {"  padded  ", 0, 0},   {"db_01.example", 0, 0}, {"hôte-ünïcode", 0, 460},
};

struct TField {
  const char *name;  // object name of the edit
  const char *label; // the field's name in English
  std::string (*value)(const TBaseSysLogMessage &);
};

std::string HostOf(const TBaseSysLogMessage &m) { return m.Host(); }
std::string ProcessOf(const TBaseSysLogMessage &m) { return m.Process(); }
std::string MessageIDOf(const TBaseSysLogMessage &m) {
  return static_cast<const TIETFSysLogMessage &>(m).Header().MessageID();
}

TEST_F(HeaderFieldsTest, ABlankOrControlCharacterInAHeaderFieldIsRefusedWithItsName) {
  // BSD: the host and the process (the tag) are header fields; IETF: the host,
  // the application and the message id.
  const struct {
    TKind kind;
    const char *name;
    std::vector<TField> fields;
  } editors[] = {
      {TKind::BSD, "BSD", {{"ebHost", "Host", HostOf}, {"ebProcess", "Process Name", ProcessOf}}},
      {TKind::IETF,
       "IETF",
       {{"ebHost", "Host", HostOf},
        {"ebProcess", "Process Name", ProcessOf},
        {"ebMsgID", "Message ID", MessageIDOf}}},
  };
  for (const auto &editor : editors)
    for (const TFieldText &c : FieldTexts)
      for (const TField &field : editor.fields) {
        SCOPED_TRACE(std::string(editor.name) + " " + field.name + " <" + c.text + ">");
        const TOpenEditor open = Open(editor.kind);
        Find<QLineEdit>(*open.dialog, field.name)->setText(QString::fromUtf8(c.text));
        const bool accepted = Ok(*open.dialog);
        if (const int row = editor.kind == TKind::BSD ? c.bsdRow : c.ietfRow) {
          EXPECT_FALSE(accepted);
          EXPECT_EQ(Errors(), std::vector<std::string>{Refusal(1, field.label, row)});
          EXPECT_EQ(open.Edited().AsJSONString(), open.original->AsJSONString());
        } else {
          EXPECT_TRUE(accepted) << ::testing::PrintToString(Errors());
          EXPECT_EQ(field.value(open.Edited()), TrimBlanks(c.text));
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
    Find<QLineEdit>(dialog, "ebMsgID")->setText("ID\u00e9");
    EXPECT_FALSE(Ok(dialog));
    EXPECT_EQ(Errors(), std::vector<std::string>{Refusal(language, RowText(language, 332), 460)});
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
    for (const TKind kind : {TKind::BSD, TKind::IETF}) {
      const TOpenEditor open = Open(kind);
      auto *edit = Find<QLineEdit>(*open.dialog, "ebText");
      ASSERT_TRUE(edit->isVisible());
      edit->setFocus();
      edit->selectAll();
      QGuiApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
      QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
      EXPECT_EQ(S(edit->text()), c.shown);
      // Typed on after the paste, the text goes on where the paste ended.
      QTest::keyClicks(edit, "!");
      ASSERT_TRUE(Ok(*open.dialog)) << ::testing::PrintToString(Errors());
      const TBaseSysLogMessage &m = open.Edited();
      EXPECT_EQ(m.MessageContent(), TrimBlanks(std::string(c.shown) + "!"));
      EXPECT_EQ(m.EncodedMessage().find_first_of("\r\n"), std::string::npos);
    }
  }
}

} // namespace
