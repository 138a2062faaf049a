#include "manager/dialogs/messages/MessageTextFields.h"
#include "foundation/AsciiText.h"
#include "manager/services/QtText.h"

#include "foundation/Utilities.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QValidator>

#include <limits>

namespace {

// The one-line edit holds one line: a line break that comes in (pasted,
// dropped, or in a text the edit is given) becomes a blank, CR LF one blank,
// so that the message is not split at a receiver that ends messages at LF.
// Line breaks belong in the multi-line memo.
class TOneLine : public QValidator {
public:
  using QValidator::QValidator;

  State validate(QString &input, int &pos) const override {
    if (input.contains(QLatin1Char('\n')) || input.contains(QLatin1Char('\r')) ||
        input.contains(QChar::LineSeparator) || input.contains(QChar::ParagraphSeparator)) {
      const QString before = OneLine(input.left(pos));
      input = before + OneLine(input.mid(pos));
      pos = static_cast<int>(before.size());
    }
    return Acceptable;
  }

private:
  static QString OneLine(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar lineBreak :
         {QChar(u'\r'), QChar(u'\n'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
      text.replace(lineBreak, QLatin1Char(' '));
    return text;
  }
};

} // namespace

TMessageTextFields::TMessageTextFields(QWidget *form, QLabel *label, QLineEdit *edit, QPlainTextEdit *memo,
                                       QAbstractButton *multiLine)
    : QObject(form), FForm(form), FLabel(label), FEdit(edit), FMemo(memo), FMultiLineBox(multiLine) {
  // A one-line edit cuts at 32767 characters by default; a pasted text must
  // never be shortened silently.
  FEdit->setMaxLength(std::numeric_limits<int>::max());
  FEdit->setValidator(new TOneLine(FEdit));
  FEdit->installEventFilter(this);
  FMemo->installEventFilter(this);
  connect(FEdit, &QLineEdit::textEdited, this, &TMessageTextFields::Typed);
  connect(FMemo, &QPlainTextEdit::textChanged, this, [this] {
    if (!FSettingText)
      Typed(FMemo->toPlainText());
  });
}

void TMessageTextFields::Open(const std::string &text, bool multiLine) {
  FOriginal = text;
  FMaxCharExceeded = Q(text).size() > MaxShownLength;
  FInitialFormHeight = FForm->height();
  FMultiLine = multiLine;
  {
    // Ticking the box to match is not a click.
    const QSignalBlocker blocker(FMultiLineBox);
    FMultiLineBox->setChecked(multiLine);
  }
  Layout();
  connect(FMultiLineBox, &QAbstractButton::toggled, this, [this](bool checked) {
    FMultiLine = checked;
    Layout();
  });
  FOpenedIn = Visible();
  ShowText(FOpenedIn, FMaxCharExceeded ? QString::fromLatin1(TooLongText) : Q(text));
  FOpenedText = TextOf(FOpenedIn);
}

void TMessageTextFields::Layout() {
  // The form's layout puts the two controls in one place; only the visible one
  // takes room, and the form grows or shrinks by the difference.
  const int memoHeight = FMemo->minimumHeight() > 0 ? FMemo->minimumHeight() : FMemo->sizeHint().height();
  const int editHeight = FEdit->sizeHint().height();
  // Hidden first: showing a control lays the form out at once, and with both
  // showing the form would grow to hold both and could not shrink back.
  QWidget *shown = Visible();
  QWidget *hidden = FMultiLine ? static_cast<QWidget *>(FEdit) : static_cast<QWidget *>(FMemo);
  hidden->setVisible(false);
  shown->setVisible(true);
  FLabel->setBuddy(shown);
  // The form's smallest size follows the control now showing before the form
  // takes its height: each layout from the text's box up to the form is laid
  // out again now (before the form shows, nothing would do it until later).
  for (QWidget *w = shown->parentWidget(); w; w = w->parentWidget()) {
    if (QLayout *layout = w->layout()) {
      layout->invalidate();
      layout->activate();
    }
    if (w == FForm)
      break;
  }
  const int height = FMultiLine ? FInitialFormHeight + memoHeight - editHeight : FInitialFormHeight;
  FForm->resize(FForm->width(), height);
}

QWidget *TMessageTextFields::Visible() const {
  return FMultiLine ? static_cast<QWidget *>(FMemo) : static_cast<QWidget *>(FEdit);
}

QString TMessageTextFields::TextOf(const QWidget *control) const {
  return control == FMemo ? FMemo->toPlainText() : FEdit->text();
}

void TMessageTextFields::ShowText(QWidget *control, const QString &text) {
  FSettingText = true;
  if (control == FMemo)
    FMemo->setPlainText(text);
  else
    FEdit->setText(text);
  FSettingText = false;
}

void TMessageTextFields::Typed(const QString &text) {
  if (!TrimBlanks(S(text)).empty())
    FMaxCharExceeded = false;
}

bool TMessageTextFields::eventFilter(QObject *watched, QEvent *event) {
  if (FMaxCharExceeded && (watched == FEdit || watched == FMemo)) {
    auto *control = static_cast<QWidget *>(watched);
    if (event->type() == QEvent::FocusIn)
      ShowText(control, QString());
    else if (event->type() == QEvent::FocusOut)
      ShowText(control, QString::fromLatin1(TooLongText));
  }
  return QObject::eventFilter(watched, event);
}

bool TMessageTextFields::IsBlank() const { return TrimBlanks(S(TextOf(Visible()))).empty(); }

std::optional<std::string> TMessageTextFields::NewText() const {
  if (FMaxCharExceeded)
    return std::nullopt;
  QWidget *visible = Visible();
  const QString text = TextOf(visible);
  if (visible == FOpenedIn && text == FOpenedText)
    return std::nullopt;
  if (visible == FEdit)
    return TrimBlanks(S(text));
  // The memo reads every line break as LF; a message that broke its lines with
  // lone LFs keeps doing so, any other takes CR LF.
  const bool loneLineFeeds =
      FOriginal.find('\n') != std::string::npos && FOriginal.find("\r\n") == std::string::npos;
  QString lines = text;
  if (!loneLineFeeds)
    lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return TrimBlanks(S(lines));
}
