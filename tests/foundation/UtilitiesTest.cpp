/*
 * Exercises the static helpers of TUtilities, together with the blank-text functions and the form
 * key store beneath them. Most tests run a table of inputs through a pair of functions, one
 * reporting failure by its result and one by an exception, and check that output arguments hold
 * what the contract promises after a failure. The form key tests build on each other's writes
 * within one test, so the order of their steps matters.
 */
#include "foundation/Utilities.h"
#include "QuendrelVersion.h"
#include "TestSupport.h"
#include "foundation/AsciiText.h"
#include "foundation/platform/FormKeyStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using testsupport::ReadFileBytes;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

TEST(DottedQuadTest, StrictAndLenientConversions) {
  struct {
    const char *text;
    bool tryOk;
    uint32_t value; // of the try form when tryOk, of the strict form otherwise
  } cases[] = {
      {"10.1.2.3", true, 167838211},      {"0.0.0.0", true, 0},        {"255.255.255.255", true, 0xFFFFFFFF},
      {"192.168.0.1", true, 3232235521u}, {"256.1.1.1", false, 65793}, {"-1.0.0.1", false, 0xFF000001},
  };
  for (const auto &c : cases) {
    // 42 is a marker: a failed try must leave the caller's variable untouched.
    uint32_t out = 42;
    EXPECT_EQ(TUtilities::TryDottedQuadToUInt32(c.text, out), c.tryOk) << c.text;
    EXPECT_EQ(out, c.tryOk ? c.value : 42u) << c.text;
    EXPECT_EQ(TUtilities::DottedQuadToUInt32(c.text), c.value) << c.text;
  }
  for (const char *bad : {"1.2.3", "1.2.3.4.5", "a.b.c.d", "", " 1.2.3.4", "1.2.3.4 ", "1..2.3", "1.2.3.+"}) {
    uint32_t out = 42;
    EXPECT_FALSE(TUtilities::TryDottedQuadToUInt32(bad, out)) << bad;
    EXPECT_EQ(out, 42u);
  }
  // The inner catch checks the message and rethrows, so that EXPECT_THROW can still check the
  // type.
  EXPECT_THROW(
      {
        try {
          TUtilities::DottedQuadToUInt32("1.2.3");
        } catch (const EArgumentException &e) {
          EXPECT_STREQ(e.what(), "Invalid dotted quad address");
          throw;
        }
      },
      EArgumentException);
  EXPECT_THROW(TUtilities::DottedQuadToUInt32("1.2.3.4.5"), EArgumentException);
  // Four parts of which one is no number fail differently from a wrong number of parts:
  // EConvertError, naming the offending part.
  try {
    TUtilities::DottedQuadToUInt32("1.2.3.x");
    FAIL();
  } catch (const EConvertError &e) {
    EXPECT_STREQ(e.what(), "'x' is not a valid integer value");
  }
  EXPECT_EQ(TUtilities::UInt32ToDottedQuad(3232235521u), "192.168.0.1");
  EXPECT_EQ(TUtilities::UInt32ToDottedQuad(0), "0.0.0.0");
  EXPECT_EQ(TUtilities::UInt32ToDottedQuad(0xFFFFFFFF), "255.255.255.255");
}

TEST(IntegerTextTest, DecimalDigitsWithOptionalSignOnly) {
  struct {
    const char *text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"0", true, 0},           {"-17", true, -17}, {"+17", true, 17}, {"2147483647", true, 2147483647},
      {"2147483648", false, 0}, {"", false, 0},     {" 1", false, 0},  {"1 ", false, 0},
      {"0x10", false, 0},       {"$10", false, 0},  {"+-1", false, 0}, {"-", false, 0},
      {"+", false, 0},          {"1.0", false, 0}};
  for (const auto &c : cases) {
    // No row expects -99, so a successful call that stored nothing would be noticed.
    int32_t v = -99;
    EXPECT_EQ(TUtilities::TryStrToInt(c.text, v), c.ok) << c.text;
    if (c.ok)
      EXPECT_EQ(v, c.value);
    else
      EXPECT_THROW(TUtilities::StrToInt(c.text), EConvertError) << c.text;
  }
  EXPECT_EQ(TUtilities::StrToIntDef("x", 5), 5);
  EXPECT_EQ(TrimBlanks(" \t a b \r\n"), "a b");
  EXPECT_TRUE(IsBlank(" \t\r\n"));
  EXPECT_FALSE(IsBlank(" é "));
}

