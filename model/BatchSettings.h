#pragma once
// Batches as the two programs exchange them: TBatchSettings (how a batch is
// played: name, start time, repeat interval, count and unit, pacing and
// randomisation, receiver send pattern, framing, receivers, and the creation
// time and message count the engine fills in), TReplayBatch (settings and
// messages; the body the manager puts to the engine) and TBatchSettingsList
// (the engine's list of running batches). Each owns what it holds.
#include "foundation/platform/DateTime.h"
#include "model/OwningList.h"
#include "model/SysLogMessage.h"
#include "model/json/Json.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

// The record keeps these three as the numbers the JSON carries, so a value a
// peer sends is kept as it came; the enums name the values the programs know.
// How a batch spreads its messages over its receivers ("receiverSendPattern").
enum class TReceiverSendPattern : int32_t { Sequential = 0, Random = 1, All = 2 };
// The unit of a staged batch's repeat step ("repeatUnit").
enum class TBatchRepeatUnit : int32_t { Minutes = 0, Hours = 1, Days = 2 };
// The manager's framing choice ("framing"): each receiver's own, or mixed.
enum class TBatchFraming : int32_t { Default = 0, Mixed = 1 };

// The number an enum value stands for in the record and on the wire.
template <class E> constexpr std::underlying_type_t<E> WireValue(E AValue) {
  return static_cast<std::underlying_type_t<E>>(AValue);
}

class TBatchSettings {
public:
  TBatchSettings() = default;
  // A deep copy, the receivers copied by their own class. The start-time text
  // is copied as it stands: only a text that reads gets in.
  TBatchSettings(const TBatchSettings &ASource) = default;
  TBatchSettings &operator=(const TBatchSettings &ASource) = default;
  // Copy of ASource, or the defaults when it is null.
  explicit TBatchSettings(const TBatchSettings *ASource);

  const std::string &BatchName() const { return FBatchName; }
  void SetBatchName(const std::string &AValue) { FBatchName = AValue; }
  int32_t BatchRepeatInterval() const { return FBatchRepeatInterval; }
  void SetBatchRepeatInterval(int32_t AValue) { FBatchRepeatInterval = AValue; }
  int32_t BatchRepeatCount() const { return FBatchRepeatCount; }
  void SetBatchRepeatCount(int32_t AValue) { FBatchRepeatCount = AValue; }
  // 0 minutes, 1 hours, 2 days.
  int32_t BatchRepeatUnit() const { return FBatchRepeatUnit; }
  void SetBatchRepeatUnit(int32_t AValue) { FBatchRepeatUnit = AValue; }
  bool RandomizeBatchRepeatInterval() const { return FRandomizeBatchRepeatInterval; }
  void SetRandomizeBatchRepeatInterval(bool AValue) { FRandomizeBatchRepeatInterval = AValue; }
  int32_t MessageInterval() const { return FMessageInterval; }
  void SetMessageInterval(int32_t AValue) { FMessageInterval = AValue; }
  bool RandomizeMessageInterval() const { return FRandomizeMessageInterval; }
  void SetRandomizeMessageInterval(bool AValue) { FRandomizeMessageInterval = AValue; }
  bool RandomizeMessageOrder() const { return FRandomizeMessageOrder; }
  void SetRandomizeMessageOrder(bool AValue) { FRandomizeMessageOrder = AValue; }
  bool CronJob() const { return FCronJob; }
  void SetCronJob(bool AValue) { FCronJob = AValue; }
  // 0 sequential, 1 random, 2 all.
  int32_t ReceiverSendPattern() const { return FReceiverSendPattern; }
  void SetReceiverSendPattern(int32_t AValue) { FReceiverSendPattern = AValue; }
  // 0 default, 1 mixed.
  int32_t Framing() const { return FFraming; }
  void SetFraming(int32_t AValue) { FFraming = AValue; }
  // When the engine started the batch (UTC); 0 until then.
  TDateTime BatchCreated() const { return FCreated; }
  void SetBatchCreated(TDateTime AValue) { FCreated = AValue; }
  // Number of messages, set by the engine; -1 until then.
  int32_t MsgCount() const { return FMsgCount; }
  void SetMsgCount(int32_t AValue) { FMsgCount = AValue; }

  // The start time: a local date-time stored as the 14 digits YYYYMMDDhhnnss
  // (recordtext::ReadDigitDateTime), empty when the batch starts at once.
  bool HasStartTime() const { return !FBatchStartTime.empty(); }
  // Raises EFieldValueError naming "startTime" when there is none.
  TDateTime BatchStartTime() const;
  // Milliseconds are dropped.
  void SetBatchStartTime(TDateTime AValue);
  // The stored text itself (what "startTime" carries). Setting it takes the
  // empty text or 14 digits of a date and time that exists, and raises
  // EFieldValueError naming "startTime" for any other, changing nothing.
  const std::string &BatchStartTimeText() const { return FBatchStartTime; }
  void SetBatchStartTimeText(const std::string &AValue);

