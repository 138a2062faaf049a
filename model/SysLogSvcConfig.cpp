#include "model/SysLogSvcConfig.h"

#include "foundation/AsciiText.h"
#include "foundation/ClientText.h"
#include "foundation/CryptoAPI.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/platform/AtomicFile.h"
#include "foundation/platform/FileBytes.h"
#include "foundation/platform/Folders.h"
#include "model/RecordText.h"
#include "model/XmlSupport.h"

#include <filesystem>
#include <limits>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

using namespace recordtext;

namespace {

// A blank password is stored as the empty text. A failed encryption still
// stores the empty text, but never without a word in the log.
std::string EncryptPassword(const std::string &APassword) {
  if (IsBlank(APassword))
    return {};
  std::string cipher;
  const int rc = TCryptoAPI::aesEncryptString(APassword, cipher);
  if (rc != 0) {
    LogError("Unable to encrypt the endpoint password (error %d); it is stored empty", rc);
    return {};
  }
  return cipher;
}

// False when the cipher text does not decrypt; the password is then empty.
bool DecryptPassword(const std::string &ACipher, std::string &APlain) {
  APlain.clear();
  if (ACipher.empty())
    return true;
  const int rc = TCryptoAPI::aesDecryptString(ACipher, APlain);
  if (rc != 0) {
    LogError("Unable to decrypt the endpoint password (error %d); it is left empty", rc);
    return false;
  }
  return true;
}

// The password as both forms store it: a cipher text that did not decrypt
// stays as it was read while no password has been set.
std::string StoredPassword(const TSysLogSvcConfig &AConfig) {
  if (IsBlank(AConfig.Password()) && !AConfig.UnreadPassword().empty())
    return AConfig.UnreadPassword();
  return EncryptPassword(AConfig.Password());
}

// A queue threshold: a whole number that fits its 32-bit unsigned field.
uint32_t ReadThreshold(std::string_view AField, std::string_view AText) {
  return static_cast<uint32_t>(ReadWholeNumber(AField, AText, 0, std::numeric_limits<uint32_t>::max()));
}

pugi::xml_node FirstChildElement(pugi::xml_node AParent, std::string_view AName) {
  for (pugi::xml_node child : AParent.children())
    if (child.type() == pugi::node_element && AName == child.name())
      return child;
  return {};
}

void BuildDocument(const TSysLogSvcConfig &AConfig, pugi::xml_document &ADoc) {
  using xmlsupport::SetAttribute;
  xmlsupport::AddDeclaration(ADoc);
  pugi::xml_node root = ADoc.append_child("QuendrelConfig");

  pugi::xml_node svc = root.append_child("Quendrel");
  SetAttribute(svc, "LogLevel", std::to_string(AConfig.LogLevel()));
  SetAttribute(svc, "IP", AConfig.IP());
  SetAttribute(svc, "Port", std::to_string(AConfig.Port()));
  SetAttribute(svc, "Protocol", AConfig.Protocol());
  SetAttribute(svc, "UserName", AConfig.UserName());
  SetAttribute(svc, "Password", StoredPassword(AConfig));
  SetAttribute(svc, "CertFile", AConfig.CertFile());
  SetAttribute(svc, "KeyFile", AConfig.KeyFile());
  SetAttribute(svc, "RootCertFile", AConfig.RootCertFile());
  SetAttribute(svc, "OutboundQueueCountThreshold", std::to_string(AConfig.OutboundQueueCountThreshold()));
  SetAttribute(svc, "OutboundQueueSecondsThreshold", std::to_string(AConfig.OutboundQueueSecondsThreshold()));

  pugi::xml_node senders = root.append_child("SysLogSenders");
  const TSyslogReceiverList &receivers = AConfig.Receivers();
  for (int i = 0; i < receivers.Count(); ++i) {
    const TSyslogReceiver &r = receivers[i];
    pugi::xml_node node = senders.append_child("SysLogSender");
    SetAttribute(node, "Name", r.Name());
    SetAttribute(node, "Host", r.Host());
    SetAttribute(node, "Port", std::to_string(r.Port()));
    SetAttribute(node, "Transport", TransportToXml(r.Transport()));
    SetAttribute(node, "TCPDelimiter", DelimiterToXml(r.TCPDelimiter()));
    SetAttribute(node, "NoDelimOnLast", BoolText(r.NoDelimOnLast()));
    SetAttribute(node, "SaveToFile", BoolText(r.SaveToFile()));
    SetAttribute(node, "StripNewLine", BoolText(r.StripNewLine()));
    SetAttribute(node, "NewLineToSpace", BoolText(r.NewLineToSpace()));
    SetAttribute(node, "StripTab", BoolText(r.StripTab()));
    SetAttribute(node, "TabToSpace", BoolText(r.TabToSpace()));
    SetAttribute(node, "PersistentConnection", BoolText(r.PersistentConnection()));
    SetAttribute(node, "ForwardHeader", r.ForwardHeader());
    if (!IsBlank(r.ForwardHeader()))
      for (const std::string &ip : r.ForwardIPList())
        SetAttribute(node.append_child("ForwardingIP"), "IP", ip);
  }
}

// What a field's reader refused: the reason, or a call that read.
template <class F> std::string Refusal(F &&ARead) {
  try {
    ARead();
    return {};
  } catch (const EFieldValueError &e) {
    return e.what();
  }
}

void AddReason(std::string &AReasons, const std::string &AReason) {
  if (!AReason.empty())
    AReasons += (AReasons.empty() ? "" : "; ") + AReason;
}

// Reads a receiver element; a port, transport, delimiter or flag that does not
// read exactly as what the file means (Port "99999", Transport "QUIC",
// StripTab "yes"), or a forward header without a forwarding address, leaves
// the receiver out, with AReasons saying why: a receiver used otherwise than
// written, or than GET /Config shows, would send to a place or in a way the
// operator did not name.
std::unique_ptr<TSyslogReceiver> ReadReceiver(pugi::xml_node ANode, std::string &AReasons) {
  auto r = std::make_unique<TSyslogReceiver>();
  if (pugi::xml_attribute a = ANode.attribute("Name"))
    r->SetName(a.value());
  if (pugi::xml_attribute a = ANode.attribute("Host"))
    r->SetHost(a.value());
  if (pugi::xml_attribute a = ANode.attribute("Port"))
    AddReason(AReasons, Refusal([&] { r->SetPort(ReadPort("Port", a.value())); }));
  if (pugi::xml_attribute a = ANode.attribute("Transport")) {
    const TSysLogTransport transport = TransportFromXml(a.value());
    if (!EqualsIgnoreCaseAscii(TransportToXml(transport), a.value()))
      AddReason(AReasons, Format("unknown transport \"%s\"", EscapeForLog(a.value())));
    r->SetTransport(transport);
  }
  if (pugi::xml_attribute a = ANode.attribute("TCPDelimiter")) {
    TSyslogDelimiter known = sdlNone;
    if (!IsBlank(a.value()) && !TryStringToDelimiter(TrimBlanks(a.value()), known))
      AddReason(AReasons, Format("unknown delimiter \"%s\"", EscapeForLog(a.value())));
    r->SetTCPDelimiter(DelimiterFromXml(a.value()));
  }
  // A flag that is not one of ReadFlag's spellings ("yes") leaves the receiver
  // out too: read as False, it would run otherwise than written. The empty
  // text is False, as files written elsewhere hold it.
  static constexpr std::pair<const char *, void (TSyslogReceiver::*)(bool)> flags[] = {
      {"NoDelimOnLast", &TSyslogReceiver::SetNoDelimOnLast},
      {"SaveToFile", &TSyslogReceiver::SetSaveToFile},
      {"StripNewLine", &TSyslogReceiver::SetStripNewLine},
      {"NewLineToSpace", &TSyslogReceiver::SetNewLineToSpace},
      {"StripTab", &TSyslogReceiver::SetStripTab},
      {"TabToSpace", &TSyslogReceiver::SetTabToSpace},
      {"PersistentConnection", &TSyslogReceiver::SetPersistentConnection},
  };
  for (const auto &flag : flags)
    if (pugi::xml_attribute a = ANode.attribute(flag.first))
      AddReason(AReasons, Refusal([&] { ((*r).*flag.second)(ReadFlag(flag.first, a.value())); }));
  if (pugi::xml_attribute a = ANode.attribute("ForwardHeader"))
    r->SetForwardHeader(a.value());
  if (!IsBlank(r->ForwardHeader()))
    for (pugi::xml_node child : ANode.children())
      if (child.type() == pugi::node_element)
        if (pugi::xml_attribute ip = child.attribute("IP"))
          r->ForwardIPList().push_back(ip.value());
  AddReason(AReasons, ReceiverForwardProblem("ForwardHeader", r->ForwardHeader(), r->ForwardIPList().size()));
  return r;
}

// Returns what makes the file's own settings unusable, empty when nothing does;
// AProblems gets the receivers left out (ReceiverProblems).
std::string ApplyDocument(TSysLogSvcConfig &AConfig, const pugi::xml_document &ADoc,
                          std::vector<TReceiverProblem> &AProblems) {
  AProblems.clear();
  const pugi::xml_node root = xmlsupport::DocumentElement(ADoc);
  const pugi::xml_node svc = FirstChildElement(root, "Quendrel");
  if (!svc)
    return "the file has no \"Quendrel\" element with the endpoint settings";
  std::string problem;
  AConfig.SetProtocol("HTTP");
  AConfig.SetUserName({});
  AConfig.SetPassword({});
  AConfig.SetCertFile({});
  AConfig.SetKeyFile({});
  AConfig.SetRootCertFile({});
  // Each number is read exactly: a level, port or threshold the engine would
  // have to guess at ends the start instead, naming it.
  if (pugi::xml_attribute a = svc.attribute("LogLevel"))
    AddReason(problem, Refusal([&] {
                AConfig.SetLogLevel(
                    static_cast<int32_t>(ReadWholeNumber("LogLevel", a.value(), LOG_NONE, LOG_DEBUG)));
              }));
  if (pugi::xml_attribute a = svc.attribute("IP"))
    AConfig.SetIP(a.value());
  if (pugi::xml_attribute a = svc.attribute("Port"))
    AddReason(problem, Refusal([&] { AConfig.SetPort(ReadPort("the endpoint port", a.value())); }));
  if (pugi::xml_attribute a = svc.attribute("Protocol"))
    AConfig.SetProtocol(a.value());
  if (pugi::xml_attribute a = svc.attribute("UserName"))
    AConfig.SetUserName(a.value());
  if (pugi::xml_attribute a = svc.attribute("Password"))
    AConfig.SetStoredPassword(a.value());
  if (pugi::xml_attribute a = svc.attribute("CertFile"))
    AConfig.SetCertFile(a.value());
  if (pugi::xml_attribute a = svc.attribute("KeyFile"))
    AConfig.SetKeyFile(a.value());
  if (pugi::xml_attribute a = svc.attribute("RootCertFile"))
    AConfig.SetRootCertFile(a.value());
  if (pugi::xml_attribute a = svc.attribute("OutboundQueueCountThreshold"))
    AddReason(problem, Refusal([&] {
                AConfig.SetOutboundQueueCountThreshold(
                    ReadThreshold("OutboundQueueCountThreshold", a.value()));
              }));
  if (pugi::xml_attribute a = svc.attribute("OutboundQueueSecondsThreshold"))
    AddReason(problem, Refusal([&] {
                AConfig.SetOutboundQueueSecondsThreshold(
                    ReadThreshold("OutboundQueueSecondsThreshold", a.value()));
              }));

  const pugi::xml_node senders = FirstChildElement(root, "SysLogSenders");
  if (!senders)
    return problem;
  // The host texts and ports served so far: a receiver that repeats one would
  // take the messages meant for the first.
  std::set<std::pair<std::string, int>> served;
  for (int i = 0; i < AConfig.Receivers().Count(); ++i)
    served.emplace(AConfig.Receivers()[i].Host(), AConfig.Receivers()[i].Port());
  int position = 0;
  for (pugi::xml_node child : senders.children()) {
    if (child.type() != pugi::node_element)
      continue;
    std::string reasons;
    auto receiver = ReadReceiver(child, reasons);
    AddReason(reasons, ReceiverHostProblem(receiver->Host()));
    if (reasons.empty() && !served.emplace(receiver->Host(), receiver->Port()).second)
      reasons = ReceiverRepeatProblem(receiver->Host(), receiver->Port());
    if (reasons.empty())
      AConfig.AddReceiver(std::move(receiver));
    else
      AProblems.push_back({position, receiver->Name(), std::move(reasons)});
    ++position;
  }
  return problem;
}

} // namespace

