#pragma once
// The raw-text translator: one line of text becomes a message. Normally the line
// is parsed, as an IETF message when the character after the first ">" (or the
// first character when there is none) is the version "1", as a BSD message
// otherwise; in text-only mode it is kept unparsed as the text of a BSD message
// that is sent as it stands. After OK the caller copies SyslogMessage().
#include "manager/dialogs/BaseModalForm.h"

#include "model/SysLogMessage.h"

#include <memory>
#include <string>

namespace Ui {
class TfmTextTranslator;
}

// The dialog's string-table rows.
enum class TTextTranslatorRow {
  OK = 1,
  Cancel = 3,
  Box = 270,
  Caption = 308,
  InvalidMessage = 309,
  UnreadableStructuredData = 510,
  NoOpen = 511,
  NoID = 512,
  NotClosed = 513,
  TextAfter = 514,
};

struct TStructuredDataRead;

// The message one line makes, as described above (the line trimmed first).
// Raises what the parser raises for a line that does not read; message then
// holds what the parser had set.
void TranslateText(const std::string &line, bool textOnly, std::unique_ptr<TBaseSysLogMessage> &message);

class TfmTextTranslator : public TfmBaseModalForm {
  Q_OBJECT

public:
  TfmTextTranslator(QWidget *owner, int languageId, const std::string &text, bool textOnly);
  ~TfmTextTranslator() override;

  // The message of the last OK; null before.
  const TBaseSysLogMessage *SyslogMessage() const { return FMessage.get(); }

protected:
  bool ValidateAndApply() override;
  void Localize() override;

private:
  // Why the structured data does not read, in the dialog's language.
  std::string StructuredDataReason(const TStructuredDataRead &ARead) const;
  std::unique_ptr<Ui::TfmTextTranslator> FForm;
  std::unique_ptr<TBaseSysLogMessage> FMessage;
  bool FTextOnly;
};
