/*
 * Fetches a version document from the update site and compares it with the local version. Start
 * runs the check on Qt's global thread pool and calls back only for a newer version; Run does the
 * work and turns each standard exception into a log line and an empty result. The caller reads the
 * site from the environment first and passes it on.
 */
#include "manager/services/UpdateCheck.h"

#include "foundation/Format.h"
#include "foundation/Log.h"
#include "manager/services/EndPointClient.h"
#include "manager/services/StringTable.h"
#include "model/json/Json.h"

#include <QThreadPool>

#include <cstdlib>

namespace {

// Keeps a message of several lines to one log line: "a\r\nb" becomes "a b". A lone CR or LF stays.
std::string OneLine(std::string text) {
  // The failure's message with every CR LF pair as one blank.
  for (size_t pos = 0; (pos = text.find("\r\n", pos)) != std::string::npos;)
    text.replace(pos, 2, " ");
  return text;
}

} // namespace

std::string TUpdateCheck::SiteFromEnvironment() {
  const char *value = std::getenv("QUENDREL_UPDATE_URL");
  std::string site = value ? value : "";
  // Strips any mix of slashes and blanks from the end, so a value made of nothing else counts as
  // unset.
  while (!site.empty() && (site.back() == '/' || site.back() == ' '))
    site.pop_back();
  return site;
}

std::optional<TBuildVersion> TUpdateCheck::Run(const std::string &site, const TBuildVersion &local) {
  try {
    TEndpointClient client(site, std::string(), std::string(), VersionResource);
    // Short enough that closing the manager never waits long for a slow site.
    client.SetTimeouts(std::chrono::seconds(10), std::chrono::seconds(20));
    std::string body = client.Get();
    if (client.ResponseCode() != 200) {
      LogError("Could not get version info from server");
      return std::nullopt;
    }
    TBuildVersion remote = TBuildVersion::FromJSON(TJSONObject::ParseJSONObject(body));
    if (TBuildVersion::GreaterThan(remote, local))
      return remote;
    LogInfo("Current version %s is up to date", local.ToString());
  } catch (const std::exception &e) {
    LogError(OneLine(e.what()));
  }
  return std::nullopt;
}

void TUpdateCheck::Start(const std::string &site, const TBuildVersion &local,
                         std::function<void(const TBuildVersion &)> onNewer) {
  // The task holds its own copies, since the caller's references may be gone by the time it runs.
  // An empty onNewer is allowed: the check then only logs.
  QThreadPool::globalInstance()->start([site, local, onNewer = std::move(onNewer)] {
    if (auto remote = Run(site, local); remote && onNewer)
      onNewer(*remote);
  });
}

std::string TUpdateCheck::NewVersionText(int languageId, const TBuildVersion &version,
                                         const std::string &site) {
  const std::string text = TStringTable::RowOr(languageId, 228, "A new version, %s, is available from %s");
  return FormatRow(text.c_str(), version.ToString(), site);
}