TSysLogSvcConfig::TSysLogSvcConfig(const std::string &AFileName) : FConfigFile(AFileName) {}

void TSysLogSvcConfig::AddReceiver(std::unique_ptr<TSyslogReceiver> AReceiver) {
  FReceivers.Add(std::move(AReceiver));
}

void TSysLogSvcConfig::DeleteReceiver(int AIndex) { FReceivers.Delete(AIndex); }

void TSysLogSvcConfig::SetStoredPassword(const std::string &ACipher) {
  std::string plain;
  const bool read = DecryptPassword(ACipher, plain);
  SetPassword(plain);
  if (!read)
    FUnreadPassword = ACipher;
}

void TSysLogSvcConfig::ResetCredentials() {
  FProtocol = "HTTP";
  FUserName.clear();
  SetPassword({});
  FCertFile.clear();
  FKeyFile.clear();
  FRootCertFile.clear();
}

void TSysLogSvcConfig::Load() {
  if (!FileExists(FConfigFile))
    throw std::runtime_error(Format("Config File %s not found", FConfigFile));
  FromXMLString(ReadWholeFile(FConfigFile));
}

void TSysLogSvcConfig::Save() const {
  const std::filesystem::path folder = std::filesystem::path(FConfigFile).parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    if (!folders::CreateFolders(folder.string(), ec))
      throw std::runtime_error(Format("Unable to create folder %s: %s", folder.string(), ec.message()));
  }
  // The file holds the encrypted endpoint password: owner only.
  atomicfile::WriteFileAtomically(FConfigFile, ToXMLString(), 0600);
}

