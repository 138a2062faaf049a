#include "foundation/CryptoAPI.h"

#include "foundation/Base64.h"
#include "foundation/Format.h"

#include "foundation/platform/FileBytes.h"
#include "foundation/platform/TextCodec.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <memory>

namespace {

struct TCipherCtxFree {
  void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using TCipherCtx = std::unique_ptr<EVP_CIPHER_CTX, TCipherCtxFree>;

// Wipes the key when it goes out of scope, on every path.
struct TKey {
  unsigned char Bytes[32] = {};
  ~TKey() { OPENSSL_cleanse(Bytes, sizeof Bytes); }
};

// The key material's bytes, or why there are none of the size asked for.
bool ReadKeyMaterial(std::string &material, std::string &problem) {
  const std::string file = TCryptoAPI::KeyMaterialFile();
  try {
    material = ReadWholeFile(file);
  } catch (const std::runtime_error &e) {
    problem = e.what();
    return false;
  }
  if (material.size() == TCryptoAPI::KeyMaterialSize)
    return true;
  problem = Format("Key material file \"%s\" holds %d bytes, not %d", file, static_cast<int>(material.size()),
                   static_cast<int>(TCryptoAPI::KeyMaterialSize));
  OPENSSL_cleanse(material.data(), material.size());
  return false;
}

// The key is the SHA-256 digest of the 38 bytes of key material; the file is read
// on each call so both programs always use what is deployed.
int DeriveKey(TKey &key) {
  std::string material, problem;
  if (!ReadKeyMaterial(material, problem))
    return TCryptoAPI::ErrorKeyMaterial;
  int rc = 0;
  unsigned int len = 0;
  if (EVP_Digest(material.data(), material.size(), key.Bytes, &len, EVP_sha256(), nullptr) != 1 ||
      len != sizeof key.Bytes)
    rc = TCryptoAPI::ErrorCrypto;
  OPENSSL_cleanse(material.data(), material.size());
  return rc;
}

const unsigned char ZeroIv[16] = {};

int Crypt(bool encrypt, const std::string &input, std::string &output) {
  TKey key;
  if (int rc = DeriveKey(key))
    return rc;
  TCipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx ||
      EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.Bytes, ZeroIv, encrypt ? 1 : 0) != 1)
    return TCryptoAPI::ErrorCrypto;
  std::string out(input.size() + 32, '\0');
  int len1 = 0, len2 = 0;
  auto *dst = reinterpret_cast<unsigned char *>(out.data());
  if (EVP_CipherUpdate(ctx.get(), dst, &len1, reinterpret_cast<const unsigned char *>(input.data()),
                       static_cast<int>(input.size())) != 1)
    return encrypt ? TCryptoAPI::ErrorCrypto : TCryptoAPI::ErrorBadData;
  // The padding check of the final block is where a wrong key or damaged text shows.
  if (EVP_CipherFinal_ex(ctx.get(), dst + len1, &len2) != 1) {
    OPENSSL_cleanse(out.data(), out.size());
    return encrypt ? TCryptoAPI::ErrorCrypto : TCryptoAPI::ErrorBadData;
  }
  out.resize(static_cast<size_t>(len1 + len2));
  output = std::move(out);
  return 0;
}

bool InAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
         c == '=';
}

} // namespace

std::string TCryptoAPI::KeyMaterialFile() {
  const char *path = std::getenv("QUENDREL_KEY_FILE");
  return path && *path ? path : "/etc/quendrel/keymaterial";
}

std::string TCryptoAPI::KeyMaterialProblem() {
  std::string material, problem;
  if (ReadKeyMaterial(material, problem))
    OPENSSL_cleanse(material.data(), material.size());
  return problem;
}

std::string TCryptoAPI::Base64Encode(const std::string &bytes) {
  const std::string plain = EncodeBase64(bytes);
  // CR LF after every 76 characters. The line is broken as a line's worth of
  // input (57 bytes) is used up, so a last line gets its break only when the
  // input ends exactly there; a full last line that ends in padding has none.
  // Of the cipher texts only those of a multiple of 912 bytes end in CR LF.
  std::string out;
  out.reserve(plain.size() + plain.size() / 38 + 2);
  for (size_t i = 0; i < plain.size(); i += 76) {
    out.append(plain, i, 76);
    if (i + 76 < plain.size() || (i + 76 == plain.size() && bytes.size() % 57 == 0))
      out.append("\r\n");
  }
  return out;
}

std::string TCryptoAPI::Base64Decode(const std::string &text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (InAlphabet(c))
      clean.push_back(c);
  std::string out;
  if (!DecodeBase64(clean, out))
    return std::string();
  return out;
}

int TCryptoAPI::aesEncryptString(const std::string &plain, std::string &cipher) {
  std::string bytes;
  if (int rc = Crypt(true, plain, bytes))
    return rc;
  cipher = Base64Encode(bytes);
  return 0;
}

int TCryptoAPI::aesDecryptString(const std::string &cipher, std::string &plain) {
  const std::string bytes = Base64Decode(cipher);
  if (bytes.empty() || bytes.size() % 16 != 0)
    return ErrorBadData;
  std::string result;
  if (int rc = Crypt(false, bytes, result))
    return rc;
  plain = IsValidUtf8(result) ? std::move(result) : EncodeTextFile(result);
  return 0;
}
