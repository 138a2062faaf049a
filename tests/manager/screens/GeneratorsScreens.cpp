// The host and time-stamp assignment dialogs, each on its pages.
#include "Screens.h"

#include "foundation/Utilities.h"
#include "manager/dialogs/generators/SetHost.h"
#include "manager/dialogs/generators/SetTimeStamp.h"

namespace {

// Each maker stores form keys in its dialog's settings section and then builds the dialog, so the
// writes must come before the constructor runs. The two TfmSetHost screens share one section and
// leave their keys in it, which is why each stores PageIndex itself. The TScreen objects only
// register here; the makers run later, when main walks the list.
TScreen SetHostAddresses("SetHost", [](int language) {
  for (const auto &[name, value] : {std::pair{"StartA", "10"},
                                    {"StartD", "1"},
                                    {"EndA", "10"},
                                    {"EndC", "1"},
                                    {"EndD", "254"},
                                    {"Random", "0"}})
    TUtilities::SetFormKey(TfmSetHost::SettingsSection, name, value);
  // Stored although it is 0, because SetHost-names puts its own page under this key. Name order
  // runs this screen first, but the picture should not hang on that.
  TUtilities::SetIntegerFormKey(TfmSetHost::SettingsSection, "PageIndex", 0);
  return Window<TfmSetHost>(nullptr, language);
});

TScreen SetHostNames("SetHost-names", [](int language) {
  // Replaces the 0 that the SetHost screen left under the same key.
  TUtilities::SetIntegerFormKey(TfmSetHost::SettingsSection, "PageIndex", TfmSetHost::HostNamePage);
  TUtilities::SetFormKey(TfmSetHost::SettingsSection, "HostName", "web");
  TUtilities::SetFormKey(TfmSetHost::SettingsSection, "AppendID", "T");
  TUtilities::SetIntegerFormKey(TfmSetHost::SettingsSection, "AppendIDStart", 1);
  TUtilities::SetIntegerFormKey(TfmSetHost::SettingsSection, "AppendIDEnd", 100);
  TUtilities::SetFormKey(TfmSetHost::SettingsSection, "Pad", "T");
  return Window<TfmSetHost>(nullptr, language);
});

// Start and end are fixed dates one day apart, 1 and 2 January 2023, and UseNow is stored as
// False, so no value written here depends on the day of the run.
TScreen SetTimeStampRange("SetTimeStamp", [](int language) {
  for (const auto &[name, value] : {std::pair{"Continuous", "0"},
                                    {"Stop", "1"},
                                    {"SecondsIncrment", "60"},
                                    {"StartYear", "2023"},
                                    {"StartMonth", "1"},
                                    {"StartDay", "1"},
                                    {"EndYear", "2023"},
                                    {"EndMonth", "1"},
                                    {"EndDay", "2"},
                                    {"UseNow", "False"},
                                    {"UTC", "True"}})
    TUtilities::SetFormKey(TfmSetTimeStamp::SettingsSection, name, value);
  return Window<TfmSetTimeStamp>(nullptr, language);
});

} // namespace
