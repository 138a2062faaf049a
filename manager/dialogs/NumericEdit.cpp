#include "manager/dialogs/NumericEdit.h"

#include <QLocale>

#include <limits>

TNumericEdit::TNumericEdit(QWidget *parent) : QSpinBox(parent) {
  setButtonSymbols(QAbstractSpinBox::NoButtons);
  setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  setLocale(QLocale::c());
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  setAccelerated(false);
}

bool TNumericEdit::ParseValue(const QString &text, int &value) {
  QString body = text.trimmed();
  bool negative = false;
  if (body.startsWith('(') && body.endsWith(')') && body.size() > 2) {
    negative = true;
    body = body.mid(1, body.size() - 2).trimmed();
    if (body.startsWith('-') || body.startsWith('+'))
      return false;
  }
  bool ok = false;
  const qlonglong number = QLocale::c().toLongLong(body, &ok);
  if (!ok)
    return false;
  const qlonglong signedNumber = negative ? -number : number;
  if (signedNumber < std::numeric_limits<int>::min() || signedNumber > std::numeric_limits<int>::max())
    return false;
  value = static_cast<int>(signedNumber);
  return true;
}

QString TNumericEdit::textFromValue(int value) const {
  if (value < 0)
    return QStringLiteral("(%1)").arg(-static_cast<qlonglong>(value));
  return QString::number(value);
}

int TNumericEdit::valueFromText(const QString &text) const {
  int value = 0;
  return ParseValue(text, value) ? value : this->value();
}

QValidator::State TNumericEdit::validate(QString &input, int &) const {
  const QString text = input.trimmed();
  // What a person passes through while typing "(5)" or "-5".
  if (text.isEmpty() || text == "-" || text == "+" || text == "(" || text == "()")
    return QValidator::Intermediate;
  int value = 0;
  if (ParseValue(text, value))
    return value >= minimum() && value <= maximum() ? QValidator::Acceptable : QValidator::Invalid;
  // An opening parenthesis followed by digits, the closing one still to come.
  if (text.startsWith('(') && !text.endsWith(')')) {
    bool ok = false;
    QLocale::c().toLongLong(text.mid(1), &ok);
    return ok ? QValidator::Intermediate : QValidator::Invalid;
  }
  return QValidator::Invalid;
}
