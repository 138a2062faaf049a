/*
 * Asks for a process name and id, starting from the entry saved under SettingsSection. The saved
 * values are loaded at the first show; on OK ValidateAndApply checks the name, takes both values
 * into the fields and then saves them. A refused name changes neither the fields nor the saved
 * entry.
 */
#include "manager/dialogs/pickers/ProcessSettings.h"

#include "ui_ProcessSettings.h"

#include "foundation/Utilities.h"
#include "manager/services/QtText.h"

#include <QPushButton>

TfmProcessSettings::TfmProcessSettings(QWidget *owner, int languageId)
    : TfmBaseModalForm(owner), FForm(std::make_unique<Ui::TfmProcessSettings>()) {
  setObjectName(QStringLiteral("fmProcessSettings"));
  SetUpForm(*FForm);
  UseLanguage(languageId);
}

TfmProcessSettings::~TfmProcessSettings() = default;

void TfmProcessSettings::Localize() {
  const auto how = TEmptyRow::Keep;
  SetCaption(this, TProcessSettingsRow::Caption, how);
  SetCaption(gbModal(), TProcessSettingsRow::Box, how);
  SetCaption(btnOK(), TProcessSettingsRow::OK, how);
  SetCaption(btnCancel(), TProcessSettingsRow::Cancel, how);
  SetCaption(FForm->lbProcessName, TProcessSettingsRow::ProcessName, how);
  SetCaption(FForm->lbProcessID, TProcessSettingsRow::ProcessID, how);
}

void TfmProcessSettings::showEvent(QShowEvent *event) {
  // The remembered entry is read when the dialog is shown, once.
  if (!FSettingsLoaded) {
    // Showing the dialog again must not load again, as that would overwrite what the operator has
    // typed since.
    FSettingsLoaded = true;
    LoadSettings();
  }
  TfmBaseModalForm::showEvent(event);
}

void TfmProcessSettings::LoadSettings() {
  FForm->ebProcessName->setText(Q(TUtilities::GetFormKey(SettingsSection, "Process")));
  // A stored id that does not read as a number falls back to 0.
  FForm->neProcessID->setValue(
      TUtilities::StrToIntDef(TUtilities::GetFormKey(SettingsSection, "ProcessID"), 0));
}

void TfmProcessSettings::SaveSettings() {
  // The name as typed, blanks included; the messages get it trimmed.
  TUtilities::SetFormKey(SettingsSection, "Process", S(FForm->ebProcessName->text()));
  // The id comes from FProcessID, not from the control, so ValidateAndApply has to set that field
  // before it saves.
  TUtilities::SetFormKey(SettingsSection, "ProcessID", std::to_string(FProcessID));
}

bool TfmProcessSettings::ValidateAndApply() {
  // Commits an id still being typed, so that value() below returns it.
  FForm->neProcessID->interpretText();
  // The name as the messages' editors take it, or refused as they refuse it.
  const std::optional<std::string> process = HeaderFieldEntry(
      FForm->ebProcessName->text(), THeaderField::Process, FForm->lbProcessName->text(), FHeaderKind);
  if (!process)
    return false;
  FProcess = *process;
  FProcessID = FForm->neProcessID->value();
  SaveSettings();
  return true;
}
