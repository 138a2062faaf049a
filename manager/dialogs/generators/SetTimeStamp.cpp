/*
 * Fills a dialog that describes a series of time stamps, and turns its controls into result fields
 * on OK. The constructor wires the panels to the choices and then loads the remembered settings,
 * so loading also puts the panels in the right state. ValidateAndApply reads the controls into the
 * fields and saves the settings only once every check has passed. Start and end each have a month,
 * day, year and time control, and one set of helpers serves both through TDateControls and the key
 * prefixes "Start" and "End".
 */
#include "manager/dialogs/generators/SetTimeStamp.h"
#include "foundation/AsciiText.h"

#include "ui_SetTimeStamp.h"

#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "manager/services/QtText.h"
#include "model/RecordText.h"

#include <QDateTime>
#include <QGroupBox>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

TfmSetTimeStamp::TfmSetTimeStamp(QWidget *owner, int languageId)
    : TfmBaseModalForm(owner), FForm(std::make_unique<Ui::TfmSetTimeStamp>()) {
  setObjectName(QStringLiteral("fmSetTimeStamp"));
  SetUpForm(*FForm);
  UseLanguage(languageId);

  // Set from code or by the user alike, the panels follow the choices.
  connect(FForm->ckbUseNow, &QCheckBox::toggled, this,
          [this](bool checked) { FForm->pnSettings->setEnabled(!checked); });
  connect(FForm->rbContinuous, &QRadioButton::toggled, this,
          [this](bool checked) { FForm->pnTimeEnd->setVisible(!checked); });

  // Must come before LoadSettings: a spin box clamps setValue to its range, so a remembered step
  // above the old maximum would be cut down to it.
  FForm->neSecondsIncrement->setMaximum(std::numeric_limits<int32_t>::max());
  FForm->pnTimeEnd->setVisible(false);
  LoadSettings();
}

// Defined here, where ui_SetTimeStamp.h is included: the header only forward-declares the form
// class, and unique_ptr needs the complete type to delete it.
TfmSetTimeStamp::~TfmSetTimeStamp() = default;

void TfmSetTimeStamp::Localize() {
  SetCaption(this, TSetTimeStampRow::Caption, TEmptyRow::Fallback, "Set Timestamp");
  SetCaption(btnOK(), TSetTimeStampRow::OK, TEmptyRow::Keep);
  SetCaption(btnCancel(), TSetTimeStampRow::Cancel, TEmptyRow::Keep);
  SetCaption(gbModal(), TSetTimeStampRow::Box, TEmptyRow::Fallback, "Timestamp Options");
  SetCaption(FForm->ckbUseNow, TSetTimeStampRow::UseNow, TEmptyRow::Fallback,
             "Use Current Date And Time When Log Sent");
  SetCaption(FForm->lbStartFrom, TSetTimeStampRow::StartFrom, TEmptyRow::Fallback, "Start From");
  SetCaption(FForm->lbIncrementBy, TSetTimeStampRow::IncrementBy, TEmptyRow::Fallback, "Increment By");
  SetCaption(FForm->ckbRandomize, TSetTimeStampRow::Randomize, TEmptyRow::Fallback, "Randomize Increment");
  SetCaption(FForm->rbContinuous, TSetTimeStampRow::Continuous, TEmptyRow::Fallback, "Continuous");
  SetCaption(FForm->rbFinishAt, TSetTimeStampRow::FinishAt, TEmptyRow::Fallback, "Finish At");
  SetCaption(FForm->lbEndReached, TSetTimeStampRow::EndReached, TEmptyRow::Fallback, "When end reached:");
  SetCaption(FForm->rbStop, TSetTimeStampRow::Stop, TEmptyRow::Fallback, "Stop");
  SetCaption(FForm->rbRepeat, TSetTimeStampRow::Repeat, TEmptyRow::Fallback, "Repeat");
  // This row is only the part in brackets, so it is fetched as text and put into the caption here
  // instead of going through SetCaption.
  std::string only = Row(TSetTimeStampRow::IETFOnly);
  if (only.empty())
    only = "IETF Message Only";
  FForm->ckbUTC->setText(Q(Format("UTC (%s)", only)));
}

// The order follows the members of TDateControls: month, day, year, time. Day and year are both
// spin boxes, so swapping them would still compile.
TfmSetTimeStamp::TDateControls TfmSetTimeStamp::StartControls() const {
  return {FForm->cbMonth, FForm->neDay, FForm->neYear, FForm->teTime};
}

