/*
 * Takes a category text from the operator and keeps it, trimmed, for the caller once OK accepts
 * it.
 */
#include "manager/dialogs/pickers/CategorySelect.h"
#include "foundation/AsciiText.h"

#include "ui_CategorySelect.h"

#include "foundation/Utilities.h"
#include "manager/services/QtText.h"

#include <QPushButton>

TfmCategorySelect::TfmCategorySelect(QWidget *owner, int languageId)
    : TfmBaseModalForm(owner), FForm(std::make_unique<Ui::TfmCategorySelect>()) {
  setObjectName(QStringLiteral("fmCategorySelect"));
  SetUpForm(*FForm);
  UseLanguage(languageId);
}

// Defined here, where ui_CategorySelect.h makes the form class complete, as unique_ptr needs that
// to delete it.
TfmCategorySelect::~TfmCategorySelect() = default;

void TfmCategorySelect::Localize() {
  const auto how = TEmptyRow::Plain;
  SetCaption(this, TCategorySelectRow::Caption, how);
  SetCaption(gbModal(), TCategorySelectRow::Box, how);
  SetCaption(btnOK(), TCategorySelectRow::OK, how);
  SetCaption(btnCancel(), TCategorySelectRow::Cancel, how);
}

bool TfmCategorySelect::ValidateAndApply() {
  const std::string category = TrimBlanks(S(FForm->ebCategory->text()));
  if (category.empty()) {
    // This message has no English text of its own.
    ErrorBox(TCategorySelectRow::CategoryMissing, std::string());
    return false;
  }
  // Reached only with a non-empty text, so a refused entry leaves the category of an earlier OK,
  // or the initial empty one, in place.
  FCategory = category;
  return true;
}
