/*
 * Escapes a text in a single pass over its bytes, so UTF-8 sequences come out unchanged and an "&"
 * that already begins a reference is escaped again.
 */
#include "foundation/MarkupEscape.h"

std::string EscapeMarkup(std::string_view AText, TMarkupPlace APlace, bool AControls) {
  const bool attribute = APlace == TMarkupPlace::Attribute;
  std::string out;
  out.reserve(AText.size() + AText.size() / 16 + 8);
  for (const char c : AText) {
    // Unsigned because a plain char can be negative for UTF-8 bytes, which would then count as
    // below 0x20.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += attribute ? "&quot;" : "\"";
      break;
    default:
      if (AControls && u < 0x20 && !(c == '\n' && !attribute))
        out += "&#" + std::to_string(static_cast<int>(u)) + ";";
      else
        out.push_back(c);
    }
  }
  return out;
}
