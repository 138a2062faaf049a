#pragma once
// The severity and facility pickers: a drop-down list of fixed English names in
// code order, nothing preselected. The output is the chosen code, -1 until a
// choice is accepted.
#include "manager/dialogs/BaseModalForm.h"

#include <memory>
#include <string>
#include <string_view>

namespace Ui {
class TfmCodeSelect;
}

// The two pickers' string-table rows.
enum class TCodeSelectRow {
  OK = 1,
  Cancel = 3,
  FacilityCaption = 161,
  SeverityCaption = 163,
  SeverityBox = 304,
  SeverityMissing = 305,
  FacilityBox = 306,
  FacilityMissing = 307,
};

class TfmCodeSelect : public TfmBaseModalForm {
  Q_OBJECT

public:
  ~TfmCodeSelect() override;

protected:
  // What tells the two apart.
  struct TKind {
    const char *ObjectName;
    const char *ListName;
    const char *Caption;
    const char *Box;
    TCodeSelectRow CaptionRow;
    TCodeSelectRow BoxRow;
    TCodeSelectRow MissingRow;
    const char *Missing;
  };
  TfmCodeSelect(QWidget *owner, int languageId, const TKind &kind, const std::string_view *names,
                size_t count);

  bool ValidateAndApply() override;
  void Localize() override;

  int32_t FCode = -1;

private:
  std::unique_ptr<Ui::TfmCodeSelect> FForm;
  TKind FKind;
};

class TfmSeveritySelect : public TfmCodeSelect {
  Q_OBJECT

public:
  explicit TfmSeveritySelect(QWidget *owner, int languageId);
  // The severity code 0..7, or -1.
  int32_t Severity() const { return FCode; }
};

class TfmFacilitySelect : public TfmCodeSelect {
  Q_OBJECT

public:
  explicit TfmFacilitySelect(QWidget *owner, int languageId);
  // The facility code 0..23, or -1.
  int32_t Facility() const { return FCode; }
};
