/*
 * Moves a time stamp between a TDateTime and the entry controls, which the class points to but
 * does not delete. Show fills them, and Entered reads them back with a year the caller supplies. A
 * snapshot taken by Show lets Opened tell whether the entry still has its opening value.
 */
#include "manager/dialogs/messages/TimeStampFields.h"

#include "model/SyslogGlobal.h"

#include <QComboBox>
#include <QLocale>
#include <QSpinBox>
#include <QTimeEdit>

TTimeStampFields::TTimeStampFields(QComboBox *month, QSpinBox *day, QSpinBox *year, QTimeEdit *time)
    : FMonth(month), FDay(day), FYear(year), FTime(time) {
  FMonth->clear();
  for (int m = 1; m <= 12; ++m) {
    const std::string_view name = SyslogMonthNames[static_cast<size_t>(m)];
    FMonth->addItem(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
  }
  FDay->setRange(1, 31);
  FDay->setLocale(QLocale::c());
  if (FYear) {
    // Any year may be typed; one without dates is reported when read.
    FYear->setRange(0, 99999);
    FYear->setLocale(QLocale::c());
  }
  FTime->setLocale(QLocale::c());
  FTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
}

void TTimeStampFields::Show(TDateTime value, bool opened) {
  int year, month, day, hour, minute, second, ms;
  DecodeDateTime(value, year, month, day, hour, minute, second, ms);
  FMonth->setCurrentIndex(month - 1);
  FDay->setValue(day);
  if (FYear)
    FYear->setValue(year);
  FTime->setTime(QTime(hour, minute, second));
  // Taken from the controls, not from value, so limits they put on it, such as the year range, do
  // not count as a change.
  if (opened)
    FOpened = Current();
}

bool TTimeStampFields::Opened() const { return FOpened && Current() == *FOpened; }

void TTimeStampFields::SetEnabled(bool enabled) {
  FMonth->setEnabled(enabled);
  FDay->setEnabled(enabled);
  if (FYear)
    FYear->setEnabled(enabled);
  FTime->setEnabled(enabled);
}

TTimeStampFields::TEntry TTimeStampFields::Current() const {
  const QTime time = FTime->time();
  // Rebuilt without milliseconds, which QTime would otherwise compare.
  return TEntry{Month(), Day(), Year(), QTime(time.hour(), time.minute(), time.second())};
}

int TTimeStampFields::Month() const { return FMonth->currentIndex() + 1; }

int TTimeStampFields::Day() const {
  // Takes over text still being typed, which value() may not hold yet.
  FDay->interpretText();
  return FDay->value();
}

int TTimeStampFields::Year() const {
  if (!FYear)
    return 0;
  FYear->interpretText();
  return FYear->value();
}

TTimeStampFields::TCheck TTimeStampFields::Entered(int year, TDateTime &value) const {
  FTime->interpretText();
  const int month = Month();
  if (month < 1 || month > 12)
    return TCheck::NoMonth;
  const QTime time = FTime->time();
  // Day 30 with month 2 fails here in every year, day 29 only when the given year is no leap year.
  if (!TryEncodeDateTime(year, month, Day(), time.hour(), time.minute(), time.second(), 0, value))
    return TCheck::InvalidDate;
  return TCheck::Valid;
}
