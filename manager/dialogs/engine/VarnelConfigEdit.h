#pragma once
// The engine configuration editor: the engine's REST endpoint settings, its log
// level, the outbound queue thresholds and its syslog receivers. The
// configuration comes from the running engine (server mode) or from a JSON
// file exported earlier (file mode); OK checks the entries and puts the
// configuration to the engine in both modes; Export writes it as an indented
// JSON file. Enter and Escape do nothing in it: OK puts the configuration to
// the engine, which no stray key press may do.
//
// Its requests run off the GUI thread and may be cancelled. In server mode the
// constructor raises std::runtime_error when the engine does not answer with a
// configuration (the caller shows the error), and TRequestCancelled when the
// operator cancelled the read. After a cancelled PUT the editor reads the
// engine's configuration back before it says anything: held as sent, the
// editor closes as after OK; otherwise it stays open with the entries.
// Cancel and the close box ask before they drop edits, and close at once when
// nothing was changed.
//
// An HTTPS password the manager cannot read (the key material cannot be read,
// or it was made with other key material) is said in a box when the
// configuration is shown, and goes back to the engine (or into an export) as it
// came unless the operator types another; a typed password that cannot be
// encrypted is refused with a box.
#include "manager/dialogs/BaseModalForm.h"
#include "model/SysLogSvcConfig.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Ui {
class VarnelConfigEdit;
}
class QPushButton;
class TReceiverGridModel;

// String-table rows of the window.
enum class TVarnelConfigEditRow {
  OK = 1,
  Cancel = 3,
  New = 5,
  Edit = 6,
  Delete = 7,
  Export = 10,
  Name = 14,
  LogLevelNone = 15, // to 20, "Debug"
  Control = 109,
  Host = 127,
  Port = 128,
  LogLevel = 130,
  Protocol = 131,
  UserName = 132,
  Password = 133,
  CertFile = 134,
  KeyFile = 135,
  RootCertFile = 136,
  QueueCount = 137,
  QueueTimeout = 138,
  Delimiter = 148,
  PortMissing = 183,
  ProtocolMissing = 184,
  SelectReceiver = 194,
  Sent = 202,
  Caption = 222,
  File = 237,
  ForwardHeader = 238,
  Persistent = 239,
  NoDelim = 240,
  IPMissing = 241,
  UserNameMissing = 242,
  PasswordMissing = 243,
  CertFileMissing = 244,
  KeyFileMissing = 245,
  RootCertFileMissing = 246,
  NameInUse = 249,
  AddressInUse = 250,
  DeleteReceiver = 251,
  CancelConfirm = 252,
  ForwardedIPs = 253,
  NotHeldAsSent = 402,
  NotReadBack = 403,
};

class TfmVarnelConfigEdit : public TfmBaseModalForm {
  Q_OBJECT

public:
  TfmVarnelConfigEdit(QWidget *owner, bool fromServer, const std::string &endpoint,
                      const std::string &userName, const std::string &password, uint16_t port,
                      int languageId);
  ~TfmVarnelConfigEdit() override;

  // The configuration the window holds (with the entries of the last OK or Export).
  const TSysLogSvcConfig &ServiceConfig() const;

  static constexpr const char *SettingsSection = "VarnelConfigEdit";

  bool FormKeyDown(QKeyEvent *event) override;
  // Cancel and the close box: "Cancel without saving?" first when anything was
  // changed.
  void reject() override;

public slots:
  void btnExportClick();
  void cbProtocolChange();
  void ebConfigFileButtonClick();
  void ppmiNewClick();
  void ppmiEditClick();
  void ppmiDeleteClick();

protected:
  // OK: the entries checked and put to the engine.
  bool ValidateAndApply() override;
  void Localize() override;

private:
  void UpdateProtocolControls();
  void LoadConfigFile(const std::string &fileName);
  void AssignConfig(std::unique_ptr<TSysLogSvcConfig> config);
  void FillControls();
  bool ValidateAndSend(bool send);
  // After a cancelled PUT of sent: whether the engine holds it, read back
  // from the engine; a box says what was found.
  bool HeldAsSent(const TSysLogSvcConfig &sent);
  // Every entry as the controls show it, and the receivers.
  std::string Entries() const;
  int FocusedReceiver() const;
  // The receiver editor on the receiver at index (-1: a new one); its answer
  // goes into the list unless it clashes with another receiver.
  void EditReceiver(int index);

  std::unique_ptr<Ui::VarnelConfigEdit> FForm;
  QPushButton *btnExport;
  TReceiverGridModel *FModel;
  std::string FHost;
  uint16_t FPort;
  std::string FUserName;
  std::string FPassword;
  std::string FShownEntries; // Entries() as filled from the configuration
};
