#include "manager/dialogs/messages/IETFMessageEdit.h"

#include "ui_IETFMessageEdit.h"

#include "manager/dialogs/messages/MessageTextFields.h"
#include "manager/dialogs/messages/PriorityFields.h"
#include "manager/dialogs/messages/StructuredDataEdit.h"
#include "manager/dialogs/messages/TimeStampFields.h"

#include "foundation/Utilities.h"

#include <QMenu>
#include <QPushButton>

namespace {

QString Q(const std::string &text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Trimmed(const QLineEdit *edit) { return TUtilities::Trim(edit->text().toStdString()); }

} // namespace

TfmIETFMessageEdit::TfmIETFMessageEdit(QWidget *owner, const TIETFSysLogMessage *message, int languageId)
    : TfmBaseModalForm(owner), FForm(std::make_unique<Ui::TfmIETFMessageEdit>()),
      FMessage(std::make_unique<TIETFSysLogMessage>(message)) {
  setObjectName(QStringLiteral("fmIETFMessageEdit"));
  SetUpForm(*FForm);

  FStructuredDataMenu = new QMenu(this);
  FStructuredDataMenu->setObjectName(QStringLiteral("ppmStructuredData"));
  for (QAction *item : {FForm->ppmiNew, FForm->ppmiEdit, FForm->ppmiDelete}) {
    FStructuredDataMenu->addAction(item);
    // The list's keys reach the same commands as its menu.
    item->setShortcutContext(Qt::WidgetShortcut);
    FForm->lbStructuredData->addAction(item);
  }
  FForm->ppmiNew->setShortcut(QKeySequence(Qt::Key_Insert));
  FForm->ppmiEdit->setShortcut(QKeySequence(Qt::Key_F2));
  FForm->ppmiDelete->setShortcut(QKeySequence(QKeySequence::Delete));
  connect(FForm->ppmiNew, &QAction::triggered, this, &TfmIETFMessageEdit::ppmiNewClick);
  connect(FForm->ppmiEdit, &QAction::triggered, this, &TfmIETFMessageEdit::ppmiEditClick);
  connect(FForm->ppmiDelete, &QAction::triggered, this, &TfmIETFMessageEdit::ppmiDeleteClick);
  connect(FForm->lbStructuredData, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    FStructuredDataMenu->popup(FForm->lbStructuredData->viewport()->mapToGlobal(at));
  });

  UseLanguage(languageId);
  FillSeverityList(FForm->cbSeverity);
  FillFacilityList(FForm->cbFacility);
  FTimeStamp = std::make_unique<TTimeStampFields>(FForm->cbMonth, FForm->neDay, FForm->neYear, FForm->teTime);
  KeepEnterIn(FForm->memText);

  // Only CR LF opens the memo: a lone LF stays in the one-line edit.
  FText =
      new TMessageTextFields(this, FForm->lbText, FForm->ebText, FForm->memText, FForm->MultiLineCheckBox);
  FText->Open(FMessage->MessageContent(), FMessage->MessageContent().find("\r\n") != std::string::npos);
  FTimeStamp->SetEnabled(false);
  connect(FForm->ckbSetTime, &QCheckBox::toggled, this, &TfmIETFMessageEdit::ckbSetTimeClick);
  FillControls();
}

TfmIETFMessageEdit::~TfmIETFMessageEdit() = default;

void TfmIETFMessageEdit::Localize() {
  const auto how = TEmptyRow::Keep;
  SetCaption(this, TIETFMessageEditRow::Caption, how);
  SetCaption(gbModal(), TIETFMessageEditRow::Box, how);
  SetCaption(btnOK(), TIETFMessageEditRow::OK, how);
  SetCaption(btnCancel(), TIETFMessageEditRow::Cancel, how);
  SetCaption(FForm->ppmiNew, TIETFMessageEditRow::New, how);
  SetCaption(FForm->ppmiEdit, TIETFMessageEditRow::Edit, how);
  SetCaption(FForm->ppmiDelete, TIETFMessageEditRow::Delete, how);
  SetCaption(FForm->lbSeverity, TIETFMessageEditRow::Severity, how);
  SetCaption(FForm->lbFacility, TIETFMessageEditRow::Facility, how);
  SetCaption(FForm->lbProcess, TIETFMessageEditRow::ProcessName, how);
  SetCaption(FForm->lbProcessID, TIETFMessageEditRow::ProcessID, how);
  SetCaption(FForm->ckbSetTime, TIETFMessageEditRow::SetTime, how);
  SetCaption(FForm->lbHost, TIETFMessageEditRow::Host, how);
  SetCaption(FForm->lbText, TIETFMessageEditRow::Text, how);
  SetCaption(FForm->MultiLineCheckBox, TIETFMessageEditRow::MultiLine, how);
  SetCaption(FForm->gbStructuredData, TIETFMessageEditRow::StructuredData, how);
  SetCaption(FForm->lbMsgID, TIETFMessageEditRow::MessageID, how);
}

