#pragma once
// Asks Set Timestamp for a series of time stamps: a start (local time), a step
// in whole seconds, fixed or random, and either no end or an end at which the
// series stops or starts over; or, instead of all that, no stamp at all so that
// each message takes the time it is sent. IETF messages get the offset 0 or
// the local one. The last accepted settings are remembered per user.
#include "foundation/platform/DateTime.h"
#include "manager/dialogs/BaseModalForm.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Ui {
class TfmSetTimeStamp;
}
class QComboBox;
class QSpinBox;
class QTimeEdit;

// String-table rows of the dialog.
enum class TSetTimeStampRow {
  OK = 1,
  Cancel = 3,
  Caption = 217,
  StartFrom = 284,
  FinishAt = 285,
  Box = 290,
  UseNow = 291,
  IncrementBy = 292,
  Randomize = 293,
  Continuous = 294,
  EndReached = 295,
  Stop = 296,
  Repeat = 297,
  IETFOnly = 298,
  InvalidStart = 299,
  InvalidEnd = 300,
  StartAfterEnd = 301,
};

class TfmSetTimeStamp : public TfmBaseModalForm {
  Q_OBJECT

public:
  TfmSetTimeStamp(QWidget *owner, int languageId);
  ~TfmSetTimeStamp() override;

  static constexpr const char *SettingsSection = "SetTimestamp";

  // The results, read after OK.
  TDateTime StartAt() const { return FStartAt; }
  // 0 unless Finish At was chosen.
  TDateTime EndAt() const { return FEndAt; }
  int32_t Increment() const { return FIncrement; }
  bool Randomize() const { return FRandomize; }
  bool UseNow() const { return FUseNow; }
  bool RepeatAtEnd() const { return FRepeat; }
  bool UTC() const { return FUTC; }

protected:
  bool ValidateAndApply() override;
  void Localize() override;

private:
  struct TDateControls {
    QComboBox *Month;
    QSpinBox *Day;
    QSpinBox *Year;
    QTimeEdit *Time;
  };
  TDateControls StartControls() const;
  TDateControls EndControls() const;

  void LoadSettings();
  void SaveSettings();
  void RestoreDate(const TDateControls &controls, const char *prefix);
  void StoreDate(const TDateControls &controls, const char *prefix);
  // The date the controls show at midnight; false when it is no date.
  static bool ReadDate(const TDateControls &controls, TDateTime &date);
  static TDateTime TimeOfDay(const TDateControls &controls);
  // The error text's date as the user's locale writes it, without a time of day
  // of 00:00:00.
  static std::string LocaleDateTimeText(TDateTime value);

  std::unique_ptr<Ui::TfmSetTimeStamp> FForm;
  TDateTime FStartAt = 0;
  TDateTime FEndAt = 0;
  int32_t FIncrement = 0;
  bool FRandomize = false;
  bool FUseNow = false;
  bool FRepeat = false;
  bool FUTC = false;
};
