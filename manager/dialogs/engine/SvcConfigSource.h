#pragma once
// Asks where the engine configuration to edit comes from: the running engine
// ("Query Endpoint") or a JSON file exported earlier ("Get From File"). The
// choice is remembered per user.
#include "manager/dialogs/BaseModalForm.h"

#include <memory>

namespace Ui {
class TfmSvcConfigSource;
}

// String-table rows of the dialog.
enum class TSvcConfigSourceRow {
  OK = 1,
  Cancel = 3,
  Service = 207,
  File = 211,
  Caption = 235,
  Box = 236,
};

class TfmSvcConfigSource : public TfmBaseModalForm {
  Q_OBJECT

public:
  TfmSvcConfigSource(QWidget *owner, int languageId);
  ~TfmSvcConfigSource() override;

  bool Service() const { return FService; }
  bool ConfigFile() const { return FFile; }

  static constexpr const char *SettingsSection = "SvcConfigSource";

protected:
  bool ValidateAndApply() override;
  void Localize() override;

private:
  std::unique_ptr<Ui::TfmSvcConfigSource> FForm;
  bool FService = false;
  bool FFile = false;
};
