#pragma once
// Text escaped for an HTML or XML document: the engine's log page and the
// model's XML files both write through it.
#include <string>
#include <string_view>

// Where the escaped text stands: element text ('"' as it is) or an attribute
// value between double quotes ('"' as "&quot;").
enum class TMarkupPlace { Text, Attribute };

// '&', '<' and '>' as "&amp;", "&lt;" and "&gt;". With AControls, every
// character below 0x20 as a character reference ("&#9;"), a line feed in text
// excepted, so that an XML reader gives white space back unnormalised.
std::string EscapeMarkup(std::string_view AText, TMarkupPlace APlace, bool AControls);
