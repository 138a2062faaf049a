#include "manager/services/MyConfig.h"
#include "foundation/AsciiText.h"

#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "foundation/platform/AtomicFile.h"
#include "foundation/platform/FileBytes.h"
#include "foundation/platform/Folders.h"
#include "foundation/platform/FormKeyStore.h"
#include "manager/services/PasswordCipher.h"
#include "model/RecordText.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace {

std::mutex &PathLock() {
  static std::mutex lock;
  return lock;
}

std::string &PathValue() {
  static std::string path;
  return path;
}

} // namespace

const std::string &ConfigFilePath() {
  std::lock_guard<std::mutex> guard(PathLock());
  if (PathValue().empty())
    PathValue() = TQuestroConfig::ConfigFolder() + "/QuestroConfig.xml";
  return PathValue();
}

void SetConfigFilePath(const std::string &path) {
  std::lock_guard<std::mutex> guard(PathLock());
  PathValue() = path;
}

namespace {
constexpr const char *SettingsFolderName = "Velquist/Quendrel/Manager";
constexpr const char *SettingsFileName = "/QuestroConfig.xml";
} // namespace

std::string TQuestroConfig::ConfigFolder() {
  if (const char *data = std::getenv("QUENDREL_DATA_DIR"); data && *data)
    return CommonConfigFolder();
  return TFormKeyStore::StoreFolder(SettingsFolderName);
}

std::string TQuestroConfig::CommonConfigFolder() {
  return TUtilities::CommonAppDataDir() + "/" + SettingsFolderName;
}

TSettingsFilePreparation PrepareSettingsFile(const std::string &AFolder, const std::string &ACommonFolder) {
  TSettingsFilePreparation result;
  std::error_code error;
  if (!folders::CreateFolders(AFolder, error)) {
    result.Problem = Format("Cannot create the settings folder %s: %s", AFolder, error.message());
    return result;
  }
  const std::string file = AFolder + SettingsFileName;
  const std::string common = ACommonFolder + SettingsFileName;
  std::error_code same, own, seen;
  if (std::filesystem::equivalent(AFolder, ACommonFolder, same) || std::filesystem::exists(file, own))
    return result;
  // A common file that cannot even be looked at (a folder on its way the user
  // may not enter) is named, not passed over as missing.
  if (!std::filesystem::exists(common, seen) && !seen)
    return result;
  try {
    atomicfile::WriteFileAtomically(file, ReadWholeFile(common), 0600);
    result.ReadFrom = common;
  } catch (const std::exception &e) {
    result.Problem = Format("The settings in %s were not taken over: %s", common, std::string(e.what()));
  }
  return result;
}

void TQuestroConfig::LoadConfig() {
  const std::string fileName = ConfigFilePath();
  pugi::xml_document doc;
  pugi::xml_parse_result parsed =
      doc.load_file(fileName.c_str(), pugi::parse_default | pugi::parse_declaration);
  if (!parsed)
    throw std::runtime_error(Format("Cannot load %s: %s", fileName, std::string(parsed.description())));
  pugi::xml_node root = doc.document_element();
  pugi::xml_node node = root.child("Quendrel");
  if (!node)
    return;

  // Numbers and flags are read exactly, or the file is refused naming the
  // attribute and its value: a port past 16 bits would send every request to
  // another port, a level or flag read as a default would log or query
  // otherwise than saved. 0, which the settings dialog could once save as the
  // port, stays 0 and is refused where a request would use it; a level is any
  // whole number within 32 bits (the dialog saves -1 when none is chosen, and
  // the logger logs nothing below 1 and everything above 5).
  try {
    if (auto a = node.attribute("IP"))
      IP = a.value();
    if (auto a = node.attribute("Port"))
      Port = static_cast<uint16_t>(recordtext::ReadWholeNumber("Port", a.value(), 0, 65535));
    if (auto a = node.attribute("Protocol"))
      Protocol = a.value();
    if (auto a = node.attribute("UserName"))
      UserName = a.value();
    if (auto a = node.attribute("Password"); a && *a.value()) {
      // A value that does not decrypt leaves the password as it was, and is
      // kept to be written back as it stands.
      std::string plain;
      UnreadPasswordResult = DecryptPassword(a.value(), plain);
      if (UnreadPasswordResult == 0)
        Password = plain;
      else
        UnreadPassword = a.value();
    }
    if (auto a = node.attribute("LogLevel"))
      LogLevel = recordtext::ReadInt32("LogLevel", a.value());
    if (auto a = node.attribute("QueryOnStartUp"))
      QueryServiceOnStartup = recordtext::ReadFlag("QueryOnStartUp", TrimBlanks(a.value()));
  } catch (const recordtext::EFieldValueError &e) {
    throw std::runtime_error(Format("Cannot load %s: %s", fileName, std::string(e.what())));
  }
}

void TQuestroConfig::SaveConfig() const {
  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "utf-8";
  pugi::xml_node node = doc.append_child("QuestroConfig").append_child("Quendrel");
  node.append_attribute("IP") = IP.c_str();
  node.append_attribute("Port") = std::to_string(Port).c_str();
  node.append_attribute("Protocol") = Protocol.c_str();
  node.append_attribute("UserName") = UserName.c_str();
  // The whole password, blanks included; one that cannot be encrypted writes
  // no file at all rather than the password in clear text or none.
  std::string password = UnreadPassword;
  if (!IsBlank(Password)) {
    if (const int rc = EncryptPassword(Password, password); rc != 0)
      throw EPasswordNotEncrypted(rc);
  }
  node.append_attribute("Password") = password.c_str();
  node.append_attribute("LogLevel") = std::to_string(LogLevel).c_str();
  node.append_attribute("QueryOnStartUp") = QueryServiceOnStartup ? "1" : "0";

  std::ostringstream out;
  doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
  // The settings file holds an encrypted password: it is replaced in one step and
  // readable by its owner only.
  atomicfile::WriteFileAtomically(ConfigFilePath(), out.str(), 0600);
}

std::string TQuestroConfig::GetEndPoint() const {
  // A scheme is recognised only as "http://" or "https://" (any case), so a host
  // such as "httpgw01" is never taken for one.
  const std::string protocol = UpperAscii(Protocol);
  const bool hasHttps = StartsWithIgnoreCaseAscii(IP, "https://");
  const bool hasHttp = !hasHttps && StartsWithIgnoreCaseAscii(IP, "http://");
  if (protocol == "HTTPS") {
    if (hasHttps)
      return IP;
    if (hasHttp)
      return "https" + IP.substr(4);
    return "https://" + IP;
  }
  if (protocol == "HTTP") {
    if (hasHttps)
      return "http" + IP.substr(5);
    if (hasHttp)
      return IP;
    return "http://" + IP;
  }
  return IP;
}
