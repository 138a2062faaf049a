#pragma once
// The BSD message editor: severity, facility, process name and id, host, an
// optional month-day-time stamp (BSD time stamps carry no year: the current one,
// or for 29 February the last leap year) and the text, on one line or in a
// multi-line memo. It edits its own copy of the message; after OK the caller
// copies SysLogMessage() before it frees the dialog.
#include "manager/dialogs/messages/MessageEditBase.h"

#include "model/SysLogMessage.h"

#include <memory>

namespace Ui {
class TfmMessageEdit;
}

class TfmMessageEdit : public TfmMessageEditBase {
  Q_OBJECT

public:
  // message may be null for a new message.
  TfmMessageEdit(QWidget *owner, const TBSDSysLogMessage *message, int languageId);
  ~TfmMessageEdit() override;

  // The edited message (valid after OK).
  const TBSDSysLogMessage &SysLogMessage() const { return *FMessage; }

protected:
  bool ValidateAndApply() override;
  void Localize() override;
  int EntryYear() const override;

private:
  std::unique_ptr<Ui::TfmMessageEdit> FForm;
  std::unique_ptr<TBSDSysLogMessage> FMessage;
};
