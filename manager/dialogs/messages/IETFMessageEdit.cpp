#include "manager/dialogs/messages/IETFMessageEdit.h"
#include "manager/services/QtText.h"

#include "ui_IETFMessageEdit.h"

#include "manager/dialogs/messages/StructuredDataEdit.h"
#include "manager/dialogs/messages/TimeStampFields.h"

#include "foundation/Utilities.h"

#include <QMenu>

TfmIETFMessageEdit::TfmIETFMessageEdit(QWidget *owner, const TIETFSysLogMessage *message, int languageId)
    : TfmMessageEditBase(owner), FForm(std::make_unique<Ui::TfmIETFMessageEdit>()),
      FMessage(std::make_unique<TIETFSysLogMessage>(message)) {
  setObjectName(QStringLiteral("fmIETFMessageEdit"));
  SetUpForm(*FForm);
  const Ui::TfmIETFMessageEdit &f = *FForm;
  FControls = {f.lbSeverity,       f.lbFacility, f.lbProcess, f.lbProcessID, f.lbHost,      f.lbText,
               f.cbSeverity,       f.cbFacility, f.ebProcess, f.ebHost,      f.neProcessID, f.ckbSetTime,
               f.cbMonth,          f.neDay,      f.neYear,    f.teTime,      f.ebText,      f.memText,
               f.MultiLineCheckBox};

  FStructuredDataMenu = new QMenu(this);
  FStructuredDataMenu->setObjectName(QStringLiteral("ppmStructuredData"));
  for (QAction *item : {f.ppmiNew, f.ppmiEdit, f.ppmiDelete}) {
    FStructuredDataMenu->addAction(item);
    // The list's keys reach the same commands as its menu.
    item->setShortcutContext(Qt::WidgetShortcut);
    f.lbStructuredData->addAction(item);
  }
  f.ppmiNew->setShortcut(QKeySequence(Qt::Key_Insert));
  f.ppmiEdit->setShortcut(QKeySequence(Qt::Key_F2));
  f.ppmiDelete->setShortcut(QKeySequence(QKeySequence::Delete));
  connect(f.ppmiNew, &QAction::triggered, this, &TfmIETFMessageEdit::ppmiNewClick);
  connect(f.ppmiEdit, &QAction::triggered, this, &TfmIETFMessageEdit::ppmiEditClick);
  connect(f.ppmiDelete, &QAction::triggered, this, &TfmIETFMessageEdit::ppmiDeleteClick);
  connect(f.lbStructuredData, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    FStructuredDataMenu->popup(FForm->lbStructuredData->viewport()->mapToGlobal(at));
  });

  UseLanguage(languageId);
  // Only CR LF opens the memo: a lone LF stays in the one-line edit.
  SetUpControls(FMessage->MessageContent(), FMessage->MessageContent().find("\r\n") != std::string::npos);

  f.ebMsgID->setText(Q(FMessage->Header().MessageID()));
  // The time stamp of an IETF message, and so the fields, are UTC; a message
  // without one offers the current time in UTC.
  const TDateTime stamp = FMessage->TimeStamp();
  FOwnOffsetShown = stamp > 0 && FMessage->UTCOffset().Ticks != 0;
  f.ckbUTC->setChecked(stamp > 0 && !FOwnOffsetShown);
  ShowMessage(*FMessage, stamp, NowUTC());
  // A process id the header holds as a text that is no number ("-" for none,
  // "worker-7") shows as that text, as the grid shows it and the wire carries
  // it, until a number is typed over it.
  const std::string &processId = FMessage->Header().ProcessID();
  if (std::to_string(FMessage->ProcessID()) != processId) {
    f.neProcessID->setSpecialValueText(Q(processId.empty() ? std::string("-") : processId));
    f.neProcessID->setValue(f.neProcessID->minimum());
  }
  const TStructuredDataList &elements = FMessage->StructuredData();
  for (int i = 0; i < elements.Count(); ++i)
    f.lbStructuredData->addItem(Q(elements[i].EncodedValue()));
}

