/*
 * Shortens client text first and escapes it second, so the limit counts the bytes received and an
 * escape is never cut in half.
 */
#include "foundation/ClientText.h"

std::string CutForEcho(std::string_view AText, size_t ALimit) {
  if (AText.size() <= ALimit)
    return std::string(AText);
  // Bytes of the form 10xxxxxx continue a UTF-8 character: cutting "aéb" (4 bytes) at 2 steps back
  // to 1 and gives "a... [4 bytes]".
  size_t cut = ALimit;
  // Back to the first byte of the character the limit falls in.
  while (cut > 0 && (static_cast<unsigned char>(AText[cut]) & 0xC0) == 0x80)
    --cut;
  std::string out(AText.substr(0, cut));
  out += "... [";
  out += std::to_string(AText.size());
  out += " bytes]";
  return out;
}

std::string EscapeForLog(std::string_view AText, size_t ALimit) {
  static const char hex[] = "0123456789ABCDEF";
  const std::string cut = CutForEcho(AText, ALimit);
  std::string out;
  // Only a lower bound, as a control character grows to four bytes.
  out.reserve(cut.size());
  for (unsigned char c : cut) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}
