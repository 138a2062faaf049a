#pragma once
// Small text rules shared by the record readers and writers (receivers, engine
// configuration, batches, message files, saved settings): integers with a
// default, the flag spellings each format reads and the "True"/"False" the
// records and log lines write.
#include "foundation/AsciiText.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace recordtext {

// Decimal digits with an optional sign, no blanks, within 32 bits.
std::optional<int32_t> ParseInt32(std::string_view AText);
// The same, or ADefault when AText is not such a number.
int32_t StrToIntDef(std::string_view AText, int32_t ADefault);

// XML flag attributes: "T", "TRUE" or "1" in any case are true.
bool ReadXmlFlag(std::string_view AText);
// The message file's "SendMsgOnly": exactly "T" or "1" is true.
inline bool ReadMessageXmlFlag(std::string_view AText) { return AText == "T" || AText == "1"; }
// JSON texts and saved settings: "TRUE" in any case is true.
bool ReadTrueText(std::string_view AText);
// "True" or "False", as the records and the log lines write a flag.
inline const char *BoolText(bool AValue) { return AValue ? "True" : "False"; }

// Characters AFirst.. (1-based, like the record formats count them) of
// AText, cut short by its end instead of reading past it.
std::string Chars(std::string_view AText, size_t AFirst, size_t ACount);

} // namespace recordtext