TEST(FormKeyTest, WriteReadReplaceAndIgnoreCase) {
  TempDir dir;
  // The store's file lies below XDG_CONFIG_HOME, so this has to be set before the first access to
  // keep the test out of the user's own settings.
  ScopedEnv home("XDG_CONFIG_HOME", dir.str());
  // A missing key or section is no error: it reads as an empty text or 0.
  EXPECT_EQ(TUtilities::GetFormKey("SetHost", "Never"), "");
  EXPECT_EQ(TUtilities::GetIntegerFormKey("SetHost", "Never"), 0);
  EXPECT_EQ(TUtilities::GetFormKey("NoSuchSection", "x"), "");

  // The value holds an equals sign, brackets, a backslash followed by n, and a real line feed. All
  // could be mistaken for INI syntax or for an escape, and must come back unchanged.
  EXPECT_TRUE(TUtilities::SetFormKey("SetHost", "Prefix", "web=[1]\\n\nline2"));
  EXPECT_EQ(TUtilities::GetFormKey("sethost", "PREFIX"), "web=[1]\\n\nline2");
  EXPECT_TRUE(TUtilities::SetFormKey("SetHost", "Prefix", "second"));
  EXPECT_EQ(TUtilities::GetFormKey("SetHost", "Prefix"), "second");
  EXPECT_TRUE(TUtilities::SetIntegerFormKey("LogViewer", "Width", -1234));
  EXPECT_EQ(TUtilities::GetIntegerFormKey("LOGVIEWER", "width"), -1234);

  // An integer over a text of the same name replaces it; reading the other kind fails.
  EXPECT_TRUE(TUtilities::SetIntegerFormKey("SetHost", "Prefix", 7));
  EXPECT_EQ(TUtilities::GetIntegerFormKey("SetHost", "Prefix"), 7);
  EXPECT_THROW(TUtilities::GetFormKey("SetHost", "Prefix"), std::runtime_error);

  const auto file = dir / "Velquist/Questro/FormKeys.ini";
  EXPECT_TRUE(std::filesystem::exists(file));
  // An integer value is the decimal text the store writes, or no value at all.
  for (const char *data : {"12abc", " 12", "4294967296"}) {
    // Written past the store to plant values it would not write itself; I: marks an integer.
    // 4294967296 is 2^32, which would turn into 0 if it were cut to 32 bits instead of refused.
    WriteFileBytes(file, std::string("[LogViewer]\nWidth=I:") + data + "\n");
    EXPECT_THROW(TUtilities::GetIntegerFormKey("LogViewer", "Width"), std::runtime_error) << data;
  }
  TUtilities::SetIntegerFormKey("LogViewer", "Width", -1234);
  for (const auto &e : std::filesystem::directory_iterator(file.parent_path()))
    EXPECT_EQ(e.path().filename(), "FormKeys.ini") << "no temporary file is left";
}

TEST(FormKeyTest, UnwritableStoreReturnsFalse) {
  TempDir dir;
  // A plain file as the parent makes creating the folder fail for root too, which permission bits
  // would not.
  WriteFileBytes(dir / "file", "x");
  TFormKeyStore store((dir / "file" / "Questro").string());
  EXPECT_FALSE(store.WriteText("Main", "a", "b"));
  EXPECT_FALSE(store.ReadText("Main", "a").has_value());
}

TEST(FolderTest, CommonAppDataDirAndExecutable) {
  {
    ScopedEnv data("QUENDREL_DATA_DIR", std::nullopt);
    EXPECT_EQ(TUtilities::CommonAppDataDir(), "/var/lib");
  }
  {
    // All trailing slashes go, not just one.
    ScopedEnv data("QUENDREL_DATA_DIR", std::string("/srv/q//"));
    EXPECT_EQ(TUtilities::CommonAppDataDir(), "/srv/q");
  }
  // Ties the test to the name of its binary: renaming the build target breaks this line.
  EXPECT_EQ(std::filesystem::path(TUtilities::ExecutablePath()).filename(), "foundation_UtilitiesTest");
  EXPECT_EQ(TUtilities::ExecutableDir(), std::filesystem::path(TUtilities::ExecutablePath()).parent_path());
}

