#pragma once
// Numeric settings read from the environment (QUENDREL_*): one reader, so every
// setting treats a bad value alike.
#include <cstdint>
#include <optional>

// The positive whole number in the variable AName, if it is at most AMax. Unset
// or empty gives nothing, silently; any other text gives nothing and logs the
// error line "Ignoring NAME=VALUE: not a positive number of AUnit", so the
// default the caller keeps is not mistaken for the value that was meant.
std::optional<uint64_t> PositiveEnvNumber(const char *AName, uint64_t AMax, const char *AUnit);
