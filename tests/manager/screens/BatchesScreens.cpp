// The batch settings dialog on both schedule pages, and the JSON preview.
#include "Screens.h"

#include "foundation/Utilities.h"
#include "manager/dialogs/batches/BatchSettings.h"
#include "manager/dialogs/batches/JsonPreview.h"

#include <QLineEdit>

namespace {

// Builds the batch settings dialog and the JSON preview with fixed sample data, each as a named
// screen whose function makes the window for a given language. The dialog's two screens share one
// builder and differ only in the stored page number.
std::vector<std::string> Receivers() {
  return {std::string("Collector") + TfmBatchSettings::ReceiverSeparator + "127.0.0.1:514",
          std::string("Lab SIEM") + TfmBatchSettings::ReceiverSeparator + "localhost:6514"};
}

std::unique_ptr<QWidget> BatchSettings(int language, int page) {
  // The form keys are stored before the dialog is made, so that it opens with them; page 0 gives
  // the repeat screen and page 1 the staged one.
  TUtilities::SetFormKey(TfmBatchSettings::SettingsSection, "RepeatTab", std::to_string(page));
  TUtilities::SetFormKey(TfmBatchSettings::SettingsSection, "BatchRepeat", "True");
  TUtilities::SetFormKey(TfmBatchSettings::SettingsSection, "RepeatInterval", "30");
  TUtilities::SetFormKey(TfmBatchSettings::SettingsSection, "ReceiverSendPattern", "2");
  auto dialog = std::make_unique<TfmBatchSettings>(nullptr, Receivers(), language);
  dialog->findChild<QLineEdit *>("ebBatchName")->setText("Night replay");
  return dialog;
}

TScreen BatchSettingsRepeat("BatchSettings", [](int language) { return BatchSettings(language, 0); });
TScreen BatchSettingsStaged("BatchSettings-staged", [](int language) { return BatchSettings(language, 1); });

TScreen JsonPreview("JsonPreview", [](int language) {
  TBatchSettings settings;
  settings.SetBatchName("Night replay");
  settings.SetBatchRepeatInterval(30);
  settings.SetReceiverSendPattern(2);
  settings.AddReceiver(std::make_unique<TDestinationHost>("", "127.0.0.1", 514));
  // The preview gets finished text: the settings are turned into JSON, indented by 2, before the
  // window exists.
  return Window<TfmJsonPreview>(nullptr, "Batch Replay Configuration", settings.ToJSONObject().Format(2),
                                language);
});

} // namespace
