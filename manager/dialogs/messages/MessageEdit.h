#pragma once
// The BSD message editor: severity, facility, process name and id, host, an
// optional month-day-time stamp (BSD time stamps carry no year) and the text, on
// one line or in a multi-line memo. It edits its own copy of the message; after
// OK the caller copies SysLogMessage() before it frees the dialog.
#include "manager/dialogs/BaseModalForm.h"

#include "model/SysLogMessage.h"

#include <memory>

namespace Ui {
class TfmMessageEdit;
}
class TMessageTextFields;
class TTimeStampFields;

// The dialog's string-table rows.
enum class TMessageEditRow {
  OK = 1,
  Cancel = 3,
  Host = 127,
  Facility = 161,
  Severity = 163,
  ProcessName = 166,
  ProcessID = 167,
  NoHost = 182,
  SetTime = 217,
  Box = 224,
  Caption = 265,
  Text = 270,
  MultiLine = 326,
  NoProcess = 327,
  NoText = 328,
  NoMonth = 329,
  InvalidDate = 330,
};

class TfmMessageEdit : public TfmBaseModalForm {
  Q_OBJECT

public:
  // message may be null for a new message.
  TfmMessageEdit(QWidget *owner, const TBSDSysLogMessage *message, int languageId);
  ~TfmMessageEdit() override;

  // The edited message (valid after OK).
  const TBSDSysLogMessage &SysLogMessage() const { return *FMessage; }

public slots:
  void ckbSetTimeClick();

protected:
  bool ValidateAndApply() override;
  void Localize() override;

private:
  void FillControls();

  std::unique_ptr<Ui::TfmMessageEdit> FForm;
  std::unique_ptr<TBSDSysLogMessage> FMessage;
  TMessageTextFields *FText;
  std::unique_ptr<TTimeStampFields> FTimeStamp;
  // Set Time was ticked for the message's own time stamp when the dialog opened.
  bool FTimeStampShown = false;
};
