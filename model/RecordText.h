#pragma once
// Small text rules shared by the record readers and writers (receivers, engine
// configuration, batches, message files): integers as the record formats write
// them and the flag spellings of the XML files.
#include "foundation/AsciiText.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace recordtext {

// Decimal digits with an optional sign, no blanks, within 32 bits.
std::optional<int32_t> ParseInt32(std::string_view AText);
int32_t StrToIntDef(std::string_view AText, int32_t ADefault);

// XML flag attributes: "T", "TRUE" or "1" in any case are true.
bool ReadXmlFlag(std::string_view AText);
inline const char *WriteXmlFlag(bool AValue) { return AValue ? "True" : "False"; }

// Characters AFirst.. (1-based, like the record formats count them) of
// AText, cut short by its end instead of reading past it.
std::string Chars(std::string_view AText, size_t AFirst, size_t ACount);

} // namespace recordtext
