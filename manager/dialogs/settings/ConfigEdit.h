#pragma once
// The manager settings dialog: where the engine's REST endpoint is (host, port,
// protocol), the credentials of an HTTPS endpoint, the manager's log level and
// whether the manager queries the engine at start-up. It reads the settings file
// when it is built (a red warning says when there is none, and the record's
// defaults show, which OK saves) and writes it when
// the operator confirms OK. It keeps no settings record between the two: each
// step loads or saves a record of its own. A stored HTTPS password it cannot
// read (the key material cannot be read, or it was made with other key
// material) is said in a box when it opens and written back as stored unless
// the operator types another; a typed password that cannot be encrypted is
// refused with a box.
#include "manager/dialogs/BaseModalForm.h"

#include <memory>
#include <string>

class TQuestroConfig;

namespace Ui {
class TfmConfigEdit;
}

// The dialog's string-table rows.
enum class TConfigEditRow {
  OK = 1,
  Cancel = 3,
  LevelNone = 15, // the six log levels follow in order, up to 20 (Debug)
  Port = 128,
  LogLevel = 130,
  Protocol = 131,
  UserName = 132,
  Password = 133,
  Box = 155,
  SaveToFile = 175,
  EndPoint = 206,
  Caption = 221,
  FileName = 237,
  FileWarning = 263,
  QueryOnStartup = 264,
};

class TfmConfigEdit : public TfmBaseModalForm {
  Q_OBJECT

public:
  // Raises std::runtime_error when the settings file exists but cannot be read.
  explicit TfmConfigEdit(QWidget *owner, int languageId);
  ~TfmConfigEdit() override;

public slots:
  // Enables the credentials only for HTTPS.
  void cbProtocolChange();

protected:
  bool ValidateAndApply() override;
  void Localize() override;

private:
  // Fills the controls from a settings record.
  void ShowConfig(const TQuestroConfig &config);

  std::unique_ptr<Ui::TfmConfigEdit> FForm;
  // The stored password that could not be read, as it is stored.
  std::string FUnreadPassword;
};
