#pragma once
// A syslog message in its two forms: BSD (RFC 3164 style) and IETF (RFC 5424
// style). Each knows its wire text and parser, its '|'-separated text record and
// its JSON forms: the wire form (everything needed to send it, with framing and
// destinations) and the file form (the message alone with its category, time
// stamp as ISO 8601 UTC).
// Messages are owned through std::unique_ptr and copied only by Clone() or their
// copying constructors, which never take the send-to list.
#include "model/OwningList.h"
#include "model/SyslogParts.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TJSONSetReader;

enum class TSysLogMessageKind : uint8_t { BSD, IETF };

// Where a field of a wire text lay as its reader read it: the field's JSON key
// ("priority" for the PRI, which holds facility and severity) and its bytes from
// Begin up to End, the blank or colon that ends it included. The fields follow
// one another, so together they cover the whole text.
struct TWireField {
  std::string_view Key;
  size_t Begin = 0;
  size_t End = 0;
};
using TWireFields = std::vector<TWireField>;

// The two JSON forms of a message: the wire form (what the manager posts and
// the engine reads: time stamps as "YYYY-MM-DD hh:nn:ss.zzz", framing and
// destinations) and the file form (a ".json" message file's line: the time
// stamp in ISO 8601 UTC, the category).
enum class TJSONForm : uint8_t { Wire, File };

// The year of a BSD time stamp, whose texts carry none: the current local year,
// or for 29 February the nearest leap year at or before it.
int BSDTimeStampYear(int AMonth, int ADay);

class TBaseSysLogMessage {
public:
  virtual ~TBaseSysLogMessage() = default;
  TBaseSysLogMessage(const TBaseSysLogMessage &) = delete;
  TBaseSysLogMessage &operator=(const TBaseSysLogMessage &) = delete;

  virtual TSysLogMessageKind Kind() const = 0;

  TPriority &Priority() { return FPriority; }
  const TPriority &Priority() const { return FPriority; }
  TSyslogFacility Facility() const { return FPriority.Facility(); }
  void SetFacility(TSyslogFacility AValue) { FPriority.SetFacility(AValue); }
  TSyslogSeverity Severity() const { return FPriority.Severity(); }
  void SetSeverity(TSyslogSeverity AValue) { FPriority.SetSeverity(AValue); }
  std::string FacilityString() const { return FPriority.FacilityString(); }
  std::string SeverityString() const { return FPriority.SeverityString(); }

  // The message body (MSG).
  const std::string &MessageContent() const { return FText; }
  void SetMessageContent(const std::string &AValue) { FText = AValue; }
  const std::string &Category() const { return FCategory; }
  void SetCategory(const std::string &AValue) { FCategory = AValue; }
  // Set on the per-destination clones the engine sends.
  const std::string &DestinationHost() const { return FDestinationHost; }
  void SetDestinationHost(const std::string &AValue) { FDestinationHost = AValue; }
  uint16_t DestinationPort() const { return FDestinationPort; }
  void SetDestinationPort(uint16_t AValue) { FDestinationPort = AValue; }
  // Text-only: the sender puts MessageContent on the wire unchanged.
  bool SendMessageOnly() const { return FSendMessageOnly; }
  void SetSendMessageOnly(bool AValue) { FSendMessageOnly = AValue; }
  // "" (the receiver's own delimiter), "T" (octet counting) or a delimiter text
  // with literal backslashes ("\r\n", "\0", "\r", "\n").
  const std::string &Framing() const { return FFraming; }
  void SetFraming(const std::string &AValue) { FFraming = AValue; }

  // The destinations; the message owns them. Indexes outside 0..SendToCount-1
  // raise EArgumentOutOfRangeException.
  int SendToCount() const { return FSendTo.Count(); }
  TDestinationHost &GetSendTo(int AIndex);
  const TDestinationHost &GetSendTo(int AIndex) const;
  void SetSendTo(int AIndex, std::unique_ptr<TDestinationHost> AValue);
  void AddSendTo(std::unique_ptr<TDestinationHost> AValue);
  void DeleteSendTo(int AIndex);
  void ClearSendTo() { FSendTo.clear(); }