TfmSetTimeStamp::TDateControls TfmSetTimeStamp::EndControls() const {
  return {FForm->cbMonthEnd, FForm->neDayEnd, FForm->neYearEnd, FForm->teTimeEnd};
}

// Puts the remembered settings into the controls. Numbers that are missing or unreadable take the
// default given here, so without saved settings the dialog opens on Finish At, Repeat and a step
// of 1 second.
void TfmSetTimeStamp::LoadSettings() {
  auto flag = [](const char *name) {
    return recordtext::ReadTrueText(TUtilities::GetFormKey(SettingsSection, name));
  };
  auto number = [](const char *name, int def) {
    return TUtilities::StrToIntDef(TUtilities::GetFormKey(SettingsSection, name), def);
  };
  FForm->ckbUseNow->setChecked(flag("UseNow"));
  if (number("Continuous", 0) == 1)
    FForm->rbContinuous->setChecked(true);
  else
    FForm->rbFinishAt->setChecked(true);
  // A dialog that starts on Finish At has not toggled Continuous yet.
  FForm->pnTimeEnd->setVisible(!FForm->rbContinuous->isChecked());
  if (number("Stop", 0) == 1)
    FForm->rbStop->setChecked(true);
  else
    FForm->rbRepeat->setChecked(true);
  // The key's spelling must match the one in SaveSettings; changing it would lose the steps users
  // have already saved.
  FForm->neSecondsIncrement->setValue(number("SecondsIncrment", 1));
  RestoreDate(StartControls(), "Start");
  RestoreDate(EndControls(), "End");
  FForm->ckbRandomize->setChecked(flag("Randomize"));
  FForm->ckbUTC->setChecked(flag("UTC"));
}

// Shows a remembered date and time. Parts that are missing count as 0, and month 0 is no date, so
// a first run opens on the current date and time.
void TfmSetTimeStamp::RestoreDate(const TDateControls &controls, const char *prefix) {
  auto number = [prefix](const char *name) {
    return TUtilities::StrToIntDef(TUtilities::GetFormKey(SettingsSection, std::string(prefix) + name), 0);
  };
  int year = number("Year");
  const int month = number("Month");
  const int day = number("Day");
  const int hour = number("Hour");
  const int minute = number("Min");
  const int second = number("Sec");
  // A remembered 29 February opens on the last leap year up to that year.
  if (day == 29 && month == 2)
    while (!IsLeapYear(year))
      --year;
  // Date and time are encoded apart but stand or fall together: if either is invalid, both are
  // replaced by the current moment. A remembered 31 April therefore loses its time of day too.
  TDateTime date = 0, time = 0;
  if (!TryEncodeDateTime(year, month, day, 0, 0, 0, 0, date) ||
      !TryEncodeDateTime(1899, 12, 30, hour, minute, second, 0, time)) {
    const TDateTime now = Now();
    date = DateOf(now);
    time = now - date;
  }
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(date + time, y, mo, d, h, mi, s, ms);
  controls.Year->setValue(y);
  controls.Month->setCurrentIndex(mo - 1);
  controls.Day->setValue(d);
  controls.Time->setTime(QTime(h, mi, s));
}

// Writes the keys RestoreDate reads. Months are stored from 1 to 12, while the combo box counts
// from 0.
void TfmSetTimeStamp::StoreDate(const TDateControls &controls, const char *prefix) {
  const std::string p(prefix);
  const QTime time = controls.Time->time();
  TUtilities::SetFormKey(SettingsSection, p + "Year", std::to_string(controls.Year->value()));
  TUtilities::SetFormKey(SettingsSection, p + "Month", std::to_string(controls.Month->currentIndex() + 1));
  TUtilities::SetFormKey(SettingsSection, p + "Day", std::to_string(controls.Day->value()));
  TUtilities::SetFormKey(SettingsSection, p + "Hour", std::to_string(time.hour()));
  TUtilities::SetFormKey(SettingsSection, p + "Min", std::to_string(time.minute()));
  TUtilities::SetFormKey(SettingsSection, p + "Sec", std::to_string(time.second()));
}

