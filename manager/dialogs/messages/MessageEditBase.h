#pragma once
// What the BSD and IETF message editors share: the severity and facility lists
// (fixed English names, item index = code), process name and id, host, the time
// stamp entry and the message text on one line or in a memo. Both check these in
// the same order with the same error boxes, and write them into their message the
// same way; a time stamp left as it was shown keeps its year and milliseconds.
#include "manager/dialogs/BaseModalForm.h"

#include "foundation/platform/DateTime.h"
#include "model/SysLogMessage.h"

#include <memory>
#include <string>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTimeEdit;
class TBaseSysLogMessage;
class TMessageTextFields;
class TNumericEdit;
class TTimeStampFields;

// The string-table rows of both editors.
enum class TMessageEditRow {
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
  SetTime = 217,
  Box = 224,
  BSDCaption = 265,
  IETFCaption = 266,
  Text = 270,
  MultiLine = 326,
  NoText = 328,
  NoMonth = 329,
  InvalidDate = 330,
  StructuredData = 331,
  MessageID = 332,
};

class TfmMessageEditBase : public TfmBaseModalForm {
  Q_OBJECT

public slots:
  // Enables the date and time fields while Set Time is ticked.
  void ckbSetTimeClick();

protected:
  // The controls of the form (neYear null where the message keeps no year).
  struct TControls {
    QLabel *lbSeverity, *lbFacility, *lbProcess, *lbProcessID, *lbHost, *lbText;
    QComboBox *cbSeverity, *cbFacility;
    QLineEdit *ebProcess, *ebHost;
    TNumericEdit *neProcessID;
    QCheckBox *ckbSetTime;
    QComboBox *cbMonth;
    QSpinBox *neDay, *neYear;
    QTimeEdit *teTime;
    QLineEdit *ebText;
    QPlainTextEdit *memText;
    QAbstractButton *ckbMultiLine;
  };

  explicit TfmMessageEditBase(QWidget *owner);
  ~TfmMessageEditBase() override;

  // Fills the lists and opens the text (in the memo when multiLine); the date
  // fields start disabled. Runs after UseLanguage; FControls is set before that.
  void SetUpControls(const std::string &text, bool multiLine);
  // The captions both editors have, in the keep way.
  void LocalizeControls(TMessageEditRow caption);
  // Severity, facility, process name and id and host; Set Time is ticked for a
  // time stamp above 0, which the date fields then show (now otherwise).
  void ShowMessage(const TBaseSysLogMessage &message, TDateTime shownStamp, TDateTime now);

  // The checks in their order (the process and the host through
  // HeaderFieldEntry, the text as the wire carries it); on success the entered
  // time stamp, or NotSetTimeStamp while Set Time is off.
  bool CheckEntries(TDateTime &entered);
  // The kind of message whose header rule the fields follow.
  virtual TSysLogMessageKind HeaderKind() const { return TSysLogMessageKind::BSD; }
  // The year the date fields are read in.
  virtual int EntryYear() const = 0;
  // Writes severity, facility, process name, host (as CheckEntries took them),
  // the text and the time stamp.
  void WriteMessage(TBaseSysLogMessage &message, TDateTime entered) const;
  // Set Time was ticked for the message's own time stamp and it still shows it.
  bool TimeStampLeftAsShown() const;
  // Called with the state of Set Time (the IETF editor's UTC box follows it).
  virtual void TimeStampEnabled(bool) {}

  TControls FControls;
  // The process and host of the last CheckEntries that passed.
  std::string FProcessEntered, FHostEntered;
  TMessageTextFields *FText = nullptr;
  std::unique_ptr<TTimeStampFields> FTimeStamp;
};