  virtual std::string Host() const = 0;
  virtual void SetHost(const std::string &AValue) = 0;
  // BSD: the process name (TAG); IETF: the APP-NAME.
  virtual std::string Process() const = 0;
  virtual void SetProcess(const std::string &AValue) = 0;
  // BSD: below zero means no process id. IETF: the PROCID as a number (0 when it
  // is not one); writing 0 or less stores "-".
  virtual int32_t ProcessID() const = 0;
  virtual void SetProcessID(int32_t AValue) = 0;
  // BSD: local time; IETF: UTC. Below zero: not set.
  virtual TDateTime TimeStamp() const = 0;
  virtual void SetTimeStamp(TDateTime AValue) = 0;
  virtual std::string TimeStampString() const = 0;
  // The wire text (PRI, header, for IETF the structured data, then the text);
  // the setter parses a wire text and raises on a malformed one, keeping what it
  // set before the failure.
  virtual std::string EncodedMessage() const = 0;
  // The wire text appended to AOut: a sender builds every message's text in one
  // buffer it keeps.
  virtual void AppendEncodedMessage(std::string &AOut) const { AOut += EncodedMessage(); }
  virtual void SetEncodedMessage(const std::string &AValue) = 0;
  // Parses as SetEncodedMessage does and says where each field of AValue lay,
  // in order; an optional field the text does not hold (a BSD process id) has
  // none. A line file's load compares the line with what the message writes
  // and names the field where they part.
  virtual TWireFields ReadEncodedMessage(const std::string &AValue) = 0;
  // The '|'-separated text record.
  virtual std::string ToString() const = 0;

  // JSON wire form and file form. The readers take every member as what its
  // field holds or raise ESyslogParseError naming the member and its value as
  // given (recordtext::EFieldValueError for a value): a member that is missing
  // leaves its field as it was; one given as an array or an object, or a value
  // that does not read, is never replaced by a default.
  virtual TJSONObject ToJSONObject() const = 0;
  virtual TJSONObject ToJSONFileObject() const = 0;
  virtual void FromJSONObject(const TJSONObject &AValue) = 0;
  virtual void FromJSONFileObject(const TJSONObject &AValue) = 0;
  // Compact ASCII JSON text of the wire / file form. The setters raise
  // EJSONParseError, changing nothing, for a text that is not a JSON object.
  std::string AsJSONString() const;
  void SetAsJSONString(const std::string &AValue);
  std::string AsJSONFileString() const;
  void SetAsJSONFileString(const std::string &AValue);

  // A copy made by the message's own class (no destinations).
  virtual std::unique_ptr<TBaseSysLogMessage> Clone() const = 0;

  // The message a wire-form object describes: IETF when "type" is exactly
  // "IETF", BSD in every other case ("type" missing included).
  static std::unique_ptr<TBaseSysLogMessage> CreateFromJSONObject(const TJSONObject &AValue);
  // The message element AIndex of AReader describes: what
  // CreateFromJSONObject(AReader.Element(AIndex).AsObject()) gives, read straight
  // from the parsed document when the reader's fast reader settled it.
  static std::unique_ptr<TBaseSysLogMessage> CreateFromSetElement(TJSONSetReader &AReader, size_t AIndex);
  // The same message with its "sendTo" destinations read into ADestinations
  // (emptied first) instead of its own list, which stays empty: whoever makes
  // one copy per destination reuses one list for a whole set.
  static std::unique_ptr<TBaseSysLogMessage>
  CreateFromSetElement(TJSONSetReader &AReader, size_t AIndex, std::vector<TDestinationHost> &ADestinations);

protected:
  TBaseSysLogMessage() = default;
  // Copies the base fields the copying constructors take (not the destinations).
  void CopyBaseFrom(const TBaseSysLogMessage &ASource);
  void WriteSendTo(TJSONObject &AObject) const;

