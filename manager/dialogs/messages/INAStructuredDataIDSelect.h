#pragma once
// The SD-ID picker: one of the structured-data identifiers registered with IANA
// ("timeQuality", "origin", "meta"). The choice is remembered for the next
// opening; after OK the caller reads StructuredDataID().
#include "manager/dialogs/BaseModalForm.h"

#include <memory>
#include <string>

namespace Ui {
class TfmINAStructuredDataIDSelect;
}
class QButtonGroup;

// The dialog's string-table rows.
enum class TINAStructuredDataIDSelectRow {
  OK = 1,
  Cancel = 3,
  Caption = 336,
};

class TfmINAStructuredDataIDSelect : public TfmBaseModalForm {
  Q_OBJECT

public:
  TfmINAStructuredDataIDSelect(QWidget *owner, int languageId);
  ~TfmINAStructuredDataIDSelect() override;

  // Empty until OK.
  const std::string &StructuredDataID() const { return FStructuredDataID; }

  // Where the choice is remembered: the index of the item, in decimal.
  static constexpr const char *FormSection = "INAStructuredDataIDSelect";
  static constexpr const char *SelectedKey = "Selected";

protected:
  bool ValidateAndApply() override;
  void Localize() override;

private:
  std::unique_ptr<Ui::TfmINAStructuredDataIDSelect> FForm;
  QButtonGroup *FIDs;
  std::string FStructuredDataID;
};
