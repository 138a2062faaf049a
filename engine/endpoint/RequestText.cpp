/*
 * Turns text from requests and files into forms the endpoint can use: reason phrases, decoded path
 * segments, checked file names and text with uniform line ends. The functions share no state.
 */
#include "engine/endpoint/RequestText.h"

#include "foundation/platform/FileBytes.h"
#include "foundation/platform/TextCodec.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace endpoint {

std::string SafeReasonPhrase(std::string_view text) {
  const std::string cut = CutForEcho(text, KReasonLimit);
  std::string out;
  out.reserve(cut.size());
  // Unsigned, since bytes from 0x80 up could be negative as plain char and would be blanked as
  // control characters.
  for (unsigned char c : cut)
    out.push_back((c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c));
  return out;
}

static int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie within the text, so a trailing "%4" is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        // The loop's own step passes the third character. Decoded output is not scanned again:
        // "%252F" gives "%2F", not "/".
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::vector<std::string> SplitDecodedSegments(const std::string &rawPath) {
  auto segments = SplitSegments(rawPath);
  for (auto &segment : segments)
    segment = PercentDecode(segment);
  return segments;
}

std::vector<std::string> SplitSegments(const std::string &text, char separator) {
  std::vector<std::string> out;
  if (text.empty())
    return out;
  size_t start = 0;
  for (;;) {
    size_t cut = text.find(separator, start);
    if (cut == std::string::npos) {
      // The rest after the last separator is a segment even when empty: "/a/" gives "", "a" and
      // "".
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, cut - start));
    start = cut + 1;
  }
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..")
    return false;
  for (unsigned char c : name)
    if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F)
      return false;
  return true;
}

std::string ReadTextLinesCrLf(const std::string &fileName) {
  std::string text = DecodeTextFile(ReadWholeFile(fileName));
  std::string out;
  out.reserve(text.size() + text.size() / 32 + 2);
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find_first_of("\r\n", i);
    // A last line without an ending still gets CR LF; a text that ends in a line break gains no
    // extra line.
    if (end == std::string::npos) {
      out.append(text, i, std::string::npos);
      out += "\r\n";
      break;
    }
    out.append(text, i, end - i);
    out += "\r\n";
    // CR LF counts as one ending, a lone CR or LF as one each, so "\n\r" ends two lines.
    i = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return out;
}

} // namespace endpoint
