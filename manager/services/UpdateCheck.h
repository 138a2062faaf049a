#pragma once
// Once per start the manager asks the update site which version is current
// (GET <site>/Downloads/currentQuendrelVersion.json, not logged beforehand) and,
// when that version is newer than its own, the GUI thread tells the operator.
// The site's address is a deployment setting, $QUENDREL_UPDATE_URL (a base URL
// such as "https://downloads.example.com"); with none set the check does not run.
// The check never interrupts the operator when it fails: it logs one line.
#include "manager/services/BuildVersion.h"

#include <functional>
#include <optional>
#include <string>

class TUpdateCheck {
public:
  TUpdateCheck() = delete;

  static constexpr const char *VersionResource = "Downloads/currentQuendrelVersion.json";

  // $QUENDREL_UPDATE_URL without a trailing '/', or empty.
  static std::string SiteFromEnvironment();

  // The check itself, on the calling thread: the remote version when it is newer
  // than local; otherwise nothing, after logging "Current version %s is up to
  // date" (info) or the failure (error).
  static std::optional<TBuildVersion> Run(const std::string &site, const TBuildVersion &local);

  // Runs the check as a thread-pool task; onNewer is called on that pool thread
  // with the newer version (the caller posts it to the GUI thread).
  static void Start(const std::string &site, const TBuildVersion &local,
                    std::function<void(const TBuildVersion &)> onNewer);

  // The information box's text: row 228 of the language, or the built-in English
  // text when the row is empty, filled with the version and the site's address.
  static std::string NewVersionText(int languageId, const TBuildVersion &version, const std::string &site);
};
