#pragma once
// An integer edit in the "0;(0)" display format: a negative value shows in
// parentheses, "(5)" and "-5" are both typed as minus five. No arrow buttons;
// the range is the whole 32-bit range unless the owner narrows it. Digits are
// read and written in the C locale whatever the system's language. A special
// value text (QSpinBox::setSpecialValueText) shows in place of the lowest value
// and reads back as it.
#include <QSpinBox>

#include <cstdint>
#include <optional>

class TNumericEdit : public QSpinBox {
  Q_OBJECT

public:
  explicit TNumericEdit(QWidget *parent = nullptr);

  // The value a text stands for; false when it is no integer in the display form.
  static bool ParseValue(const QString &text, int &value);

  // The value as a port, read by the one rule every reader of a port keeps
  // (recordtext::ReadPort): none for a value outside 1 to 65535, which the
  // dialog refuses rather than send to another port.
  std::optional<uint16_t> PortValue() const;

  // The operator typed into the edit or stepped it since it was made; values
  // set by the program do not count (typing the value shown counts).
  bool Edited() const { return FEdited; }

  void stepBy(int steps) override;

protected:
  QString textFromValue(int value) const override;
  int valueFromText(const QString &text) const override;
  QValidator::State validate(QString &input, int &pos) const override;

private:
  bool FEdited = false;
};