// Stores all controls, including those the current choice disables or hides. Their dates have not
// been checked then, so RestoreDate has to cope with days that do not exist.
void TfmSetTimeStamp::SaveSettings() {
  TUtilities::SetFormKey(SettingsSection, "UseNow", recordtext::BoolText(FForm->ckbUseNow->isChecked()));
  TUtilities::SetFormKey(SettingsSection, "Continuous", FForm->rbContinuous->isChecked() ? "1" : "0");
  TUtilities::SetFormKey(SettingsSection, "Stop", FForm->rbStop->isChecked() ? "1" : "0");
  TUtilities::SetFormKey(SettingsSection, "SecondsIncrment",
                         std::to_string(FForm->neSecondsIncrement->value()));
  StoreDate(StartControls(), "Start");
  StoreDate(EndControls(), "End");
  TUtilities::SetFormKey(SettingsSection, "Randomize",
                         recordtext::BoolText(FForm->ckbRandomize->isChecked()));
  TUtilities::SetFormKey(SettingsSection, "UTC", recordtext::BoolText(FForm->ckbUTC->isChecked()));
}

// With no month selected the index is -1, which gives month 0 and so no date.
bool TfmSetTimeStamp::ReadDate(const TDateControls &controls, TDateTime &date) {
  return TryEncodeDateTime(controls.Year->value(), controls.Month->currentIndex() + 1, controls.Day->value(),
                           0, 0, 0, 0, date);
}

// The integer division drops milliseconds: 12:34:56.789 is 45296789 ms and becomes 45296000, so
// stamps start on a whole second.
TDateTime TfmSetTimeStamp::TimeOfDay(const TDateControls &controls) {
  const QTime time = controls.Time->time();
  return MSecsToDateTime(time.msecsSinceStartOfDay() / 1000 * 1000);
}

std::string TfmSetTimeStamp::LocaleDateTimeText(TDateTime value) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  const QLocale locale = QLocale::system();
  const QDate date(y, mo, d);
  if (h == 0 && mi == 0 && s == 0)
    return S(locale.toString(date, QLocale::ShortFormat));
  return S(locale.toString(QDateTime(date, QTime(h, mi, s)), QLocale::ShortFormat));
}

// Returning false refuses the entries before anything is saved. With Use Now ticked the dates are
// not checked and the other result fields are left as they were, so callers should look at UseNow
// first.
bool TfmSetTimeStamp::ValidateAndApply() {
  // Takes over a number still being typed, so that value() below returns what the box shows.
  for (QAbstractSpinBox *edit :
       {static_cast<QAbstractSpinBox *>(FForm->neDay), static_cast<QAbstractSpinBox *>(FForm->neYear),
        static_cast<QAbstractSpinBox *>(FForm->neDayEnd), static_cast<QAbstractSpinBox *>(FForm->neYearEnd),
        static_cast<QAbstractSpinBox *>(FForm->neSecondsIncrement)})
    edit->interpretText();

  FUseNow = FForm->ckbUseNow->isChecked();
  if (!FUseNow) {
    TDateTime startDate = 0;
    if (!ReadDate(StartControls(), startDate)) {
      ErrorBox(TSetTimeStampRow::InvalidStart, "Invalid Start From selected.");
      return false;
    }
    // TDateTime counts days, with the time of day as the fraction, so the sum is the full moment.
    FStartAt = startDate + TimeOfDay(StartControls());
    FIncrement = FForm->neSecondsIncrement->value();
    FRepeat = FForm->rbRepeat->isChecked();
    FUTC = FForm->ckbUTC->isChecked();
    if (FForm->rbFinishAt->isChecked()) {
      TDateTime endDate = 0;
      if (!ReadDate(EndControls(), endDate)) {
        ErrorBox(TSetTimeStampRow::InvalidEnd, "Invalid End At selected.");
        return false;
      }
      FEndAt = endDate + TimeOfDay(EndControls());
      // Compared in whole milliseconds, because the sums are floating point and equal moments
      // could differ in the last bits. A start equal to the end is accepted.
      if (DateTimeToMSecs(FStartAt) > DateTimeToMSecs(FEndAt)) {
        std::string pattern = Row(TSetTimeStampRow::StartAfterEnd);
        if (pattern.empty())
          pattern = "Start date of %s is after end date of %s.";
        // The row is data: its two "%s" are filled in by hand, never handed to printf.
        size_t at = 0;
        for (const std::string &value : {LocaleDateTimeText(FStartAt), LocaleDateTimeText(endDate)}) {
          at = pattern.find("%s", at);
          // A translated row with fewer than two placeholders is shown with those it has filled.
          if (at == std::string::npos)
            break;
          pattern.replace(at, 2, value);
          // Goes on after the inserted text, so the second search cannot match inside the first
          // date.
          at += value.size();
        }
        ErrorText(pattern);
        return false;
      }
    }
    FRandomize = FForm->ckbRandomize->isChecked();
  }
  SaveSettings();
  return true;
}
