#pragma once
// The text rules the whole tree shares for protocol words, flags and names:
// letter case changes and compares only 'a'..'z' and 'A'..'Z' (every other byte
// stays as it is), and a blank is any character up to U+0020.
#include <string>
#include <string_view>

std::string UpperAscii(std::string_view AText);
std::string LowerAscii(std::string_view AText);
// Equal when only ASCII letter case differs (other bytes must match exactly).
bool EqualsIgnoreCaseAscii(std::string_view A, std::string_view B);
// Equal byte for byte: for short texts such as keys and names, compared a byte
// at a time inline, which costs less than a call of memcmp.
inline bool EqualsShortText(std::string_view A, std::string_view B) {
  if (A.size() != B.size())
    return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (A[i] != B[i])
      return false;
  return true;
}

// Strips blanks from both ends; blank text is empty once trimmed.
std::string TrimBlanks(std::string_view AText);
bool IsBlank(std::string_view AText);

// Replaces every occurrence of AFrom in AText by ATo, left to right, never
// rescanning what was put in; an empty AFrom changes nothing.
std::string ReplaceAll(std::string_view AText, std::string_view AFrom, std::string_view ATo);
