/*
 * Edits a copy of one syslog receiver. The constructor fills the controls from FReceiver, the
 * handlers keep dependent controls in step with the transport, persistence and forwarding choices,
 * and ValidateAndApply checks the entries and writes them back into FReceiver at OK. The caller's
 * conflict check comes last, on the completed receiver. The list positions of transport, delimiter
 * and forwarding carry meaning, so the form's items must keep the order the code relies on.
 */
#include "manager/dialogs/engine/ReceiverEdit.h"
#include "foundation/AsciiText.h"

#include "ui_ReceiverEdit.h"

#include "manager/dialogs/engine/IPEntry.h"

#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "manager/services/QtText.h"

#include <QPushButton>

#include <array>

namespace {

// The delimiter at each position of the form's list: position 2, for example, stands for sdlNull.
// Position 0 is sdlNone, which is also the fallback in both directions.
constexpr std::array<TSyslogDelimiter, 5> KDelimiterOfIndex = {sdlNone, sdlNewLine, sdlNull, sdlLineFeed,
                                                               sdlCarriageReturn};
// The values of the forwarding list's items.
constexpr std::array<const char *, 3> KForwardHeaders = {"", "X-Forwarded-For:", "UPROXY"};

} // namespace

// A list without a selection reports -1, which gives sdlNone like any other position outside the
// table.
TSyslogDelimiter TfmReceiverEdit::DelimiterOfIndex(int index) {
  return index >= 0 && index < static_cast<int>(KDelimiterOfIndex.size())
             ? KDelimiterOfIndex[static_cast<size_t>(index)]
             : sdlNone;
}

// Searches the same table backwards. A delimiter that is not in it gives 0, the position of
// sdlNone.
int TfmReceiverEdit::IndexOfDelimiter(TSyslogDelimiter delimiter) {
  for (size_t i = 0; i < KDelimiterOfIndex.size(); ++i)
    if (KDelimiterOfIndex[i] == delimiter)
      return static_cast<int>(i);
  return 0;
}

TfmReceiverEdit::TfmReceiverEdit(QWidget *owner, const TSyslogReceiver *receiver, int languageId)
    : TfmBaseModalForm(owner), FForm(std::make_unique<Ui::TfmReceiverEdit>()), FReceiver(receiver) {
  setObjectName(QStringLiteral("fmReceiverEdit"));
  SetUpForm(*FForm);
  // The header travels as item data, not as the visible text: findData looks a stored header up by
  // it, and ValidateAndApply reads it back. The form's items must stand in the order of
  // KForwardHeaders.
  for (int i = 0; i < static_cast<int>(KForwardHeaders.size()); ++i)
    FForm->cbForwarding->setItemData(i, QString::fromLatin1(KForwardHeaders[static_cast<size_t>(i)]));
  UseLanguage(languageId);

  // Handlers the way the controls' own events run them: the transport and
  // forwarding lists on a person's choice only, Persistent also when set here.
  connect(FForm->cbTransport, &QComboBox::activated, this, &TfmReceiverEdit::cbTransportChange);
  connect(FForm->cbForwarding, &QComboBox::activated, this, &TfmReceiverEdit::cbForwardingChange);
  connect(FForm->ckbPersistentConnections, &QCheckBox::toggled, this,
          &TfmReceiverEdit::ckbPersistentConnectionsClick);
  connect(FForm->ppmiNew, &QAction::triggered, this, &TfmReceiverEdit::ppmiNewClick);
  connect(FForm->ppmiEdit, &QAction::triggered, this, &TfmReceiverEdit::ppmiEditClick);
  connect(FForm->ppmiDelete, &QAction::triggered, this, &TfmReceiverEdit::ppmiDeleteClick);
  connect(FForm->ppmiClear, &QAction::triggered, this, &TfmReceiverEdit::ppmiClearClick);

  FForm->ebName->setText(Q(FReceiver.Name()));
  FForm->ebServerHost->setText(Q(FReceiver.Host()));
  FForm->nePort->setValue(FReceiver.Port());
  // The position in the list is the transport's enumeration value; a value past sltTLSv1_2 has no
  // item and leaves the list without a selection.
  FForm->cbTransport->setCurrentIndex(
      FReceiver.Transport() <= sltTLSv1_2 ? static_cast<int>(FReceiver.Transport()) : -1);
  FForm->cbTCPDelimiter->setCurrentIndex(IndexOfDelimiter(FReceiver.TCPDelimiter()));
  FForm->ckbNoDelimOnLast->setChecked(FReceiver.NoDelimOnLast());
  // A stored header the list does not offer is shown as its own last item and
  // kept unless the operator chooses another: the engine goes on writing it.
  int header = FForm->cbForwarding->findData(Q(FReceiver.ForwardHeader()));
  // A blank header that matches no item gets none of its own; the list then stays without a
  // selection, which counts as no forwarding.
  if (header < 0 && !IsBlank(FReceiver.ForwardHeader())) {
    FForm->cbForwarding->addItem(Q(FReceiver.ForwardHeader()), Q(FReceiver.ForwardHeader()));
    header = FForm->cbForwarding->count() - 1;
  }
  FForm->cbForwarding->setCurrentIndex(header);
  FForm->ckbPersistentConnections->setChecked(FReceiver.PersistentConnection());
  // Position 0 is the empty header and -1 is no selection, so only positions above 0 mean that a
  // header is written.
  const bool forwarding = FForm->cbForwarding->currentIndex() > 0;
  FForm->lbXForwardForList->setEnabled(forwarding);
  if (forwarding)
    for (const std::string &ip : FReceiver.ForwardIPList())
      FForm->lbXForwardForList->addItem(Q(ip));
  // Called directly because toggled fires only on a change: setting an unticked box to unticked
  // runs no handler.
  ckbPersistentConnectionsClick();
  // Has to follow the call above, which may enable the last-delimiter box; for a UDP receiver this
  // disables it again.
  SetUDPMode(FForm->cbTransport->currentIndex() == 0);
}

