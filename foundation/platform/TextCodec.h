#pragma once
// The one codec module: text inside the programs is UTF-8; these functions cross
// to the wire (narrowed bytes), to UTF-16/UTF-32 and to text files.
// Invalid UTF-8 input decodes as U+FFFD per bad byte.
#include <cstddef>
#include <string>
#include <string_view>

// How many bytes from the start are plain ASCII (below 0x80); the whole size
// when all are. Looks at eight bytes in one go.
size_t AsciiPrefixLength(std::string_view text);
inline bool IsAscii(std::string_view text) { return AsciiPrefixLength(text) == text.size(); }

// Code point <= U+00FF -> that byte, other BMP character -> '?', beyond the BMP -> "??".
std::string NarrowToWire(std::string_view utf8);
// The reverse of narrowing: every byte is the code point of that value.
std::string Latin1ToUtf8(std::string_view bytes);

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
std::u32string Utf8ToUtf32(std::string_view utf8);
std::string Utf32ToUtf8(std::u32string_view utf32);
void AppendUtf8(std::string &out, char32_t codePoint);

// Number of characters (code points).
size_t Utf8Length(std::string_view utf8);
bool IsValidUtf8(std::string_view bytes);
// The first count characters / the characters from index start (0-based), by code point.
std::string Utf8Left(std::string_view utf8, size_t count);
std::string Utf8Mid(std::string_view utf8, size_t start, size_t count = std::string_view::npos);

// UTF-16 little-endian bytes, with the byte-order mark FF FE in front when asked.
std::string Utf8ToUtf16LEBytes(std::string_view utf8, bool withBom);
std::string Windows1252ToUtf8(std::string_view bytes);

// Reading text "in the system code page": a BOM decides the whole text (UTF-8,
// UTF-16LE, UTF-16BE). Without one, each piece is decided on its own: valid
// UTF-8 is UTF-8, anything else Windows-1252. A file's pieces are its lines, a
// JSON text's its strings (and what stands between them).
std::string DecodeTextFile(std::string_view bytes);
std::string DecodeJsonText(std::string_view bytes);
// True when both readers give the bytes back as they are: no BOM, valid UTF-8.
bool ReadsAsItself(std::string_view bytes);
// Writing a text file "in the system code page": UTF-8 without BOM.
std::string EncodeTextFile(std::string_view utf8);
