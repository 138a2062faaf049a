#pragma once
// Password encryption shared by both programs: AES-256-CBC (zero IV, PKCS #7)
// under the SHA-256 digest of 38 bytes of key material, as Base64 text with
// CR LF after every 76 characters. The key material is read from the file named
// by $QUENDREL_KEY_FILE (default /etc/quendrel/keymaterial); nothing is built in.
#include <cstdint>
#include <string>

class TCryptoAPI {
public:
  TCryptoAPI() = delete;

  // Results: 0 on success, otherwise one of the codes below. The output is
  // replaced only on success; on failure it keeps the caller's value.
  static int aesEncryptString(const std::string &plain, std::string &cipher);
  static int aesDecryptString(const std::string &cipher, std::string &plain);

  static constexpr int ErrorKeyMaterial = static_cast<int>(0x80090003u); // missing or wrong-size key file
  static constexpr int ErrorBadData = static_cast<int>(0x80090005u);     // does not decrypt (key, damage)
  static constexpr int ErrorCrypto = static_cast<int>(0x80090020u);      // any other library failure

  static constexpr size_t KeyMaterialSize = 38;
  static std::string KeyMaterialFile();
  // Why the key material cannot be used, naming the file and the system's
  // reason (or the size it has); empty when it can. The cause behind
  // ErrorKeyMaterial, for the line a program logs.
  static std::string KeyMaterialProblem();

  // Base64 as the cipher texts use it (exposed for tests and tools).
  static std::string Base64Encode(const std::string &bytes);
  static std::string Base64Decode(const std::string &text);
};
