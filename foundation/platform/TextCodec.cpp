#include "foundation/platform/TextCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

namespace {

constexpr char32_t Replacement = 0xFFFD;

// Decodes one code point at pos (advancing pos); a malformed sequence yields
// U+FFFD and consumes one byte.
char32_t NextCodePoint(std::string_view s, size_t &pos, bool *valid = nullptr) {
  const unsigned char c = static_cast<unsigned char>(s[pos]);
  if (c < 0x80) {
    ++pos;
    return c;
  }
  int extra;
  char32_t cp;
  char32_t min;
  if ((c & 0xE0) == 0xC0) {
    extra = 1;
    cp = c & 0x1F;
    min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2;
    cp = c & 0x0F;
    min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3;
    cp = c & 0x07;
    min = 0x10000;
  } else {
    ++pos;
    if (valid)
      *valid = false;
    return Replacement;
  }
  if (pos + extra >= s.size()) {
    ++pos;
    if (valid)
      *valid = false;
    return Replacement;
  }
  for (int i = 1; i <= extra; ++i) {
    const unsigned char cc = static_cast<unsigned char>(s[pos + i]);
    if ((cc & 0xC0) != 0x80) {
      ++pos;
      if (valid)
        *valid = false;
      return Replacement;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    if (valid)
      *valid = false;
    return Replacement;
  }
  pos += extra + 1;
  return cp;
}

const char16_t Cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendWindows1252(std::string &out, std::string_view bytes) {
  for (unsigned char c : bytes)
    AppendUtf8(out, c >= 0x80 && c <= 0x9F ? Cp1252High[c - 0x80] : c);
}

std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const unsigned char a = static_cast<unsigned char>(bytes[i]);
    const unsigned char b = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a));
  }
  return Utf16ToUtf8(units);
}

} // namespace

void AppendUtf8(std::string &out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    cp = Replacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

size_t AsciiPrefixLength(std::string_view text) {
  const char *data = text.data();
  const size_t size = text.size();
  constexpr uint64_t High = 0x8080808080808080ull;
  auto word = [data](size_t at) {
    uint64_t w;
    std::memcpy(&w, data + at, 8);
    return w;
  };
  size_t at = 0;
  // Four words at a time while all is plain, then word by word to the block
  // that holds the first other byte, then byte by byte within it.
  for (; at + 32 <= size; at += 32)
    if ((word(at) | word(at + 8) | word(at + 16) | word(at + 24)) & High)
      break;
  for (; at + 8 <= size; at += 8)
    if (word(at) & High)
      break;
  while (at < size && static_cast<unsigned char>(data[at]) < 0x80)
    ++at;
  return at;
}

std::string NarrowToWire(std::string_view utf8) {
  // Runs of ASCII go over as they are; only the characters between them are decoded.
  size_t pos = AsciiPrefixLength(utf8);
  std::string out(utf8.substr(0, pos));
  if (pos == utf8.size())
    return out;
  out.reserve(utf8.size());
  while (pos < utf8.size()) {
    const char32_t cp = NextCodePoint(utf8, pos);
    if (cp <= 0xFF)
      out.push_back(static_cast<char>(cp));
    else if (cp <= 0xFFFF)
      out.push_back('?');
    else
      out.append("??");
    const size_t plain = AsciiPrefixLength(utf8.substr(pos));
    out.append(utf8.substr(pos, plain));
    pos += plain;
  }
  return out;
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes)
    AppendUtf8(out, c);
  return out;
}

std::u32string Utf8ToUtf32(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();)
    out.push_back(NextCodePoint(utf8, pos));
  return out;
}

std::string Utf32ToUtf8(std::u32string_view utf32) {
  std::string out;
  out.reserve(utf32.size());
  for (char32_t cp : utf32)
    AppendUtf8(out, cp);
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    const char32_t cp = NextCodePoint(utf8, pos);
    if (cp >= 0x10000) {
      const char32_t v = cp - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t u = utf16[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = Replacement;
    }
    AppendUtf8(out, u);
  }
  return out;
}

size_t Utf8Length(std::string_view utf8) {
  size_t n = 0;
  for (size_t pos = 0; pos < utf8.size(); ++n)
    NextCodePoint(utf8, pos);
  return n;
}

bool IsValidUtf8(std::string_view bytes) {
  // Runs of ASCII are passed over eight bytes at a time.
  bool valid = true;
  for (size_t pos = AsciiPrefixLength(bytes); pos < bytes.size() && valid;) {
    NextCodePoint(bytes, pos, &valid);
    pos += AsciiPrefixLength(bytes.substr(pos));
  }
  return valid;
}

std::string Utf8Mid(std::string_view utf8, size_t start, size_t count) {
  size_t pos = 0;
  for (size_t i = 0; i < start && pos < utf8.size(); ++i)
    NextCodePoint(utf8, pos);
  const size_t begin = pos;
  for (size_t i = 0; i < count && pos < utf8.size(); ++i)
    NextCodePoint(utf8, pos);
  return std::string(utf8.substr(begin, pos - begin));
}