void TSysLogSvcConfig::LoadFromStream(std::istream &AStream) {
  pugi::xml_document doc;
  xmlsupport::Load(doc, AStream);
  FSettingsProblem = ApplyDocument(*this, doc, FReceiverProblems);
}

void TSysLogSvcConfig::SaveToStream(std::ostream &AStream) const {
  pugi::xml_document doc;
  BuildDocument(*this, doc);
  xmlsupport::Save(doc, AStream);
}

std::string TSysLogSvcConfig::ToXMLString() const {
  pugi::xml_document doc;
  BuildDocument(*this, doc);
  return xmlsupport::SaveToString(doc);
}

void TSysLogSvcConfig::FromXMLString(const std::string &AText) {
  pugi::xml_document doc;
  xmlsupport::Load(doc, AText);
  FSettingsProblem = ApplyDocument(*this, doc, FReceiverProblems);
}

TJSONObject TSysLogSvcConfig::ToJSONObject() const {
  TJSONObject obj;
  obj.AddNumber("logLevel", FLogLevel);
  obj.AddPair("ip", FIP);
  obj.AddNumber("port", FPort);
  obj.AddPair("protocol", FProtocol);
  obj.AddPair("userName", FUserName);
  obj.AddPair("password", StoredPassword(*this));
  obj.AddPair("certFile", FCertFile);
  obj.AddPair("keyFile", FKeyFile);
  obj.AddPair("rootCertFile", FRootCertFile);
  obj.AddNumber("outboundQueueCountThreshold", FOutboundQueueCountThreshold);
  obj.AddNumber("outboundQueueSecondsThreshold", FOutboundQueueSecondsThreshold);
  obj.AddPair("receivers", FReceivers.ToJSONArray());
  return obj;
}

