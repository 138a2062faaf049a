#include "model/BatchSettings.h"

#include "foundation/ClientText.h"
#include "foundation/Exceptions.h"
#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "model/RecordText.h"

#include <cmath>
#include <stdexcept>

using namespace recordtext;

// ---- TBatchSettings ----------------------------------------------------

TBatchSettings::TBatchSettings(const TBatchSettings *ASource) {
  if (ASource)
    *this = *ASource;
}

TDateTime TBatchSettings::BatchStartTime() const { return ReadDigitDateTime("startTime", FBatchStartTime); }

void TBatchSettings::SetBatchStartTimeText(const std::string &AValue) {
  if (!AValue.empty())
    ReadDigitDateTime("startTime", AValue);
  FBatchStartTime = AValue;
}

void TBatchSettings::SetBatchStartTime(TDateTime AValue) {
  int year, month, day, hour, minute, second, ms;
  DecodeDateTime(AValue, year, month, day, hour, minute, second, ms);
  FBatchStartTime = Format("%.4d%.2d%.2d%.2d%.2d%.2d", year, month, day, hour, minute, second);
}

TDestinationHost &TBatchSettings::GetReceiver(int AIndex) { return FReceivers.Get(AIndex); }

const TDestinationHost &TBatchSettings::GetReceiver(int AIndex) const { return FReceivers.Get(AIndex); }

void TBatchSettings::SetReceiver(int AIndex, std::unique_ptr<TDestinationHost> AValue) {
  FReceivers.Set(AIndex, std::move(AValue));
}

void TBatchSettings::AddReceiver(std::unique_ptr<TDestinationHost> AValue) {
  FReceivers.push_back(std::move(AValue));
}

TDateTime TBatchSettings::GetNextRun(TDateTime AFromDate) const {
  if (!HasStartTime())
    return 0;
  const int64_t interval = FBatchRepeatInterval < 1 ? 1 : FBatchRepeatInterval;
  int64_t stepMs = interval * 60 * 1000;
  if (FBatchRepeatUnit == WireValue(TBatchRepeatUnit::Days))
    stepMs = interval * MSecsPerDay;
  else if (FBatchRepeatUnit == WireValue(TBatchRepeatUnit::Hours))
    stepMs = interval * 60 * 60 * 1000;
  // Whole steps in one go instead of one at a time: a start far in the past
  // with a step of minutes would otherwise loop for millions of rounds.
  const int64_t start = DateTimeToMSecs(BatchStartTime());
  const int64_t from = DateTimeToMSecs(AFromDate);
  if (start >= from)
    return MSecsToDateTime(start);
  const int64_t steps = (from - start + stepMs - 1) / stepMs;
  return MSecsToDateTime(start + steps * stepMs);
}

TJSONObject TBatchSettings::ToJSONObject() const {
  TJSONObject obj;
  obj.AddPair("name", FBatchName);
  obj.AddPair("startTime", FBatchStartTime);
  obj.AddNumber("repeatInterval", FBatchRepeatInterval);
  obj.AddNumber("repeatCount", FBatchRepeatCount);
  obj.AddNumber("repeatUnit", FBatchRepeatUnit);
  obj.AddBool("randomizeRepeatInterval", FRandomizeBatchRepeatInterval);
  obj.AddNumber("messageInterval", FMessageInterval);
  obj.AddBool("randomizeMessageInterval", FRandomizeMessageInterval);
  obj.AddBool("randomizeMessageOrder", FRandomizeMessageOrder);
  obj.AddBool("cronJob", FCronJob);
  obj.AddNumber("receiverSendPattern", FReceiverSendPattern);
  obj.AddNumber("framing", FFraming);
  // English month abbreviations and ':' whatever the locale, so the text
  // always reads back through ConvertDateTimeString.
  obj.AddPair("created", TUtilities::ConvertDateTimeToString(FCreated));
  obj.AddNumber("msgCount", FMsgCount);
  TJSONArray receivers;
  for (const auto &receiver : FReceivers)
    receivers.Add(receiver->ToJSONObject());
  obj.AddPair("receivers", std::move(receivers));
  return obj;
}

