/*
 * Runs a picker in which the position in a list of names is the code handed back. The shared base
 * class fills the list from a name table and checks the choice, while the severity and facility
 * classes supply just the table and a TKind with their own captions and string-table rows. FCode
 * changes only when OK finds an entry selected.
 */
#include "manager/dialogs/pickers/CodeSelect.h"

#include "ui_CodeSelect.h"

#include "model/SyslogGlobal.h"

#include <QPushButton>

TfmCodeSelect::TfmCodeSelect(QWidget *owner, int languageId, const TKind &kind, const std::string_view *names,
                             size_t count)
    : TfmBaseModalForm(owner), FForm(std::make_unique<Ui::TfmCodeSelect>()), FKind(kind) {
  setObjectName(QString::fromLatin1(kind.ObjectName));
  SetUpForm(*FForm);
  setWindowTitle(QString::fromLatin1(kind.Caption));
  gbModal()->setTitle(QString::fromLatin1(kind.Box));
  FForm->cbCode->setObjectName(QString::fromLatin1(kind.ListName));
  UseLanguage(languageId);
  // The names are the same in every language; the index is the code.
  for (size_t i = 0; i < count; ++i)
    FForm->cbCode->addItem(QString::fromLatin1(names[i].data(), static_cast<qsizetype>(names[i].size())));
  // A combo box selects its first entry when items are added to an empty one; without this reset
  // OK would accept code 0 although nothing was chosen.
  FForm->cbCode->setCurrentIndex(-1);
}

TfmCodeSelect::~TfmCodeSelect() = default;

void TfmCodeSelect::Localize() {
  const auto how = TEmptyRow::Keep;
  SetCaption(this, FKind.CaptionRow, how);
  SetCaption(gbModal(), FKind.BoxRow, how);
  SetCaption(btnOK(), TCodeSelectRow::OK, how);
  SetCaption(btnCancel(), TCodeSelectRow::Cancel, how);
}

bool TfmCodeSelect::ValidateAndApply() {
  const int index = FForm->cbCode->currentIndex();
  if (index < 0) {
    ErrorBox(FKind.MissingRow, FKind.Missing);
    return false;
  }
  // The fourth name has index 3 and so gives code 3; sorting the list would change the codes.
  FCode = index;
  return true;
}

// TKind is filled by position, so swapping two of its strings would still compile.
TfmSeveritySelect::TfmSeveritySelect(QWidget *owner, int languageId)
    : TfmCodeSelect(owner, languageId,
                    {"fmSeveritySelect", "cbSeverity", "Severity", "Select Severity",
                     TCodeSelectRow::SeverityCaption, TCodeSelectRow::SeverityBox,
                     TCodeSelectRow::SeverityMissing, "You must select a severity."},
                    SyslogSeverityNames.data(), SyslogSeverityNames.size()) {}

TfmFacilitySelect::TfmFacilitySelect(QWidget *owner, int languageId)
    : TfmCodeSelect(owner, languageId,
                    {"fmFacilitySelect", "cbFacility", "Facility", "Select Facility",
                     TCodeSelectRow::FacilityCaption, TCodeSelectRow::FacilityBox,
                     TCodeSelectRow::FacilityMissing, "You must select a facility."},
                    SyslogFacilityNames.data(), SyslogFacilityNames.size()) {}
