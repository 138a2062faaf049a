#pragma once
// Passwords as the manager stores them: encrypted with the key material both
// programs hold (TCryptoAPI). When the key material cannot be used, the first
// call that meets it logs one ERROR line naming the key file and the reason;
// later calls add none until the key material has been used again. The windows
// say in their own language, in a box, what that means for the password at hand:
// a stored password that cannot be read is kept as it stands, a typed one that
// cannot be encrypted is refused. A password is never stored in clear text, nor
// emptied because the key cannot be read.
#include <stdexcept>
#include <string>

// TCryptoAPI::aesEncryptString and aesDecryptString (0 on success, the output
// replaced only then), with the key material's problem logged as said above.
int EncryptPassword(const std::string &APlain, std::string &ACipher);
int DecryptPassword(const std::string &ACipher, std::string &APlain);

// The box of a window that opens on a stored password it could not read
// (AResult: what decrypting it gave), in language ALanguageID.
std::string UnreadPasswordText(int ALanguageID, int AResult);
// The box that refuses a typed password that could not be encrypted (AResult:
// what encrypting it gave).
std::string UnencryptedPasswordText(int ALanguageID, int AResult);

// A password that could not be encrypted; nothing was written.
class EPasswordNotEncrypted : public std::runtime_error {
public:
  explicit EPasswordNotEncrypted(int AResult);
  int Result() const { return FResult; }

private:
  int FResult;
};
