/*
 * Wraps OpenSSL's block coder, sizing the buffers beforehand and cutting them to the real length
 * afterwards.
 */
#include "foundation/Base64.h"

#include <openssl/evp.h>

std::string EncodeBase64(std::string_view ABytes) {
  // Four characters for every three bytes begun, plus one for the NUL that EVP_EncodeBlock writes:
  // 4 bytes need 8 + 1, and the resize drops the NUL.
  std::string out(4 * ((ABytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                                reinterpret_cast<const unsigned char *>(ABytes.data()),
                                static_cast<int>(ABytes.size()));
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

bool DecodeBase64(std::string_view AText, std::string &AOut) {
  if (AText.empty()) {
    AOut.clear();
    return true;
  }
  if (AText.size() % 4 != 0)
    return false;
  size_t padding = 0;
  while (padding < 2 && AText[AText.size() - 1 - padding] == '=')
    ++padding;
  std::string out(AText.size() / 4 * 3, '\0');
  const int n =
      EVP_DecodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                      reinterpret_cast<const unsigned char *>(AText.data()), static_cast<int>(AText.size()));
  if (n < 0 || static_cast<size_t>(n) < padding)
    return false;
  // EVP_DecodeBlock counts padding as zero bytes: "TQ==" gives n = 3, and taking off 2 for the
  // padding leaves one byte.
  out.resize(static_cast<size_t>(n) - padding);
  AOut = std::move(out);
  return true;
}
