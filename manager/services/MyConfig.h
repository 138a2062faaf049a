#pragma once
// The manager's settings: where the engine's REST endpoint is and how to reach
// it, the manager's log level and whether it queries the engine at start-up.
// Every command that talks to the engine loads a fresh record from the settings
// file "QuestroConfig.xml" (ConfigFilePath()), so a saved change takes effect with
// the next command. The password is held in plain text in memory only; the file
// carries it encrypted (TCryptoAPI, through PasswordCipher.h), and a blank
// password as the empty text. A stored password that does not decrypt is kept
// as it stands and written back unchanged; one that cannot be encrypted is
// never written in clear text or empty.
#include <cstdint>
#include <string>

class TQuestroConfig {
public:
  TQuestroConfig() = default;

  // The settings folder, no trailing '/': <common folder>/Velquist/Quendrel/Manager
  // when $QUENDREL_DATA_DIR names the common folder, else the same names below
  // the user's configuration folder (${XDG_CONFIG_HOME:-~/.config}), so that a
  // user who is not root keeps settings too.
  static std::string ConfigFolder();
  // The settings folder in the common folder, CommonAppDataDir() +
  // "/Velquist/Quendrel/Manager": a file there is read once when the user's
  // settings folder has none (PrepareSettingsFile).
  static std::string CommonConfigFolder();

  // Reads ConfigFilePath(): only the attributes present are applied. Raises
  // std::runtime_error when the file is missing or not well-formed XML, or
  // when a port, level or flag does not read exactly ("Cannot load FILE:
  // LogLevel "x" is not ...").
  void LoadConfig();
  // Replaces ConfigFilePath() (atomically, mode 0600). Does not create the
  // folder. Raises std::runtime_error when the file cannot be written, and
  // EPasswordNotEncrypted (writing nothing) when a password that is not blank
  // cannot be encrypted.
  void SaveConfig() const;

  // The address with the scheme the protocol asks for; see GetEndPoint.
  std::string EndPoint() const { return GetEndPoint(); }
  std::string GetEndPoint() const;

  std::string IP = "127.0.0.1";
  uint16_t Port = 7200;
  std::string Protocol = "HTTP";
  std::string UserName;
  std::string Password;
  // The stored "Password" that did not decrypt, as it stands, and what
  // decrypting it gave (TCryptoAPI's result); empty and 0 when there is none.
  // While Password is blank, SaveConfig writes it back unchanged.
  std::string UnreadPassword;
  int UnreadPasswordResult = 0;
  int32_t LogLevel = 4;
  bool QueryServiceOnStartup = false;
};

// The settings file: ConfigFolder() + "/QuestroConfig.xml" unless start-up (or a
// test) has set another path.
const std::string &ConfigFilePath();
void SetConfigFilePath(const std::string &path);

// What PrepareSettingsFile did that the operator should hear of.
struct TSettingsFilePreparation {
  std::string Problem;  // why the folder or the file is not there; empty when nothing failed
  std::string ReadFrom; // the common folder's file whose settings were taken; empty when none
};

// Makes AFolder and, when it holds no "QuestroConfig.xml" while ACommonFolder
// does, writes that file's bytes into it unchanged (mode 0600), so that settings
// kept in the common folder carry over to the user's. The common file is never
// changed or deleted, and is read only while the user's folder has no file:
// from then on the user's own settings count. Nothing is read when both
// folders are one.
TSettingsFilePreparation PrepareSettingsFile(const std::string &AFolder, const std::string &ACommonFolder);
