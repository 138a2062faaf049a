/*
 * Tests string encryption and decryption with key material read from the file that
 * QUENDREL_KEY_FILE names. Known plain and cipher pairs fix the stored format, so a change that
 * still round-trips but could not read older texts fails here. Other tests cover the Base64 line
 * layout, damaged input, unusable key files and calls from several threads. A call returns 0 on
 * success; on failure the output string must keep its value.
 */
#include "foundation/CryptoAPI.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// Key material 00 01 02 ... 25 in a scratch folder, named by $QUENDREL_KEY_FILE.
class CryptoAPITest : public ::testing::Test {
protected:
  // FDir must stay declared before FKey: members are built in this order, and FKey's initializer
  // writes the key file into the folder. The file is 38 bytes long, as 25 is hexadecimal.
  TempDir FDir;
  ScopedEnv FKey{"QUENDREL_KEY_FILE", testsupport::WriteTestKeyMaterial(FDir.path()).string()};
};

} // namespace

TEST_F(CryptoAPITest, AgreesWithIndependentlyComputedVectors) {
  // Padding adds at least one byte, so even the empty text gives a full 16-byte block, or 24
  // characters. The 48-byte text becomes 64 bytes and 88 characters: a line of 76, CR LF, and 12
  // more.
  struct {
    std::string plain;
    std::string cipher;
  } cases[] = {
      {"secret", "undQGp1G/zbCxeFTWVIxXb=="},
      {"", "yvKayq7Rpx74UHbZFeOZKQ=="},
      {"P\xC3\xA4sswörd", "/5LUDpTPjPrHnlm6SkkYuQ=="},
      {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUV",
       "n9Mrylnfp/kUNu4586t6DWLNQy4Y8iDSFNeE927yq2ER5p8BgTpt1u5O0m2qkQdwn4aP5XyLGjz6\r\nzXVwwfK/RA=="},
  };
  for (const auto &c : cases) {
    std::string cipher = "unchanged";
    ASSERT_EQ(TCryptoAPI::aesEncryptString(c.plain, cipher), 0);
    EXPECT_EQ(cipher, c.cipher) << c.plain;
    std::string plain = "unchanged";
    ASSERT_EQ(TCryptoAPI::aesDecryptString(c.cipher, plain), 0);
    EXPECT_EQ(plain, c.plain);
  }
}

TEST_F(CryptoAPITest, CipherTextLengthsAndLineBreaks) {
  // A cipher text ends in CR LF only when its cipher is a multiple of 912 bytes;
  // 100 and 1000 plain bytes give full last lines without one.
  struct {
    // A line of 76 characters carries 57 bytes. 911 plain bytes are padded to 912, which is 16
    // full lines, so a break follows the last. 100 are padded to 112 and give two lines of 76
    // characters, but the second carries only 55 bytes, so no break follows.
    size_t plainBytes;
    size_t base64Chars;
    bool endsWithBreak;
  } cases[] = {{1, 24, false},    {15, 24, false},     {16, 44, false},    {31, 44, false},
               {32, 64, false},   {47, 64, false},     {48, 88, false},    {100, 152, false},
               {911, 1216, true}, {1000, 1344, false}, {1823, 2432, true}, {1824, 2456, false}};
  for (const auto &c : cases) {
    const std::string plain(c.plainBytes, 'p');
    std::string cipher;
    ASSERT_EQ(TCryptoAPI::aesEncryptString(plain, cipher), 0);
    std::string joined;
    size_t pos = 0;
    // Lines of exactly 76, each followed by CR LF; the last may be shorter.
    while (pos < cipher.size()) {
      const size_t crlf = cipher.find("\r\n", pos);
      const std::string line = cipher.substr(pos, crlf == std::string::npos ? std::string::npos : crlf - pos);
      if (crlf != std::string::npos)
        EXPECT_EQ(line.size(), 76u) << c.plainBytes;
      else
        EXPECT_LE(line.size(), 76u) << c.plainBytes;
      joined += line;
      pos = crlf == std::string::npos ? cipher.size() : crlf + 2;
    }
    EXPECT_EQ(joined.size(), c.base64Chars) << c.plainBytes;
    // The size check comes first because size() - 2 would wrap round on a shorter string.
    const bool endsWithBreak = cipher.size() >= 2 && cipher.substr(cipher.size() - 2) == "\r\n";
    EXPECT_EQ(endsWithBreak, c.endsWithBreak) << c.plainBytes;
    std::string back;
    ASSERT_EQ(TCryptoAPI::aesDecryptString(cipher, back), 0);
    EXPECT_EQ(back, plain);
  }
}

