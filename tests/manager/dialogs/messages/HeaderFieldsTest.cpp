// The header fields of both message editors go on the wire as one word each: a
// blank or a control character inside one is refused with the field's name, as
// is a character outside printable US-ASCII in an IETF header field and one
// above U+00FF anywhere (the wire carries one byte per character: header
// fields, text, multi-line text, structured data, a raw line); a text pasted
// into the one-line Text field stays on one line.
#include "MessageDialogTest.h"

#include "manager/dialogs/messages/IETFMessageEdit.h"
#include "manager/dialogs/messages/MessageEdit.h"
#include "manager/dialogs/messages/StructuredDataEdit.h"
#include "manager/dialogs/messages/TextTranslator.h"

#include "foundation/AsciiText.h"
#include "foundation/Format.h"
#include "manager/services/QtText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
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
    {"my host", 450, 450},         {"my\thost", 450, 450},   {"a\x01z", 450, 450},
    {"a\x7fz", 450, 450},          {"a\u00a0z", 450, 450},   {"a\u3000z", 450, 450},
    {"a\u2028z", 450, 450},        {"a\u0085z", 450, 450},   {"line\nbreak", 450, 450},
    {"  padded  ", 0, 0},          {"db_01.example", 0, 0},  {"hôte-ünïcode", 0, 460},
    {"h\u00f4te\u03a9", 461, 460}, {"\U0001F600", 461, 460},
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

// A character above U+00FF in the text (one line or several), in a
// structured-data element or in a raw line is refused with the field's name,
// in the dialog's language, and the dialog keeps what was typed; U+00FF
// itself goes out.
TEST_F(HeaderFieldsTest, ACharacterTheWireCannotCarryIsRefusedInEveryTextField) {
  const std::string above = "caf\u00e9 \u03a9 \u20ac \u65e5\u672c";
  const std::string carried = "caf\u00e9 \u00ff";
  for (int language : {1, 2}) {
    SCOPED_TRACE(language);
    const auto refusal = [&](int captionRow) {
      return std::vector<std::string>{Refusal(language, RowText(language, captionRow), 461)};
    };
    for (const TKind kind : {TKind::BSD, TKind::IETF})
      for (const bool multiLine : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << (kind == TKind::BSD ? "BSD" : "IETF") << " multi-line " << multiLine);
        auto bsd = Bsd();
        auto ietf = Ietf();
        std::unique_ptr<TfmBaseModalForm> dialog;
        if (kind == TKind::BSD)
          dialog = std::make_unique<TfmMessageEdit>(nullptr, bsd.get(), language);
        else
          dialog = std::make_unique<TfmIETFMessageEdit>(nullptr, ietf.get(), language);
        Show(*dialog);
        auto *box =
            dialog->findChild<QAbstractButton *>(kind == TKind::BSD ? "ckbMultiLine" : "MultiLineCheckBox");
        box->setChecked(multiLine);
        for (const std::string &text : {above, carried}) {
          Answers->Asked.clear();
          if (multiLine)
            Find<QPlainTextEdit>(*dialog, "memText")->setPlainText(Q(text + "\nline two"));
          else
            Find<QLineEdit>(*dialog, "ebText")->setText(Q(text));
          const bool accepted = Ok(*dialog);
          if (text == above) {
            EXPECT_FALSE(accepted);
            EXPECT_EQ(Errors(), refusal(270));
            EXPECT_EQ(multiLine ? S(Find<QPlainTextEdit>(*dialog, "memText")->toPlainText())
                                : S(Find<QLineEdit>(*dialog, "ebText")->text()),
                      multiLine ? text + "\nline two" : text);
          } else {
            EXPECT_TRUE(accepted) << ::testing::PrintToString(Errors());
          }
        }
      }

    // A structured-data element: refused by its editor, and by the message
    // editor when the list holds one.
    Answers->Asked.clear();
    TfmStructuredDataEdit element(nullptr, language, nullptr);
    Show(element);
    Find<QLineEdit>(element, "ebID")->setText("x@32473");
    Find<QLineEdit>(element, "ebNameValueList")->setText(Q("a=\"" + above + "\""));
    EXPECT_FALSE(Ok(element));
    EXPECT_EQ(Errors(), refusal(333));
    Answers->Asked.clear();
    Find<QLineEdit>(element, "ebNameValueList")->setText(Q("a=\"" + carried + "\""));
    EXPECT_TRUE(Ok(element)) << ::testing::PrintToString(Errors());

    Answers->Asked.clear();
    auto ietf = Ietf();
    TfmIETFMessageEdit editor(nullptr, ietf.get(), language);
    Show(editor);
    Find<QListWidget>(editor, "lbStructuredData")->addItem(Q("[x@32473 a=\"" + above + "\"]"));
    EXPECT_FALSE(Ok(editor));
    EXPECT_EQ(Errors(), refusal(331));

    // A raw line, parsed or kept as text only.
    for (const bool textOnly : {false, true}) {
      Answers->Asked.clear();
      TfmTextTranslator translator(nullptr, language, "<13>Feb  5 17:32:18 host1 app: " + above, textOnly);
      Show(translator);
      EXPECT_FALSE(Ok(translator));
      EXPECT_EQ(Errors(), refusal(270));
      EXPECT_EQ(translator.SyslogMessage(), nullptr);
    }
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