void TfmIETFMessageEdit::FillControls() {
  // The fields are read as UTC, so a message without a time stamp offers the
  // current time in UTC too.
  FTimeStamp->Show(NowUTC());
  SelectCode(FForm->cbSeverity, SeverityToInt(FMessage->Severity()));
  SelectCode(FForm->cbFacility, FacilityToInt(FMessage->Facility()));
  FForm->ebProcess->setText(Q(FMessage->Process()));
  // "-" and texts that are no number show as 0.
  FProcessIDShown = FMessage->ProcessID();
  FForm->neProcessID->setValue(FProcessIDShown);
  FForm->ebHost->setText(Q(FMessage->Host()));
  FForm->ebMsgID->setText(Q(FMessage->Header().MessageID()));

  // The time stamp of an IETF message is UTC, and so are the fields.
  const TDateTime stamp = FMessage->TimeStamp();
  FTimeStampShown = stamp > 0;
  FForm->ckbSetTime->setChecked(FTimeStampShown);
  if (FTimeStampShown) {
    FTimeStamp->Show(stamp);
    FUTCShown = FMessage->UTCOffset().Ticks == 0;
  }
  FForm->ckbUTC->setChecked(FUTCShown);

  FForm->lbStructuredData->clear();
  const TStructuredDataList &elements = FMessage->StructuredData();
  for (int i = 0; i < elements.Count(); ++i)
    FForm->lbStructuredData->addItem(Q(elements[i].EncodedValue()));
  ckbSetTimeClick();
}

void TfmIETFMessageEdit::ckbSetTimeClick() {
  const bool setTime = FForm->ckbSetTime->isChecked();
  FTimeStamp->SetEnabled(setTime);
  FForm->ckbUTC->setEnabled(setTime);
}

void TfmIETFMessageEdit::ppmiNewClick() {
  TfmStructuredDataEdit editor(this, FLanguageID, nullptr);
  if (editor.ShowModal() == QDialog::Accepted)
    FForm->lbStructuredData->addItem(Q(editor.StructuredData().EncodedValue()));
}

void TfmIETFMessageEdit::ppmiEditClick() {
  QListWidgetItem *line = FForm->lbStructuredData->currentItem();
  if (!line || !line->isSelected()) {
    ErrorText("You must select a record.");
    return;
  }
  TStructuredData element;
  element.SetEncodedValue(line->text().toStdString());
  TfmStructuredDataEdit editor(this, FLanguageID, &element);
  if (editor.ShowModal() == QDialog::Accepted)
    line->setText(Q(editor.StructuredData().EncodedValue()));
}

void TfmIETFMessageEdit::ppmiDeleteClick() {
  QListWidgetItem *line = FForm->lbStructuredData->currentItem();
  if (!line || !line->isSelected()) {
    ErrorText("You must select a record.");
    return;
  }
  delete line;
}

bool TfmIETFMessageEdit::ValidateAndApply() {
  if (Trimmed(FForm->ebProcess).empty()) {
    ErrorBox(TIETFMessageEditRow::NoProcess, "You must enter a process.");
    return false;
  }
  if (Trimmed(FForm->ebHost).empty()) {
    ErrorBox(TIETFMessageEditRow::NoHost, "You must enter a host.");
    return false;
  }
  if (FText->IsBlank()) {
    ErrorBox(TIETFMessageEditRow::NoText, "You must enter a message text.");
    return false;
  }
  const bool setTime = FForm->ckbSetTime->isChecked();
  TDateTime entered = NotSetTimeStamp;
  if (setTime) {
    switch (FTimeStamp->Entered(FTimeStamp->Year(), entered)) {
    case TTimeStampFields::TCheck::NoMonth:
      ErrorBox(TIETFMessageEditRow::NoMonth, "You must select a month.");
      return false;
    case TTimeStampFields::TCheck::InvalidDate:
      ErrorBox(TIETFMessageEditRow::InvalidDate, "You have selected an invalid date.");
      return false;
    case TTimeStampFields::TCheck::Valid:
      break;
    }
  }

  FMessage->SetSeverity(IntToSeverity(static_cast<uint16_t>(FForm->cbSeverity->currentIndex())));
  FMessage->SetFacility(IntToFacility(static_cast<uint16_t>(FForm->cbFacility->currentIndex())));
  FMessage->SetProcess(Trimmed(FForm->ebProcess));
  // A process id left as it opened keeps its text ("worker-7", "-12"): RFC 5424
  // allows any printable text there.
  FForm->neProcessID->interpretText();
  if (FForm->neProcessID->value() != FProcessIDShown)
    FMessage->SetProcessID(FForm->neProcessID->value());
  FMessage->SetHost(Trimmed(FForm->ebHost));
  FMessage->Header().SetMessageID(Trimmed(FForm->ebMsgID));
  if (auto text = FText->NewText())
    FMessage->SetMessageContent(*text);

  // A time stamp shown and left as it was keeps its milliseconds.
  if (!(setTime && FTimeStampShown && FTimeStamp->Opened()))
    FMessage->SetTimeStamp(setTime ? entered : NotSetTimeStamp);
  // The offset: UTC when ticked; a message that opened with an offset of its own
  // keeps it while the box stays unticked; otherwise this computer's offset.
  const bool utc = FForm->ckbUTC->isChecked();
  if (utc)
    FMessage->SetUTCOffset(TTimeSpan{});
  else if (!(FTimeStampShown && !FUTCShown))
    FMessage->SetUTCOffset(LocalUtcOffset(Now()));

  FMessage->StructuredData().Clear();
  for (int i = 0; i < FForm->lbStructuredData->count(); ++i) {
    auto element = std::make_unique<TStructuredData>();
    element->SetEncodedValue(FForm->lbStructuredData->item(i)->text().toStdString());
    FMessage->StructuredData().Add(std::move(element));
  }
  return true;
}
