#pragma once
// Shows a JSON text (the batch settings' preview) in a read-only memo with a
// Close button.
#include "manager/dialogs/BaseModalForm.h"

#include <memory>
#include <string>

namespace Ui {
class TfmJsonPreview;
}

// String-table rows of the dialog.
enum class TJsonPreviewRow {
  Close = 4,
  Caption = 340,
};

class TfmJsonPreview : public TfmBaseModalForm {
  Q_OBJECT

public:
  // The caption reads "Json Preview - <objectName>".
  TfmJsonPreview(QWidget *owner, const std::string &objectName, const std::string &json, int languageId);
  ~TfmJsonPreview() override;

protected:
  bool ValidateAndApply() override { return true; }
  void Localize() override;

private:
  std::unique_ptr<Ui::TfmJsonPreview> FForm;
};
