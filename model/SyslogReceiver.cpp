#include "model/SyslogReceiver.h"

#include "foundation/AsciiText.h"
#include "foundation/ClientText.h"
#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "foundation/platform/IpAddress.h"
#include "model/RecordText.h"

#include <algorithm>
#include <stdexcept>

using namespace recordtext;

// ---- Host text ------------------------------------------------------------

TReceiverHostFault ReceiverHostFault(std::string_view AHost) {
  if (AHost.empty())
    return TReceiverHostFault::Empty;
  if (AHost.find(':') != std::string_view::npos)
    return TReceiverHostFault::Colon;
  return NumericHostFault(AHost);
}

TReceiverHostFault NumericHostFault(std::string_view AHost) {
  const std::string host(AHost);
  // Four numbers are plain when the dotted-quad writer gives the same text back
  // for their address.
  uint32_t address = 0;
  if (TUtilities::TryDottedQuadToUInt32(host, address))
    return TUtilities::UInt32ToDottedQuad(address) == host ? TReceiverHostFault::None
                                                           : TReceiverHostFault::Ipv4Form;
  if (!host.empty() && host.find_first_not_of("0123456789.") == std::string::npos) {
    // Four groups of digits that are no four numbers hold one past 255; digits
    // and dots in any other shape are another form of an address.
    const bool fourGroups = std::count(host.begin(), host.end(), '.') == 3 && host.front() != '.' &&
                            host.back() != '.' && host.find("..") == std::string::npos;
    return fourGroups ? TReceiverHostFault::Ipv4Octet : TReceiverHostFault::Ipv4Form;
  }
  // Hexadecimal groups, a number with text after it: any other name goes to
  // the resolver as it stands.
  return SystemReadsAsIpv4(host) ? TReceiverHostFault::Ipv4Form : TReceiverHostFault::None;
}

std::string ReceiverHostProblem(std::string_view AHost) {
  if (IsBlank(AHost))
    return "no host";
  if (const TReceiverHostFault fault = ReceiverHostFault(AHost); fault != TReceiverHostFault::None)
    return Format("host %s: %s", EscapeForLog(AHost), std::string(ReceiverHostFaultText(fault)));
  return {};
}

std::string ReceiverForwardProblem(std::string_view AField, std::string_view AHeader, size_t AAddressCount) {
  if (IsBlank(AHeader) || AAddressCount > 0)
    return {};
  // The receiver editor's own rule, in the words of its refusal.
  return Format("%s \"%s\" needs at least one forwarding IP address", std::string(AField),
                EscapeForLog(AHeader));
}

std::string ReceiverRepeatProblem(std::string_view AHost, int APort) {
  return Format("another receiver has host %s and port %d", EscapeForLog(AHost), APort);
}

const char *ReceiverHostFaultText(TReceiverHostFault AFault) {
  switch (AFault) {
  case TReceiverHostFault::None:
    return "";
  case TReceiverHostFault::Empty:
    return "no host";
  case TReceiverHostFault::Colon:
    return "a host holding ':' cannot be written as host:port (use a host name or an IPv4 address)";
  case TReceiverHostFault::Ipv4Octet:
    return "an IPv4 address has numbers from 0 to 255";
  case TReceiverHostFault::Ipv4Form:
    return "an IPv4 address is written as four decimal numbers from 0 to 255 without leading zeros (such as "
           "127.0.0.10)";
  }
  return "";
}

EReceiverHostError::EReceiverHostError(std::string_view AHost, TReceiverHostFault AFault)
    : EFieldValueError(
          "host", AHost,
          Format("a host the engine can send to: %s", std::string(ReceiverHostFaultText(AFault)))),
      FFault(AFault) {}

TDestinationHost ReadReceiverLine(std::string_view ALine) {
  const size_t colon = ALine.rfind(':');
  const std::string_view host = ALine.substr(0, colon);
  if (const TReceiverHostFault fault = ReceiverHostFault(host); fault != TReceiverHostFault::None)
    throw EReceiverHostError(host, fault);
  const std::string_view port =
      colon == std::string_view::npos ? std::string_view() : ALine.substr(colon + 1);
  return TDestinationHost("", std::string(host), ReadPort("port", port));
}

// ---- TSyslogReceiver ---------------------------------------------------

TSyslogReceiver::TSyslogReceiver(const TSyslogReceiver *ASource) {
  if (ASource)
    *this = *ASource;
}

