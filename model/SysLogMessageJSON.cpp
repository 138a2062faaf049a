// The JSON forms of messages, destinations and priorities.
#include "model/SysLogMessage.h"

#include "model/json/JsonDomObjectView.h"
#include "model/json/JsonObjectView.h"
#include "model/json/JsonSetReader.h"

#include "foundation/Format.h"
#include "model/RecordText.h"

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

// A message's destinations, as TBaseSysLogMessage keeps them.
using TSendToList = TOwningList<TDestinationHost, TIndexFault::Argument>;

// "version" and "processId" are texts that travel as number tokens when they
// are numbers; any other text goes as a string so the document stays JSON.
void AddNumberOrString(TJSONObject &AObject, const char *AKey, const std::string &AText) {
  if (TJSONNumber::IsNumberText(AText))
    AObject.AddPair(AKey, TJSONNumber::FromText(AText));
  else
    AObject.AddPair(AKey, AText);
}

// A member's value text; an array or an object has none, and is refused
// naming the field rather than read as the empty text.
template <class TView>
decltype(auto) ValueText(const typename TView::TMember &AValue, std::string_view AField) {
  if (TView::IsContainer(AValue))
    throw ESyslogParseError(Format("%s is an array or an object, not a value", std::string(AField)));
  return TView::Text(AValue);
}

// Applies the value text through ASet when the member was present.
template <class TView, class F>
void IfPresent(const typename TView::TMember &AValue, std::string_view AField, F &&ASet) {
  if (AValue)
    ASet(std::string_view(ValueText<TView>(AValue, AField)));
}

// The text a number reader takes of a member: its value text, or "null" for
// null, whose value text is empty: a refusal then shows the value as the
// client gave it (port "null", as recordtext::NumberText gives it of a tree's
// value), not as "".
template <class TView>
std::string NumberValueText(const typename TView::TMember &AValue, std::string_view AField) {
  if (TView::IsNull(AValue))
    return "null";
  return std::string(std::string_view(ValueText<TView>(AValue, AField)));
}

// Applies a member's text as given (NumberValueText: "null" for null) through
// ASet when the member was present: for a reader that refuses the empty text,
// such as a number's, a name's or a time stamp's, so that its refusal shows
// null.
template <class TView, class F>
void IfPresentAsGiven(const typename TView::TMember &AValue, std::string_view AField, F &&ASet) {
  if (AValue && TView::IsNull(AValue))
    ASet(std::string_view("null"));
  else
    IfPresent<TView>(AValue, AField, std::forward<F>(ASet));
}

// A name that is not in the table is refused with the field: read as
// LocalUseSeven or Debug, the message would go out with another priority.
template <class TView>
void ReadFacilitySeverity(const typename TView::TMember &AFacility, const typename TView::TMember &ASeverity,
                          TPriority &APriority) {
  IfPresentAsGiven<TView>(AFacility, "facility", [&](std::string_view v) {
    TSyslogFacility facility = sfLocalUseSeven;
    if (!TryStringToFacility(v, facility))
      throw ESyslogParseError(Format("facility \"%s\" is no facility name", std::string(v)));
    APriority.SetFacility(facility);
  });
  IfPresentAsGiven<TView>(ASeverity, "severity", [&](std::string_view v) {
    TSyslogSeverity severity = slDebug;
    if (!TryStringToSeverity(v, severity))
      throw ESyslogParseError(Format("severity \"%s\" is no severity name", std::string(v)));
    APriority.SetSeverity(severity);
  });
}

template <class TView> void ReadDestination(const TView &AObject, TDestinationHost &ADestination) {
  static constexpr std::array<std::string_view, 3> keys = {"name", "host", "port"};
  const auto [name, host, port] = FindMembers(AObject, keys);
  IfPresent<TView>(name, "name", [&](std::string_view v) { ADestination.SetName(std::string(v)); });
  IfPresent<TView>(host, "host", [&](std::string_view v) { ADestination.SetHost(std::string(v)); });
  // A port outside 1 to 65535 is refused: cut to 16 bits, the message would
  // reach another receiver than the one named.
  IfPresentAsGiven<TView>(port, "port",
                          [&](std::string_view v) { ADestination.SetPort(recordtext::ReadPort("port", v)); });
}