void TBatchSettings::FromJSONObject(const TJSONObject &AValue) {
  if (auto text = AValue.GetValueText("name"))
    FBatchName = *text;
  // The numbers and flags the batch plays by read exactly, or the settings are
  // refused naming the batch, the field and the value: every whole number plays
  // in a defined way (a message interval of 0 or less sends a cycle at once, a
  // unit other than 0 and 1 counts as days), but "abc" or 1e20 read as 0 would
  // play the batch without a pause, and "yes" read as false would play it
  // otherwise than asked. A number may be a JSON number or a text of digits, a
  // flag true or false or a text or number ReadFlag takes; null gives a flag no
  // value and leaves it as it was.
  try {
    // The start time is 14 digits of a local date and time, or empty (null
    // too) for a batch that starts at once: a text cut short or running on
    // would start the batch at another time than the one written.
    if (const TJSONValue *value = AValue.GetValue("startTime"))
      SetBatchStartTimeText(value->IsNull() ? std::string() : NumberText(*value));
    auto number = [&](const char *AKey, int32_t &AField) {
      if (const TJSONValue *value = AValue.GetValue(AKey))
        AField = ReadInt32(AKey, NumberText(*value));
    };
    number("repeatInterval", FBatchRepeatInterval);
    number("repeatCount", FBatchRepeatCount);
    number("repeatUnit", FBatchRepeatUnit);
    ReadJSONFlag(AValue, "randomizeRepeatInterval", FRandomizeBatchRepeatInterval);
    number("messageInterval", FMessageInterval);
    ReadJSONFlag(AValue, "randomizeMessageInterval", FRandomizeMessageInterval);
    ReadJSONFlag(AValue, "randomizeMessageOrder", FRandomizeMessageOrder);
    ReadJSONFlag(AValue, "cronJob", FCronJob);
    number("receiverSendPattern", FReceiverSendPattern);
    // "framing" (the manager's choice) and "msgCount" (which the engine sets
    // when it starts the batch) play no part in playing, but a batch listed
    // back shows them: a text that is no number would show as another value.
    number("framing", FFraming);
    number("msgCount", FMsgCount);
  } catch (const EFieldValueError &e) {
    throw ESyslogParseError(Format("Batch %s: %s", EscapeForLog(FBatchName), std::string(e.what())));
  }
  if (auto text = AValue.GetValueText("created")) {
    try {
      FCreated = TUtilities::ConvertDateTimeString(*text);
    } catch (const std::exception &) {
      FCreated = 0;
    }
  }
  FReceivers.clear();
  if (const TJSONValue *list = AValue.GetValue("receivers")) {
    if (!list->IsArray())
      throw std::runtime_error("\"receivers\" of the batch settings is not an array");
    const TJSONArray &receivers = list->AsArray();
    for (size_t i = 0; i < receivers.Count(); ++i) {
      if (!receivers.Items(i).IsObject())
        throw std::runtime_error(Format("Batch receiver %d is not an object", static_cast<int>(i) + 1));
      const TJSONObject &item = receivers.Items(i).AsObject();
      auto receiver = std::make_unique<TDestinationHost>();
      try {
        // A port is read exactly (a destination's reader): one past 16 bits
        // would reach another receiver's port.
        receiver->FromJSONObject(item);
      } catch (const ESyslogParseError &e) {
        throw ESyslogParseError(
            Format("Batch receiver %d: %s", static_cast<int>(i) + 1, std::string(e.what())));
      }
      FReceivers.push_back(std::move(receiver));
    }
  }
}

std::string TBatchSettings::AsJSONString() const { return ToJSONObject().ToJSON(); }

void TBatchSettings::SetAsJSONString(const std::string &AValue) {
  const TJSONObject obj = TJSONObject::ParseJSONObject(AValue);
  FromJSONObject(obj);
}

// ---- TReplayBatch ------------------------------------------------------