  // The small fields first, together: the engine holds hundreds of thousands
  // of messages, and this keeps a BSD message within 256 bytes.
  TPriority FPriority;
  uint16_t FDestinationPort = 0;
  bool FSendMessageOnly = false;
  std::string FCategory;
  std::string FDestinationHost;
  std::string FText;
  std::string FFraming;
  TOwningList<TDestinationHost, TIndexFault::Argument> FSendTo;

private:
  // The JSON readers take any object view (model/json/JsonObjectView.h).
  template <class TObject>
  static std::unique_ptr<TBaseSysLogMessage>
  CreateFrom(const TObject &AObject, std::vector<TDestinationHost> *ADestinations = nullptr);
};

class TBSDSysLogMessage final : public TBaseSysLogMessage {
public:
  // PRI 191, host empty, time stamp not set, process empty, process id 0; a
  // non-empty AStringValue is read as a text record ("Invalid Message Type %s"
  // for a record of another type; an EFieldValueError for a DestinationPort
  // that is not a whole number from 0 to 65535).
  explicit TBSDSysLogMessage(const std::string &AStringValue = std::string());
  // A copy of ASysLogMessage without its destinations; null gives the defaults.
  explicit TBSDSysLogMessage(const TBSDSysLogMessage *ASysLogMessage);

  static std::unique_ptr<TBSDSysLogMessage> GetFromJSONObject(const TJSONObject &AJSONObject);

  TSysLogMessageKind Kind() const override { return TSysLogMessageKind::BSD; }
  TBSDSyslogHeader &Header() { return FHeader; }
  const TBSDSyslogHeader &Header() const { return FHeader; }

  std::string Host() const override { return FHeader.Host(); }
  void SetHost(const std::string &AValue) override { FHeader.SetHost(AValue); }
  std::string Process() const override { return FProcess; }
  void SetProcess(const std::string &AValue) override { FProcess = AValue; }
  int32_t ProcessID() const override { return FProcessID; }
  void SetProcessID(int32_t AValue) override { FProcessID = AValue; }
  TDateTime TimeStamp() const override { return FHeader.TimeStamp(); }
  void SetTimeStamp(TDateTime AValue) override { FHeader.SetTimeStamp(AValue); }
  // "Mmm dd hh:nn:ss" of the local time.
  std::string TimeStampString() const override;
  // "<PRI>Mmm dd hh:nn:ss host process[pid]: text" ("[pid]" only for pid >= 0).
  std::string EncodedMessage() const override;
  void AppendEncodedMessage(std::string &AOut) const override;
  // Reads such a text: the host is the first word after the time stamp unless
  // that word holds ':' (the line then has no host and the word begins the
  // tag); the process (TAG) is everything up to '[', ':' or a blank; a process
  // id is the whole number in the brackets after it; the text is everything
  // after the ": " that follows, exactly as it stands.
  void SetEncodedMessage(const std::string &AValue) override;
  TWireFields ReadEncodedMessage(const std::string &AValue) override;
  std::string ToString() const override;

  TJSONObject ToJSONObject() const override;
  TJSONObject ToJSONFileObject() const override;
  void FromJSONObject(const TJSONObject &AValue) override;
  void FromJSONFileObject(const TJSONObject &AValue) override;

  std::unique_ptr<TBaseSysLogMessage> Clone() const override;

private:
  friend class TBaseSysLogMessage;
  // A message whose time stamp the reader of a wire form sets: the default is
  // not worked out only to be replaced.
  struct TUnstamped {};
  explicit TBSDSysLogMessage(TUnstamped);
  // ADestinations (wire form only): where "sendTo" goes instead of the
  // message's own list. True when the object set the time stamp.
  template <class TObject>
  bool ReadJSONForm(const TObject &AObject, TJSONForm AForm,
                    std::vector<TDestinationHost> *ADestinations = nullptr);
  void ReadRecord(const std::string &AStringValue);
  // The wire text's parser; AFields, when given, learns where each field lay.
  void ParseEncodedMessage(const std::string &AValue, TWireFields *AFields);