std::string Utf8Left(std::string_view utf8, size_t count) { return Utf8Mid(utf8, 0, count); }

std::string Utf8ToUtf16LEBytes(std::string_view utf8, bool withBom) {
  const std::u16string units = Utf8ToUtf16(utf8);
  std::string out;
  out.reserve(units.size() * 2 + 2);
  if (withBom)
    out.append("\xFF\xFE", 2);
  for (char16_t u : units) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  AppendWindows1252(out, bytes);
  return out;
}

namespace {

enum class TByteOrderMark { None, Utf8, Utf16LE, Utf16BE };

TByteOrderMark ByteOrderMarkOf(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
    return TByteOrderMark::Utf8;
  if (bytes.substr(0, 2) == "\xFF\xFE")
    return TByteOrderMark::Utf16LE;
  if (bytes.substr(0, 2) == "\xFE\xFF")
    return TByteOrderMark::Utf16BE;
  return TByteOrderMark::None;
}

// A whole text in the encoding its byte-order mark names.
std::string DecodeMarked(std::string_view bytes, TByteOrderMark AMark) {
  switch (AMark) {
  case TByteOrderMark::Utf8: {
    std::string out;
    const std::string_view rest = bytes.substr(3);
    out.reserve(rest.size());
    for (size_t pos = 0; pos < rest.size();)
      AppendUtf8(out, NextCodePoint(rest, pos));
    return out;
  }
  case TByteOrderMark::Utf16LE:
    return Utf16BytesToUtf8(bytes.substr(2), false);
  case TByteOrderMark::Utf16BE:
    return Utf16BytesToUtf8(bytes.substr(2), true);
  case TByteOrderMark::None:
    break;
  }
  return std::string(bytes);
}

// The one rule for text without a byte-order mark, applied to each piece on its
// own (a line of a file, a string of a JSON text): one program's line or value
// in Windows-1252 beside another's in UTF-8 leaves the UTF-8 one as it is.
void AppendDecodedPiece(std::string &out, std::string_view piece) {
  if (IsValidUtf8(piece)) {
    out.append(piece);
    return;
  }
  AppendWindows1252(out, piece);
}

// A text decided as a whole: by its byte-order mark, or as it stands when it
// is valid UTF-8 throughout; nothing when its pieces must be decided one by one.
std::optional<std::string> DecodedWhole(std::string_view bytes) {
  if (const TByteOrderMark mark = ByteOrderMarkOf(bytes); mark != TByteOrderMark::None)
    return DecodeMarked(bytes, mark);
  if (IsValidUtf8(bytes))
    return std::string(bytes);
  return std::nullopt;
}

} // namespace

bool ReadsAsItself(std::string_view bytes) {
  return ByteOrderMarkOf(bytes) == TByteOrderMark::None && IsValidUtf8(bytes);
}

std::string DecodeTextFile(std::string_view bytes) {
  if (std::optional<std::string> whole = DecodedWhole(bytes))
    return *std::move(whole);
  // Line ends are ASCII in both encodings, so the lines can be cut apart first.
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (size_t pos = 0; pos < bytes.size();) {
    const size_t end = std::min(bytes.find_first_of("\r\n", pos), bytes.size());
    AppendDecodedPiece(out, bytes.substr(pos, end - pos));
    const size_t next = std::min(bytes.find_first_not_of("\r\n", end), bytes.size());
    out.append(bytes.substr(end, next - end));
    pos = next;
  }
  return out;
}

std::string DecodeJsonText(std::string_view bytes) {
  if (std::optional<std::string> whole = DecodedWhole(bytes))
    return *std::move(whole);
  // A quote and a backslash are ASCII in both encodings, so the strings can be
  // found first. What stands between them is decided the same way; any
  // character above ASCII there leaves the text no JSON, whichever it is.
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t open = std::min(bytes.find('"', pos), bytes.size());
    AppendDecodedPiece(out, bytes.substr(pos, open - pos));
    if (open == bytes.size())
      break;
    size_t close = open + 1;
    while (close < bytes.size() && bytes[close] != '"')
      close += bytes[close] == '\\' ? 2 : 1;
    close = std::min(close, bytes.size());
    out.push_back('"');
    AppendDecodedPiece(out, bytes.substr(open + 1, close - open - 1));
    if (close < bytes.size())
      out.push_back('"');
    pos = close + 1;
  }
  return out;
}

std::string EncodeTextFile(std::string_view utf8) {
  // Written as the program holds it; invalid sequences become U+FFFD so the file
  // reads back as UTF-8.
  if (IsValidUtf8(utf8))
    return std::string(utf8);
  std::string out;
  for (size_t pos = 0; pos < utf8.size();)
    AppendUtf8(out, NextCodePoint(utf8, pos));
  return out;
}
