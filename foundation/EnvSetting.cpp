/*
 * Turns an environment variable's text into a bounded positive number or nothing.
 */
#include "foundation/EnvSetting.h"

#include "foundation/Log.h"
#include "foundation/Utilities.h"

#include <cstdlib>
#include <string>

std::optional<uint64_t> PositiveEnvNumber(const char *AName, uint64_t AMax, const char *AUnit) {
  const char *text = std::getenv(AName);
  if (!text || !*text)
    return std::nullopt;
  int64_t n = 0;
  // The sign is tested before the cast, which would turn -1 into 18446744073709551615.
  if (TUtilities::TryStrToInt64(text, n) && n > 0 && static_cast<uint64_t>(n) <= AMax)
    return static_cast<uint64_t>(n);
  LogError("Ignoring %s=%s: not a positive number of %s", AName, text, AUnit);
  return std::nullopt;
}
