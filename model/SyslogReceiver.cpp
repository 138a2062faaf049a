#include "model/SyslogReceiver.h"

#include "foundation/AsciiText.h"
#include "foundation/ClientText.h"
#include "foundation/Format.h"
#include "model/RecordText.h"

#include <stdexcept>

using namespace recordtext;

// ---- Host text ------------------------------------------------------------

TReceiverHostFault ReceiverHostFault(std::string_view AHost) {
  if (AHost.empty())
    return TReceiverHostFault::Empty;
  if (AHost.find(':') != std::string_view::npos)
    return TReceiverHostFault::Colon;
  // Only four groups of digits count as an address; any other name goes to
  // the resolver as it stands.
  if (AHost.find_first_not_of("0123456789.") != std::string_view::npos)
    return TReceiverHostFault::None;
  int groups = 0;
  size_t start = 0;
  bool overRange = false;
  while (true) {
    const size_t dot = AHost.find('.', start);
    const std::string_view group = AHost.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (group.empty())
      return TReceiverHostFault::None;
    ++groups;
    overRange = overRange || group.size() > 3 || std::stoi(std::string(group)) > 255;
    if (dot == std::string_view::npos)
      break;
    start = dot + 1;
  }
  return groups == 4 && overRange ? TReceiverHostFault::Ipv4Octet : TReceiverHostFault::None;
}

std::string ReceiverHostProblem(std::string_view AHost) {
  if (IsBlank(AHost))
    return "no host";
  if (const TReceiverHostFault fault = ReceiverHostFault(AHost); fault != TReceiverHostFault::None)
    return Format("host %s: %s", EscapeForLog(AHost), std::string(ReceiverHostFaultText(fault)));
  return {};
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
  }
  return "";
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

void TSyslogReceiver::FromJSONObject(const TJSONObject &AValue) {
  // Numbers and flags read exactly: "abc" or 1.5 names no identifier or
  // version, and "yes" no flag, so a guess would keep a value the client never
  // sent. A number may be a JSON number or a text of digits; a flag true or
  // false, or a text or number ReadFlag takes ("True", 1); null gives a flag no
  // value and leaves it as it was.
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
