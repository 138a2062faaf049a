#include "manager/dialogs/messages/MessageEdit.h"

#include "ui_MessageEdit.h"

#include "manager/dialogs/messages/MessageTextFields.h"
#include "manager/dialogs/messages/PriorityFields.h"
#include "manager/dialogs/messages/TimeStampFields.h"

#include "foundation/Utilities.h"

#include <QPushButton>

namespace {

QString Q(const std::string &text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Trimmed(const QLineEdit *edit) { return TUtilities::Trim(edit->text().toStdString()); }

} // namespace

TfmMessageEdit::TfmMessageEdit(QWidget *owner, const TBSDSysLogMessage *message, int languageId)
    : TfmBaseModalForm(owner), FForm(std::make_unique<Ui::TfmMessageEdit>()),
      FMessage(std::make_unique<TBSDSysLogMessage>(message)) {
  setObjectName(QStringLiteral("fmMessageEdit"));
  SetUpForm(*FForm);
  UseLanguage(languageId);
  FillSeverityList(FForm->cbSeverity);
  FillFacilityList(FForm->cbFacility);
  FTimeStamp = std::make_unique<TTimeStampFields>(FForm->cbMonth, FForm->neDay, nullptr, FForm->teTime);
  KeepEnterIn(FForm->memText);

  // A line feed anywhere opens the text in the memo.
  FText = new TMessageTextFields(this, FForm->lbText, FForm->ebText, FForm->memText, FForm->ckbMultiLine);
  FText->Open(FMessage->MessageContent(), FMessage->MessageContent().find('\n') != std::string::npos);
  FTimeStamp->SetEnabled(false);
  connect(FForm->ckbSetTime, &QCheckBox::toggled, this, &TfmMessageEdit::ckbSetTimeClick);
  FillControls();
}

TfmMessageEdit::~TfmMessageEdit() = default;

void TfmMessageEdit::Localize() {
  const auto how = TEmptyRow::Keep;
  SetCaption(this, TMessageEditRow::Caption, how);
  SetCaption(gbModal(), TMessageEditRow::Box, how);
  SetCaption(btnOK(), TMessageEditRow::OK, how);
  SetCaption(btnCancel(), TMessageEditRow::Cancel, how);
  SetCaption(FForm->lbSeverity, TMessageEditRow::Severity, how);
  SetCaption(FForm->lbFacility, TMessageEditRow::Facility, how);
  SetCaption(FForm->lbProcess, TMessageEditRow::ProcessName, how);
  SetCaption(FForm->lbProcessID, TMessageEditRow::ProcessID, how);
  SetCaption(FForm->ckbSetTime, TMessageEditRow::SetTime, how);
  SetCaption(FForm->lbHost, TMessageEditRow::Host, how);
  SetCaption(FForm->lbText, TMessageEditRow::Text, how);
  SetCaption(FForm->ckbMultiLine, TMessageEditRow::MultiLine, how);
}

void TfmMessageEdit::FillControls() {
  FTimeStamp->Show(Now());
  SelectCode(FForm->cbSeverity, SeverityToInt(FMessage->Severity()));
  SelectCode(FForm->cbFacility, FacilityToInt(FMessage->Facility()));
  FForm->ebProcess->setText(Q(FMessage->Process()));
  FForm->neProcessID->setValue(FMessage->ProcessID());
  FForm->ebHost->setText(Q(FMessage->Host()));
  const TDateTime stamp = FMessage->TimeStamp();
  FTimeStampShown = stamp > 0;
  FForm->ckbSetTime->setChecked(FTimeStampShown);
  if (FTimeStampShown)
    FTimeStamp->Show(stamp);
}

void TfmMessageEdit::ckbSetTimeClick() { FTimeStamp->SetEnabled(FForm->ckbSetTime->isChecked()); }

bool TfmMessageEdit::ValidateAndApply() {
  if (Trimmed(FForm->ebProcess).empty()) {
    ErrorBox(TMessageEditRow::NoProcess, "You must enter a process.");
    return false;
  }
  if (Trimmed(FForm->ebHost).empty()) {
    ErrorBox(TMessageEditRow::NoHost, "You must enter a host.");
    return false;
  }
  if (FText->IsBlank()) {
    ErrorBox(TMessageEditRow::NoText, "You must enter a message text.");
    return false;
  }
  const bool setTime = FForm->ckbSetTime->isChecked();
  TDateTime entered = NotSetTimeStamp;
  if (setTime) {
    // The year is never entered: the current one, or for 29 February the last
    // leap year.
    const int year = BSDTimeStampYear(FTimeStamp->Month(), FTimeStamp->Day());
    switch (FTimeStamp->Entered(year, entered)) {
    case TTimeStampFields::TCheck::NoMonth:
      ErrorBox(TMessageEditRow::NoMonth, "You must select a month.");
      return false;
    case TTimeStampFields::TCheck::InvalidDate:
      ErrorBox(TMessageEditRow::InvalidDate, "You have selected an invalid date.");
      return false;
    case TTimeStampFields::TCheck::Valid:
      break;
    }
  }

  FForm->neProcessID->interpretText();
  FMessage->SetSeverity(IntToSeverity(static_cast<uint16_t>(FForm->cbSeverity->currentIndex())));
  FMessage->SetFacility(IntToFacility(static_cast<uint16_t>(FForm->cbFacility->currentIndex())));
  FMessage->SetProcess(Trimmed(FForm->ebProcess));
  FMessage->SetProcessID(FForm->neProcessID->value());
  FMessage->SetHost(Trimmed(FForm->ebHost));
  if (auto text = FText->NewText())
    FMessage->SetMessageContent(*text);
  // A time stamp shown and left as it was keeps its year and milliseconds.
  if (!(setTime && FTimeStampShown && FTimeStamp->Opened()))
    FMessage->SetTimeStamp(setTime ? entered : NotSetTimeStamp);
  return true;
}