TEST(FileTest, SizeAndVersion) {
  TempDir dir;
  // -1 keeps a missing file apart from an empty one, whose size is 0.
  EXPECT_EQ(TUtilities::GetFileSize((dir / "missing").string()), -1);
  WriteFileBytes(dir / "empty", "");
  EXPECT_EQ(TUtilities::GetFileSize((dir / "empty").string()), 0);
  WriteFileBytes(dir / "five", "12345");
  EXPECT_EQ(TUtilities::GetFileSize((dir / "five").string()), 5);

  // Starting at 9 shows that a failed call clears all four numbers; left alone they would add up
  // to 36.
  int32_t a = 9, b = 9, c = 9, d = 9;
  EXPECT_FALSE(TUtilities::GetVersionInfo((dir / "missing").string(), a, b, c, d));
  EXPECT_EQ(a + b + c + d, 0);
  // Reads the version out of the running test binary, so that binary must carry the same version
  // numbers as QuendrelVersion.h.
  ASSERT_TRUE(TUtilities::GetVersionInfo(TUtilities::ExecutablePath(), a, b, c, d));
  EXPECT_EQ(a, QUENDREL_VERSION_MAJOR);
  EXPECT_EQ(b, QUENDREL_VERSION_MINOR);
  EXPECT_EQ(c, QUENDREL_VERSION_RELEASE);
  EXPECT_EQ(d, QUENDREL_VERSION_BUILD);
}

TEST(StreamTest, StreamToStringReadsTheRestThroughTheCodec) {
  std::istringstream atEnd("abc");
  atEnd.seekg(0, std::ios::end);
  EXPECT_EQ(TUtilities::StreamToString(atEnd), "");

  std::istringstream rest("skip:{\"a\":1}");
  // Position 5 is just behind "skip:". Reading starts there and uses up the stream, so the second
  // call returns an empty text.
  rest.seekg(5);
  EXPECT_EQ(TUtilities::StreamToString(rest), "{\"a\":1}");
  EXPECT_EQ(TUtilities::StreamToString(rest), "");

  std::istringstream utf8("\xC3\xA9");
  EXPECT_EQ(TUtilities::StreamToString(utf8), "\xC3\xA9"); // valid UTF-8 stays one character
  std::istringstream latin("caf\xE9");
  EXPECT_EQ(TUtilities::StreamToString(latin), "caf\xC3\xA9"); // otherwise Windows-1252
}

TEST(CharacterTest, ClassesAndTokenExtraction) {
  // The hyphen counts as a letter, which keeps "my-app" in one piece below, while the underscore
  // and letters beyond ASCII end a token.
  EXPECT_TRUE(TUtilities::IsAlpha('-'));
  EXPECT_TRUE(TUtilities::IsAlpha('z'));
  EXPECT_FALSE(TUtilities::IsAlpha('_'));
  EXPECT_FALSE(TUtilities::IsAlpha(U'é'));
  EXPECT_FALSE(TUtilities::IsAlpha('5'));
  EXPECT_TRUE(TUtilities::IsNumeric('5'));
  EXPECT_TRUE(TUtilities::IsAlphaNumeric('5'));
  EXPECT_FALSE(TUtilities::IsAlphaNumeric(' '));
  struct {
    const char *in;
    const char *token;
    const char *rest;
  } cases[] = {{"sshd[123]: accepted", "sshd", "[123]: accepted"},
               {"my-app_1 x", "my-app", "_1 x"},
               {"", "", ""},
               {"caf\xC3\xA9 x", "caf", "\xC3\xA9 x"},
               {"[x", "", "[x"}};
  for (const auto &c : cases) {
    // The function cuts the token off the front of its argument, so it needs a copy it can change.
    // The delimiter stays in the rest: "[x" gives an empty token and is left as it was, so a
    // caller that loops must step over the delimiter itself.
    std::string text = c.in;
    EXPECT_EQ(TUtilities::ExtractAlphaNumericStr(text), c.token);
    EXPECT_EQ(text, c.rest);
  }
}
