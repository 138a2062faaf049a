#pragma once
// A version of the manager as four numbers: read from the update site's JSON
// document, printed as "major.minor.release.build" and ordered in that order.
#include <cstdint>
#include <string>

class TJSONObject;

struct TBuildVersion {
  uint32_t Major = 0;
  uint32_t Minor = 0;
  uint32_t Release = 0;
  uint32_t Build = 0;

  // "major", "minor", "release", "build": each a JSON number or string; a value
  // that is not an integer gives 0, a missing member leaves 0. Others ignored.
  static TBuildVersion FromJSON(const TJSONObject &object);
  // This build's version.
  static TBuildVersion Current();

  std::string ToString() const;

  // A is newer than B: compared as unsigned numbers, major, then minor, then
  // release, then build.
  static bool GreaterThan(const TBuildVersion &a, const TBuildVersion &b);
  friend bool operator>(const TBuildVersion &a, const TBuildVersion &b) { return GreaterThan(a, b); }
  friend bool operator==(const TBuildVersion &, const TBuildVersion &) = default;
};
