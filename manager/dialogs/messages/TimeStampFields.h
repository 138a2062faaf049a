#pragma once
// The time stamp entry of the message editors: a month list ("Jan" to "Dec", the
// same in every language), a day 1 to 31, a year where the message keeps one and
// a time of day to the second. The controls accept any day in any month; the
// date is checked when the entry is read, so that 30 February is reported to the
// operator and never turned into another day.
#include "foundation/platform/DateTime.h"

#include <QTime>

#include <optional>

class QComboBox;
class QSpinBox;
class QTimeEdit;

class TTimeStampFields {
public:
  // year may be null (BSD time stamps carry no year).
  TTimeStampFields(QComboBox *month, QSpinBox *day, QSpinBox *year, QTimeEdit *time);

  // Shows the month, day, year and time of day of a value; opened marks the
  // value the entry opened with, which Opened() compares with.
  void Show(TDateTime value, bool opened = false);
  // The entry still shows (to the second) the value it opened with.
  bool Opened() const;

  void SetEnabled(bool enabled);

  enum class TCheck { Valid, NoMonth, InvalidDate };
  // Commits what is being typed and reads the entry in the given year.
  TCheck Entered(int year, TDateTime &value) const;
  // The month 1..12 (0 when none is selected) and the day shown.
  int Month() const;
  int Day() const;
  int Year() const;

private:
  struct TEntry {
    int Month = 0, Day = 0, Year = 0;
    QTime Time;
    bool operator==(const TEntry &) const = default;
  };
  TEntry Current() const;

  QComboBox *FMonth;
  QSpinBox *FDay;
  QSpinBox *FYear;
  QTimeEdit *FTime;
  std::optional<TEntry> FOpened;
};