// Empties ASendTo, then appends a destination for every element of the "sendTo"
// array AValue (nothing more when it is absent). A value that is not an array,
// or an element that is not an object, is an invalid cast; what was appended
// before it stays.
template <class TView> void ReadDestinations(const typename TView::TMember &AValue, TSendToList &ASendTo) {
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
void ReadDestinations(const typename TView::TMember &AValue, TSendToList &ASendTo,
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
  IfPresent<TView>(AType, "type", [&](std::string_view v) {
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
  IfPresent<TView>(AType, "type", [](std::string_view v) {
    if (!IsMessageType(v, smtIETF))
      throw ESyslogParseError(Format("Invalid Message Type %s", std::string(v)));
  });
}

// What follows the members both forms share: the wire form's framing and
// destinations, or the file form's category.
template <class TView>
void ReadFormTail(TJSONForm AForm, const typename TView::TMember &AFraming,
                  const typename TView::TMember &ASendTo, const typename TView::TMember &ACategory,
                  TBaseSysLogMessage &AMessage, TSendToList &ASendToList,
                  std::vector<TDestinationHost> *ADestinations) {
  if (AForm == TJSONForm::File) {
    IfPresent<TView>(ACategory, "category",
                     [&](std::string_view v) { AMessage.SetCategory(std::string(v)); });
    return;
  }
  IfPresent<TView>(AFraming, "framing", [&](std::string_view v) {
    CheckFraming(v);
    AMessage.SetFraming(std::string(v));
  });
  ReadDestinations<TView>(ASendTo, ASendToList, ADestinations);
}

// The wire form writes a time stamp as a record text (a BSD message's local
// time, an IETF message's UTC), the file form the UTC instant in ISO 8601.
void WriteTimeStamp(TJSONObject &AObject, TJSONForm AForm, TDateTime AWireValue, TDateTime AUTCValue) {
  AObject.AddPair("timeStamp", AForm == TJSONForm::Wire ? DateTimeToRecordString(AWireValue)
                                                        : DateTimeToISOUTCString(AUTCValue));
}

// The members both forms write alike, in their order, up to the text; the
// file form goes on with the category, the wire form with the framing and the
// destinations.
TJSONObject BSDMembers(const TBSDSysLogMessage &AMessage, TJSONForm AForm) {
  TJSONObject object;
  object.AddPair("type", MessageTypeToString(AMessage.SendMessageOnly() ? smtTXT : smtBSD))
      .AddPair("facility", AMessage.FacilityString())
      .AddPair("severity", AMessage.SeverityString());
  WriteTimeStamp(object, AForm, AMessage.TimeStamp(), AMessage.Header().UTCTimeStamp());
  object.AddPair("host", AMessage.Host())
      .AddPair("process", AMessage.Process())
      .AddNumber("processId", AMessage.ProcessID())
      .AddPair("text", AMessage.MessageContent());
  return object;
}

TJSONObject IETFMembers(const TIETFSysLogMessage &AMessage, TJSONForm AForm) {
  const TIETFSyslogHeader &header = AMessage.Header();
  // An offset between -00:59 and -00:01 has no hours to carry its sign, so the
  // minutes carry it; otherwise the minutes are written without sign.
  const int64_t totalMinutes = header.UTCOffset().TotalMinutes();
  const int64_t offsetHour = totalMinutes / 60;
  const int64_t offsetMin = offsetHour == 0 ? totalMinutes % 60 : std::llabs(totalMinutes % 60);
  TJSONObject object;
  object.AddPair("type", MessageTypeToString(smtIETF))
      .AddPair("facility", AMessage.FacilityString())
      .AddPair("severity", AMessage.SeverityString());
  AddNumberOrString(object, "version", header.Version());
  object.AddPair("messageId", header.MessageID());
  WriteTimeStamp(object, AForm, header.UTCTimeStamp(), header.UTCTimeStamp());
  object.AddNumber("offsetHour", offsetHour)
      .AddNumber("offsetMin", offsetMin)
      .AddPair("host", header.Host())
      .AddPair("process", header.Application());
  AddNumberOrString(object, "processId", header.ProcessID());
  object.AddPair("structuredData", AMessage.StructuredData().EncodedData())
      .AddPair("text", AMessage.MessageContent());
  return object;
}

} // namespace

// ---- TDestinationHost ----

TJSONObject TDestinationHost::ToJSONObject() const {
  TJSONObject object;
  object.AddPair("name", FName).AddPair("host", FHost);
  // A destination without a port (0, no port at all) is written without one:
  // the readers take 1 to 65535 only, and a missing port reads back as 0.
  if (FPort != 0)
    object.AddNumber("port", FPort);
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
  IfPresent<TObject>(type, "type", [&](std::string_view v) { ietf = IsMessageType(v, smtIETF); });
  if (ietf) {
    auto result = std::make_unique<TIETFSysLogMessage>();
    result->ReadJSONForm(AObject, TJSONForm::Wire, ADestinations);
    return result;
  }
  std::unique_ptr<TBSDSysLogMessage> result(new TBSDSysLogMessage(TBSDSysLogMessage::TUnstamped()));
  if (!result->ReadJSONForm(AObject, TJSONForm::Wire, ADestinations))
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
  TJSONObject object = BSDMembers(*this, TJSONForm::Wire);
  object.AddPair("framing", FFraming);
  WriteSendTo(object);
  return object;
}

TJSONObject TBSDSysLogMessage::ToJSONFileObject() const {
  TJSONObject object = BSDMembers(*this, TJSONForm::File);
  object.AddPair("category", FCategory);
  return object;
}

void TBSDSysLogMessage::FromJSONObject(const TJSONObject &AValue) {
  ReadJSONForm(TJSONTreeObjectView(AValue), TJSONForm::Wire);
}

void TBSDSysLogMessage::FromJSONFileObject(const TJSONObject &AValue) {
  ReadJSONForm(TJSONTreeObjectView(AValue), TJSONForm::File);
}

template <class TObject>
bool TBSDSysLogMessage::ReadJSONForm(const TObject &AValue, TJSONForm AForm,
                                     std::vector<TDestinationHost> *ADestinations) {
  static constexpr std::array<std::string_view, 11> keys = {"type",    "facility", "severity",  "timeStamp",
                                                            "host",    "process",  "processId", "text",
                                                            "framing", "sendTo",   "category"};
  const auto [type, facility, severity, timeStamp, host, process, processId, text, framing, sendTo,
              category] = FindMembers(AValue, keys);
  FSendMessageOnly = ReadBSDType<TObject>(type);
  ReadFacilitySeverity<TObject>(facility, severity, FPriority);
  bool stamped = false;
  IfPresentAsGiven<TObject>(timeStamp, "timeStamp", [&](std::string_view v) {
    // The wire form holds the local time, the file form the UTC instant.
    if (AForm == TJSONForm::Wire)
      FHeader.SetUTCTimeStamp(recordtext::LocalInstant("timeStamp", v, v.substr(0, 10),
                                                       recordtext::ReadRecordDateTime("timeStamp", v)));
    else
      FHeader.SetUTCTimeStamp(recordtext::ReadISOTimeStamp("timeStamp", v).UTC);
    stamped = true;
  });
  IfPresent<TObject>(host, "host", [&](std::string_view v) { FHeader.SetHost(std::string(v)); });
  IfPresent<TObject>(process, "process", [&](std::string_view v) { FProcess = v; });
  IfPresentAsGiven<TObject>(processId, "processId",
                            [&](std::string_view v) { FProcessID = recordtext::ReadInt32("processId", v); });
  IfPresent<TObject>(text, "text", [&](std::string_view v) { FText = v; });
  ReadFormTail<TObject>(AForm, framing, sendTo, category, *this, FSendTo, ADestinations);
  return stamped;
}

// ---- TIETFSysLogMessage ----

std::unique_ptr<TIETFSysLogMessage> TIETFSysLogMessage::GetFromJSONObject(const TJSONObject &AJSONObject) {
  auto result = std::make_unique<TIETFSysLogMessage>();
  result->FromJSONObject(AJSONObject);
  return result;
}

TJSONObject TIETFSysLogMessage::ToJSONObject() const {
  TJSONObject object = IETFMembers(*this, TJSONForm::Wire);
  object.AddPair("framing", FFraming);
  WriteSendTo(object);
  return object;
}

TJSONObject TIETFSysLogMessage::ToJSONFileObject() const {
  TJSONObject object = IETFMembers(*this, TJSONForm::File);
  object.AddPair("category", FCategory);
  return object;
}

void TIETFSysLogMessage::FromJSONObject(const TJSONObject &AValue) {
  ReadJSONForm(TJSONTreeObjectView(AValue), TJSONForm::Wire);
}

void TIETFSysLogMessage::FromJSONFileObject(const TJSONObject &AValue) {
  ReadJSONForm(TJSONTreeObjectView(AValue), TJSONForm::File);
}

template <class TObject>
void TIETFSysLogMessage::ReadJSONForm(const TObject &AValue, TJSONForm AForm,
                                      std::vector<TDestinationHost> *ADestinations) {
  static constexpr std::array<std::string_view, 16> keys = {
      "type", "facility", "severity",  "version",        "messageId", "timeStamp", "offsetHour", "offsetMin",
      "host", "process",  "processId", "structuredData", "text",      "framing",   "sendTo",     "category"};
  const auto [type, facility, severity, version, messageId, timeStamp, offsetHour, offsetMin, host, process,
              processId, structuredData, text, framing, sendTo, category] = FindMembers(AValue, keys);
  CheckIETFType<TObject>(type);
  ReadFacilitySeverity<TObject>(facility, severity, FPriority);
  IfPresent<TObject>(version, "version", [&](std::string_view v) { FHeader.SetVersion(std::string(v)); });
  IfPresent<TObject>(messageId, "messageId",
                     [&](std::string_view v) { FHeader.SetMessageID(std::string(v)); });
  // The wire form holds the UTC time stamp as a record text; the file form an
  // ISO 8601 text, whose own offset is the message's unless the offset members
  // say it.
  std::optional<TTimeSpan> textOffset;
  if (timeStamp) {
    IfPresentAsGiven<TObject>(timeStamp, "timeStamp", [&](std::string_view v) {
      if (AForm == TJSONForm::Wire) {
        FHeader.SetUTCTimeStamp(recordtext::ReadRecordDateTime("timeStamp", v));
        return;
      }
      const recordtext::TISOTimeStamp stamp = recordtext::ReadISOTimeStamp("timeStamp", v);
      FHeader.SetUTCTimeStamp(stamp.UTC);
      textOffset = stamp.Offset;
    });
  } else {
    FHeader.SetUTCTimeStamp(NowUTC());
  }
  if (offsetHour || offsetMin) {
    const std::string hours = offsetHour ? NumberValueText<TObject>(offsetHour, "offsetHour") : "0";
    const std::string minutes = offsetMin ? NumberValueText<TObject>(offsetMin, "offsetMin") : "0";
    const TTimeSpan offset = recordtext::ReadOffset("offsetHour", hours, "offsetMin", minutes);
    // A file's time stamp written at another offset than the members name
    // would leave it open which one the message has.
    if (textOffset && textOffset->Ticks != 0 && textOffset->Ticks != offset.Ticks)
      throw ESyslogParseError(Format("timeStamp \"%s\" is written at another offset than offsetHour %s and "
                                     "offsetMin %s",
                                     std::string(ValueText<TObject>(timeStamp, "timeStamp")), hours,
                                     minutes));
    FHeader.SetUTCOffset(offset);
  } else if (textOffset) {
    FHeader.SetUTCOffset(*textOffset);
  }
  IfPresent<TObject>(host, "host", [&](std::string_view v) { FHeader.SetHost(std::string(v)); });
  IfPresent<TObject>(process, "process", [&](std::string_view v) { FHeader.SetApplication(std::string(v)); });
  IfPresent<TObject>(processId, "processId",
                     [&](std::string_view v) { FHeader.SetProcessID(std::string(v)); });
  IfPresent<TObject>(text, "text", [&](std::string_view v) { FText = v; });
  IfPresent<TObject>(structuredData, "structuredData",
                     [&](std::string_view v) { FStructuredData.SetEncodedData(v); });
  ReadFormTail<TObject>(AForm, framing, sendTo, category, *this, FSendTo, ADestinations);
}