TJSONObject TSyslogReceiver::ToJSONObject() const {
  TJSONObject obj;
  obj.AddNumber("syslogReceiverId", FSyslogReceiverID);
  obj.AddPair("name", FName);
  obj.AddPair("host", FHost);
  obj.AddNumber("port", FPort);
  obj.AddBool("saveToFile", FSaveToFile);
  obj.AddPair("transport", TransportToJson(FTransport));
  obj.AddBool("noDelimOnLast", FNoDelimOnLast);
  obj.AddPair("tcpDelimiter", DelimiterToJson(FTCPDelimiter));
  obj.AddBool("stripNewLine", FStripNewLine);
  obj.AddBool("newLineToSpace", FNewLineToSpace);
  obj.AddBool("stripTab", FStripTab);
  obj.AddBool("tabToSpace", FTabToSpace);
  obj.AddNumber("version", FSyslogVersion);
  obj.AddBool("persistentConnection", FPersistentConnection);
  if (!IsBlank(FForwardHeader) && !FForwardIPList.empty()) {
    obj.AddPair("forwardHeader", FForwardHeader);
    TJSONArray ips;
    for (const std::string &ip : FForwardIPList)
      ips.Add(ip);
    obj.AddPair("forwardIpList", std::move(ips));
  }
  return obj;
}

std::string TSyslogReceiver::JSONKeyFault(const TJSONObject &AValue) {
  // The keys of a receiver are those its writer writes, the forward pair
  // included, so that what GET shows is always taken back.
  static const TJSONObject written = [] {
    TSyslogReceiver receiver;
    receiver.SetForwardHeader("-");
    receiver.ForwardIPList().push_back("-");
    return receiver.ToJSONObject();
  }();
  for (const TJSONPair &pair : AValue)
    if (!written.GetValue(pair.Key))
      return Format("\"%s\" is not a key of a receiver", EscapeForLog(pair.Key));
  return {};
}

void TSyslogReceiver::FromJSONObject(const TJSONObject &AValue) {
  // A key the receiver does not define ("hostname", "Port") would be dropped
  // without a word, and the receiver would run with a default in its place.
  if (const std::string fault = JSONKeyFault(AValue); !fault.empty())
    throw ESyslogParseError(fault);
  // Numbers and flags read exactly: "abc" or 1.5 names no identifier or
  // version, and "yes" no flag, so a guess would keep a value the client never
  // sent. A number may be a JSON number or a text of digits; a flag true or
  // false, or a text or number ReadFlag takes ("True", 1), or the empty text,
  // which reads as False; null gives a flag no value and leaves it as it was.
  if (const TJSONValue *value = AValue.GetValue("syslogReceiverId"))
    FSyslogReceiverID = ReadInt32("syslogReceiverId", NumberText(*value));
  if (auto text = AValue.GetValueText("name"))
    FName = *text;
  if (auto text = AValue.GetValueText("host"))
    FHost = *text;
  // A port is a whole number from 1 to 65535, as a JSON number or a text of
  // digits like every other number: a fraction or a number beyond 16 bits
  // names no port the engine could send to.
  if (const TJSONValue *port = AValue.GetValue("port"))
    FPort = ReadPort("port", NumberText(*port));
  ReadJSONFlag(AValue, "saveToFile", FSaveToFile);
  FTransport = TransportFromJson(AValue.GetValueText("transport").value_or(std::string()));
  ReadJSONFlag(AValue, "noDelimOnLast", FNoDelimOnLast);
  FTCPDelimiter = DelimiterFromJson(AValue.GetValueText("tcpDelimiter").value_or(std::string()));
  ReadJSONFlag(AValue, "stripNewLine", FStripNewLine);
  ReadJSONFlag(AValue, "newLineToSpace", FNewLineToSpace);
  ReadJSONFlag(AValue, "stripTab", FStripTab);
  ReadJSONFlag(AValue, "tabToSpace", FTabToSpace);
  if (const TJSONValue *value = AValue.GetValue("version"))
    FSyslogVersion = ReadInt32("version", NumberText(*value));
  ReadJSONFlag(AValue, "persistentConnection", FPersistentConnection);
  FForwardIPList.clear();
  if (auto header = AValue.GetValueText("forwardHeader")) {
    FForwardHeader = *header;
    if (const TJSONValue *ips = AValue.GetValue("forwardIpList")) {
      if (!ips->IsArray())
        throw std::runtime_error(Format("Receiver %s: \"forwardIpList\" is not an array", FName));
      for (size_t i = 0; i < ips->AsArray().Count(); ++i)
        FForwardIPList.push_back(ips->AsArray().Items(i).Value());
    }
  }
}

std::string TSyslogReceiver::AsJSONString() const { return ToJSONObject().ToJSON(); }

void TSyslogReceiver::SetAsJSONString(const std::string &AValue) {
  const TJSONObject obj = TJSONObject::ParseJSONObject(AValue);
  FromJSONObject(obj);
}

