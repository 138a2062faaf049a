/*
 * Turns the update site's JSON members into four version numbers, supplies the same structure from
 * the compiled-in constants, and formats and orders the results. A missing or non-integer member
 * becomes 0, so reading a partial document still yields a version that can be compared.
 */
#include "manager/services/BuildVersion.h"

#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "model/json/Json.h"

#include "QuendrelVersion.h"

#include <tuple>

namespace {

uint32_t Member(const TJSONObject &object, const char *name) {
  auto text = object.GetValueText(name);
  if (!text)
    return 0;
  int64_t value = 0;
  if (!TUtilities::TryStrToInt64(*text, value))
    return 0;
  return static_cast<uint32_t>(value);
}

} // namespace

TBuildVersion TBuildVersion::FromJSON(const TJSONObject &object) {
  TBuildVersion version;
  version.Major = Member(object, "major");
  version.Minor = Member(object, "minor");
  version.Release = Member(object, "release");
  version.Build = Member(object, "build");
  return version;
}

TBuildVersion TBuildVersion::Current() {
  return TBuildVersion{QUENDREL_VERSION_MAJOR, QUENDREL_VERSION_MINOR, QUENDREL_VERSION_RELEASE,
                       QUENDREL_VERSION_BUILD};
}

std::string TBuildVersion::ToString() const { return Format("%u.%u.%u.%u", Major, Minor, Release, Build); }

bool TBuildVersion::GreaterThan(const TBuildVersion &a, const TBuildVersion &b) {
  return std::tie(a.Major, a.Minor, a.Release, a.Build) > std::tie(b.Major, b.Minor, b.Release, b.Build);
}
