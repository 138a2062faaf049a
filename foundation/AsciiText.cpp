/*
 * Works on single bytes without the locale, so results do not depend on the system's settings, and
 * the bytes of multi-byte UTF-8 characters are neither changed by the case functions nor taken for
 * blanks.
 */
#include "foundation/AsciiText.h"

namespace {

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

} // namespace

std::string UpperAscii(std::string_view AText) {
  std::string out(AText);
  for (char &c : out)
    c = UpperChar(c);
  return out;
}

std::string LowerAscii(std::string_view AText) {
  std::string out(AText);
  for (char &c : out)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool EqualsIgnoreCaseAscii(std::string_view A, std::string_view B) {
  if (A.size() != B.size())
    return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (UpperChar(A[i]) != UpperChar(B[i]))
      return false;
  return true;
}

std::string TrimBlanks(std::string_view AText) {
  size_t begin = 0, end = AText.size();
  // Without the cast, bytes from 0x80 up would be negative where char is signed and be trimmed as
  // blanks.
  while (begin < end && static_cast<unsigned char>(AText[begin]) <= 0x20)
    ++begin;
  while (end > begin && static_cast<unsigned char>(AText[end - 1]) <= 0x20)
    --end;
  return std::string(AText.substr(begin, end - begin));
}

bool IsBlank(std::string_view AText) {
  for (char c : AText)
    if (static_cast<unsigned char>(c) > 0x20)
      return false;
  return true;
}

std::string ReplaceAll(std::string_view AText, std::string_view AFrom, std::string_view ATo) {
  // An empty AFrom would match at pos each time without moving it on, so the loop would never end.
  if (AFrom.empty())
    return std::string(AText);
  std::string out;
  out.reserve(AText.size());
  size_t pos = 0;
  for (;;) {
    const size_t hit = AText.find(AFrom, pos);
    if (hit == std::string_view::npos)
      break;
    out.append(AText.substr(pos, hit - pos));
    out.append(ATo);
    // Replacing "aa" by "b" in "aaa" gives "ba": the search resumes at 2, behind the hit.
    pos = hit + AFrom.size();
  }
  out.append(AText.substr(pos));
  return out;
}
