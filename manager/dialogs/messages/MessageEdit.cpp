/*
 * Binds the BSD form's controls to the shared editor and works on FMessage, a copy built from the
 * caller's message. The constructor fills FControls, then sets the language, the lists and text,
 * and last the message's values. On OK the shared checks run before FMessage is written, so a
 * refused entry leaves it as it was.
 */
#include "manager/dialogs/messages/MessageEdit.h"

#include "ui_MessageEdit.h"

#include "manager/dialogs/messages/TimeStampFields.h"

TfmMessageEdit::TfmMessageEdit(QWidget *owner, const TBSDSysLogMessage *message, int languageId)
    : TfmMessageEditBase(owner), FForm(std::make_unique<Ui::TfmMessageEdit>()),
      FMessage(std::make_unique<TBSDSysLogMessage>(message)) {
  setObjectName(QStringLiteral("fmMessageEdit"));
  SetUpForm(*FForm);
  const Ui::TfmMessageEdit &f = *FForm;
  // Filled by position in the order of TControls; the null stands for neYear.
  FControls = {f.lbSeverity, f.lbFacility, f.lbProcess, f.lbProcessID, f.lbHost,      f.lbText,  f.cbSeverity,
               f.cbFacility, f.ebProcess,  f.ebHost,    f.neProcessID, f.ckbSetTime,  f.cbMonth, f.neDay,
               nullptr,      f.teTime,     f.ebText,    f.memText,     f.ckbMultiLine};
  UseLanguage(languageId);
  // A line feed anywhere opens the text in the memo.
  SetUpControls(FMessage->MessageContent(), FMessage->MessageContent().find('\n') != std::string::npos);
  // The time stamp is local time.
  ShowMessage(*FMessage, FMessage->TimeStamp(), Now());
}

TfmMessageEdit::~TfmMessageEdit() = default;

void TfmMessageEdit::Localize() { LocalizeControls(TMessageEditRow::BSDCaption); }

int TfmMessageEdit::EntryYear() const { return BSDTimeStampYear(FTimeStamp->Month(), FTimeStamp->Day()); }

bool TfmMessageEdit::ValidateAndApply() {
  TDateTime entered;
  if (!CheckEntries(entered))
    return false;
  // Commits digits still being typed, so that value() returns them.
  FForm->neProcessID->interpretText();
  FMessage->SetProcessID(FForm->neProcessID->value());
  WriteMessage(*FMessage, entered);
  return true;
}
