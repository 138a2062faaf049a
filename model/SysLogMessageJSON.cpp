// The JSON forms of messages, destinations and priorities.
#include "model/SysLogMessage.h"

#include "foundation/Format.h"
#include "foundation/Utilities.h"

#include <cstdlib>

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

// Applies the value text of AKey through ASet when the key is present.
template <class F> void IfPresent(const TJSONObject &AObject, std::string_view AKey, F &&ASet) {
  if (const TJSONValue *value = AObject.GetValue(AKey))
    ASet(value->ValueRef());
}

void ReadFacilitySeverity(const TJSONObject &AObject, TPriority &APriority) {
  IfPresent(AObject, "facility", [&](const std::string &v) { APriority.SetFacility(StringToFacility(v)); });
  IfPresent(AObject, "severity", [&](const std::string &v) { APriority.SetSeverity(StringToSeverity(v)); });
}

// The UTC instant of an ISO 8601 text; nothing when the text is not one.
std::optional<TDateTime> TryISOToUTC(const std::string &AText) {
  try {
    return ISOTimestampStringToUTC(AText);
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

void CheckIETFType(const TJSONObject &AObject) {
  if (const TJSONValue *type = AObject.GetValue("type")) {
    const std::string text = type->Value();
    if (text != "IETF")
      throw ESyslogParseError(Format("Invalid Message Type %s", text));
  }
}

} // namespace

// ---- TDestinationHost ----

TJSONObject TDestinationHost::ToJSONObject() const {
  TJSONObject object;
  object.AddPair("name", FName).AddPair("host", FHost).AddNumber("port", FPort);
  return object;
}

void TDestinationHost::FromJSONObject(const TJSONObject &AValue) {
  IfPresent(AValue, "name", [&](const std::string &v) { FName = v; });
  IfPresent(AValue, "host", [&](const std::string &v) { FHost = v; });
  // A port keeps its low 16 bits, as the receivers' port does.
  IfPresent(AValue, "port", [&](const std::string &v) { FPort = static_cast<uint16_t>(IntOrDefault(v, 0)); });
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
  FSendTo.clear();
  const TJSONArray *sendTo = AObject.GetArray("sendTo");
  if (!sendTo)
    return;
  for (size_t i = 0; i < sendTo->Count(); ++i)
    FSendTo.push_back(TDestinationHost::GetFromJSONObject(sendTo->Items(i).AsObject()));
}

std::string TBaseSysLogMessage::AsJSONString() const { return ToJSONObject().ToJSON(); }

void TBaseSysLogMessage::SetAsJSONString(const std::string &AValue) { FromJSONObject(TJSONObject::ParseJSONObject(AValue)); }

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
  FSendMessageOnly = false;
  IfPresent(AValue, "type", [&](const std::string &v) { FSendMessageOnly = v == "TXT"; });
  ReadFacilitySeverity(AValue, FPriority);
  IfPresent(AValue, "timeStamp", [&](const std::string &v) {
    if (auto local = RecordStringToDateTime(v))
      SetTimeStamp(*local);
  });
  IfPresent(AValue, "host", [&](const std::string &v) { FHeader.SetHost(v); });
  IfPresent(AValue, "process", [&](const std::string &v) { FProcess = v; });
  IfPresent(AValue, "processId", [&](const std::string &v) { FProcessID = IntOrDefault(v, 0); });
  IfPresent(AValue, "text", [&](const std::string &v) { FText = v; });
  IfPresent(AValue, "framing", [&](const std::string &v) { FFraming = v; });
  ReadSendTo(AValue);
}

