#include "manager/dialogs/NumericEdit.h"

#include "model/RecordText.h"

#include <QLineEdit>
#include <QLocale>

#include <limits>
#include <string>

namespace {

// The number a text in the display form stands for, however large: a number
// past the 64-bit range reads as the largest or smallest 64-bit value. False
// when the text is no integer in the display form.
bool ParseWide(const QString &text, qlonglong &value) {
  QString body = text.trimmed();
  bool negative = false;
  if (body.startsWith('(') && body.endsWith(')') && body.size() > 2) {
    negative = true;
    body = body.mid(1, body.size() - 2).trimmed();
  } else if (body.startsWith('-') || body.startsWith('+')) {
    negative = body.startsWith('-');
    body = body.mid(1);
  }
  if (body.isEmpty())
    return false;
  for (QChar c : body)
    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
      return false;
  bool ok = false;
  const qlonglong magnitude = body.toLongLong(&ok);
  if (!ok)
    value = negative ? std::numeric_limits<qlonglong>::min() : std::numeric_limits<qlonglong>::max();
  else
    value = negative ? -magnitude : magnitude;
  return true;
}

} // namespace

TNumericEdit::TNumericEdit(QWidget *parent) : QSpinBox(parent) {
  setButtonSymbols(QAbstractSpinBox::NoButtons);
  setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  setLocale(QLocale::c());
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  setAccelerated(false);
  connect(lineEdit(), &QLineEdit::textEdited, this, [this] { FEdited = true; });
}

void TNumericEdit::stepBy(int steps) {
  QSpinBox::stepBy(steps);
  FEdited = true;
}

bool TNumericEdit::ParseValue(const QString &text, int &value) {
  qlonglong wide = 0;
  if (!ParseWide(text, wide) || wide < std::numeric_limits<int>::min() ||
      wide > std::numeric_limits<int>::max())
    return false;
  value = static_cast<int>(wide);
  return true;
}

std::optional<uint16_t> TNumericEdit::PortValue() const {
  try {
    return recordtext::ReadPort("port", std::to_string(value()));
  } catch (const recordtext::EFieldValueError &) {
    return std::nullopt;
  }
}

QString TNumericEdit::textFromValue(int value) const {
  if (value < 0)
    return QStringLiteral("(%1)").arg(-static_cast<qlonglong>(value));
  return QString::number(value);
}

int TNumericEdit::valueFromText(const QString &text) const {
  if (!specialValueText().isEmpty() && text == specialValueText())
    return minimum();
  int value = 0;
  return ParseValue(text, value) ? value : this->value();
}

QValidator::State TNumericEdit::validate(QString &input, int &pos) const {
  // The text that stands for the lowest value is a value of its own.
  if (!specialValueText().isEmpty() && input == specialValueText())
    return QValidator::Acceptable;
  const QString text = input.trimmed();
  // What a person passes through while typing "(5)" or "-5".
  if (text.isEmpty() || text == "-" || text == "+" || text == "(" || text == "()")
    return QValidator::Intermediate;
  qlonglong value = 0;
  if (ParseWide(text, value)) {
    // Out-of-range entries are clamped where they are typed: 300 in 0..255
    // reads 255 at once. A positive number below the minimum may still grow
    // into the range with the next digit; the edit corrects it when left.
    int clamped = 0;
    if (value > maximum())
      clamped = maximum();
    else if (value < minimum() && value < 0)
      clamped = minimum();
    else if (value < minimum())
      return QValidator::Intermediate;
    else
      return QValidator::Acceptable;
    input = textFromValue(clamped);
    pos = static_cast<int>(input.size());
    return QValidator::Acceptable;
  }
  // An opening parenthesis followed by digits, the closing one still to come.
  if (text.startsWith('(') && !text.endsWith(')')) {
    bool ok = false;
    QLocale::c().toLongLong(text.mid(1), &ok);
    return ok ? QValidator::Intermediate : QValidator::Invalid;
  }
  return QValidator::Invalid;
}
