/*
 * Carries the entry handling that concrete message editors share, working through the control
 * pointers in FControls, which the derived form supplies. SetUpControls comes first because it
 * creates FTimeStamp and FText; ShowMessage then fills the fields. On OK, CheckEntries validates
 * the entries and keeps the process and host it accepted, and WriteMessage copies these, the two
 * codes, the text and the stamp into the message. WriteMessage leaves the process ID to the
 * derived editor.
 */
#include "manager/dialogs/messages/MessageEditBase.h"
#include "manager/services/QtText.h"

#include "manager/dialogs/NumericEdit.h"
#include "manager/dialogs/messages/MessageTextFields.h"
#include "manager/dialogs/messages/TimeStampFields.h"

#include "model/SysLogMessage.h"

#include "foundation/Format.h"
#include "foundation/Utilities.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

namespace {

template <size_t N> void FillNames(QComboBox *list, const std::array<std::string_view, N> &names) {
  list->clear();
  for (std::string_view name : names)
    list->addItem(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
}

// A code outside the list selects item 0: with eight items, 7 selects the last and 8 or -1 the
// first.
void SelectCode(QComboBox *list, int code) {
  list->setCurrentIndex(code >= 0 && code < list->count() ? code : 0);
}

} // namespace

TfmMessageEditBase::TfmMessageEditBase(QWidget *owner) : TfmBaseModalForm(owner) {}

TfmMessageEditBase::~TfmMessageEditBase() = default;

void TfmMessageEditBase::SetUpControls(const std::string &text, bool multiLine) {
  const TControls &c = FControls;
  FillNames(c.cbSeverity, SyslogSeverityNames);
  FillNames(c.cbFacility, SyslogFacilityNames);
  FTimeStamp = std::make_unique<TTimeStampFields>(c.cbMonth, c.neDay, c.neYear, c.teTime);
  KeepEnterIn(c.memText);
  // Owned by this form as its QObject parent, unlike FTimeStamp, which its unique_ptr frees.
  FText = new TMessageTextFields(this, c.lbText, c.ebText, c.memText, c.ckbMultiLine);
  FText->Open(text, multiLine);
  FTimeStamp->SetEnabled(false);
  connect(c.ckbSetTime, &QCheckBox::toggled, this, &TfmMessageEditBase::ckbSetTimeClick);
}

void TfmMessageEditBase::LocalizeControls(TMessageEditRow caption) {
  const TControls &c = FControls;
  const auto how = TEmptyRow::Keep;
  SetCaption(this, caption, how);
  SetCaption(gbModal(), TMessageEditRow::Box, how);
  SetCaption(btnOK(), TMessageEditRow::OK, how);
  SetCaption(btnCancel(), TMessageEditRow::Cancel, how);
  SetCaption(c.lbSeverity, TMessageEditRow::Severity, how);
  SetCaption(c.lbFacility, TMessageEditRow::Facility, how);
  SetCaption(c.lbProcess, TMessageEditRow::ProcessName, how);
  SetCaption(c.lbProcessID, TMessageEditRow::ProcessID, how);
  SetCaption(c.ckbSetTime, TMessageEditRow::SetTime, how);
  SetCaption(c.lbHost, TMessageEditRow::Host, how);
  SetCaption(c.lbText, TMessageEditRow::Text, how);
  SetCaption(c.ckbMultiLine, TMessageEditRow::MultiLine, how);
}

void TfmMessageEditBase::ShowMessage(const TBaseSysLogMessage &message, TDateTime shownStamp, TDateTime now) {
  const TControls &c = FControls;
  // Now goes in first, so that ticking Set Time on a message without a stamp starts from the
  // current time; a stamp above 0 replaces it below.
  FTimeStamp->Show(now);
  SelectCode(c.cbSeverity, SeverityToInt(message.Severity()));
  SelectCode(c.cbFacility, FacilityToInt(message.Facility()));
  c.ebProcess->setText(Q(message.Process()));
  c.neProcessID->setValue(message.ProcessID());
  c.ebHost->setText(Q(message.Host()));
  c.ckbSetTime->setChecked(shownStamp > 0);
  if (shownStamp > 0)
    FTimeStamp->Show(shownStamp, true);
  // Called directly because setChecked emits toggled only on a change: a box that was off and
  // stays off would send no signal, and TimeStampEnabled would not run.
  ckbSetTimeClick();
}

void TfmMessageEditBase::ckbSetTimeClick() {
  const bool setTime = FControls.ckbSetTime->isChecked();
  FTimeStamp->SetEnabled(setTime);
  TimeStampEnabled(setTime);
}

bool TfmMessageEditBase::CheckEntries(TDateTime &entered) {
  const TControls &c = FControls;
  const std::optional<std::string> process =
      HeaderFieldEntry(c.ebProcess->text(), THeaderField::Process, c.lbProcess->text(), HeaderKind());
  if (!process)
    return false;
  const std::optional<std::string> host =
      HeaderFieldEntry(c.ebHost->text(), THeaderField::Host, c.lbHost->text(), HeaderKind());
  if (!host)
    return false;
  // Stored once both fields have passed, so a refused host leaves the earlier pair unchanged.
  FProcessEntered = *process;
  FHostEntered = *host;
  if (FText->IsBlank()) {
    ErrorBox(TMessageEditRow::NoText, "You must enter a message text.");
    return false;
  }
  // Text() is the message's own text while the placeholder stands or nothing was changed, so that
  // text is checked too.
  if (!CheckWireText(FText->Text(), c.lbText->text()))
    return false;
  // Set before the early return, so that a caller with Set Time off gets a defined stamp to write.
  entered = NotSetTimeStamp;
  if (!c.ckbSetTime->isChecked())
    return true;
  switch (FTimeStamp->Entered(EntryYear(), entered)) {
  case TTimeStampFields::TCheck::NoMonth:
    ErrorBox(TMessageEditRow::NoMonth, "You must select a month.");
    return false;
  case TTimeStampFields::TCheck::InvalidDate:
    ErrorBox(TMessageEditRow::InvalidDate, "You have selected an invalid date.");
    return false;
  case TTimeStampFields::TCheck::Valid:
    break;
  }
  return true;
}

bool TfmMessageEditBase::TimeStampLeftAsShown() const {
  return FControls.ckbSetTime->isChecked() && FTimeStamp->Opened();
}

void TfmMessageEditBase::WriteMessage(TBaseSysLogMessage &message, TDateTime entered) const {
  const TControls &c = FControls;
  message.SetSeverity(IntToSeverity(static_cast<uint16_t>(c.cbSeverity->currentIndex())));
  message.SetFacility(IntToFacility(static_cast<uint16_t>(c.cbFacility->currentIndex())));
  message.SetProcess(FProcessEntered);
  message.SetHost(FHostEntered);
  if (auto text = FText->NewText())
    message.SetMessageContent(*text);
  // Unticking Set Time makes TimeStampLeftAsShown false, so NotSetTimeStamp replaces a stamp the
  // message had.
  if (!TimeStampLeftAsShown())
    message.SetTimeStamp(entered);
}
