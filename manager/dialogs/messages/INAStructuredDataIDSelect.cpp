/*
 * Builds a group of radio buttons from IanaStructuredDataIDs and hands the text of the ticked one
 * back through FStructuredDataID. A button's id is its position in that list, and that number is
 * also what ValidateAndApply stores and the constructor reads at the next opening. Reordering the
 * list therefore changes which ID a remembered choice selects.
 */
#include "manager/dialogs/messages/INAStructuredDataIDSelect.h"

#include "ui_INAStructuredDataIDSelect.h"

#include "model/SyslogGlobal.h"

#include "foundation/Utilities.h"
#include "manager/services/QtText.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>

TfmINAStructuredDataIDSelect::TfmINAStructuredDataIDSelect(QWidget *owner, int languageId)
    : TfmBaseModalForm(owner), FForm(std::make_unique<Ui::TfmINAStructuredDataIDSelect>()) {
  setObjectName(QStringLiteral("fmINAStructuredDataIDSelect"));
  SetUpForm(*FForm);
  UseLanguage(languageId);

  FIDs = new QButtonGroup(this);
  int index = 0;
  for (std::string_view id : IanaStructuredDataIDs) {
    auto *item =
        new QRadioButton(QString::fromLatin1(id.data(), static_cast<qsizetype>(id.size())), FForm->rgIDs);
    item->setObjectName(QStringLiteral("rbID%1").arg(index));
    FForm->rgIDs->layout()->addWidget(item);
    // Ids run from 0, so the third button has id 2; checkedId() gives -1 when no button is
    // checked.
    FIDs->addButton(item, index++);
  }
  // A missing value, one that is no number or names no item selects the first.
  int selected = TUtilities::StrToIntDef(TUtilities::GetFormKey(FormSection, SelectedKey), 0);
  if (!FIDs->button(selected))
    selected = 0;
  // Needs a list with at least one ID, since button(0) of an empty group is null.
  FIDs->button(selected)->setChecked(true);
}

TfmINAStructuredDataIDSelect::~TfmINAStructuredDataIDSelect() = default;

void TfmINAStructuredDataIDSelect::Localize() {
  const auto how = TEmptyRow::Keep;
  SetCaption(this, TINAStructuredDataIDSelectRow::Caption, how);
  SetCaption(btnOK(), TINAStructuredDataIDSelectRow::OK, how);
  SetCaption(btnCancel(), TINAStructuredDataIDSelectRow::Cancel, how);
}

bool TfmINAStructuredDataIDSelect::ValidateAndApply() {
  const int selected = FIDs->checkedId();
  // Nothing selected: the field keeps its text.
  if (selected < 0)
    return true;
  TUtilities::SetFormKey(FormSection, SelectedKey, std::to_string(selected));
  FStructuredDataID = S(FIDs->checkedButton()->text());
  return true;
}