TfmReceiverEdit::~TfmReceiverEdit() = default;

void TfmReceiverEdit::Localize() {
  const auto how = TEmptyRow::Plain;
  SetCaption(btnOK(), TReceiverEditRow::OK, how);
  SetCaption(FForm->ppmiNew, TReceiverEditRow::New, how);
  SetCaption(FForm->ppmiEdit, TReceiverEditRow::Edit, how);
  SetCaption(FForm->ppmiDelete, TReceiverEditRow::Delete, how);
  SetCaption(FForm->ppmiClear, TReceiverEditRow::Clear, how);
  SetCaption(btnCancel(), TReceiverEditRow::Cancel, how);
  SetCaption(FForm->lbName, TReceiverEditRow::Name, how);
  SetCaption(FForm->lbHost, TReceiverEditRow::Host, how);
  SetCaption(FForm->lbPort, TReceiverEditRow::Port, how);
  SetCaption(FForm->lbProtocol, TReceiverEditRow::Protocol, how);
  SetCaption(FForm->lbDelimiter, TReceiverEditRow::Delimiter, how);
  SetCaption(FForm->ckbPersistentConnections, TReceiverEditRow::Persistent, how);
  SetCaption(FForm->ckbNoDelimOnLast, TReceiverEditRow::NoDelimOnLast, how);
  SetCaption(FForm->gbLoadBalancerForwarding, TReceiverEditRow::Forwarding, how);
}

void TfmReceiverEdit::cbTransportChange() { SetUDPMode(FForm->cbTransport->currentIndex() == 0); }

// Ticking the box clears and locks the last-delimiter option. Unticking only unlocks it; an
// earlier tick does not come back.
void TfmReceiverEdit::ckbPersistentConnectionsClick() {
  if (FForm->ckbPersistentConnections->isChecked()) {
    FForm->ckbNoDelimOnLast->setChecked(false);
    FForm->ckbNoDelimOnLast->setEnabled(false);
  } else {
    FForm->ckbNoDelimOnLast->setEnabled(true);
  }
}

// Switching forwarding off only disables the address list. Its entries stay visible until OK,
// where they are left out of the receiver if no header is chosen.
void TfmReceiverEdit::cbForwardingChange() {
  FForm->lbXForwardForList->setEnabled(FForm->cbForwarding->currentIndex() > 0);
}

// Switching to UDP resets the three stream settings; switching back enables them but does not
// restore their former values.
void TfmReceiverEdit::SetUDPMode(bool isUDP) {
  if (isUDP) {
    FForm->cbTCPDelimiter->setCurrentIndex(IndexOfDelimiter(sdlNone));
    // Unticking runs ckbPersistentConnectionsClick, which enables the last-delimiter box. The
    // enabling and disabling below must therefore come after it, or the box would stay usable
    // under UDP.
    FForm->ckbPersistentConnections->setChecked(false);
    FForm->ckbNoDelimOnLast->setChecked(false);
  }
  FForm->cbTCPDelimiter->setEnabled(!isUDP);
  FForm->ckbPersistentConnections->setEnabled(!isUDP);
  FForm->ckbNoDelimOnLast->setEnabled(!isUDP);
}

void TfmReceiverEdit::ppmiNewClick() {
  TfmIPEntry entry(this, std::string(), FLanguageID);
  if (entry.ShowModal() == QDialog::Accepted)
    FForm->lbXForwardForList->addItem(Q(entry.IPAddress()));
}

void TfmReceiverEdit::ppmiEditClick() {
  QListWidgetItem *item = FForm->lbXForwardForList->currentItem();
  // A list can have a current item that is not selected, so both are asked for before an address
  // is touched.
  if (!item || !item->isSelected()) {
    ErrorBox(TReceiverEditRow::SelectIP, std::string());
    return;
  }
  TfmIPEntry entry(this, S(item->text()), FLanguageID);
  if (entry.ShowModal() == QDialog::Accepted)
    item->setText(Q(entry.IPAddress()));
}

