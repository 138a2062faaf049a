/*
 * Pins down the ASCII text helpers and the Base64 functions with small tables of inputs and exact
 * results. The text helpers must work on bytes: only ASCII letters have case, and UTF-8 sequences
 * pass through unchanged. Base64 decoding is strict and leaves its output alone when it refuses a
 * text.
 */
#include "foundation/AsciiText.h"
#include "foundation/Base64.h"

#include <gtest/gtest.h>

#include <string>

TEST(AsciiText, CaseTouchesAsciiLettersOnly) {
  EXPECT_EQ(UpperAscii("Https://\xC3\xA9t\xC3\xA9-z"), "HTTPS://\xC3\xA9T\xC3\xA9-Z");
  EXPECT_EQ(LowerAscii("TEXT/HTML; Charset=UTF-8 \xC3\x89"), "text/html; charset=utf-8 \xC3\x89");
  EXPECT_TRUE(EqualsIgnoreCaseAscii("Basic", "bASIC"));
  EXPECT_TRUE(EqualsIgnoreCaseAscii("", ""));
  EXPECT_FALSE(EqualsIgnoreCaseAscii("Basic", "Basic "));
  // Bytes outside the ASCII letters must match exactly.
  EXPECT_FALSE(EqualsIgnoreCaseAscii("\xC3\xA9", "\xC3\x89"));
  // "[" and "{" differ only in bit 0x20, just as "A" and "a" do, so a compare that merely masks
  // that bit would wrongly call them equal.
  EXPECT_FALSE(EqualsIgnoreCaseAscii("[", "{"));
}

// Every length the word-wise compare splits by, with one byte changed at every
// position (case included), and texts of different lengths that share a prefix.
TEST(AsciiText, ShortTextsAreEqualOnlyByteForByte) {
  const std::string text = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz";
  for (size_t length = 0; length <= 40; ++length) {
    const std::string one = text.substr(0, length);
    // The copy has its own buffer, so equality cannot come from comparing addresses.
    EXPECT_TRUE(EqualsShortText(one, std::string(one))) << length;
    EXPECT_FALSE(EqualsShortText(one, text.substr(0, length + 1))) << length;
    for (size_t at = 0; at < length; ++at) {
      std::string other = one;
      other[at] = static_cast<char>(other[at] - 'a' + 'A');
      EXPECT_FALSE(EqualsShortText(one, other)) << length << " " << at;
    }
  }
  EXPECT_TRUE(EqualsShortText(std::string("a\0b", 3), std::string("a\0b", 3)));
  EXPECT_FALSE(EqualsShortText(std::string("a\0b", 3), std::string("a\0c", 3)));
}

TEST(AsciiText, BlanksAreEverythingUpToSpace) {
  // Length 12 takes in the written NUL and the literal's own terminator, and both are trimmed. The
  // space between x and y stays.
  EXPECT_EQ(TrimBlanks(std::string("\t\r\n \x01x y\x1F \0", 12)), "x y");
  EXPECT_EQ(TrimBlanks("   "), "");
  // Bytes from 0x80 up are negative where char is signed, so they must be compared as unsigned or
  // this no-break space would be trimmed.
  EXPECT_EQ(TrimBlanks("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");
  EXPECT_TRUE(IsBlank(""));
  EXPECT_TRUE(IsBlank(" \t\r\n"));
  EXPECT_FALSE(IsBlank(" . "));
}

TEST(AsciiText, ReplaceAllNeverRescansWhatItPutIn) {
  EXPECT_EQ(ReplaceAll("a\"http://\"b\"http://\"", "\"http://\"", "\"https://\""),
            "a\"https://\"b\"https://\"");
  EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
  // Two backslashes and "]" become one backslash and "]". That result matches the pattern again
  // but must stay as it is.
  EXPECT_EQ(ReplaceAll("\\\\]", "\\]", "]"), "\\]");
  EXPECT_EQ(ReplaceAll("text", "", "x"), "text");
  EXPECT_EQ(ReplaceAll("", "a", "b"), "");
}

TEST(Base64, RoundTripsAndRefusesWhatIsNotBase64) {
  struct {
    std::string Bytes, Text;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"Admin:s3cret:x", "QWRtaW46czNjcmV0Ong="},
      {std::string("\0\xFF\xFE", 3), "AP/+"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(EncodeBase64(c.Bytes), c.Text);
    std::string out = "untouched";
    ASSERT_TRUE(DecodeBase64(c.Text, out)) << c.Text;
    EXPECT_EQ(out, c.Bytes);
  }
  // A missing pad, a blank inside, a foreign character and a leading line break are each refused,
  // not skipped.
  for (const char *bad : {"Zg=", "Zm9v Zg==", "Zm9*", "\r\nZm9v"}) {
    std::string out = "untouched";
    EXPECT_FALSE(DecodeBase64(bad, out)) << bad;
    EXPECT_EQ(out, "untouched");
  }
}
