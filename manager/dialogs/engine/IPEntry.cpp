/*
 * Asks for one IPv4 address and hands it back through FIP. The typed text is trimmed, tested by
 * IsValidIPv4 and stored only when it passes, so a refused entry leaves the previous address in
 * place.
 */
#include "manager/dialogs/engine/IPEntry.h"
#include "foundation/AsciiText.h"

#include "ui_IPEntry.h"

#include "foundation/Utilities.h"
#include "manager/services/QtText.h"
#include "model/SyslogReceiver.h"

#include <QPushButton>

TfmIPEntry::TfmIPEntry(QWidget *owner, const std::string &ip, int languageId)
    : TfmBaseModalForm(owner), FForm(std::make_unique<Ui::TfmIPEntry>()), FIP(ip) {
  setObjectName(QStringLiteral("fmIPEntry"));
  SetUpForm(*FForm);
  UseLanguage(languageId);
  FForm->ebIP->setText(Q(ip));
}

TfmIPEntry::~TfmIPEntry() = default;

void TfmIPEntry::Localize() {
  const auto how = TEmptyRow::Plain;
  SetCaption(this, TIPEntryRow::Caption, how);
  SetCaption(gbModal(), TIPEntryRow::Box, how);
  SetCaption(btnOK(), TIPEntryRow::OK, how);
  SetCaption(btnCancel(), TIPEntryRow::Cancel, how);
}

bool TfmIPEntry::IsValidIPv4(const std::string &text) {
  // Four numbers, written as the plain dotted quad: "10.1.2.010" would be read
  // as 10.1.2.8 by whoever looks it up.
  uint32_t address = 0;
  // The parsed number itself is dropped: only the success of the parse counts, and
  // NumericHostFault must then find no fault in how the text is written.
  return TUtilities::TryDottedQuadToUInt32(text, address) &&
         NumericHostFault(text) == TReceiverHostFault::None;
}

bool TfmIPEntry::ValidateAndApply() {
  const std::string text = TrimBlanks(S(FForm->ebIP->text()));
  if (!IsValidIPv4(text)) {
    ErrorBox(TIPEntryRow::InvalidAddress, std::string());
    return false;
  }
  FIP = text;
  return true;
}