void TfmReceiverEdit::ppmiDeleteClick() {
  QListWidgetItem *item = FForm->lbXForwardForList->currentItem();
  if (!item || !item->isSelected()) {
    ErrorBox(TReceiverEditRow::SelectIP, std::string());
    return;
  }
  // Deleting a QListWidgetItem also takes it out of its list, so no separate removal is needed.
  if (ConfirmText(FormatRow(Row(TReceiverEditRow::DeleteIP).c_str(), S(item->text()))))
    delete item;
}

void TfmReceiverEdit::ppmiClearClick() {
  if (FForm->lbXForwardForList->count() == 0)
    return;
  if (ConfirmText(Row(TReceiverEditRow::ClearIPs)))
    FForm->lbXForwardForList->clear();
}

// Stops at the first entry that fails, with its own message. Values go into FReceiver as they
// pass, so after a refusal it may hold a mix of new and old ones; Receiver() is the finished
// result only once the dialog was accepted.
bool TfmReceiverEdit::ValidateAndApply() {
  // Makes the spin box take digits that were typed but not yet committed, so that value() below
  // matches what is on screen.
  FForm->nePort->interpretText();
  const std::string name = TrimBlanks(S(FForm->ebName->text()));
  if (name.empty()) {
    ErrorBox(TReceiverEditRow::NameMissing, std::string());
    return false;
  }
  FReceiver.SetName(name);
  const std::string host = TrimBlanks(S(FForm->ebServerHost->text()));
  if (host.empty()) {
    ErrorBox(TReceiverEditRow::HostMissing, std::string());
    return false;
  }
  // Every message names its receiver as host:port, and the engine sends to host
  // names and IPv4 addresses: a host it cannot address is refused here.
  const auto refuseHost = [this, &host](TReceiverEditRow row, const char *english) {
    ErrorText(FormatRow(RowOr(row, english).c_str(), host));
    return false;
  };
  if (ReceiverHostFault(host) == TReceiverHostFault::Colon)
    return refuseHost(TReceiverEditRow::HostNotHostPort,
                      "The host %s cannot be written as host:port: enter a host name or an IPv4 address.");
  if (!CheckHostForm(host))
    return false;
  FReceiver.SetHost(host);
  // Zero is caught before PortEntry so that it gets the message for a missing port.
  if (FForm->nePort->value() == 0) {
    ErrorBox(TReceiverEditRow::PortMissing, std::string());
    return false;
  }
  // A port past 16 bits would reach another receiver's port: refused as typed.
  const std::optional<uint16_t> port = PortEntry(*FForm->nePort);
  if (!port)
    return false;
  FReceiver.SetPort(*port);
  const int transport = FForm->cbTransport->currentIndex();
  // Positions 1 to 4 are the enumeration's own values and are cast as they are; position 0 and no
  // selection both give UDP.
  FReceiver.SetTransport(transport >= 1 && transport <= 4 ? static_cast<TSysLogTransport>(transport)
                                                          : sltUDP);
  FReceiver.SetTCPDelimiter(DelimiterOfIndex(FForm->cbTCPDelimiter->currentIndex()));
  FReceiver.SetNoDelimOnLast(FForm->ckbNoDelimOnLast->isChecked());
  FReceiver.SetPersistentConnection(FForm->ckbPersistentConnections->isChecked());

  const int forwarding = FForm->cbForwarding->currentIndex();
  const int ipCount = FForm->lbXForwardForList->count();
  if (forwarding > 0 && ipCount == 0) {
    ErrorBox(TReceiverEditRow::ForwardIPMissing, std::string());
    return false;
  }
  // The addresses are rebuilt from the list on each attempt. Without the clearing, two addresses
  // would become four when OK is pressed again after a conflict.
  FReceiver.ForwardIPList().clear();
  FReceiver.SetForwardHeader(forwarding > 0 ? S(FForm->cbForwarding->itemData(forwarding).toString()) : "");
  if (!IsBlank(FReceiver.ForwardHeader()))
    for (int i = 0; i < ipCount; ++i)
      FReceiver.ForwardIPList().push_back(S(FForm->lbXForwardForList->item(i)->text()));
  // Needs the complete receiver, name and address included, and therefore runs after all the
  // setters. Without a check set, the receiver is accepted as it is.
  if (FConflictCheck) {
    const std::string conflict = FConflictCheck(FReceiver);
    if (!conflict.empty()) {
      ErrorText(conflict);
      return false;
    }
  }
  return true;
}

void TfmReceiverEdit::SetConflictCheck(std::function<std::string(const TSyslogReceiver &)> check) {
  FConflictCheck = std::move(check);
}
