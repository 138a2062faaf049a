#pragma once
// Edits one syslog receiver on a copy: name, host, port, transport, the stream
// delimiter and the two connection options of TCP and TLS, and the load
// balancer forwarding simulation (a forwarding header and the IPv4 addresses
// the engine writes into it; a stored header the list does not offer is shown
// as an item of its own and kept unless the operator chooses another). Whether
// the receiver clashes with another one is the caller's to say, through the
// check it sets: the dialog then stays open with that error, as for its own
// checks, and keeps what was typed.
#include "manager/dialogs/BaseModalForm.h"

#include "model/SyslogReceiver.h"

#include <functional>
#include <memory>
#include <string>

namespace Ui {
class TfmReceiverEdit;
}

// String-table rows of the dialog.
enum class TReceiverEditRow {
  OK = 1,
  Cancel = 3,
  New = 5,
  Edit = 6,
  Delete = 7,
  Clear = 8,
  Name = 14,
  Host = 127,
  Port = 128,
  Protocol = 131,
  Delimiter = 148,
  Persistent = 174,
  NameMissing = 181,
  HostMissing = 182,
  PortMissing = 183,
  ForwardIPMissing = 254,
  NoDelimOnLast = 255,
  Forwarding = 256,
  SelectIP = 257,
  DeleteIP = 258,
  ClearIPs = 259,
  HostNotHostPort = 451,
};

class TfmReceiverEdit : public TfmBaseModalForm {
  Q_OBJECT

public:
  // A null receiver edits a new one with the record's defaults.
  TfmReceiverEdit(QWidget *owner, const TSyslogReceiver *receiver, int languageId);
  ~TfmReceiverEdit() override;

  const TSyslogReceiver &Receiver() const { return FReceiver; }

  // Run last on OK, on the receiver as entered: a text that is not empty is
  // shown in the error box and the dialog stays open.
  void SetConflictCheck(std::function<std::string(const TSyslogReceiver &)> check);

  // The delimiter list's order differs from the enumeration's.
  static TSyslogDelimiter DelimiterOfIndex(int index);
  static int IndexOfDelimiter(TSyslogDelimiter delimiter);

public slots:
  void cbTransportChange();
  void ckbPersistentConnectionsClick();
  void cbForwardingChange();
  void ppmiNewClick();
  void ppmiEditClick();
  void ppmiDeleteClick();
  void ppmiClearClick();

protected:
  bool ValidateAndApply() override;
  void Localize() override;

private:
  void SetUDPMode(bool isUDP);

  std::unique_ptr<Ui::TfmReceiverEdit> FForm;
  TSyslogReceiver FReceiver;
  std::function<std::string(const TSyslogReceiver &)> FConflictCheck;
};
