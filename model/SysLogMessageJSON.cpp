// The JSON forms of messages, destinations and priorities.
#include "model/SysLogMessage.h"

#include "foundation/Format.h"
#include "foundation/Utilities.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

int32_t IntOrDefault(std::string_view AText, int32_t ADefault) {
  int32_t value = 0;
  return TUtilities::TryStrToInt(AText, value) ? value : ADefault;
}

// "version" and "processId" are texts that travel as number tokens when they
// are numbers; any other text goes as a string so the document stays JSON.
void AddNumberOrString(TJSONObject &AObject, const char *AKey, const std::string &AText) {
  if (TJSONNumber::IsNumberText(AText))
    AObject.AddPair(AKey, TJSONNumber::FromText(AText));
  else
    AObject.AddPair(AKey, AText);
}

// Applies the value text through ASet when the member was present.
template <class F> void IfPresent(const TJSONValue *AValue, F &&ASet) {
  if (AValue)
    ASet(AValue->ValueRef());
}

// Keys differ mostly in length or first letter; testing those first saves
// most calls of memcmp.
inline bool SameKey(const std::string &AKey, std::string_view AWanted) {
  return AKey.size() == AWanted.size() && (AWanted.empty() || AKey[0] == AWanted[0]) &&
         std::memcmp(AKey.data(), AWanted.data(), AWanted.size()) == 0;
}

// The value of the first member named by each of AKeys (nullptr when absent),
// found in one pass over the members: a message set holds thousands of objects,
// and looking every key up on its own scans each object a dozen times. The
// objects this program writes hold their keys in the order of AKeys, so the key
// after the last one found is tried first.
template <size_t N>
std::array<const TJSONValue *, N> FindMembers(const TJSONObject &AObject,
                                              const std::array<std::string_view, N> &AKeys) {
  std::array<const TJSONValue *, N> found{};
  size_t missing = N;
  size_t expected = 0;
  for (const auto &pair : AObject) {
    size_t hit = N;
    if (expected < N && !found[expected] && SameKey(pair.Key, AKeys[expected])) {
      hit = expected;
    } else {
      for (size_t k = 0; k < N; ++k)
        if (!found[k] && SameKey(pair.Key, AKeys[k])) {
          hit = k;
          break;
        }
    }
    if (hit == N)
      continue;
    found[hit] = pair.JsonValue.get();
    expected = hit + 1;
    if (--missing == 0)
      break;
  }
  return found;
}

void ReadFacilitySeverity(const TJSONValue *AFacility, const TJSONValue *ASeverity, TPriority &APriority) {
  IfPresent(AFacility, [&](const std::string &v) { APriority.SetFacility(StringToFacility(v)); });
  IfPresent(ASeverity, [&](const std::string &v) { APriority.SetSeverity(StringToSeverity(v)); });
}

void ReadFacilitySeverity(const TJSONObject &AObject, TPriority &APriority) {
  ReadFacilitySeverity(AObject.GetValue("facility"), AObject.GetValue("severity"), APriority);
}

