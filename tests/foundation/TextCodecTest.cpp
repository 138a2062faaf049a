#include "foundation/platform/TextCodec.h"

#include <gtest/gtest.h>

TEST(TextCodecTest, NarrowingToTheWire) {
  struct {
    const char *in;
    std::string out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", std::string("caf\xE9")}, // U+00E9 -> one byte
      {"\xC3\xBF", std::string("\xFF")},       // U+00FF, the last kept
      {"\xE2\x82\xAC", "?"},                   // € (BMP) -> ?
      {"a\xF0\x9F\x98\x80z", "a??z"},          // beyond the BMP -> ??
      {"\xC3", "?"},                           // broken sequence -> U+FFFD -> ?
  };
  for (const auto &c : cases)
    EXPECT_EQ(NarrowToWire(c.in), c.out) << c.in;
  EXPECT_EQ(Latin1ToUtf8(std::string("caf\xE9")), "caf\xC3\xA9");
}

// ASCII runs are copied in blocks of eight and 32 bytes: a character of each
// kind at every place around a block's edge is narrowed as on its own, and the
// ASCII on both sides of it is kept.
TEST(TextCodecTest, NarrowingAroundTheAsciiBlocks) {
  struct {
    const char *in;
    std::string out;
  } kinds[] = {
      {"\xC3\xA9", std::string("\xE9")}, // U+00E9
      {"\xC2\x80", std::string("\x80")}, // U+0080, the first that is not ASCII
      {"\xE2\x82\xAC", "?"},             // BMP
      {"\xF0\x9F\x98\x80", "??"},        // beyond the BMP
      {"\xC3", "?"},                     // a lead byte without its follower
      {"\x80", "?"},                     // a follower without its lead byte
      {"\xE2\x82", "??"},                // a three-byte sequence cut short: two bad bytes
  };
  const std::string tail = "tail0123456789abcdefghijklmnopqrstuvwxyz";
  for (const auto &kind : kinds)
    for (size_t before : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u, 40u, 63u, 64u, 65u}) {
      const std::string ascii(before, 'a');
      const std::string &out = kind.out;
      EXPECT_EQ(NarrowToWire(ascii + kind.in), ascii + out) << before << " " << kind.in;
      EXPECT_EQ(NarrowToWire(ascii + kind.in + tail), ascii + out + tail) << before << " " << kind.in;
      EXPECT_EQ(NarrowToWire(ascii + kind.in + tail + kind.in), ascii + out + tail + out)
          << before << " " << kind.in;
      EXPECT_EQ(AsciiPrefixLength(ascii + kind.in + tail), before) << kind.in;
      EXPECT_FALSE(IsAscii(ascii + kind.in + tail));
    }
  for (size_t length : {0u, 1u, 8u, 31u, 32u, 33u, 100u}) {
    const std::string ascii(length, '~');
    EXPECT_EQ(NarrowToWire(ascii), ascii);
    EXPECT_EQ(AsciiPrefixLength(ascii), length);
    EXPECT_TRUE(IsAscii(ascii));
  }
  // The control characters and DEL are ASCII.
  const std::string controls("\x00\x01\x1F\x7F\x00", 5);
  EXPECT_EQ(NarrowToWire(controls), controls);
}