TReplayBatch::TReplayBatch(const TReplayBatch *ASource) {
  if (ASource)
    *this = *ASource;
}

TBaseSysLogMessage &TReplayBatch::GetMessage(int AIndex) { return FMessages.Get(AIndex); }

const TBaseSysLogMessage &TReplayBatch::GetMessage(int AIndex) const { return FMessages.Get(AIndex); }

void TReplayBatch::SetMessage(int AIndex, std::unique_ptr<TBaseSysLogMessage> AValue) {
  FMessages.Set(AIndex, std::move(AValue));
}

void TReplayBatch::AddMessage(std::unique_ptr<TBaseSysLogMessage> AValue) {
  FMessages.push_back(std::move(AValue));
}

TJSONObject TReplayBatch::ToJSONObject() const {
  TJSONObject obj;
  obj.AddPair("settings", FSettings.ToJSONObject());
  TJSONArray messages;
  for (const auto &message : FMessages)
    messages.Add(message->ToJSONObject());
  obj.AddPair("messages", std::move(messages));
  return obj;
}

void TReplayBatch::FromJSONObject(const TJSONObject &AValue) {
  if (const TJSONObject *settings = AValue.GetObject("settings"))
    FSettings.FromJSONObject(*settings);
  FMessages.clear();
  if (const TJSONArray *messages = AValue.GetArray("messages"))
    for (size_t i = 0; i < messages->Count(); ++i) {
      // A message is read exactly or refused with its place, as the engine
      // refuses it in a batch it is sent.
      const int place = static_cast<int>(i) + 1;
      if (!messages->Items(i).IsObject())
        throw ESyslogParseError(Format("Message %d is not a JSON object", place));
      try {
        FMessages.push_back(TBaseSysLogMessage::CreateFromJSONObject(messages->Items(i).AsObject()));
      } catch (const ESyslogParseError &e) {
        throw ESyslogParseError(Format("Message %d: %s", place, std::string(e.what())));
      }
    }
}

std::string TReplayBatch::AsJSONString() const { return ToJSONObject().ToJSON(); }

void TReplayBatch::SetAsJSONString(const std::string &AValue) {
  const TJSONObject obj = TJSONObject::ParseJSONObject(AValue);
  FromJSONObject(obj);
}

// ---- TBatchSettingsList ------------------------------------------------

TBatchSettingsList::TBatchSettingsList(const TBatchSettingsList *ASource) {
  if (ASource)
    *this = *ASource;
}

TBatchSettings &TBatchSettingsList::GetSettings(int AIndex) { return FList.Get(AIndex); }

const TBatchSettings &TBatchSettingsList::GetSettings(int AIndex) const { return FList.Get(AIndex); }

void TBatchSettingsList::SetSettings(int AIndex, std::unique_ptr<TBatchSettings> AValue) {
  FList.Set(AIndex, std::move(AValue));
}

void TBatchSettingsList::AddSettings(std::unique_ptr<TBatchSettings> AValue) {
  FList.push_back(std::move(AValue));
}

void TBatchSettingsList::DeleteSettings(int AIndex) { FList.Delete(AIndex); }

TJSONObject TBatchSettingsList::ToJSONObject() const {
  TJSONObject obj;
  TJSONArray batches;
  for (const auto &settings : FList)
    batches.Add(settings->ToJSONObject());
  obj.AddPair("batches", std::move(batches));
  return obj;
}

void TBatchSettingsList::FromJSONObject(const TJSONObject &AValue) {
  if (const TJSONArray *batches = AValue.GetArray("batches"))
    for (size_t i = 0; i < batches->Count(); ++i) {
      auto settings = std::make_unique<TBatchSettings>();
      settings->FromJSONObject(batches->Items(i).AsObject());
      FList.push_back(std::move(settings));
    }
}

std::string TBatchSettingsList::AsJSONString() const { return ToJSONObject().ToJSON(); }

void TBatchSettingsList::SetAsJSONString(const std::string &AValue) {
  const TJSONObject obj = TJSONObject::ParseJSONObject(AValue);
  FromJSONObject(obj);
}
