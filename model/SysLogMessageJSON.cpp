// The JSON forms of messages, destinations and priorities.
#include "model/SysLogMessage.h"

#include "model/json/JsonDomObjectView.h"
#include "model/json/JsonObjectView.h"
#include "model/json/JsonSetReader.h"

#include "foundation/Format.h"

#include <array>
#include <cstdlib>
#include <string_view>

namespace {

// "version" and "processId" are texts that travel as number tokens when they
// are numbers; any other text goes as a string so the document stays JSON.
void AddNumberOrString(TJSONObject &AObject, const char *AKey, const std::string &AText) {
  if (TJSONNumber::IsNumberText(AText))
    AObject.AddPair(AKey, TJSONNumber::FromText(AText));
  else
    AObject.AddPair(AKey, AText);
}

// Applies the value text through ASet when the member was present.
template <class TView, class F> void IfPresent(const typename TView::TMember &AValue, F &&ASet) {
  if (AValue)
    ASet(std::string_view(TView::Text(AValue)));
}

// A name that is not in the table is refused with the field: read as
// LocalUseSeven or Debug, the message would go out with another priority.
template <class TView>
void ReadFacilitySeverity(const typename TView::TMember &AFacility, const typename TView::TMember &ASeverity,
                          TPriority &APriority) {
  IfPresent<TView>(AFacility, [&](std::string_view v) {
    TSyslogFacility facility = sfLocalUseSeven;
    if (!TryStringToFacility(v, facility))
      throw ESyslogParseError(Format("facility \"%s\" is no facility name", std::string(v)));
    APriority.SetFacility(facility);
  });
  IfPresent<TView>(ASeverity, [&](std::string_view v) {
    TSyslogSeverity severity = slDebug;
    if (!TryStringToSeverity(v, severity))
      throw ESyslogParseError(Format("severity \"%s\" is no severity name", std::string(v)));
    APriority.SetSeverity(severity);
  });
}

// The UTC instant of an ISO 8601 text; nothing when the text is not one.
std::optional<TDateTime> TryISOToUTC(std::string_view AText) {
  try {
    return ISOTimestampStringToUTC(std::string(AText));
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

template <class TView> void ReadDestination(const TView &AObject, TDestinationHost &ADestination) {
  static constexpr std::array<std::string_view, 3> keys = {"name", "host", "port"};
  const auto [name, host, port] = FindMembers(AObject, keys);
  IfPresent<TView>(name, [&](std::string_view v) { ADestination.SetName(std::string(v)); });
  IfPresent<TView>(host, [&](std::string_view v) { ADestination.SetHost(std::string(v)); });
  // A port keeps its low 16 bits, as the receivers' port does.
  if (port)
    ADestination.SetPort(static_cast<uint16_t>(TView::IntOr(port, 0)));
}

// Empties ASendTo, then appends a destination for every element of the "sendTo"
// array AValue (nothing more when it is absent). A value that is not an array,
// or an element that is not an object, is an invalid cast; what was appended
// before it stays.
template <class TView>
void ReadDestinations(const typename TView::TMember &AValue,
                      std::vector<std::unique_ptr<TDestinationHost>> &ASendTo) {
  ASendTo.clear();
  if (!AValue)
    return;
  TView::ForEachObjectIn(AValue, [&](const TView &AObject) {
    auto destination = std::make_unique<TDestinationHost>();
    ReadDestination(AObject, *destination);
    ASendTo.push_back(std::move(destination));
  });
}

// The same into a list of destinations held by value.
template <class TView>
void ReadDestinations(const typename TView::TMember &AValue, std::vector<TDestinationHost> &ASendTo) {
  ASendTo.clear();
  if (!AValue)
    return;
  TView::ForEachObjectIn(AValue,
                         [&](const TView &AObject) { ReadDestination(AObject, ASendTo.emplace_back()); });
}

// "sendTo" into ADestinations when given, else into the message's own list; a
// value that is not an array of objects is refused naming the field.
template <class TView>
void ReadDestinations(const typename TView::TMember &AValue,
                      std::vector<std::unique_ptr<TDestinationHost>> &ASendTo,
                      std::vector<TDestinationHost> *ADestinations) {
  try {
    if (ADestinations) {
      ASendTo.clear();
      ReadDestinations<TView>(AValue, *ADestinations);
    } else {
      ReadDestinations<TView>(AValue, ASendTo);
    }
  } catch (const EJSONInvalidCast &) {
    throw ESyslogParseError("\"sendTo\" is not an array of destination objects");
  }
}

// The BSD readers take "BSD", "TXT" and the empty text (a BSD message, as the
// text record reads it); any other type would go out as a BSD message it does
// not name. True for "TXT".
template <class TView> bool ReadBSDType(const typename TView::TMember &AType) {
  bool textOnly = false;
  IfPresent<TView>(AType, [&](std::string_view v) {
    if (!v.empty() && !IsMessageType(v, smtBSD) && !IsMessageType(v, smtTXT))
      throw ESyslogParseError(Format("Invalid Message Type %s", std::string(v)));
    textOnly = IsMessageType(v, smtTXT);
  });
  return textOnly;
}

// A framing is "" (the receiver's own delimiter), "T" (octet counting) or a
// delimiter's display text; any other text names no framing and would go out
// with the receiver's delimiter.
void CheckFraming(std::string_view AText) {
  TSyslogDelimiter delimiter = sdlNone;
  if (!AText.empty() && AText != "T" && !TryStringToDelimiter(AText, delimiter))
    throw ESyslogParseError(Format("framing \"%s\" is no framing", std::string(AText)));
}

template <class TView> void CheckIETFType(const typename TView::TMember &AType) {
  IfPresent<TView>(AType, [](std::string_view v) {
    if (!IsMessageType(v, smtIETF))
      throw ESyslogParseError(Format("Invalid Message Type %s", std::string(v)));
  });
}

// The members both forms of an IETF message hold and read alike.
template <class TView> struct TIETFMembers {
  typename TView::TMember Type, Facility, Severity, Version, MessageId, TimeStamp, Host, Process, ProcessId,
      StructuredData, Text;
};

// The type check, priority, header fields, structured data and text of an IETF
// message. Each form writes the time stamp in its own way: AUTCOf reads it
// (nothing when the text is none, which leaves the stamp as it was); without
// one the message takes the current time.
template <class TView>
void ReadIETFMembers(const TIETFMembers<TView> &AMembers,
                     std::optional<TDateTime> (*AUTCOf)(std::string_view), TPriority &APriority,
                     TIETFSyslogHeader &AHeader, TStructuredDataList &AStructuredData, std::string &AText) {
  CheckIETFType<TView>(AMembers.Type);
  ReadFacilitySeverity<TView>(AMembers.Facility, AMembers.Severity, APriority);
  IfPresent<TView>(AMembers.Version, [&](std::string_view v) { AHeader.SetVersion(std::string(v)); });
  IfPresent<TView>(AMembers.MessageId, [&](std::string_view v) { AHeader.SetMessageID(std::string(v)); });
  if (AMembers.TimeStamp) {
    if (auto utc = AUTCOf(TView::Text(AMembers.TimeStamp)))
      AHeader.SetUTCTimeStamp(*utc);
  } else {
    AHeader.SetUTCTimeStamp(NowUTC());
  }
  IfPresent<TView>(AMembers.Host, [&](std::string_view v) { AHeader.SetHost(std::string(v)); });
  IfPresent<TView>(AMembers.Process, [&](std::string_view v) { AHeader.SetApplication(std::string(v)); });
  IfPresent<TView>(AMembers.ProcessId, [&](std::string_view v) { AHeader.SetProcessID(std::string(v)); });
  IfPresent<TView>(AMembers.Text, [&](std::string_view v) { AText = v; });
  IfPresent<TView>(AMembers.StructuredData, [&](std::string_view v) { AStructuredData.SetEncodedData(v); });
}

} // namespace

// ---- TDestinationHost ----

TJSONObject TDestinationHost::ToJSONObject() const {
  TJSONObject object;
  object.AddPair("name", FName).AddPair("host", FHost).AddNumber("port", FPort);
  return object;
}

void TDestinationHost::FromJSONObject(const TJSONObject &AValue) {
  ReadDestination(TJSONTreeObjectView(AValue), *this);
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

void TPriority::FromJSONObject(const TJSONObject &AValue) {
  static constexpr std::array<std::string_view, 2> keys = {"facility", "severity"};
  const auto [facility, severity] = FindMembers(TJSONTreeObjectView(AValue), keys);
  ReadFacilitySeverity<TJSONTreeObjectView>(facility, severity, *this);
}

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

std::string TBaseSysLogMessage::AsJSONString() const { return ToJSONObject().ToJSON(); }

void TBaseSysLogMessage::SetAsJSONString(const std::string &AValue) {
  FromJSONObject(TJSONObject::ParseJSONObject(AValue));
}

std::string TBaseSysLogMessage::AsJSONFileString() const { return ToJSONFileObject().ToJSON(); }

void TBaseSysLogMessage::SetAsJSONFileString(const std::string &AValue) {
  FromJSONFileObject(TJSONObject::ParseJSONObject(AValue));
}

template <class TObject>
std::unique_ptr<TBaseSysLogMessage>
TBaseSysLogMessage::CreateFrom(const TObject &AObject, std::vector<TDestinationHost> *ADestinations) {
  static constexpr std::array<std::string_view, 1> keys = {"type"};
  const auto [type] = FindMembers(AObject, keys);
  bool ietf = false;
  IfPresent<TObject>(type, [&](std::string_view v) { ietf = IsMessageType(v, smtIETF); });
  if (ietf) {
    auto result = std::make_unique<TIETFSysLogMessage>();
    result->ReadWireForm(AObject, ADestinations);
    return result;
  }
  std::unique_ptr<TBSDSysLogMessage> result(new TBSDSysLogMessage(TBSDSysLogMessage::TUnstamped()));
  if (!result->ReadWireForm(AObject, ADestinations))
    result->SetTimeStamp(NotSetTimeStamp);
  return result;
}

std::unique_ptr<TBaseSysLogMessage> TBaseSysLogMessage::CreateFromJSONObject(const TJSONObject &AValue) {
  return CreateFrom(TJSONTreeObjectView(AValue));
}

std::unique_ptr<TBaseSysLogMessage> TBaseSysLogMessage::CreateFromSetElement(TJSONSetReader &AReader,
                                                                             size_t AIndex) {
  TJSONDomObjectView object;
  if (AReader.FastObject(AIndex, object))
    return CreateFrom(object);
  return CreateFromJSONObject(AReader.Element(AIndex).AsObject());
}

std::unique_ptr<TBaseSysLogMessage>
TBaseSysLogMessage::CreateFromSetElement(TJSONSetReader &AReader, size_t AIndex,
                                         std::vector<TDestinationHost> &ADestinations) {
  TJSONDomObjectView object;
  if (AReader.FastObject(AIndex, object))
    return CreateFrom(object, &ADestinations);
  return CreateFrom(TJSONTreeObjectView(AReader.Element(AIndex).AsObject()), &ADestinations);
}

// ---- TBSDSysLogMessage ----

std::unique_ptr<TBSDSysLogMessage> TBSDSysLogMessage::GetFromJSONObject(const TJSONObject &AJSONObject) {
  auto result = std::make_unique<TBSDSysLogMessage>();
  result->FromJSONObject(AJSONObject);
  return result;
}

TJSONObject TBSDSysLogMessage::ToJSONObject() const {
  TJSONObject object;
  object.AddPair("type", MessageTypeToString(FSendMessageOnly ? smtTXT : smtBSD))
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
  object.AddPair("type", MessageTypeToString(FSendMessageOnly ? smtTXT : smtBSD))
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
  ReadWireForm(TJSONTreeObjectView(AValue));
}

template <class TObject>
bool TBSDSysLogMessage::ReadWireForm(const TObject &AValue, std::vector<TDestinationHost> *ADestinations) {
  static constexpr std::array<std::string_view, 10> keys = {"type",    "facility", "severity",  "timeStamp",
                                                            "host",    "process",  "processId", "text",
                                                            "framing", "sendTo"};
  const auto [type, facility, severity, timeStamp, host, process, processId, text, framing, sendTo] =
      FindMembers(AValue, keys);
  FSendMessageOnly = ReadBSDType<TObject>(type);
  ReadFacilitySeverity<TObject>(facility, severity, FPriority);
  bool stamped = false;
  IfPresent<TObject>(timeStamp, [&](std::string_view v) {
    if (auto local = RecordStringToDateTime(v)) {
      SetTimeStamp(*local);
      stamped = true;
    }
  });
  IfPresent<TObject>(host, [&](std::string_view v) { FHeader.SetHost(std::string(v)); });
  IfPresent<TObject>(process, [&](std::string_view v) { FProcess = v; });
  if (processId)
    FProcessID = TObject::IntOr(processId, 0);
  IfPresent<TObject>(text, [&](std::string_view v) { FText = v; });
  IfPresent<TObject>(framing, [&](std::string_view v) {
    CheckFraming(v);
    FFraming = v;
  });
  ReadDestinations<TObject>(sendTo, FSendTo, ADestinations);
  return stamped;
}

void TBSDSysLogMessage::FromJSONFileObject(const TJSONObject &AValue) {
  ReadFileForm(TJSONTreeObjectView(AValue));
}

template <class TObject> void TBSDSysLogMessage::ReadFileForm(const TObject &AValue) {
  static constexpr std::array<std::string_view, 8> keys = {"type", "facility", "severity",  "timeStamp",
                                                           "host", "process",  "processId", "text"};
  const auto [type, facility, severity, timeStamp, host, process, processId, text] =
      FindMembers(AValue, keys);
  FSendMessageOnly = ReadBSDType<TObject>(type);
  ReadFacilitySeverity<TObject>(facility, severity, FPriority);
  IfPresent<TObject>(timeStamp, [&](std::string_view v) {
    if (auto utc = TryISOToUTC(v))
      FHeader.SetUTCTimeStamp(*utc);
  });
  IfPresent<TObject>(host, [&](std::string_view v) { FHeader.SetHost(std::string(v)); });
  IfPresent<TObject>(process, [&](std::string_view v) { FProcess = v; });
  if (processId)
    FProcessID = TObject::IntOr(processId, 0);
  IfPresent<TObject>(text, [&](std::string_view v) { FText = v; });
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
  object.AddPair("type", MessageTypeToString(smtIETF))
      .AddPair("facility", FacilityString())
      .AddPair("severity", SeverityString());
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
  object.AddPair("type", MessageTypeToString(smtIETF))
      .AddPair("facility", FacilityString())
      .AddPair("severity", SeverityString());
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
  ReadWireForm(TJSONTreeObjectView(AValue));
}

template <class TObject>
void TIETFSysLogMessage::ReadWireForm(const TObject &AValue, std::vector<TDestinationHost> *ADestinations) {
  static constexpr std::array<std::string_view, 15> keys = {
      "type", "facility", "severity",  "version",        "messageId", "timeStamp", "offsetHour", "offsetMin",
      "host", "process",  "processId", "structuredData", "text",      "framing",   "sendTo"};
  const auto [type, facility, severity, version, messageId, timeStamp, offsetHourValue, offsetMinValue, host,
              process, processId, structuredData, text, framing, sendTo] = FindMembers(AValue, keys);
  ReadIETFMembers<TObject>({type, facility, severity, version, messageId, timeStamp, host, process, processId,
                            structuredData, text},
                           RecordStringToDateTime, FPriority, FHeader, FStructuredData, FText);
  int32_t offsetHour = 0;
  int32_t offsetMin = 0;
  if (offsetHourValue)
    offsetHour = TObject::IntOr(offsetHourValue, 0);
  if (offsetMinValue)
    offsetMin = TObject::IntOr(offsetMinValue, 0);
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
  IfPresent<TObject>(framing, [&](std::string_view v) {
    CheckFraming(v);
    FFraming = v;
  });
  ReadDestinations<TObject>(sendTo, FSendTo, ADestinations);
}

void TIETFSysLogMessage::FromJSONFileObject(const TJSONObject &AValue) {
  ReadFileForm(TJSONTreeObjectView(AValue));
}

template <class TObject> void TIETFSysLogMessage::ReadFileForm(const TObject &AValue) {
  static constexpr std::array<std::string_view, 11> keys = {
      "type", "facility", "severity",  "version",        "messageId", "timeStamp",
      "host", "process",  "processId", "structuredData", "text"};
  const auto [type, facility, severity, version, messageId, timeStamp, host, process, processId,
              structuredData, text] = FindMembers(AValue, keys);
  ReadIETFMembers<TObject>({type, facility, severity, version, messageId, timeStamp, host, process, processId,
                            structuredData, text},
                           TryISOToUTC, FPriority, FHeader, FStructuredData, FText);
}
