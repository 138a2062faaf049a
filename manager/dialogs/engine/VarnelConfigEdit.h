#pragma once
// The engine configuration editor: the engine's REST endpoint settings, its log
// level, the outbound queue thresholds and its syslog receivers. The
// configuration comes from the running engine (server mode) or from a JSON
// file exported earlier (file mode); OK checks the entries and puts the
// configuration to the engine in both modes; Export writes it as an indented
// JSON file.
//
// Its requests run off the GUI thread and may be cancelled. In server mode the
// constructor raises std::runtime_error when the engine does not answer with a
// configuration (the caller shows the error), and TRequestCancelled when the
// operator cancelled the read; a cancelled PUT keeps the editor open.
#include "model/SysLogSvcConfig.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

namespace Ui {
class VarnelConfigEdit;
}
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
};

class TfmVarnelConfigEdit : public QDialog {
  Q_OBJECT

public:
  TfmVarnelConfigEdit(QWidget *owner, bool fromServer, const std::string &endpoint,
                      const std::string &userName, const std::string &password, uint16_t port,
                      int languageId);
  ~TfmVarnelConfigEdit() override;

  int LanguageID() const { return FLanguageID; }
  // The configuration the window holds (with the entries of the last OK or Export).
  const TSysLogSvcConfig &ServiceConfig() const;

  static constexpr const char *SettingsSection = "VarnelConfigEdit";
  static constexpr const char *JsonFilter = "Json Files (*.json)|*.json|All Files (*.*)|*.*";

public slots:
  void btnOKClick();
  void btnCancelClick();
  void btnExportClick();
  void cbProtocolChange();
  void ebConfigFileButtonClick();
  void ppmiNewClick();
  void ppmiEditClick();
  void ppmiDeleteClick();

protected:
  void keyPressEvent(QKeyEvent *event) override;

private:
  void Localize();
  std::string Row(TVarnelConfigEditRow n) const;
  void UpdateProtocolControls();
  void LoadConfigFile(const std::string &fileName);
  void AssignConfig(std::unique_ptr<TSysLogSvcConfig> config);
  void FillControls();
  bool ValidateAndSend(bool send);
  int FocusedReceiver() const;
  // The receiver editor on the receiver at index (-1: a new one); its answer
  // goes into the list unless it clashes with another receiver.
  void EditReceiver(int index);
  void ShowError(const std::string &text);
  void ShowInformation(const std::string &text);

  std::unique_ptr<Ui::VarnelConfigEdit> FForm;
  TReceiverGridModel *FModel;
  std::string FHost;
  uint16_t FPort;
  std::string FUserName;
  std::string FPassword;
  int FLanguageID = 0;
};
