#pragma once
// The text rules the whole tree shares for protocol words, flags and names:
// letter case changes and compares only 'a'..'z' and 'A'..'Z' (every other byte
// stays as it is), and a blank is any character up to U+0020.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

std::string UpperAscii(std::string_view AText);
std::string LowerAscii(std::string_view AText);
// Equal when only ASCII letter case differs (other bytes must match exactly).
bool EqualsIgnoreCaseAscii(std::string_view A, std::string_view B);
// AText begins with APrefix, ASCII letter case aside.
inline bool StartsWithIgnoreCaseAscii(std::string_view AText, std::string_view APrefix) {
  return AText.size() >= APrefix.size() && EqualsIgnoreCaseAscii(AText.substr(0, APrefix.size()), APrefix);
}
// Equal byte for byte: for short texts such as keys and names, compared inline
// a word at a time (the first and the last bytes of the text, which overlap),
// which costs less than a call of memcmp.
inline bool EqualsShortText(std::string_view A, std::string_view B) {
  const size_t n = A.size();
  if (n != B.size())
    return false;
  const char *a = A.data();
  const char *b = B.data();
  auto same = [](const char *AFirst, const char *ASecond, auto AWord) {
    std::memcpy(&AWord, AFirst, sizeof AWord);
    decltype(AWord) other;
    std::memcpy(&other, ASecond, sizeof other);
    return AWord == other;
  };
  if (n > 32)
    return std::memcmp(a, b, n) == 0;
  if (n > 16)
    return same(a, b, uint64_t()) && same(a + 8, b + 8, uint64_t()) &&
           same(a + n - 16, b + n - 16, uint64_t()) && same(a + n - 8, b + n - 8, uint64_t());
  if (n >= 8)
    return same(a, b, uint64_t()) && same(a + n - 8, b + n - 8, uint64_t());
  if (n >= 4)
    return same(a, b, uint32_t()) && same(a + n - 4, b + n - 4, uint32_t());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i])
      return false;
  return true;
}

// Strips blanks from both ends; blank text is empty once trimmed.
std::string TrimBlanks(std::string_view AText);
bool IsBlank(std::string_view AText);

// Replaces every occurrence of AFrom in AText by ATo, left to right, never
// rescanning what was put in; an empty AFrom changes nothing.
std::string ReplaceAll(std::string_view AText, std::string_view AFrom, std::string_view ATo);
