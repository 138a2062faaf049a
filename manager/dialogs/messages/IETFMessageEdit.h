#pragma once
// The IETF message editor: what the BSD editor offers, and the year of the time
// stamp, the choice between UTC and the computer's own offset, the message id and
// the list of structured-data elements (one RFC 5424 element text a line, edited
// through the structured-data editor from the list's pop-up menu). It edits its
// own copy of the message; list edits reach the message only through OK, and the
// caller copies SysLogMessage() after OK before it frees the dialog.
#include "manager/dialogs/messages/MessageEditBase.h"

#include "model/SysLogMessage.h"

#include <memory>

namespace Ui {
class TfmIETFMessageEdit;
}
class QListWidgetItem;
class QMenu;

class TfmIETFMessageEdit : public TfmMessageEditBase {
  Q_OBJECT

public:
  // message may be null for a new message.
  TfmIETFMessageEdit(QWidget *owner, const TIETFSysLogMessage *message, int languageId);
  ~TfmIETFMessageEdit() override;

  // The edited message (valid after OK).
  const TIETFSysLogMessage &SysLogMessage() const { return *FMessage; }

public slots:
  void ppmiNewClick();
  void ppmiEditClick();
  void ppmiDeleteClick();

protected:
  bool ValidateAndApply() override;
  void Localize() override;
  int EntryYear() const override;
  void TimeStampEnabled(bool enabled) override;
  TSysLogMessageKind HeaderKind() const override { return TSysLogMessageKind::IETF; }

private:
  // The selected line of the list; null after the error box when there is none.
  QListWidgetItem *SelectedLine();

  std::unique_ptr<Ui::TfmIETFMessageEdit> FForm;
  std::unique_ptr<TIETFSysLogMessage> FMessage;
  QMenu *FStructuredDataMenu;
  // The message opened with a time stamp at an offset of its own (not UTC).
  bool FOwnOffsetShown = false;
};
