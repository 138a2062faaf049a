// The settings dialog: on a first run (its red warning) and with an HTTPS endpoint.
#include "Screens.h"

#include "manager/dialogs/settings/ConfigEdit.h"
#include "manager/services/MyConfig.h"

#include <cstdio>

namespace {

TScreen ConfigEditFirstRun("ConfigEdit", [](int language) {
  std::remove(ConfigFilePath().c_str());
  return Window<TfmConfigEdit>(nullptr, language);
});

TScreen ConfigEditHttps("ConfigEdit-https", [](int language) {
  TQuestroConfig config;
  config.IP = "collector.example.net";
  config.Port = 7443;
  config.Protocol = "HTTPS";
  config.UserName = "operator";
  config.Password = "secret";
  config.QueryServiceOnStartup = true;
  config.SaveConfig();
  return Window<TfmConfigEdit>(nullptr, language);
});

} // namespace
