#pragma once
// Text helpers of the REST endpoint: the safe forms of what goes into status
// lines, log lines and HTML, and the path rules the resources rely on.
#include "foundation/AsciiText.h"
#include "foundation/ClientText.h"
#include "foundation/platform/FileBytes.h"

#include <string>
#include <string_view>
#include <vector>

namespace endpoint {

// The most bytes of a reason phrase before it is cut (CutForEcho).
constexpr size_t KReasonLimit = 512;

// A reason phrase may only carry printable characters: CR, LF and every other
// control character become a blank so a caller's text can never split the
// status line or add a header. A phrase past KReasonLimit is cut with a marker.
std::string SafeReasonPhrase(std::string_view text);

// Percent-decoding of a path ("+" stays "+"); a malformed escape is kept as written.
std::string PercentDecode(std::string_view text);

// Splits at every separator ("/" in a path, "&" in a query); empty segments
// are kept, an empty text gives none.
std::vector<std::string> SplitSegments(const std::string &text, char separator = '/');
// Splits a path as sent at "/" and percent-decodes each segment afterwards, so an
// encoded "%2F" stays inside its segment (a batch named "a/b").
std::vector<std::string> SplitDecodedSegments(const std::string &rawPath);

// Not empty, no "/" or "\", no ":", no control character, not "." or "..".
bool IsPlainFileName(std::string_view name);

// Lines of a text file (a byte-order mark decides the encoding, else UTF-8 or
// Windows-1252), each followed by CR LF. Throws when the file cannot be read.
std::string ReadTextLinesCrLf(const std::string &fileName);

} // namespace endpoint
