#pragma once
// The IETF message editor: what the BSD editor offers, and the year of the time
// stamp, the choice between UTC and the computer's own offset, the message id and
// the list of structured-data elements (one RFC 5424 element text a line, edited
// through the structured-data editor from the list's pop-up menu). It edits its
// own copy of the message; list edits reach the message only through OK, and the
// caller copies SysLogMessage() after OK before it frees the dialog.
#include "manager/dialogs/BaseModalForm.h"

#include "model/SysLogMessage.h"

#include <memory>

namespace Ui {
class TfmIETFMessageEdit;
}
class QMenu;
class TMessageTextFields;
class TTimeStampFields;

// The dialog's string-table rows.
enum class TIETFMessageEditRow {
  OK = 1,
  Cancel = 3,
  New = 5,
  Edit = 6,
  Delete = 7,
  Host = 127,
  Facility = 161,
  Severity = 163,
  ProcessName = 166,
  ProcessID = 167,
  NoHost = 182,
  SetTime = 217,
  Box = 224,
  Caption = 266,
  Text = 270,
  MultiLine = 326,
  NoProcess = 327,
  NoText = 328,
  NoMonth = 329,
  InvalidDate = 330,
  StructuredData = 331,
  MessageID = 332,
};

class TfmIETFMessageEdit : public TfmBaseModalForm {
  Q_OBJECT

public:
  // message may be null for a new message.
  TfmIETFMessageEdit(QWidget *owner, const TIETFSysLogMessage *message, int languageId);
  ~TfmIETFMessageEdit() override;

  // The edited message (valid after OK).
  const TIETFSysLogMessage &SysLogMessage() const { return *FMessage; }

public slots:
  void ckbSetTimeClick();
  void ppmiNewClick();
  void ppmiEditClick();
  void ppmiDeleteClick();

protected:
  bool ValidateAndApply() override;
  void Localize() override;

private:
  void FillControls();

  std::unique_ptr<Ui::TfmIETFMessageEdit> FForm;
  std::unique_ptr<TIETFSysLogMessage> FMessage;
  TMessageTextFields *FText;
  std::unique_ptr<TTimeStampFields> FTimeStamp;
  QMenu *FStructuredDataMenu;
  // Set Time was ticked for the message's own time stamp when the dialog opened.
  bool FTimeStampShown = false;
  bool FUTCShown = false;
  int FProcessIDShown = 0;
};