TfmIETFMessageEdit::~TfmIETFMessageEdit() = default;

void TfmIETFMessageEdit::Localize() {
  LocalizeControls(TMessageEditRow::IETFCaption);
  const auto how = TEmptyRow::Keep;
  SetCaption(FForm->ppmiNew, TMessageEditRow::New, how);
  SetCaption(FForm->ppmiEdit, TMessageEditRow::Edit, how);
  SetCaption(FForm->ppmiDelete, TMessageEditRow::Delete, how);
  SetCaption(FForm->gbStructuredData, TMessageEditRow::StructuredData, how);
  SetCaption(FForm->lbMsgID, TMessageEditRow::MessageID, how);
}

int TfmIETFMessageEdit::EntryYear() const { return FTimeStamp->Year(); }

void TfmIETFMessageEdit::TimeStampEnabled(bool enabled) { FForm->ckbUTC->setEnabled(enabled); }

void TfmIETFMessageEdit::ppmiNewClick() {
  TfmStructuredDataEdit editor(this, FLanguageID, nullptr);
  if (editor.ShowModal() == QDialog::Accepted)
    FForm->lbStructuredData->addItem(Q(editor.StructuredData().EncodedValue()));
}

QListWidgetItem *TfmIETFMessageEdit::SelectedLine() {
  QListWidgetItem *line = FForm->lbStructuredData->currentItem();
  if (line && line->isSelected())
    return line;
  ErrorText("You must select a record.");
  return nullptr;
}

void TfmIETFMessageEdit::ppmiEditClick() {
  QListWidgetItem *line = SelectedLine();
  if (!line)
    return;
  TStructuredData element;
  element.SetEncodedValue(S(line->text()));
  TfmStructuredDataEdit editor(this, FLanguageID, &element);
  if (editor.ShowModal() == QDialog::Accepted)
    line->setText(Q(editor.StructuredData().EncodedValue()));
}

void TfmIETFMessageEdit::ppmiDeleteClick() { delete SelectedLine(); }

bool TfmIETFMessageEdit::ValidateAndApply() {
  TDateTime entered;
  if (!CheckEntries(entered))
    return false;
  const std::optional<std::string> messageId = HeaderFieldEntry(
      FForm->ebMsgID->text(), THeaderField::MessageID, FForm->lbMsgID->text(), TSysLogMessageKind::IETF);
  if (!messageId)
    return false;
  for (int i = 0; i < FForm->lbStructuredData->count(); ++i)
    if (!CheckWireText(S(FForm->lbStructuredData->item(i)->text()), FForm->gbStructuredData->title()))
      return false;
  // A process id the operator did not touch keeps its text ("worker-7", "-12"):
  // RFC 5424 allows any printable text there. One typed over, even with the
  // number shown (0 for a text id), is the number typed.
  FForm->neProcessID->interpretText();
  if (FForm->neProcessID->Edited())
    FMessage->SetProcessID(FForm->neProcessID->value());
  FMessage->Header().SetMessageID(*messageId);
  WriteMessage(*FMessage, entered);
  // The offset: UTC when ticked; a message that opened with an offset of its own
  // keeps it while the box stays unticked; otherwise this computer's offset.
  if (FForm->ckbUTC->isChecked())
    FMessage->SetUTCOffset(TTimeSpan{});
  else if (!FOwnOffsetShown)
    FMessage->SetUTCOffset(LocalUtcOffset(Now()));

  FMessage->StructuredData().Clear();
  for (int i = 0; i < FForm->lbStructuredData->count(); ++i) {
    auto element = std::make_unique<TStructuredData>();
    element->SetEncodedValue(S(FForm->lbStructuredData->item(i)->text()));
    FMessage->StructuredData().Add(std::move(element));
  }
  return true;
}
