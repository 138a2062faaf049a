#include "engine/endpoint/RequestChecks.h"

#include "engine/endpoint/RequestText.h"
#include "foundation/AsciiText.h"
#include "foundation/Format.h"
#include "model/MessageHeaderRules.h"
#include "model/RecordText.h"
#include "model/SysLogMessage.h"
#include "model/SysLogSvcConfig.h"
#include "model/SyslogGlobal.h"
#include "model/SyslogReceiver.h"
#include "model/json/Json.h"

#include <optional>
#include <stdexcept>

namespace endpoint {

namespace {

// The number of a JSON number, or a string, whose text is a whole decimal number
// from AMin to AMax (the readers take both forms); none for any other value.
std::optional<int64_t> WholeNumberIn(const TJSONValue &AValue, int64_t AMin, int64_t AMax) {
  if (!AValue.IsNumber() && !AValue.IsString())
    return std::nullopt;
  try {
    return recordtext::ReadWholeNumber("", AValue.ValueRef(), AMin, AMax);
  } catch (const recordtext::EFieldValueError &) {
    return std::nullopt;
  }
}

std::string Shown(const TJSONValue &AValue) { return EscapeForLog(AValue.ToJSON()); }

// A "tcpDelimiter" the receiver JSON reads as the delimiter it names: blank
// (none), one of its own spellings, or "\r\n" (the four characters the
// configuration file writes for CR LF), which the reader takes as CR LF too.
bool IsKnownJsonDelimiter(const std::string &AText) {
  if (IsBlank(AText))
    return true;
  const TSyslogDelimiter read = DelimiterFromJson(AText);
  return DelimiterToJson(read) == AText || (read == sdlNewLine && AText == DelimiterToXml(sdlNewLine));
}

} // namespace

void CheckConfigReceivers(const TJSONObject &AConfig) {
  const TJSONValue *list = AConfig.GetValue("receivers");
  if (!list)
    return;
  if (!list->IsArray())
    throw std::runtime_error("\"receivers\" is not an array");
  std::set<std::pair<std::string, int64_t>> seen;
  const TJSONArray &receivers = list->AsArray();
  for (size_t i = 0; i < receivers.Count(); ++i) {
    const TJSONValue &item = receivers.Items(i);
    if (!item.IsObject())
      throw std::runtime_error(Format("Receiver %d is not an object", static_cast<int>(i) + 1));
    const TJSONObject &r = item.AsObject();
    const std::string name = EscapeForLog(r.GetValueText("name").value_or(std::string()));
    // An absent port is the receiver's default; a port given must be a whole
    // number in range, a JSON number or a text of digits.
    const TJSONValue *port = r.GetValue("port");
    const std::optional<int64_t> portNumber =
        !port ? std::optional<int64_t>(TSyslogReceiver().Port()) : WholeNumberIn(*port, 1, 65535);
    if (!portNumber)
      throw std::runtime_error(Format("Receiver %s: invalid port %s", name, Shown(*port)));
    const std::string host = r.GetValueText("host").value_or(std::string());
    if (const std::string fault = ReceiverHostProblem(host); !fault.empty())
      throw std::runtime_error(Format("Receiver %s: %s", name, fault));
    // A transport or delimiter is known when it is one of the receiver JSON's
    // own spellings: read and written again, it comes back as it was sent. Any
    // other text would be read as something else (UDP, CR LF) without a word.
    // Null reads as an absent one does (UDP, no delimiter).
    if (const TJSONValue *transport = r.GetValue("transport"); transport && !transport->IsNull()) {
      const std::string text = transport->IsString() ? transport->Value() : std::string();
      if (!transport->IsString() || TransportToJson(TransportFromJson(text)) != text)
        throw std::runtime_error(Format("Receiver %s: unknown transport %s", name, Shown(*transport)));
    }
    if (const TJSONValue *delimiter = r.GetValue("tcpDelimiter"); delimiter && !delimiter->IsNull()) {
      const std::string text = delimiter->IsString() ? delimiter->Value() : std::string();
      if (!delimiter->IsString() || !IsKnownJsonDelimiter(text))
        throw std::runtime_error(Format("Receiver %s: unknown delimiter %s", name, Shown(*delimiter)));
    }
    // The forwarded addresses are read (with a "forwardHeader") as an array.
    const TJSONValue *ips = r.GetValue("forwardIpList");
    if (ips && r.GetValue("forwardHeader") && !ips->IsArray())
      throw std::runtime_error(
          Format("Receiver %s: \"forwardIpList\" %s is not an array", name, Shown(*ips)));
    // A header would go in front of every message, though GET shows none.
    if (const std::string fault =
            ReceiverForwardProblem("forwardHeader", r.GetValueText("forwardHeader").value_or(std::string()),
                                   ips && ips->IsArray() ? ips->AsArray().Count() : 0);
        !fault.empty())
      throw std::runtime_error(Format("Receiver %s: %s", name, fault));
    if (!seen.emplace(host, *portNumber).second)
      throw std::runtime_error(
          Format("Receiver %s: %s", name, ReceiverRepeatProblem(host, static_cast<int>(*portNumber))));
  }
}

void CheckConfigEndpoint(const TJSONObject &AConfig) {
  // The configuration reads the port's text: "23001" is the port 23001.
  const TJSONValue *port = AConfig.GetValue("port");
  if (port && !WholeNumberIn(*port, 1, 65535))
    throw std::runtime_error(
        Format("Invalid endpoint port %s: a whole number from 1 to 65535 is needed", Shown(*port)));
}

void CheckBatchNameDeletable(const std::string &AName, size_t AMaxHeaderBytes) {
  // Host, Authorization, User-Agent and the like beside the request line.
  constexpr size_t KOtherFields = 1024;
  static const std::string_view line = "DELETE /Batch/ HTTP/1.1\r\n\r\n";
  size_t encoded = 0;
  for (unsigned char c : AName) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    encoded += plain ? 1 : 3;
  }
  if (line.size() + encoded + KOtherFields > AMaxHeaderBytes)
    throw std::runtime_error(Format("Batch name of %d bytes is too long: a request to delete the batch would "
                                    "pass the header limit of %d bytes",
                                    static_cast<int>(AName.size()), static_cast<int>(AMaxHeaderBytes)));
}

