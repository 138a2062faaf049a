/*
 * Wraps string encryption and decryption so that trouble with the key material is logged once
 * rather than on each call, and words the texts that explain a failed result. Both directions pass
 * their result through Reported, which compares it with one remembered problem shared by all
 * threads. The text functions take such a result and set its reason inside a sentence of the same
 * language.
 */
#include "manager/services/PasswordCipher.h"

#include "foundation/CryptoAPI.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "manager/services/StringTable.h"

#include <mutex>

namespace {

// String-table rows of the password boxes.
enum TPasswordRow {
  rowSystemError = 471,
  rowUnread = 618,
  rowUnencrypted = 619,
  rowNoKeyMaterial = 620,
  rowOtherKeyMaterial = 621,
};

// The key material's problem last logged; empty once it was used again.
std::mutex &LoggedLock() {
  static std::mutex lock;
  return lock;
}
std::string &LoggedProblem() {
  static std::string problem;
  return problem;
}

// One line for each problem the key material has, not one per call.
int Reported(int AResult) {
  if (AResult != TCryptoAPI::ErrorKeyMaterial && AResult != 0)
    return AResult;
  // Success counts as the empty problem and so clears the memory: failure P, P again, a success
  // and then P log two lines, for the first and the last. Any other result has returned above and
  // leaves the memory as it was.
  const std::string problem = AResult == 0 ? std::string() : TCryptoAPI::KeyMaterialProblem();
  // The lock spans comparison, update and logging, so threads meeting the same problem together
  // add one line between them.
  std::lock_guard<std::mutex> guard(LoggedLock());
  if (problem != LoggedProblem()) {
    LoggedProblem() = problem;
    if (!problem.empty())
      LogError("Passwords can be neither stored nor read: %s", problem);
  }
  return AResult;
}

std::string Reason(int ALanguageID, int AResult) {
  switch (AResult) {
  case TCryptoAPI::ErrorKeyMaterial:
    return FormatRow(TStringTable::Row(ALanguageID, rowNoKeyMaterial).c_str(),
                     TCryptoAPI::KeyMaterialProblem());
  case TCryptoAPI::ErrorBadData:
    return FormatRow(TStringTable::Row(ALanguageID, rowOtherKeyMaterial).c_str(),
                     TCryptoAPI::KeyMaterialFile());
  default:
    return FormatRow(TStringTable::Row(ALanguageID, rowSystemError).c_str(), AResult);
  }
}

// An id outside 1..5, say 7, becomes 1, so the lookups that follow use a language the table is
// meant to hold.
int Language(int ALanguageID) {
  return TStringTable::IsLanguage(ALanguageID) ? ALanguageID : TStringTable::FirstLanguage;
}

} // namespace

int EncryptPassword(const std::string &APlain, std::string &ACipher) {
  return Reported(TCryptoAPI::aesEncryptString(APlain, ACipher));
}

int DecryptPassword(const std::string &ACipher, std::string &APlain) {
  return Reported(TCryptoAPI::aesDecryptString(ACipher, APlain));
}

std::string UnreadPasswordText(int ALanguageID, int AResult) {
  const int language = Language(ALanguageID);
  return FormatRow(TStringTable::Row(language, rowUnread).c_str(), Reason(language, AResult));
}

std::string UnencryptedPasswordText(int ALanguageID, int AResult) {
  const int language = Language(ALanguageID);
  return FormatRow(TStringTable::Row(language, rowUnencrypted).c_str(), Reason(language, AResult));
}

EPasswordNotEncrypted::EPasswordNotEncrypted(int AResult)
    : std::runtime_error(Format("The password cannot be encrypted (error %d); nothing was written", AResult)),
      FResult(AResult) {}
