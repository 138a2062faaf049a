/*
 * Lets the operator choose between the running engine and a file as the source of a configuration.
 * The last choice is preselected from the user's settings and stored again at OK.
 */
#include "manager/dialogs/engine/SvcConfigSource.h"

#include "ui_SvcConfigSource.h"

#include "foundation/Utilities.h"

#include <QPushButton>

TfmSvcConfigSource::TfmSvcConfigSource(QWidget *owner, int languageId)
    : TfmBaseModalForm(owner), FForm(std::make_unique<Ui::TfmSvcConfigSource>()) {
  setObjectName(QStringLiteral("fmSvcConfigSource"));
  SetUpForm(*FForm);
  UseLanguage(languageId);
  // Anything but the exact text "File", a missing entry included, preselects the running engine.
  if (TUtilities::GetFormKey(SettingsSection, "Source") == "File")
    FForm->rbFile->setChecked(true);
  else
    FForm->rbService->setChecked(true);
}

TfmSvcConfigSource::~TfmSvcConfigSource() = default;

void TfmSvcConfigSource::Localize() {
  const auto how = TEmptyRow::Plain;
  SetCaption(this, TSvcConfigSourceRow::Caption, how);
  SetCaption(gbModal(), TSvcConfigSourceRow::Box, how);
  SetCaption(FForm->rbService, TSvcConfigSourceRow::Service, how);
  SetCaption(FForm->rbFile, TSvcConfigSourceRow::File, how);
  SetCaption(btnOK(), TSvcConfigSourceRow::OK, how);
  SetCaption(btnCancel(), TSvcConfigSourceRow::Cancel, how);
}

bool TfmSvcConfigSource::ValidateAndApply() {
  // Service() and ConfigFile() both stay false until OK, so callers read them after acceptance.
  FService = FForm->rbService->isChecked();
  FFile = FForm->rbFile->isChecked();
  TUtilities::SetFormKey(SettingsSection, "Source", FService ? "Service" : "File");
  return true;
}
