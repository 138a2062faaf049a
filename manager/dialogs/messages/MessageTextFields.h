#pragma once
// The text of a message editor: a one-line edit and a multi-line memo in the same
// place on the form, one of them visible as "Multi Line" says, each keeping its
// own text. A text too long to show (over MaxShownLength characters) is stood in
// for by a placeholder: entering either control clears it so that a new text can
// be typed, leaving it without typing puts it back, and while it stands the
// message keeps its own text. A text the operator did not change is given back
// exactly as the message had it, line breaks and blanks included.
#include <QObject>

#include <optional>
#include <string>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

class TMessageTextFields : public QObject {
  Q_OBJECT

public:
  static constexpr int MaxShownLength = 32000;
  static constexpr const char *TooLongText = "<Message Content To Large To Display>";

  // The form grows by the memo's height less the edit's while the memo shows;
  // the label names whichever control is visible.
  TMessageTextFields(QWidget *form, QLabel *label, QLineEdit *edit, QPlainTextEdit *memo,
                     QAbstractButton *multiLine);

  // Takes the message's text and shows it, in the memo when multiLine. The form's
  // height at this moment is its single-line height.
  void Open(const std::string &text, bool multiLine);

  bool MultiLine() const { return FMultiLine; }
  bool MaxCharExceeded() const { return FMaxCharExceeded; }
  // The visible control holds nothing but blanks and line breaks (the
  // placeholder counts as a text).
  bool IsBlank() const;
  // The text the message is to take: the visible control's, trimmed, with the
  // memo's line breaks written as the message wrote them (CR LF for a text that
  // had none). Nothing while the message keeps its own text: the placeholder
  // still stands or the visible control shows the text it opened with.
  std::optional<std::string> NewText() const;
  // The text the message is to hold: NewText, or the message's own.
  std::string Text() const { return NewText().value_or(FOriginal); }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void Layout();
  void ShowText(QWidget *control, const QString &text);
  QString TextOf(const QWidget *control) const;
  QWidget *Visible() const;
  void Typed(const QString &text);

  QWidget *FForm;
  QLabel *FLabel;
  QLineEdit *FEdit;
  QPlainTextEdit *FMemo;
  QAbstractButton *FMultiLineBox;
  std::string FOriginal;
  QWidget *FOpenedIn = nullptr;
  QString FOpenedText;
  bool FMaxCharExceeded = false;
  bool FMultiLine = false;
  int FInitialFormHeight = 0;
  bool FSettingText = false;
};
