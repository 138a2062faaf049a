#pragma once
// Text helpers of the message parsers: character positions in UTF-8 text (the
// message formats count characters, not bytes), trimming, blank-delimited items
// with quoted strings, and backslash escapes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace syslogtext {

// Length in bytes of the character that starts at APos (1 for a byte that does
// not start well-formed UTF-8, so every bad byte counts as one character).
size_t CharLength(std::string_view AText, size_t APos);
// The byte position ACount characters after APos, at most AText.size().
size_t SkipChars(std::string_view AText, size_t APos, size_t ACount);
// ACount characters starting AFirst characters after the byte position APos,
// cut short by the end of the text.
std::string_view CharSlice(std::string_view AText, size_t APos, size_t AFirst, size_t ACount);

// Removes characters up to and including U+0020 from both ends.
std::string_view TrimView(std::string_view AText);

// Splits at every ADelimiter; consecutive delimiters give empty items and a
// delimiter at the end adds one empty item. An item that begins with AQuote is
// a quoted string: it runs to the next single AQuote (to the end when there is
// none), doubled quotes inside standing for one, and the quotes are removed.
std::vector<std::string> SplitDelimitedText(std::string_view AText, char ADelimiter = ' ', char AQuote = '"');
// The quoted string that begins with the AQuote at APos, as SplitDelimitedText
// reads it: appended to AOut without its quotes. Returns the position after it.
size_t ReadQuotedItem(std::string_view AText, size_t APos, char AQuote, std::string &AOut);

// Appends AValue as printf's "%.<ADigits>d" would: at least ADigits digits,
// zero-padded, with a leading '-' for a negative value.
void AppendPadded(std::string &AOut, int64_t AValue, int ADigits);

} // namespace syslogtext