TEST_F(CryptoAPITest, DecoderSkipsCharactersOutsideTheAlphabet) {
  std::string plain;
  // Unlike DecodeBase64, this decoder must pass over blanks, tabs and line breaks anywhere, which
  // the breaks written by encryption also depend on.
  ASSERT_EQ(TCryptoAPI::aesDecryptString(" und SSy4Y/jqZ\nacBSPH\r\nSjUg== \t", plain), 0);
  EXPECT_EQ(plain, "secret");
}

TEST_F(CryptoAPITest, FailuresReturnNonZeroAndLeaveTheOutput) {
  const char *damaged[] = {
      "undSSy4Y/jqZacBSPHSkUg==", // last block changed
      "undSSy4Y/jqZacBSPHSjUg",   // cut
      "yvKayq7Rpx74UHbZ",         // 12 bytes: not a whole block
      "",                         // nothing
      "!!!!",                     // nothing in the alphabet
  };
  for (const char *cipher : damaged) {
    std::string plain = "kept";
    EXPECT_NE(TCryptoAPI::aesDecryptString(cipher, plain), 0) << cipher;
    EXPECT_EQ(plain, "kept");
  }

  // Other key material: the padding check fails.
  std::string other(38, '\x7F');
  WriteFileBytes(FDir / "other", other);
  {
    ScopedEnv key("QUENDREL_KEY_FILE", (FDir / "other").string());
    std::string plain = "kept";
    EXPECT_NE(TCryptoAPI::aesDecryptString("undQGp1G/zbCxeFTWVIxXb==", plain), 0);
    EXPECT_EQ(plain, "kept");
  }
  // Missing key file, or one of another size: no built-in key to fall back on.
  WriteFileBytes(FDir / "short", std::string(37, '\0'));
  for (const std::string &path : {(FDir / "missing").string(), (FDir / "short").string()}) {
    ScopedEnv key("QUENDREL_KEY_FILE", path);
    std::string out = "kept";
    // The exact code is checked here, so a caller can tell an unusable key file from a damaged
    // cipher text.
    EXPECT_EQ(TCryptoAPI::aesEncryptString("secret", out), TCryptoAPI::ErrorKeyMaterial);
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(TCryptoAPI::aesDecryptString("undQGp1G/zbCxeFTWVIxXb==", out), TCryptoAPI::ErrorKeyMaterial);
    EXPECT_EQ(out, "kept");
  }
}

TEST_F(CryptoAPITest, ConcurrentCallsAgree) {
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&wrong, t] {
      for (int i = 0; i < 50; ++i) {
        const std::string plain = "pw-" + std::to_string(t) + "-" + std::to_string(i);
        std::string cipher, back;
        if (TCryptoAPI::aesEncryptString(plain, cipher) != 0 ||
            TCryptoAPI::aesDecryptString(cipher, back) != 0 || back != plain)
          ++wrong;
      }
    });
  for (auto &t : threads)
    t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Does without the fixture, which would set the variable; nullopt makes sure it is unset even if
// the environment has it.
TEST(CryptoKeyFileTest, DefaultLocation) {
  ScopedEnv key("QUENDREL_KEY_FILE", std::nullopt);
  EXPECT_EQ(TCryptoAPI::KeyMaterialFile(), "/etc/quendrel/keymaterial");
}