std::unique_ptr<TSyslogReceiver> TSyslogReceiver::GetFromJSONString(const std::string &AJSONString) {
  auto receiver = std::make_unique<TSyslogReceiver>();
  receiver->SetAsJSONString(AJSONString);
  return receiver;
}

bool TSyslogReceiver::AreEqual(const TSyslogReceiver &AReceiver1, const TSyslogReceiver &AReceiver2) {
  return AReceiver1.FSyslogReceiverID == AReceiver2.FSyslogReceiverID &&
         AReceiver1.FName == AReceiver2.FName && AReceiver1.FHost == AReceiver2.FHost &&
         AReceiver1.FPort == AReceiver2.FPort && AReceiver1.FTCPDelimiter == AReceiver2.FTCPDelimiter &&
         AReceiver1.FTransport == AReceiver2.FTransport &&
         AReceiver1.FStripNewLine == AReceiver2.FStripNewLine &&
         AReceiver1.FNewLineToSpace == AReceiver2.FNewLineToSpace &&
         AReceiver1.FStripTab == AReceiver2.FStripTab && AReceiver1.FTabToSpace == AReceiver2.FTabToSpace &&
         AReceiver1.FPersistentConnection == AReceiver2.FPersistentConnection &&
         AReceiver1.FSaveToFile == AReceiver2.FSaveToFile;
}

// ---- TSyslogReceiverList -----------------------------------------------

TSyslogReceiver &TSyslogReceiverList::GetListItem(int AIndex) { return FList.Get(AIndex); }

const TSyslogReceiver &TSyslogReceiverList::GetListItem(int AIndex) const { return FList.Get(AIndex); }

void TSyslogReceiverList::SetListItem(int AIndex, std::unique_ptr<TSyslogReceiver> AValue) {
  FList.Set(AIndex, std::move(AValue));
}

void TSyslogReceiverList::Add(std::unique_ptr<TSyslogReceiver> AValue) { FList.push_back(std::move(AValue)); }

void TSyslogReceiverList::Delete(int AIndex) { FList.Delete(AIndex); }

TJSONArray TSyslogReceiverList::ToJSONArray() const {
  TJSONArray array;
  for (const auto &receiver : FList)
    array.Add(receiver->ToJSONObject());
  return array;
}

void TSyslogReceiverList::FromJSONArray(const TJSONArray &AValue) {
  FList.clear();
  for (size_t i = 0; i < AValue.Count(); ++i) {
    auto receiver = std::make_unique<TSyslogReceiver>();
    receiver->FromJSONObject(AValue.Items(i).AsObject());
    FList.push_back(std::move(receiver));
  }
}

std::string TSyslogReceiverList::AsJSONArrayString() const { return ToJSONArray().ToJSON(); }

void TSyslogReceiverList::SetAsJSONArrayString(const std::string &AValue) {
  const TJSONArray array = TJSONArray::ParseJSONArray(AValue);
  FromJSONArray(array);
}

std::unique_ptr<TSyslogReceiverList>
TSyslogReceiverList::GetFromJSONArrayString(const std::string &AJSONString) {
  auto list = std::make_unique<TSyslogReceiverList>();
  list->SetAsJSONArrayString(AJSONString);
  return list;
}

TJSONObject TSyslogReceiverList::ToJSONObject() const {
  TJSONObject obj;
  obj.AddPair("receivers", ToJSONArray());
  return obj;
}

void TSyslogReceiverList::FromJSONObject(const TJSONObject &AValue) {
  if (const TJSONArray *array = AValue.GetArray("receivers"))
    FromJSONArray(*array);
  else
    FList.clear();
}

std::string TSyslogReceiverList::AsJSONString() const { return ToJSONObject().ToJSON(); }

void TSyslogReceiverList::SetAsJSONString(const std::string &AValue) {
  const TJSONObject obj = TJSONObject::ParseJSONObject(AValue);
  FromJSONObject(obj);
}

std::unique_ptr<TSyslogReceiverList> TSyslogReceiverList::GetFromJSONString(const std::string &AJSONString) {
  auto list = std::make_unique<TSyslogReceiverList>();
  list->SetAsJSONString(AJSONString);
  return list;
}

bool TSyslogReceiverList::AreEqual(const TSyslogReceiverList &AList1, const TSyslogReceiverList &AList2) {
  if (AList1.Count() != AList2.Count())
    return false;
  for (int i = 0; i < AList1.Count(); ++i)
    if (!TSyslogReceiver::AreEqual(AList1[i], AList2[i]))
      return false;
  return true;
}