// The UTC instant of an ISO 8601 text; nothing when the text is not one.
std::optional<TDateTime> TryISOToUTC(const std::string &AText) {
  try {
    return ISOTimestampStringToUTC(AText);
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

// Empties ASendTo, then appends a destination for every element of the "sendTo"
// array AValue (nothing more when it is absent). A value that is not an array,
// or an element that is not an object, is an invalid cast; what was appended
// before it stays.
void ReadDestinations(const TJSONValue *AValue, std::vector<std::unique_ptr<TDestinationHost>> &ASendTo) {
  ASendTo.clear();
  if (!AValue)
    return;
  const TJSONArray &sendTo = AValue->AsArray();
  for (size_t i = 0; i < sendTo.Count(); ++i)
    ASendTo.push_back(TDestinationHost::GetFromJSONObject(sendTo.Items(i).AsObject()));
}

void CheckIETFType(const TJSONValue *AType) {
  if (AType && AType->ValueRef() != "IETF")
    throw ESyslogParseError(Format("Invalid Message Type %s", AType->ValueRef()));
}

} // namespace

// ---- TDestinationHost ----

TJSONObject TDestinationHost::ToJSONObject() const {
  TJSONObject object;
  object.AddPair("name", FName).AddPair("host", FHost).AddNumber("port", FPort);
  return object;
}

void TDestinationHost::FromJSONObject(const TJSONObject &AValue) {
  static constexpr std::array<std::string_view, 3> keys = {"name", "host", "port"};
  const auto [name, host, port] = FindMembers(AValue, keys);
  IfPresent(name, [&](const std::string &v) { FName = v; });
  IfPresent(host, [&](const std::string &v) { FHost = v; });
  // A port keeps its low 16 bits, as the receivers' port does.
  IfPresent(port, [&](const std::string &v) { FPort = static_cast<uint16_t>(IntOrDefault(v, 0)); });
}

std::unique_ptr<TDestinationHost> TDestinationHost::GetFromJSONObject(const TJSONObject &AValue) {
  auto result = std::make_unique<TDestinationHost>();
  result->FromJSONObject(AValue);
  return result;
}

std::string TDestinationHost::AsJSONString() const { return ToJSONObject().ToJSON(); }

// ---- TPriority ----

TJSONObject TPriority::ToJSONObject() const {
  TJSONObject object;
  object.AddPair("facility", FacilityString()).AddPair("severity", SeverityString());
  return object;
}

void TPriority::FromJSONObject(const TJSONObject &AValue) { ReadFacilitySeverity(AValue, *this); }

std::unique_ptr<TPriority> TPriority::GetFromJSONObject(const TJSONObject &AJSONObject) {
  auto result = std::make_unique<TPriority>();
  result->FromJSONObject(AJSONObject);
  return result;
}

std::string TPriority::AsJSONString() const { return ToJSONObject().ToJSON(); }

// ---- TBaseSysLogMessage ----

void TBaseSysLogMessage::WriteSendTo(TJSONObject &AObject) const {
  TJSONArray sendTo;
  for (const auto &destination : FSendTo)
    sendTo.Add(destination->ToJSONObject());
  AObject.AddPair("sendTo", std::move(sendTo));
}

void TBaseSysLogMessage::ReadSendTo(const TJSONObject &AObject) {
  ReadDestinations(AObject.GetValue("sendTo"), FSendTo);
}

std::string TBaseSysLogMessage::AsJSONString() const { return ToJSONObject().ToJSON(); }

void TBaseSysLogMessage::SetAsJSONString(const std::string &AValue) {
  FromJSONObject(TJSONObject::ParseJSONObject(AValue));
}

std::string TBaseSysLogMessage::AsJSONFileString() const { return ToJSONFileObject().ToJSON(); }

void TBaseSysLogMessage::SetAsJSONFileString(const std::string &AValue) {
  FromJSONFileObject(TJSONObject::ParseJSONObject(AValue));
}

std::unique_ptr<TBaseSysLogMessage> TBaseSysLogMessage::CreateFromJSONObject(const TJSONObject &AValue) {
  const TJSONValue *type = AValue.GetValue("type");
  if (type && type->ValueRef() == "IETF")
    return TIETFSysLogMessage::GetFromJSONObject(AValue);
  return TBSDSysLogMessage::GetFromJSONObject(AValue);
}

// ---- TBSDSysLogMessage ----

std::unique_ptr<TBSDSysLogMessage> TBSDSysLogMessage::GetFromJSONObject(const TJSONObject &AJSONObject) {
  auto result = std::make_unique<TBSDSysLogMessage>();
  result->FromJSONObject(AJSONObject);
  return result;
}

TJSONObject TBSDSysLogMessage::ToJSONObject() const {
  TJSONObject object;
  object.AddPair("type", FSendMessageOnly ? "TXT" : "BSD")
      .AddPair("facility", FacilityString())
      .AddPair("severity", SeverityString())
      .AddPair("timeStamp", DateTimeToRecordString(TimeStamp()))
      .AddPair("host", FHeader.Host())
      .AddPair("process", FProcess)
      .AddNumber("processId", FProcessID)
      .AddPair("text", FText)
      .AddPair("framing", FFraming);
  WriteSendTo(object);
  return object;
}

TJSONObject TBSDSysLogMessage::ToJSONFileObject() const {
  TJSONObject object;
  object.AddPair("type", FSendMessageOnly ? "TXT" : "BSD")
      .AddPair("facility", FacilityString())
      .AddPair("severity", SeverityString())
      .AddPair("timeStamp", DateTimeToISOUTCString(FHeader.UTCTimeStamp()))
      .AddPair("host", FHeader.Host())
      .AddPair("process", FProcess)
      .AddNumber("processId", FProcessID)
      .AddPair("text", FText);
  return object;
}

void TBSDSysLogMessage::FromJSONObject(const TJSONObject &AValue) {
  static constexpr std::array<std::string_view, 10> keys = {"type",    "facility", "severity",  "timeStamp",
                                                            "host",    "process",  "processId", "text",
                                                            "framing", "sendTo"};
  const auto [type, facility, severity, timeStamp, host, process, processId, text, framing, sendTo] =
      FindMembers(AValue, keys);
  FSendMessageOnly = false;
  IfPresent(type, [&](const std::string &v) { FSendMessageOnly = v == "TXT"; });
  ReadFacilitySeverity(facility, severity, FPriority);
  IfPresent(timeStamp, [&](const std::string &v) {
    if (auto local = RecordStringToDateTime(v))
      SetTimeStamp(*local);
  });
  IfPresent(host, [&](const std::string &v) { FHeader.SetHost(v); });
  IfPresent(process, [&](const std::string &v) { FProcess = v; });
  IfPresent(processId, [&](const std::string &v) { FProcessID = IntOrDefault(v, 0); });
  IfPresent(text, [&](const std::string &v) { FText = v; });
  IfPresent(framing, [&](const std::string &v) { FFraming = v; });
  ReadDestinations(sendTo, FSendTo);
}

void TBSDSysLogMessage::FromJSONFileObject(const TJSONObject &AValue) {
  static constexpr std::array<std::string_view, 8> keys = {"type", "facility", "severity",  "timeStamp",
                                                           "host", "process",  "processId", "text"};
  const auto [type, facility, severity, timeStamp, host, process, processId, text] =
      FindMembers(AValue, keys);
  FSendMessageOnly = false;
  IfPresent(type, [&](const std::string &v) { FSendMessageOnly = v == "TXT"; });
  ReadFacilitySeverity(facility, severity, FPriority);
  IfPresent(timeStamp, [&](const std::string &v) {
    if (auto utc = TryISOToUTC(v))
      FHeader.SetUTCTimeStamp(*utc);
  });
  IfPresent(host, [&](const std::string &v) { FHeader.SetHost(v); });
  IfPresent(process, [&](const std::string &v) { FProcess = v; });
  IfPresent(processId, [&](const std::string &v) { FProcessID = IntOrDefault(v, 0); });
  IfPresent(text, [&](const std::string &v) { FText = v; });
}

// ---- TIETFSysLogMessage ----

std::unique_ptr<TIETFSysLogMessage> TIETFSysLogMessage::GetFromJSONObject(const TJSONObject &AJSONObject) {
  auto result = std::make_unique<TIETFSysLogMessage>();
  result->FromJSONObject(AJSONObject);
  return result;
}

TJSONObject TIETFSysLogMessage::ToJSONObject() const {
  // An offset between -00:59 and -00:01 has no hours to carry its sign, so the
  // minutes carry it; otherwise the minutes are written without sign.
  const int64_t totalMinutes = FHeader.UTCOffset().TotalMinutes();
  const int64_t offsetHour = totalMinutes / 60;
  const int64_t offsetMin = offsetHour == 0 ? totalMinutes % 60 : std::llabs(totalMinutes % 60);
  TJSONObject object;
  object.AddPair("type", "IETF").AddPair("facility", FacilityString()).AddPair("severity", SeverityString());
  AddNumberOrString(object, "version", FHeader.Version());
  object.AddPair("messageId", FHeader.MessageID())
      .AddPair("timeStamp", DateTimeToRecordString(FHeader.UTCTimeStamp()))
      .AddNumber("offsetHour", offsetHour)
      .AddNumber("offsetMin", offsetMin)
      .AddPair("host", FHeader.Host())
      .AddPair("process", FHeader.Application());
  AddNumberOrString(object, "processId", FHeader.ProcessID());
  object.AddPair("structuredData", FStructuredData.EncodedData())
      .AddPair("text", FText)
      .AddPair("framing", FFraming);
  WriteSendTo(object);
  return object;
}

TJSONObject TIETFSysLogMessage::ToJSONFileObject() const {
  TJSONObject object;
  object.AddPair("type", "IETF").AddPair("facility", FacilityString()).AddPair("severity", SeverityString());
  AddNumberOrString(object, "version", FHeader.Version());
  object.AddPair("messageId", FHeader.MessageID())
      .AddPair("timeStamp", DateTimeToISOUTCString(FHeader.UTCTimeStamp()))
      .AddPair("host", FHeader.Host())
      .AddPair("process", FHeader.Application());
  AddNumberOrString(object, "processId", FHeader.ProcessID());
  object.AddPair("structuredData", FStructuredData.EncodedData()).AddPair("text", FText);
  return object;
}

void TIETFSysLogMessage::FromJSONObject(const TJSONObject &AValue) {
  static constexpr std::array<std::string_view, 15> keys = {
      "type", "facility", "severity",  "version",        "messageId", "timeStamp", "offsetHour", "offsetMin",
      "host", "process",  "processId", "structuredData", "text",      "framing",   "sendTo"};
  const auto [type, facility, severity, version, messageId, timeStamp, offsetHourValue, offsetMinValue, host,
              process, processId, structuredData, text, framing, sendTo] = FindMembers(AValue, keys);
  CheckIETFType(type);
  ReadFacilitySeverity(facility, severity, FPriority);
  IfPresent(version, [&](const std::string &v) { FHeader.SetVersion(v); });
  IfPresent(messageId, [&](const std::string &v) { FHeader.SetMessageID(v); });
  if (timeStamp) {
    if (auto utc = RecordStringToDateTime(timeStamp->ValueRef()))
      FHeader.SetUTCTimeStamp(*utc);
  } else {
    FHeader.SetUTCTimeStamp(NowUTC());
  }
  int32_t offsetHour = 0;
  int32_t offsetMin = 0;
  IfPresent(offsetHourValue, [&](const std::string &v) { offsetHour = IntOrDefault(v, 0); });
  IfPresent(offsetMinValue, [&](const std::string &v) { offsetMin = IntOrDefault(v, 0); });
  if (offsetHour != 0 || offsetMin != 0) {
    // The minutes take the sign of the hours; with no hours they keep their own.
    const int64_t minutes = std::llabs(static_cast<int64_t>(offsetMin));
    int64_t total = static_cast<int64_t>(offsetMin);
    if (offsetHour > 0)
      total = static_cast<int64_t>(offsetHour) * 60 + minutes;
    else if (offsetHour < 0)
      total = static_cast<int64_t>(offsetHour) * 60 - minutes;
    // A time stamp text carries at most two digits of hours and two of minutes;
    // anything larger is not an offset and would overflow the tick count.
    if (std::llabs(total) > 99 * 60 + 99)
      throw ESyslogParseError(Format("Invalid UTC offset: %d hours %d minutes", offsetHour, offsetMin));
    FHeader.SetUTCOffset(TTimeSpan::FromMinutes(total));
  }
  IfPresent(host, [&](const std::string &v) { FHeader.SetHost(v); });
  IfPresent(process, [&](const std::string &v) { FHeader.SetApplication(v); });
  IfPresent(processId, [&](const std::string &v) { FHeader.SetProcessID(v); });
  IfPresent(text, [&](const std::string &v) { FText = v; });
  IfPresent(framing, [&](const std::string &v) { FFraming = v; });
  IfPresent(structuredData, [&](const std::string &v) { FStructuredData.SetEncodedData(v); });
  ReadDestinations(sendTo, FSendTo);
}

void TIETFSysLogMessage::FromJSONFileObject(const TJSONObject &AValue) {
  static constexpr std::array<std::string_view, 11> keys = {
      "type", "facility", "severity",  "version",        "messageId", "timeStamp",
      "host", "process",  "processId", "structuredData", "text"};
  const auto [type, facility, severity, version, messageId, timeStamp, host, process, processId,
              structuredData, text] = FindMembers(AValue, keys);
  CheckIETFType(type);
  ReadFacilitySeverity(facility, severity, FPriority);
  IfPresent(version, [&](const std::string &v) { FHeader.SetVersion(v); });
  IfPresent(messageId, [&](const std::string &v) { FHeader.SetMessageID(v); });
  if (timeStamp) {
    if (auto utc = TryISOToUTC(timeStamp->ValueRef()))
      FHeader.SetUTCTimeStamp(*utc);
  } else {
    FHeader.SetUTCTimeStamp(NowUTC());
  }
  IfPresent(host, [&](const std::string &v) { FHeader.SetHost(v); });
  IfPresent(process, [&](const std::string &v) { FHeader.SetApplication(v); });
  IfPresent(processId, [&](const std::string &v) { FHeader.SetProcessID(v); });
  IfPresent(structuredData, [&](const std::string &v) { FStructuredData.SetEncodedData(v); });
  IfPresent(text, [&](const std::string &v) { FText = v; });
}
