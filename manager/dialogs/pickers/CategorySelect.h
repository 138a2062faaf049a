#pragma once
// Asks for a category text to put into the selected messages; blanks around it
// are dropped and a blank text is refused.
#include "manager/dialogs/BaseModalForm.h"

#include <memory>
#include <string>

namespace Ui {
class TfmCategorySelect;
}

// String-table rows of the dialog.
enum class TCategorySelectRow {
  OK = 1,
  Cancel = 3,
  Caption = 213,
  Box = 223,
  CategoryMissing = 276,
};

class TfmCategorySelect : public TfmBaseModalForm {
  Q_OBJECT

public:
  explicit TfmCategorySelect(QWidget *owner, int languageId);
  ~TfmCategorySelect() override;

  const std::string &Category() const { return FCategory; }

protected:
  bool ValidateAndApply() override;
  void Localize() override;

private:
  std::unique_ptr<Ui::TfmCategorySelect> FForm;
  std::string FCategory;
};