  int ReceiverCount() const { return FReceivers.Count(); }
  // Raise EArgumentOutOfRangeException for an index outside 0 to ReceiverCount-1.
  TDestinationHost &GetReceiver(int AIndex);
  const TDestinationHost &GetReceiver(int AIndex) const;
  void SetReceiver(int AIndex, std::unique_ptr<TDestinationHost> AValue);
  void AddReceiver(std::unique_ptr<TDestinationHost> AValue);
  void ClearReceivers() { FReceivers.clear(); }

  // First run at or after AFromDate, stepping from the start time by the
  // repeat interval (below 1 counts as 1) in the repeat unit; 0 without a
  // start time.
  TDateTime GetNextRun(TDateTime AFromDate) const;

  TJSONObject ToJSONObject() const;
  // A start time, number or flag the batch plays by that does not read exactly
  // raises an ESyslogParseError naming the batch, the field and the value
  // ("Batch NAME: repeatInterval ..."), a receiver's port one naming the
  // receiver.
  void FromJSONObject(const TJSONObject &AValue);
  std::string AsJSONString() const;
  // Raises on text that is not a JSON object, changing nothing then.
  void SetAsJSONString(const std::string &AValue);

private:
  TOwningList<TDestinationHost> FReceivers;
  std::string FBatchName;
  std::string FBatchStartTime;
  int32_t FBatchRepeatInterval = 0;
  int32_t FBatchRepeatCount = 0;
  int32_t FBatchRepeatUnit = WireValue(TBatchRepeatUnit::Days);
  bool FRandomizeBatchRepeatInterval = false;
  int32_t FMessageInterval = 0;
  bool FRandomizeMessageInterval = false;
  bool FRandomizeMessageOrder = false;
  bool FCronJob = false;
  int32_t FReceiverSendPattern = WireValue(TReceiverSendPattern::Sequential);
  int32_t FFraming = WireValue(TBatchFraming::Default);
  TDateTime FCreated = 0;
  int32_t FMsgCount = -1;
};

class TReplayBatch {
public:
  TReplayBatch() = default;
  // A copy of the settings and of each message by its own class.
  TReplayBatch(const TReplayBatch &ASource) = default;
  TReplayBatch &operator=(const TReplayBatch &ASource) = default;
  explicit TReplayBatch(const TReplayBatch *ASource);

  TBatchSettings &Settings() { return FSettings; }
  const TBatchSettings &Settings() const { return FSettings; }
  int MessageCount() const { return FMessages.Count(); }
  // Raise EArgumentOutOfRangeException for an index outside 0 to MessageCount-1.
  TBaseSysLogMessage &GetMessage(int AIndex);
  const TBaseSysLogMessage &GetMessage(int AIndex) const;
  void SetMessage(int AIndex, std::unique_ptr<TBaseSysLogMessage> AValue);
  void AddMessage(std::unique_ptr<TBaseSysLogMessage> AValue);

  // {"settings": {...}, "messages": [ wire-form messages ]}
  TJSONObject ToJSONObject() const;
  void FromJSONObject(const TJSONObject &AValue);
  std::string AsJSONString() const;
  void SetAsJSONString(const std::string &AValue);

private:
  TBatchSettings FSettings;
  TOwningList<TBaseSysLogMessage> FMessages;
};

class TBatchSettingsList {
public:
  TBatchSettingsList() = default;
  TBatchSettingsList(const TBatchSettingsList &ASource) = default;
  TBatchSettingsList &operator=(const TBatchSettingsList &ASource) = default;
  explicit TBatchSettingsList(const TBatchSettingsList *ASource);

  int Count() const { return FList.Count(); }
  // Raise EArgumentOutOfRangeException for an index outside 0 to Count-1.
  TBatchSettings &GetSettings(int AIndex);
  const TBatchSettings &GetSettings(int AIndex) const;
  TBatchSettings &operator[](int AIndex) { return GetSettings(AIndex); }
  const TBatchSettings &operator[](int AIndex) const { return GetSettings(AIndex); }
  void SetSettings(int AIndex, std::unique_ptr<TBatchSettings> AValue);
  void AddSettings(std::unique_ptr<TBatchSettings> AValue);
  void DeleteSettings(int AIndex);

  // {"batches": [ settings, ... ]}; reading appends.
  TJSONObject ToJSONObject() const;
  void FromJSONObject(const TJSONObject &AValue);
  std::string AsJSONString() const;
  void SetAsJSONString(const std::string &AValue);

private:
  TOwningList<TBatchSettings> FList;
};
