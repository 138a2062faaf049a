#pragma once
// The manager's settings: where the engine's REST endpoint is and how to reach
// it, the manager's log level and whether it queries the engine at start-up.
// Every command that talks to the engine loads a fresh record from the settings
// file "QuestroConfig.xml" (ConfigFilePath()), so a saved change takes effect with
// the next command. The password is held in plain text in memory only; the file
// carries it encrypted (TCryptoAPI), and a blank password as the empty text.
#include <cstdint>
#include <string>

class TQuestroConfig {
public:
  TQuestroConfig() = default;

  // CommonAppDataDir() + "/Velquist/Quendrel/Manager", no trailing '/'.
  static std::string ConfigFolder();

  // Reads ConfigFilePath(): only the attributes present are applied. Raises
  // std::runtime_error when the file is missing or not well-formed XML.
  void LoadConfig();
  // Replaces ConfigFilePath() (atomically, mode 0600). Does not create the
  // folder. Raises std::runtime_error when the file cannot be written.
  void SaveConfig() const;

  // The address with the scheme the protocol asks for; see GetEndPoint.
  std::string EndPoint() const { return GetEndPoint(); }
  std::string GetEndPoint() const;

  std::string IP = "127.0.0.1";
  uint16_t Port = 7200;
  std::string Protocol = "HTTP";
  std::string UserName;
  std::string Password;
  int32_t LogLevel = 4;
  bool QueryServiceOnStartup = false;
};

// The settings file: ConfigFolder() + "/QuestroConfig.xml" unless start-up (or a
// test) has set another path.
const std::string &ConfigFilePath();
void SetConfigFilePath(const std::string &path);
