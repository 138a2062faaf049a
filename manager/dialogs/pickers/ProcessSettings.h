#pragma once
// Asks for a process name and process id to put into the selected messages. The
// name is taken and refused as the messages' editors take and refuse it. The
// last accepted entry is remembered per user and shown the next time; a
// negative process id means "no process id".
#include "manager/dialogs/BaseModalForm.h"
#include "model/SysLogMessage.h"

#include <memory>
#include <string>

namespace Ui {
class TfmProcessSettings;
}

// String-table rows of the dialog.
enum class TProcessSettingsRow {
  OK = 1,
  Cancel = 3,
  Box = 101,
  ProcessName = 166,
  ProcessID = 167,
  Caption = 218,
};

class TfmProcessSettings : public TfmBaseModalForm {
  Q_OBJECT

public:
  explicit TfmProcessSettings(QWidget *owner, int languageId);
  ~TfmProcessSettings() override;

  // The kind of message the name goes into (IETF when it goes into both): its
  // header rule decides what OK refuses. BSD until set.
  void SetHeaderKind(TSysLogMessageKind AKind) { FHeaderKind = AKind; }

  const std::string &Process() const { return FProcess; }
  int32_t ProcessID() const { return FProcessID; }

  static constexpr const char *SettingsSection = "ProcessSettings";

protected:
  bool ValidateAndApply() override;
  void Localize() override;
  void showEvent(QShowEvent *event) override;

private:
  void LoadSettings();
  void SaveSettings();

  std::unique_ptr<Ui::TfmProcessSettings> FForm;
  std::string FProcess;
  int32_t FProcessID = 0;
  TSysLogMessageKind FHeaderKind = TSysLogMessageKind::BSD;
  bool FSettingsLoaded = false;
};