void CheckBatchParts(const TJSONObject &ABatch) {
  if (const TJSONValue *settings = ABatch.GetValue("settings"); settings && !settings->IsObject())
    throw std::runtime_error(Format("\"settings\" %s is not an object", Shown(*settings)));
  // The set reader leaves an array it reads element by element empty here.
  if (const TJSONValue *messages = ABatch.GetValue("messages"); messages && !messages->IsArray())
    throw std::runtime_error(Format("\"messages\" %s is not an array", Shown(*messages)));
}

void CheckStructuredData(const TBaseSysLogMessage &AMessage, size_t APosition) {
  if (AMessage.Kind() != TSysLogMessageKind::IETF)
    return;
  const std::string fault =
      StructuredDataFault(static_cast<const TIETFSysLogMessage &>(AMessage).StructuredData());
  if (!fault.empty())
    throw std::runtime_error(
        Format("Message %d: structured data %s", static_cast<int>(APosition), EscapeForLog(fault)));
}

void CheckHeader(const TBaseSysLogMessage &AMessage, size_t APosition) {
  const std::string fault = MessageHeaderFault(AMessage);
  if (!fault.empty())
    throw std::runtime_error(Format("Message %d: %s", static_cast<int>(APosition), EscapeForLog(fault)));
}

void RefuseStructuredData(const EStructuredDataError &AError, size_t APosition) {
  throw std::runtime_error(Format("Message %d: structured data %s", static_cast<int>(APosition),
                                  EscapeForLog(AError.Read().Reason())));
}

TDestinationSet DestinationsOf(const TSysLogSvcConfig &AConfig) {
  TDestinationSet known;
  for (int i = 0; i < AConfig.Receivers().Count(); ++i) {
    const TSyslogReceiver &r = AConfig.Receivers()[i];
    known.emplace(r.Host(), r.Port());
  }
  return known;
}

void CheckDestination(const TDestinationSet &AKnown, std::string_view APlace, const std::string &AHost,
                      uint16_t APort) {
  if (const std::string fault = ReceiverHostProblem(AHost); !fault.empty())
    throw std::runtime_error(Format("%s %s", std::string(APlace), fault));
  if (!AKnown.count({AHost, APort}))
    throw std::runtime_error(Format("Unknown destination %s:%d: no receiver has that host and port",
                                    EscapeForLog(AHost), static_cast<int>(APort)));
}

} // namespace endpoint