  TBSDSyslogHeader FHeader;
  std::string FProcess;
  int32_t FProcessID = 0;
};

class TIETFSysLogMessage final : public TBaseSysLogMessage {
public:
  // PRI 191, version "1", host, application, process id and message id "-",
  // the current UTC time, offset 0, no structured data; a non-empty AStringValue
  // is read as a text record ("Invalid Message Type %s" unless of type IETF;
  // a DestinationPort as for BSD).
  explicit TIETFSysLogMessage(const std::string &AStringValue = std::string());
  // A copy of ASysLogMessage (header, structured data, framing...) without its
  // destinations; null gives the defaults.
  explicit TIETFSysLogMessage(const TIETFSysLogMessage *ASysLogMessage);

  static std::unique_ptr<TIETFSysLogMessage> GetFromJSONObject(const TJSONObject &AJSONObject);

  TSysLogMessageKind Kind() const override { return TSysLogMessageKind::IETF; }
  TIETFSyslogHeader &Header() { return FHeader; }
  const TIETFSyslogHeader &Header() const { return FHeader; }
  TStructuredDataList &StructuredData() { return FStructuredData; }
  const TStructuredDataList &StructuredData() const { return FStructuredData; }
  TTimeSpan UTCOffset() const { return FHeader.UTCOffset(); }
  void SetUTCOffset(TTimeSpan AValue) { FHeader.SetUTCOffset(AValue); }

  std::string Host() const override { return FHeader.Host(); }
  void SetHost(const std::string &AValue) override { FHeader.SetHost(AValue); }
  std::string Process() const override { return FHeader.Application(); }
  void SetProcess(const std::string &AValue) override { FHeader.SetApplication(AValue); }
  int32_t ProcessID() const override;
  void SetProcessID(int32_t AValue) override;
  TDateTime TimeStamp() const override { return FHeader.TimeStamp(); }
  void SetTimeStamp(TDateTime AValue) override { FHeader.SetTimeStamp(AValue); }
  // ISO 8601 at the message's offset ("Z" when it is 0).
  std::string TimeStampString() const override;
  // "<PRI>header structured-data text", with the elements that can go on the
  // wire as RFC 5424 (TStructuredDataList::EncodedData).
  std::string EncodedMessage() const override;
  void AppendEncodedMessage(std::string &AOut) const override;
  // Reads such a text: the six header fields, each ended by one blank, the
  // structured data, and after the blank that follows it the text, exactly as
  // it stands (empty when the line ends with the structured data).
  void SetEncodedMessage(const std::string &AValue) override;
  TWireFields ReadEncodedMessage(const std::string &AValue) override;
  std::string ToString() const override;

  TJSONObject ToJSONObject() const override;
  TJSONObject ToJSONFileObject() const override;
  void FromJSONObject(const TJSONObject &AValue) override;
  void FromJSONFileObject(const TJSONObject &AValue) override;

  std::unique_ptr<TBaseSysLogMessage> Clone() const override;

private:
  friend class TBaseSysLogMessage;
  // ADestinations (wire form only): where "sendTo" goes instead of the
  // message's own list.
  template <class TObject>
  void ReadJSONForm(const TObject &AObject, TJSONForm AForm,
                    std::vector<TDestinationHost> *ADestinations = nullptr);
  void ReadRecord(const std::string &AStringValue);
  // The wire text's parser; AFields, when given, learns where each field lay.
  void ParseEncodedMessage(const std::string &AValue, TWireFields *AFields);
  void AppendText(std::string &AOut, const std::string &AStructuredData) const;

  TIETFSyslogHeader FHeader;
  TStructuredDataList FStructuredData;
};
