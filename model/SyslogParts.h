#pragma once
// The parts a syslog message is assembled from: its priority, the BSD and IETF
// headers (host and a time stamp kept in UTC), the structured data of IETF
// messages and the destinations a message is to be sent to. The messages
// themselves are in SysLogMessage.h.
#include "foundation/platform/DateTime.h"
#include "model/OwningList.h"
#include "model/SyslogGlobal.h"
#include "model/json/Json.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// An index outside a list: "List index out of bounds (%d)".
class EListError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A message text, header or record that does not read ("Invlaid Priority: %s",
// "Invalid Syslog PRI: %d", "Invlaid Month: %s", "Invalid header: %s",
// "Invalid Message Type %s", ...). Time stamp fields that are not numbers or no
// date raise EConvertError instead.
class ESyslogParseError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// An index argument outside its range: "Argument out of range".
class EArgumentOutOfRangeException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A time stamp below zero is "not set": the message takes the time at which its
// wire text is built. The editors write this value.
inline constexpr TDateTime NotSetTimeStamp = -2.0;

// The time stamp text of the message records and of the JSON wire form,
// "YYYY-MM-DD hh:nn:ss.zzz".
std::string DateTimeToRecordString(TDateTime AValue);
// recordtext::ReadRecordDateTime (model/RecordText.h) reads it exactly.
// The ISO 8601 time stamp of an instant as presented at an offset from UTC:
// "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3dZ" for offset 0, otherwise the wall-clock
// time at that offset followed by "+hh:mm" or "-hh:mm".
std::string DateTimeToISOString(TDateTime AUTCValue, TTimeSpan AOffset);
// "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3dZ" of a UTC value.
std::string DateTimeToISOUTCString(TDateTime AUTCValue);

// One place to send a message to.
class TDestinationHost {
public:
  TDestinationHost() = default;
  TDestinationHost(std::string AName, std::string AHost, uint16_t APort);
  // Copy of ADestinationHost; null gives empty name and host and port 0.
  explicit TDestinationHost(const TDestinationHost *ADestinationHost);
  TDestinationHost(const TDestinationHost &) = default;
  TDestinationHost &operator=(const TDestinationHost &) = default;

  const std::string &Name() const { return FName; }
  void SetName(std::string AValue) { FName = std::move(AValue); }
  const std::string &Host() const { return FHost; }
  void SetHost(std::string AValue) { FHost = std::move(AValue); }
  uint16_t Port() const { return FPort; }
  void SetPort(uint16_t AValue) { FPort = AValue; }

  // {"name":..., "host":..., "port":<number>}; no "port" while it is 0 (none).
  TJSONObject ToJSONObject() const;
  // Applies the keys present; "port" is a whole number from 1 to 65535
  // (recordtext::ReadPort), given as a number or a text of digits; anything
  // else raises recordtext::EFieldValueError naming "port" and the value.
  void FromJSONObject(const TJSONObject &AValue);
  static std::unique_ptr<TDestinationHost> GetFromJSONObject(const TJSONObject &AValue);
  std::string AsJSONString() const;

private:
  std::string FName;
  std::string FHost;
  uint16_t FPort = 0;
};

// Facility and severity, rendered as the PRI number.
class TPriority {
public:
  TPriority() = default; // sfLocalUseSeven, slDebug
  explicit TPriority(const TPriority *APriority);
  // Raises "Invalid Syslog PRI: %d" above 191.
  explicit TPriority(TSyslogPRI APriority);
  TPriority(TSyslogFacility AFacility, TSyslogSeverity ASeverity);
  TPriority(const TPriority &) = default;
  TPriority &operator=(const TPriority &) = default;

  TSyslogFacility Facility() const { return FFacility; }
  void SetFacility(TSyslogFacility AValue) { FFacility = AValue; }
  TSyslogSeverity Severity() const { return FSeverity; }
  void SetSeverity(TSyslogSeverity AValue) { FSeverity = AValue; }
  std::string FacilityString() const { return FacilityToString(FFacility); }
  std::string SeverityString() const { return SeverityToString(FSeverity); }

  // Splits a PRI value into facility and severity; raises "Invalid Syslog PRI: %d"
  // (changing nothing) for a value outside 0..191.
  void SetPriority(int AValue);
  // "<%d>" with parentheses, "%d" without.
  std::string ToString(bool AIncludeParentheses) const;
  // The same text appended to AOut.
  void AppendTo(std::string &AOut, bool AIncludeParentheses) const;

  // {"facility":<name>, "severity":<name>}
  TJSONObject ToJSONObject() const;
  void FromJSONObject(const TJSONObject &AValue);
  static std::unique_ptr<TPriority> GetFromJSONObject(const TJSONObject &AJSONObject);
  std::string AsJSONString() const;

private:
  TSyslogFacility FFacility = sfLocalUseSeven;
  TSyslogSeverity FSeverity = slDebug;
};

// Host and time stamp common to both header forms. The time stamp is stored in UTC.
class TSyslogHeader {
public:
  virtual ~TSyslogHeader() = default;

  const std::string &Host() const { return FHost; }
  void SetHost(std::string AValue) { FHost = std::move(AValue); }
  TDateTime UTCTimeStamp() const { return FUTCTimeStamp; }
  void SetUTCTimeStamp(TDateTime AValue) { FUTCTimeStamp = AValue; }
  // Local time computed from the UTC value (the value unchanged when it cannot
  // be converted); the setter converts local time to UTC and stores it.
  virtual TDateTime TimeStamp() const;
  virtual void SetTimeStamp(TDateTime AValue);

protected:
  TSyslogHeader() = default;
  TSyslogHeader(const TSyslogHeader &) = default;
  TSyslogHeader &operator=(const TSyslogHeader &) = default;

  std::string FHost;
  TDateTime FUTCTimeStamp = 0;
};

// RFC 3164 TIMESTAMP and HOSTNAME.
class TBSDSyslogHeader : public TSyslogHeader {
public:
  // Host empty, time stamp not set.
  TBSDSyslogHeader();
  // Copies Host and the UTC value; null gives the defaults.
  explicit TBSDSyslogHeader(const TBSDSyslogHeader *ABSDSyslogHeader);
  // ATimeStamp is local time.
  TBSDSyslogHeader(std::string AHost, TDateTime ATimeStamp);
  // Host empty, the UTC time stamp AUTCTimeStamp as it stands: no look-up of
  // the zone for a time stamp that is to be replaced at once.
  struct TAtUTC {
    TDateTime UTCTimeStamp;
  };
  explicit TBSDSyslogHeader(TAtUTC AUTC);
  TBSDSyslogHeader(const TBSDSyslogHeader &) = default;
  TBSDSyslogHeader &operator=(const TBSDSyslogHeader &) = default;

  // "Mmm dd hh:nn:ss host" (day right-aligned in two characters); a time stamp
  // that is not set gives the current local time.
  std::string ToString() const;
  // The same text appended to AOut.
  void AppendTo(std::string &AOut) const;
};

// RFC 5424 VERSION, TIMESTAMP (UTC with the offset it is presented at),
// HOSTNAME, APP-NAME, PROCID and MSGID.
class TIETFSyslogHeader : public TSyslogHeader {
public:
  // Host "-", the current UTC time, offset 0, version "1", the other fields "-".
  TIETFSyslogHeader();
  // Copies every field; null gives the defaults.
  explicit TIETFSyslogHeader(const TIETFSyslogHeader *AIETFSyslogHeader);
  TIETFSyslogHeader(std::string AVersion, TDateTime AUTCTimeStamp, TTimeSpan AUTCOffset, std::string AHost,
                    std::string AApplication, std::string AProcessID, std::string AMessageID);
  // The defaults with the local zone's current offset, then parses AHeaderString.
  explicit TIETFSyslogHeader(const std::string &AHeaderString);
  TIETFSyslogHeader(const TIETFSyslogHeader &) = default;
  TIETFSyslogHeader &operator=(const TIETFSyslogHeader &) = default;

  const std::string &Version() const { return FVersion; }
  void SetVersion(std::string AValue) { FVersion = std::move(AValue); }
  const std::string &Application() const { return FApplication; }
  void SetApplication(std::string AValue) { FApplication = std::move(AValue); }
  const std::string &ProcessID() const { return FProcessID; }
  void SetProcessID(std::string AValue) { FProcessID = std::move(AValue); }
  const std::string &MessageID() const { return FMessageID; }
  void SetMessageID(std::string AValue) { FMessageID = std::move(AValue); }
  TTimeSpan UTCOffset() const { return FUTCOffset; }
  void SetUTCOffset(TTimeSpan AValue) { FUTCOffset = AValue; }

  // For the IETF header the time stamp is the UTC value itself.
  TDateTime TimeStamp() const override { return FUTCTimeStamp; }
  void SetTimeStamp(TDateTime AValue) override { FUTCTimeStamp = AValue; }

  // "1 2003-10-11T22:14:15.003Z host app procid msgid"; with a non-zero offset
  // the wall-clock time at that offset and "+hh:mm" / "-hh:mm". An empty host,
  // application, process id or message id is written as the NILVALUE "-"; the
  // field itself keeps what was stored.
  std::string ToString() const;
  // The same text appended to AOut.
  void AppendTo(std::string &AOut) const;
  std::string EncodedValue() const { return ToString(); }
  // Parses a header text of exactly six items, each ended by a single blank
  // (no quoting: a double quote is part of its item); raises "Invalid header: %s"
  // (changing nothing) otherwise. The time stamp is read as RFC 5424 writes it
  // (recordtext::ReadISOTimeStamp): one that is not, the NILVALUE "-" among
  // them, raises EFieldValueError naming "timeStamp" (the other fields then
  // already set).
  void SetEncodedValue(std::string_view AValue);

private:
  std::string FVersion = "1";
  std::string FApplication = "-";
  std::string FProcessID = "-";
  std::string FMessageID = "-";
  TTimeSpan FUTCOffset{};
};

// One SD-ELEMENT: an SD-ID and its parameters in order (a name may repeat).
class TStructuredData {
public:
  TStructuredData() = default;
  // Copy of AStructuredData; null gives an empty element.
  explicit TStructuredData(const TStructuredData *AStructuredData);
  TStructuredData(const TStructuredData &) = default;
  TStructuredData &operator=(const TStructuredData &) = default;
  bool operator==(const TStructuredData &) const = default;

  int Count() const { return static_cast<int>(FParamNames.size()); }
  const std::string &Name() const { return FName; }
  void SetName(std::string AValue) { FName = std::move(AValue); }
  // What follows the "@" of a private SD-ID, kept as written ("32473",
  // "32473.1.2", "0"); empty for a registered SD-ID, which has no "@".
  const std::string &Enterprise() const { return FEnterprise; }
  void SetEnterprise(std::string AValue) { FEnterprise = std::move(AValue); }
  // EListError for an index outside 0..Count-1.
  const std::string &GetParamName(int AIndex) const;
  const std::string &GetParamValue(int AIndex) const;

  void AddDataPair(const std::string &AName, const std::string &AValue);
  // Name and enterprise empty, no parameters.
  void Clear();

  // "name" or "name@enterprise"; the setter splits at the first "@" and
  // leaves the parameters alone.
  std::string ID() const;
  void SetID(const std::string &AValue);
  // '[id name="value" ...]' with the values escaped; the setter reads such a
  // text whole (StructuredDataReader.h) or raises EStructuredDataError,
  // changing nothing.
  std::string EncodedValue() const;
  void SetEncodedValue(std::string_view AValue);
  // 'name="value" name="value"' with the values escaped as in EncodedValue; the
  // setter reads such a List (blanks around the parameters are separators) and
  // replaces the parameters only, or raises EStructuredDataError.
  std::string NameValueList() const;
  void SetNameValueList(std::string_view AValue);
  // Drops the parameters; the SD-ID stays.
  void ClearParams();

  // PARAM-VALUE escapes: backslash, double quote and ']' get a backslash; the
  // reverse reads each backslash before one of those three as an escape, once.
  static std::string EscapeValue(std::string_view AValue);
  static std::string UnescapeValue(std::string_view AValue);

  // An RFC 5424 SD-NAME (an SD-ID or a parameter name): 1 to 32 printable
  // US-ASCII characters, none of '=', blank, ']' and '"'. A backslash is one:
  // it escapes only inside a parameter value.
  static bool IsSDName(std::string_view AText);
  // What may follow the "@" of a private SD-ID: the enterprise's number, with
  // the dotted parts of its own subtree when it uses them ("32473", "0",
  // "32473.1.2"); each part 0 or digits without a leading zero.
  static bool IsEnterprise(std::string_view AText);
  // Why the element cannot go out as RFC 5424 structured data, "" when it can:
  // its ID must be an SD-NAME (a name without '@', with "@" and an enterprise
  // when it has one, IsEnterprise) and every parameter name one. Values are escaped, so
  // any will do. The text names the fault, not the element's place.
  std::string Fault() const;
  bool IsValid() const { return Fault().empty(); }

private:
  std::string FName;
  std::string FEnterprise;
  std::vector<std::string> FParamNames;
  std::vector<std::string> FParamValues;
};

class TStructuredDataList;
// Why a message's structured data cannot be written as valid RFC 5424, ""
// when it can: the first element at fault by its 1-based place, and its fault
// ("element 2 has an empty SD-ID").
std::string StructuredDataFault(const TStructuredDataList &AList);

// The structured data of one IETF message: an owning list of elements.
class TStructuredDataList {
public:
  TStructuredDataList() = default;
  // Deep copy of AStructuredDataList; null gives an empty list.
  explicit TStructuredDataList(const TStructuredDataList *AStructuredDataList);
  TStructuredDataList(const TStructuredDataList &AOther) = default;
  TStructuredDataList &operator=(const TStructuredDataList &AOther) = default;
  TStructuredDataList(TStructuredDataList &&) noexcept = default;
  TStructuredDataList &operator=(TStructuredDataList &&) noexcept = default;

  int Count() const { return FList.Count(); }
  // EListError for an index outside 0..Count-1; the element stays the list's.
  TStructuredData &GetStructuredData(int AIndex);
  const TStructuredData &GetStructuredData(int AIndex) const;
  TStructuredData &operator[](int AIndex) { return GetStructuredData(AIndex); }
  const TStructuredData &operator[](int AIndex) const { return GetStructuredData(AIndex); }

  void Add(std::unique_ptr<TStructuredData> AStructuredData);
  void Clear() { FList.clear(); }

  // "-" when empty, else the elements' texts one after the other; an element
  // that is not valid RFC 5424 structured data (IsValid, only ever built field
  // by field) is left out, so what is written always reads back the same. The
  // setter reads such a text whole ("-" or an empty text give an empty list) or
  // raises EStructuredDataError with the element and the reason, changing
  // nothing (StructuredDataReader.h).
  std::string EncodedData() const;
  void SetEncodedData(std::string_view AValue);

private:
  TOwningList<TStructuredData, TIndexFault::ListIndex> FList;
};
