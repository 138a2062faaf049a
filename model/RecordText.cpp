#include "model/RecordText.h"

#include "foundation/AsciiText.h"
#include "foundation/Utilities.h"

namespace recordtext {

std::optional<int32_t> ParseInt32(std::string_view AText) {
  int32_t value = 0;
  if (!TUtilities::TryStrToInt(AText, value))
    return std::nullopt;
  return value;
}

int32_t StrToIntDef(std::string_view AText, int32_t ADefault) {
  return TUtilities::StrToIntDef(AText, ADefault);
}

bool ReadXmlFlag(std::string_view AText) {
  return AText == "1" || EqualsIgnoreCaseAscii(AText, "T") || EqualsIgnoreCaseAscii(AText, "TRUE");
}

bool ReadTrueText(std::string_view AText) { return EqualsIgnoreCaseAscii(AText, "TRUE"); }

namespace {
// Byte offset of the character with the given 0-based index, or the text's size.
size_t CharOffset(std::string_view AText, size_t AIndex) {
  size_t pos = 0;
  while (pos < AText.size() && AIndex > 0) {
    ++pos;
    while (pos < AText.size() && (static_cast<unsigned char>(AText[pos]) & 0xC0) == 0x80)
      ++pos;
    --AIndex;
  }
  return pos;
}
} // namespace

std::string Chars(std::string_view AText, size_t AFirst, size_t ACount) {
  if (AFirst == 0)
    return {};
  const size_t begin = CharOffset(AText, AFirst - 1);
  const size_t end = begin + CharOffset(AText.substr(begin), ACount);
  return std::string(AText.substr(begin, end - begin));
}

} // namespace recordtext