void TBSDSysLogMessage::FromJSONFileObject(const TJSONObject &AValue) {
  FSendMessageOnly = false;
  IfPresent(AValue, "type", [&](const std::string &v) { FSendMessageOnly = v == "TXT"; });
  ReadFacilitySeverity(AValue, FPriority);
  IfPresent(AValue, "timeStamp", [&](const std::string &v) {
    if (auto utc = TryISOToUTC(v))
      FHeader.SetUTCTimeStamp(*utc);
  });
  IfPresent(AValue, "host", [&](const std::string &v) { FHeader.SetHost(v); });
  IfPresent(AValue, "process", [&](const std::string &v) { FProcess = v; });
  IfPresent(AValue, "processId", [&](const std::string &v) { FProcessID = IntOrDefault(v, 0); });
  IfPresent(AValue, "text", [&](const std::string &v) { FText = v; });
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
  object.AddPair("structuredData", FStructuredData.EncodedData()).AddPair("text", FText).AddPair("framing", FFraming);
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
  CheckIETFType(AValue);
  ReadFacilitySeverity(AValue, FPriority);
  IfPresent(AValue, "version", [&](const std::string &v) { FHeader.SetVersion(v); });
  IfPresent(AValue, "messageId", [&](const std::string &v) { FHeader.SetMessageID(v); });
  if (const TJSONValue *stamp = AValue.GetValue("timeStamp")) {
    if (auto utc = RecordStringToDateTime(stamp->ValueRef()))
      FHeader.SetUTCTimeStamp(*utc);
  } else {
    FHeader.SetUTCTimeStamp(NowUTC());
  }
  int32_t offsetHour = 0;
  int32_t offsetMin = 0;
  IfPresent(AValue, "offsetHour", [&](const std::string &v) { offsetHour = IntOrDefault(v, 0); });
  IfPresent(AValue, "offsetMin", [&](const std::string &v) { offsetMin = IntOrDefault(v, 0); });
  if (offsetHour != 0 || offsetMin != 0) {
    // The minutes take the sign of the hours; with no hours they keep their own.
    const int64_t minutes = std::llabs(static_cast<int64_t>(offsetMin));
    int64_t total = static_cast<int64_t>(offsetMin);
    if (offsetHour > 0)
      total = static_cast<int64_t>(offsetHour) * 60 + minutes;
    else if (offsetHour < 0)
      total = static_cast<int64_t>(offsetHour) * 60 - minutes;
    FHeader.SetUTCOffset(TTimeSpan::FromMinutes(total));
  }
  IfPresent(AValue, "host", [&](const std::string &v) { FHeader.SetHost(v); });
  IfPresent(AValue, "process", [&](const std::string &v) { FHeader.SetApplication(v); });
  IfPresent(AValue, "processId", [&](const std::string &v) { FHeader.SetProcessID(v); });
  IfPresent(AValue, "text", [&](const std::string &v) { FText = v; });
  IfPresent(AValue, "framing", [&](const std::string &v) { FFraming = v; });
  IfPresent(AValue, "structuredData", [&](const std::string &v) { FStructuredData.SetEncodedData(v); });
  ReadSendTo(AValue);
}

void TIETFSysLogMessage::FromJSONFileObject(const TJSONObject &AValue) {
  CheckIETFType(AValue);
  ReadFacilitySeverity(AValue, FPriority);
  IfPresent(AValue, "version", [&](const std::string &v) { FHeader.SetVersion(v); });
  IfPresent(AValue, "messageId", [&](const std::string &v) { FHeader.SetMessageID(v); });
  if (const TJSONValue *stamp = AValue.GetValue("timeStamp")) {
    if (auto utc = TryISOToUTC(stamp->ValueRef()))
      FHeader.SetUTCTimeStamp(*utc);
  } else {
    FHeader.SetUTCTimeStamp(NowUTC());
  }
  IfPresent(AValue, "host", [&](const std::string &v) { FHeader.SetHost(v); });
  IfPresent(AValue, "process", [&](const std::string &v) { FHeader.SetApplication(v); });
  IfPresent(AValue, "processId", [&](const std::string &v) { FHeader.SetProcessID(v); });
  IfPresent(AValue, "structuredData", [&](const std::string &v) { FStructuredData.SetEncodedData(v); });
  IfPresent(AValue, "text", [&](const std::string &v) { FText = v; });
}