TEST(TextCodecTest, RoundTripsAndCharacterCounts) {
  const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  EXPECT_EQ(Utf8Length(text), 4u);
  EXPECT_EQ(Utf8ToUtf16(text), std::u16string(u"A\u00E9\u20AC\U0001F600"));
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
  EXPECT_EQ(Utf8ToUtf32(text), std::u32string(U"A\u00E9\u20AC\U0001F600"));
  EXPECT_EQ(Utf32ToUtf8(Utf8ToUtf32(text)), text);
  EXPECT_EQ(Utf8Left(text, 2), "A\xC3\xA9");
  EXPECT_EQ(Utf8Mid(text, 2, 1), "\xE2\x82\xAC");
  EXPECT_EQ(Utf8Mid(text, 3), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8Mid(text, 9), "");
  // Overlong forms and surrogates are not UTF-8.
  for (const char *bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\xFF"})
    EXPECT_FALSE(IsValidUtf8(bad)) << bad;
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(TextCodecTest, Utf16LEWithBom) {
  EXPECT_EQ(Utf8ToUtf16LEBytes("A\xE2\x82\xAC", true), std::string("\xFF\xFE"
                                                                   "A\0\xAC\x20",
                                                                   6));
  EXPECT_EQ(Utf8ToUtf16LEBytes("\xF0\x9F\x98\x80", false), std::string("\x3D\xD8\x00\xDE", 4));
}

TEST(TextCodecTest, ReadingTextFilesInTheSystemCodePage) {
  struct {
    std::string bytes;
    const char *utf8;
  } cases[] = {
      {"\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F"
       "e",
       "Gr\xC3\xBC\xC3\x9F"
       "e"}, // UTF-8 BOM dropped
      {std::string("\xFF\xFE"
                   "A\0\xAC\x20",
                   6),
       "A\xE2\x82\xAC"},                                        // UTF-16LE
      {std::string("\xFE\xFF\0A\x20\xAC", 6), "A\xE2\x82\xAC"}, // UTF-16BE
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       "Gr\xC3\xBC\xC3\x9F"
       "e"}, // valid UTF-8
      {"Gr\xFC\xDF"
       "e \x80 \x93x\x94",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D"}, // Windows-1252
      {"", ""},
      // Without a BOM each line is decided on its own, its line end kept.
      {"caf\xC3\xA9\r\ncaf\xE9\n\n\xE9t\xE9\rGr\xC3\xBC\xC3\x9F\r\n",
       "caf\xC3\xA9\r\ncaf\xC3\xA9\n\n\xC3\xA9t\xC3\xA9\rGr\xC3\xBC\xC3\x9F\r\n"},
      // A BOM decides every line: a byte that is no UTF-8 becomes U+FFFD.
      {"\xEF\xBB\xBF"
       "caf\xC3\xA9\r\ncaf\xE9",
       "caf\xC3\xA9\r\ncaf\xEF\xBF\xBD"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(DecodeTextFile(c.bytes), c.utf8) << c.bytes;
    EXPECT_EQ(ReadsAsItself(c.bytes), c.bytes == c.utf8) << c.bytes;
  }
  EXPECT_EQ(EncodeTextFile("Gr\xC3\xBC\xC3\x9F"
                           "e"),
            "Gr\xC3\xBC\xC3\x9F"
            "e");
}

// A JSON text without a BOM: each string on its own, its quotes and escapes
// found in either encoding; what stands between the strings as well.
TEST(TextCodecTest, ReadingJsonTextsInTheSystemCodePage) {
  struct {
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {R"({"a":"caf)"
       "\xC3\xA9"
       R"(","b":"caf)"
       "\xE9"
       R"("})",
       R"({"a":"caf)"
       "\xC3\xA9"
       R"(","b":"caf)"
       "\xC3\xA9"
       R"("})"},
      // An escaped quote stays inside its string; a key is a string too.
      {R"({"k)"
       "\xFC"
       R"(":"\"\u00e9)"
       "\xE9\\\\"
       R"(","x":"\"","y":")"
       "\xC3\xBC"
       R"("})",
       R"({"k)"
       "\xC3\xBC"
       R"(":"\"\u00e9)"
       "\xC3\xA9\\\\"
       R"(","x":"\"","y":")"
       "\xC3\xBC"
       R"("})"},
      {"{\"a\":\"caf\xC3\xA9\"}", "{\"a\":\"caf\xC3\xA9\"}"},         // all UTF-8
      {"{\"a\":\"caf\xE9\xFC\"}", "{\"a\":\"caf\xC3\xA9\xC3\xBC\"}"}, // all Windows-1252
      // A text that is no JSON keeps its shape: an open string runs to the end.
      {"[\xE9, \"\xC3\xA9\", \"\xE9", "[\xC3\xA9, \"\xC3\xA9\", \"\xC3\xA9"},
      {"\xEF\xBB\xBF{\"a\":\"\xC3\xA9\xE9\"}", "{\"a\":\"\xC3\xA9\xEF\xBF\xBD\"}"}, // a BOM decides
  };
  for (const auto &c : cases)
    EXPECT_EQ(DecodeJsonText(c.bytes), c.utf8) << c.bytes;
}
