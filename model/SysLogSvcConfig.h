#pragma once
// The engine's whole configuration: where its REST endpoint listens and how it
// is protected, how much it logs, the outbound queue thresholds and the syslog
// receivers. Stored as the XML file "SvcConfig.xml" (root "QuendrelConfig")
// and exchanged as JSON; the password is plain text in memory only and cipher
// text (TCryptoAPI) in both forms.
#include "model/SyslogReceiver.h"
#include "model/json/Json.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

// A receiver element of the configuration file that was left out, and why.
struct TReceiverProblem {
  int Position = 0; // among the elements of "SysLogSenders", from 0
  std::string Name;
  std::string Reasons; // joined with "; "
  bool operator==(const TReceiverProblem &) const = default;
};

class TSysLogSvcConfig {
public:
  // Defaults; AFileName is the file Load and Save use (empty for a
  // configuration that lives only as JSON). Reads nothing.
  explicit TSysLogSvcConfig(const std::string &AFileName = {});
  TSysLogSvcConfig(const TSysLogSvcConfig &) = default;
  TSysLogSvcConfig &operator=(const TSysLogSvcConfig &) = default;

  const std::string &IP() const { return FIP; }
  void SetIP(const std::string &AValue) { FIP = AValue; }
  uint16_t Port() const { return FPort; }
  void SetPort(uint16_t AValue) { FPort = AValue; }
  const std::string &Protocol() const { return FProtocol; }
  void SetProtocol(const std::string &AValue) { FProtocol = AValue; }
  const std::string &UserName() const { return FUserName; }
  void SetUserName(const std::string &AValue) { FUserName = AValue; }
  const std::string &Password() const { return FPassword; }
  void SetPassword(const std::string &AValue) {
    FPassword = AValue;
    FUnreadPassword.clear();
  }
  // A password as the file or JSON stores it (cipher text, empty for none).
  // Cipher text that does not decrypt (the key material cannot be read, or it
  // was made with other key material) leaves Password empty and is kept as it
  // stands in UnreadPassword: both forms write it back unchanged until a
  // password is set, so a key that cannot be read never wipes a password.
  void SetStoredPassword(const std::string &ACipher);
  const std::string &UnreadPassword() const { return FUnreadPassword; }
  const std::string &CertFile() const { return FCertFile; }
  void SetCertFile(const std::string &AValue) { FCertFile = AValue; }
  const std::string &KeyFile() const { return FKeyFile; }
  void SetKeyFile(const std::string &AValue) { FKeyFile = AValue; }
  const std::string &RootCertFile() const { return FRootCertFile; }
  void SetRootCertFile(const std::string &AValue) { FRootCertFile = AValue; }
  int32_t LogLevel() const { return FLogLevel; }
  void SetLogLevel(int32_t AValue) { FLogLevel = AValue; }
  uint32_t OutboundQueueCountThreshold() const { return FOutboundQueueCountThreshold; }
  void SetOutboundQueueCountThreshold(uint32_t AValue) { FOutboundQueueCountThreshold = AValue; }
  uint32_t OutboundQueueSecondsThreshold() const { return FOutboundQueueSecondsThreshold; }
  void SetOutboundQueueSecondsThreshold(uint32_t AValue) { FOutboundQueueSecondsThreshold = AValue; }
  const std::string &ConfigFile() const { return FConfigFile; }
  TSyslogReceiverList &Receivers() { return FReceivers; }
  const TSyslogReceiverList &Receivers() const { return FReceivers; }

  // Takes the receiver over.
  void AddReceiver(std::unique_ptr<TSyslogReceiver> AReceiver);
  void DeleteReceiver(int AIndex);

  // Reads ConfigFile; raises "Config File %s not found" when it is missing and
  // the parser's error when it is not well-formed XML.
  void Load();
  // Writes ConfigFile atomically with mode 0600, creating its folder.
  void Save() const;
  void LoadFromStream(std::istream &AStream);
  void SaveToStream(std::ostream &AStream) const;
  // The file's text, as Save writes it.
  std::string ToXMLString() const;
  void FromXMLString(const std::string &AText);
  // What the last file or XML text read left unusable in its own settings (no
  // "Quendrel" element; a LogLevel, Port or threshold that is not a whole
  // number in its range), empty when nothing: the engine cannot start from
  // such settings, and the setting keeps its value before the read.
  const std::string &SettingsProblem() const { return FSettingsProblem; }
  // The receiver elements the last file or XML text read left out of
  // Receivers(), in file order: the engine cannot serve them as written (a
  // port, transport, delimiter or flag that does not read exactly, a host it
  // cannot address, the host text and port of a receiver before it).
  const std::vector<TReceiverProblem> &ReceiverProblems() const { return FReceiverProblems; }

  TJSONObject ToJSONObject() const;
  void FromJSONObject(const TJSONObject &AValue);
  // Why AValue is no configuration object: the first key it holds, at the top
  // or in a receiver, that the configuration's JSON form does not define
  // ("\"receiver\" is not a key of the configuration", "Receiver 2: \"hostname\"
  // is not a key of a receiver", receivers counted from 1); "" when it holds
  // none. Keys are compared exactly, as they are read.
  static std::string JSONKeyFault(const TJSONObject &AValue);
  // Compact ASCII JSON text. The setter raises, changing nothing, on text that
  // is not a JSON object or that holds a key the configuration or a receiver
  // does not define (JSONKeyFault); "receivers" appends to the list. A level,
  // port or threshold, or a receiver's port, identifier, version or flag, that
  // does not read exactly raises an ESyslogParseError naming the field and the
  // value ("Receiver NAME: port ..." for a receiver's).
  std::string AsJSONString() const;
  void SetAsJSONString(const std::string &AValue);
  static std::unique_ptr<TSysLogSvcConfig> GetFromJSONString(const std::string &AJSONString);

private:
  void ResetCredentials();

  std::string FIP = "127.0.0.1";
  uint16_t FPort = 7200;
  std::string FProtocol = "HTTP";
  std::string FUserName;
  std::string FPassword;
  std::string FUnreadPassword;
  std::string FCertFile;
  std::string FKeyFile;
  std::string FRootCertFile;
  std::string FConfigFile;
  TSyslogReceiverList FReceivers;
  int32_t FLogLevel = 4;
  uint32_t FOutboundQueueCountThreshold = 0;
  uint32_t FOutboundQueueSecondsThreshold = 0;
  std::string FSettingsProblem;
  std::vector<TReceiverProblem> FReceiverProblems;
};