std::string TSysLogSvcConfig::JSONKeyFault(const TJSONObject &AValue) {
  // The keys of a configuration are those its writer writes.
  static const TJSONObject written = TSysLogSvcConfig().ToJSONObject();
  for (const TJSONPair &pair : AValue)
    if (!written.GetValue(pair.Key))
      return Format("\"%s\" is not a key of the configuration", EscapeForLog(pair.Key));
  // The receivers' own keys; a "receivers" of another kind, or an element that
  // is no object, is refused by the reading itself.
  if (const TJSONValue *list = AValue.GetValue("receivers"); list && list->IsArray())
    for (size_t i = 0; i < list->AsArray().Count(); ++i)
      if (const TJSONValue &item = list->AsArray().Items(i); item.IsObject())
        if (const std::string fault = TSyslogReceiver::JSONKeyFault(item.AsObject()); !fault.empty())
          return Format("Receiver %d: %s", static_cast<int>(i) + 1, fault);
  return {};
}

void TSysLogSvcConfig::FromJSONObject(const TJSONObject &AValue) {
  // A key the configuration does not define ("receiver", "messageSet") would
  // be dropped without a word, and a PUT of it would clear every receiver:
  // refused before anything is applied.
  if (const std::string fault = JSONKeyFault(AValue); !fault.empty())
    throw ESyslogParseError(fault);
  ResetCredentials();
  // A number is read exactly, from a JSON number or a text of digits: "abc",
  // 2.5 or 1e20 name no level, port or threshold, and a guess would log, listen
  // or hold back otherwise than the client asked.
  if (const TJSONValue *value = AValue.GetValue("logLevel"))
    FLogLevel = static_cast<int32_t>(ReadWholeNumber("logLevel", NumberText(*value), LOG_NONE, LOG_DEBUG));
  if (auto text = AValue.GetValueText("ip"))
    FIP = *text;
  if (const TJSONValue *value = AValue.GetValue("port"))
    FPort = ReadPort("port", NumberText(*value));
  if (auto text = AValue.GetValueText("protocol"))
    FProtocol = *text;
  if (auto text = AValue.GetValueText("userName"))
    FUserName = *text;
  if (auto text = AValue.GetValueText("password"))
    SetStoredPassword(*text);
  if (auto text = AValue.GetValueText("certFile"))
    FCertFile = *text;
  if (auto text = AValue.GetValueText("keyFile"))
    FKeyFile = *text;
  if (auto text = AValue.GetValueText("rootCertFile"))
    FRootCertFile = *text;
  if (const TJSONValue *value = AValue.GetValue("outboundQueueCountThreshold"))
    FOutboundQueueCountThreshold = ReadThreshold("outboundQueueCountThreshold", NumberText(*value));
  if (const TJSONValue *value = AValue.GetValue("outboundQueueSecondsThreshold"))
    FOutboundQueueSecondsThreshold = ReadThreshold("outboundQueueSecondsThreshold", NumberText(*value));
  if (const TJSONValue *list = AValue.GetValue("receivers")) {
    if (!list->IsArray())
      throw std::runtime_error("\"receivers\" is not an array");
    const TJSONArray &receivers = list->AsArray();
    for (size_t i = 0; i < receivers.Count(); ++i) {
      if (!receivers.Items(i).IsObject())
        throw std::runtime_error(Format("Receiver %d is not an object", static_cast<int>(i) + 1));
      const TJSONObject &item = receivers.Items(i).AsObject();
      auto receiver = std::make_unique<TSyslogReceiver>();
      try {
        receiver->FromJSONObject(item);
      } catch (const EFieldValueError &e) {
        throw ESyslogParseError(Format("Receiver %s: %s",
                                       EscapeForLog(item.GetValueText("name").value_or(std::string())),
                                       std::string(e.what())));
      }
      FReceivers.Add(std::move(receiver));
    }
  }
}

std::string TSysLogSvcConfig::AsJSONString() const { return ToJSONObject().ToJSON(); }

void TSysLogSvcConfig::SetAsJSONString(const std::string &AValue) {
  const TJSONObject obj = TJSONObject::ParseJSONObject(AValue);
  FromJSONObject(obj);
}

std::unique_ptr<TSysLogSvcConfig> TSysLogSvcConfig::GetFromJSONString(const std::string &AJSONString) {
  auto config = std::make_unique<TSysLogSvcConfig>(std::string());
  config->SetAsJSONString(AJSONString);
  return config;
}
