// Batch settings, replay batches and batch lists: JSON forms, value rules,
// start times and copies.
#include "model/BatchSettings.h"

#include "TestSupport.h"
#include "foundation/Exceptions.h"
#include "model/RecordText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>

namespace {

// Compares the whole text, which fixes key names and order as well as values. The created date is
// day 0 of TDateTime, 1899-12-30, and the empty startTime stands for no start time.
TEST(BatchSettingsJson, DefaultsWriteFifteenKeysInOrder) {
  TBatchSettings settings;
  EXPECT_EQ(settings.AsJSONString(),
            "{\"name\":\"\",\"startTime\":\"\",\"repeatInterval\":0,\"repeatCount\":0,\"repeatUnit\":2,"
            "\"randomizeRepeatInterval\":false,\"messageInterval\":0,\"randomizeMessageInterval\":false,"
            "\"randomizeMessageOrder\":false,\"cronJob\":false,\"receiverSendPattern\":0,\"framing\":0,"
            "\"created\":\"1899-DEC-30 00:00:00\",\"msgCount\":-1,\"receivers\":[]}");
}

TEST(BatchSettingsJson, FullSettingsRoundTrip) {
  TBatchSettings settings;
  // Quotes, a backslash, a slash and a non-ASCII letter make the name go through JSON escaping in
  // both directions.
  settings.SetBatchName("quote\" back\\ slash/ é");
  settings.SetBatchStartTime(EncodeDateTime(2024, 3, 1, 8, 30, 0, 0));
  settings.SetBatchRepeatInterval(15);
  settings.SetBatchRepeatCount(4);
  settings.SetBatchRepeatUnit(0);
  settings.SetRandomizeBatchRepeatInterval(true);
  settings.SetMessageInterval(3);
  settings.SetRandomizeMessageInterval(true);
  settings.SetRandomizeMessageOrder(true);
  settings.SetCronJob(true);
  settings.SetReceiverSendPattern(2);
  settings.SetFraming(1);
  settings.SetBatchCreated(EncodeDateTime(2023, 2, 10, 14, 5, 9, 0));
  settings.SetMsgCount(12);
  settings.AddReceiver(std::make_unique<TDestinationHost>("r1", "10.0.0.1", 514));
  settings.AddReceiver(std::make_unique<TDestinationHost>("r2", "host2", 6514));

  const std::string json = settings.AsJSONString();
  // The two times use different forms: created has a month name and separators, startTime is 14
  // plain digits.
  EXPECT_NE(json.find("\"created\":\"2023-FEB-10 14:05:09\""), std::string::npos);
  EXPECT_NE(json.find("\"startTime\":\"20240301083000\""), std::string::npos);
  TBatchSettings back;
  back.SetAsJSONString(json);
  EXPECT_EQ(back.BatchName(), settings.BatchName());
  EXPECT_EQ(back.BatchCreated(), settings.BatchCreated());
  EXPECT_EQ(back.ReceiverCount(), 2);
  EXPECT_EQ(back.GetReceiver(1).Host(), "host2");
  EXPECT_EQ(back.GetReceiver(1).Port(), 6514);
  // Writing the copy read back must give the same text, which also covers the fields not compared
  // one by one above.
  EXPECT_EQ(back.AsJSONString(), json);

  // A copy is deep and reads the same.
  TBatchSettings copy(&settings);
  copy.GetReceiver(0).SetHost("changed");
  EXPECT_EQ(settings.GetReceiver(0).Host(), "10.0.0.1");
  // The host is put back first, so that the comparison below shows whether any other field was
  // lost in the copy.
  copy.GetReceiver(0).SetHost("10.0.0.1");
  EXPECT_EQ(copy.AsJSONString(), json);
}

// An absent member leaves its field alone, but the receivers are replaced on every read, here by
// none. Reading a partial document into a used object therefore mixes old and new values.
TEST(BatchSettingsJson, EmptyObjectKeepsAllButReceivers) {
  TBatchSettings settings;
  settings.SetBatchName("keep");
  settings.SetMsgCount(5);
  settings.AddReceiver(std::make_unique<TDestinationHost>("r", "h", 1));
  settings.SetAsJSONString("{}");
  EXPECT_EQ(settings.BatchName(), "keep");
  EXPECT_EQ(settings.MsgCount(), 5);
  EXPECT_EQ(settings.ReceiverCount(), 0);
}

struct TValueCase {
  const char *Json;
  // A function rather than a member pointer, so that flags can be turned into int and share one
  // Expected type with the numbers.
  std::function<int(const TBatchSettings &)> Field;
  int Expected;
};

TEST(BatchSettingsJson, ValueRules) {
  auto repeatInterval = [](const TBatchSettings &s) { return s.BatchRepeatInterval(); };
  auto repeatCount = [](const TBatchSettings &s) { return s.BatchRepeatCount(); };
  auto repeatUnit = [](const TBatchSettings &s) { return s.BatchRepeatUnit(); };
  auto messageInterval = [](const TBatchSettings &s) { return s.MessageInterval(); };
  auto pattern = [](const TBatchSettings &s) { return s.ReceiverSendPattern(); };
  auto framing = [](const TBatchSettings &s) { return s.Framing(); };
  auto msgCount = [](const TBatchSettings &s) { return s.MsgCount(); };
  auto cronJob = [](const TBatchSettings &s) { return int(s.CronJob()); };
  auto randomOrder = [](const TBatchSettings &s) { return int(s.RandomizeMessageOrder()); };
  // Numbers are checked for the int32 range, not for meaning: repeatUnit 5 and repeatInterval -1
  // are taken as they stand. Null and the empty text are accepted for a flag.
  const TValueCase cases[] = {
      {R"({"repeatCount":7})", repeatCount, 7},
      {R"({"repeatUnit":"0"})", repeatUnit, 0},
      {R"({"repeatUnit":5})", repeatUnit, 5},
      {R"({"repeatInterval":"30"})", repeatInterval, 30},
      {R"({"repeatInterval":-1})", repeatInterval, -1},
      {R"({"messageInterval":"-2147483648"})", messageInterval, std::numeric_limits<int32_t>::min()},
      {R"({"receiverSendPattern":2147483647})", pattern, 2147483647},
      {R"({"msgCount":"-1"})", msgCount, -1},
      {R"({"framing":1})", framing, 1},
      // A flag reads every spelling of true and false.
      {R"({"cronJob":"True"})", cronJob, 1},
      {R"({"cronJob":true})", cronJob, 1},
      {R"({"cronJob":"tRUE"})", cronJob, 1},
      {R"({"cronJob":1})", cronJob, 1},
      {R"({"cronJob":"F"})", cronJob, 0},
      {R"({"cronJob":0})", cronJob, 0},
      {R"({"randomizeMessageOrder":true})", randomOrder, 1},
      {R"({"randomizeMessageOrder":null})", randomOrder, 0},
      {R"({"cronJob":""})", cronJob, 0},
  };
  for (const TValueCase &c : cases) {
    SCOPED_TRACE(c.Json);
    // A fresh object for each case, so no value is left from the one before. Flags start as false,
    // so the rows expecting 0 show that the spelling is accepted, not that it clears a flag.
    TBatchSettings settings;
    settings.SetAsJSONString(c.Json);
    EXPECT_EQ(c.Field(settings), c.Expected);
  }
  // A flag given null keeps the value it had.
  TBatchSettings kept;
  // Set to true first, because with the default false a null that cleared the flag would go
  // unnoticed.
  kept.SetCronJob(true);
  kept.SetAsJSONString(R"({"cronJob":null})");
  EXPECT_TRUE(kept.CronJob());
}

// A start time, number or flag that does not read as what its field holds is
// refused naming the batch, the field and the value: read as 0 or 1, "abc"
// would play the batch without a pause, and "yes" as false otherwise than
// asked.
TEST(BatchSettingsJson, NumbersAndFlagsThatPlayAreReadExactlyOrRefusedNamingTheBatch) {
  // The range is that of int32, so 2147483648 is refused by one. Null is refused for a number,
  // though it is accepted for a flag and for startTime.
  const std::string number = " is not a whole number from -2147483648 to 2147483647";
  const std::string flag = " is not a flag (T, True, 1, F, False or 0)";
  // Fourteen digits are not enough on their own: "20261318120000" has the right length but names
  // month 13.
  const std::string start = R"( is not a date and time of 14 digits "YYYYMMDDhhnnss")";
  const struct {
    // Member is a piece of JSON pasted into the document, and Reason is what must follow the batch
    // name. A string is shown by its text and other values by their JSON text, so the array [2]
    // appears as "[2]".
    std::string Member, Reason;
  } refused[] = {
      {R"("repeatCount":"abc")", R"(repeatCount "abc")" + number},
      {R"("repeatUnit":2.5)", R"(repeatUnit "2.5")" + number},
      {R"("repeatUnit":"days")", R"(repeatUnit "days")" + number},
      {R"("repeatInterval":"1e3")", R"(repeatInterval "1e3")" + number},
      {R"("repeatInterval":2147483648)", R"(repeatInterval "2147483648")" + number},
      {R"("messageInterval":null)", R"(messageInterval "null")" + number},
      {R"("messageInterval":true)", R"(messageInterval "true")" + number},
      {R"("messageInterval":" 5")", R"(messageInterval " 5")" + number},
      {R"("receiverSendPattern":"two")", R"(receiverSendPattern "two")" + number},
      {R"("receiverSendPattern":[2])", R"(receiverSendPattern "[2]")" + number},
      // Numbers the engine does not play by still show in the list of batches.
      {R"("framing":99999999999)", R"(framing "99999999999")" + number},
      {R"("msgCount":"x")", R"(msgCount "x")" + number},
      {R"("cronJob":"yes")", R"(cronJob "yes")" + flag},
      {R"("randomizeRepeatInterval":2)", R"(randomizeRepeatInterval "2")" + flag},
      {R"("randomizeMessageInterval":" ")", R"(randomizeMessageInterval " ")" + flag},
      {R"("randomizeMessageOrder":{})", R"(randomizeMessageOrder "{}")" + flag},
      // A start time is 14 digits of a date and time: one cut short or running
      // on would start the batch at another time.
      {R"("startTime":"2026121812000")", R"(startTime "2026121812000")" + start},
      {R"("startTime":"20261218120000x")", R"(startTime "20261218120000x")" + start},
      {R"("startTime":"2026-12-18 12:00:00")", R"(startTime "2026-12-18 12:00:00")" + start},
      {R"("startTime":"20261318120000")", R"(startTime "20261318120000")" + start},
      {R"("startTime":" ")", R"(startTime " ")" + start},
      {R"("startTime":{})", R"(startTime "{}")" + start},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.Member);
    TBatchSettings settings;
    try {
      // The name comes before the bad member and holds escaped quotes; the message must show it
      // decoded, as Nightly "a".
      settings.SetAsJSONString(R"({"name":"Nightly \"a\"",)" + c.Member + "}");
      ADD_FAILURE() << "read";
    } catch (const ESyslogParseError &e) {
      EXPECT_EQ(std::string(e.what()), "Batch Nightly \"a\": " + c.Reason);
    }
  }
}

// Settings the writer writes read back as written, every number at its ends
// and each flag on its own.
TEST(BatchSettingsJson, WhatTheWriterWritesReadsBackUnchanged) {
  using TSet = void (TBatchSettings::*)(bool);
  const TSet flags[] = {&TBatchSettings::SetRandomizeBatchRepeatInterval,
                        &TBatchSettings::SetRandomizeMessageInterval,
                        &TBatchSettings::SetRandomizeMessageOrder, &TBatchSettings::SetCronJob};
  // Two limits times four flags give eight rounds. With one flag set per round, a flag read from
  // another flag's key would change the text written back.
  for (const int32_t value : {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
    for (const TSet set : flags) {
      TBatchSettings settings;
      settings.SetBatchRepeatInterval(value);
      settings.SetBatchRepeatCount(value);
      settings.SetBatchRepeatUnit(value);
      settings.SetMessageInterval(value);
      settings.SetReceiverSendPattern(value);
      settings.SetFraming(value);
      settings.SetMsgCount(value);
      (settings.*set)(true);
      const std::string json = settings.AsJSONString();
      TBatchSettings back;
      back.SetAsJSONString(json);
      EXPECT_EQ(back.AsJSONString(), json);
    }
}

TEST(BatchSettingsJson, CreatedAndStartTimeTexts) {
  TBatchSettings settings;
  // One and a half days after day 0, a value that the created text below must replace.
  settings.SetBatchCreated(1.5);
  // The month name is read without regard to case: "feb" here, "FEB" when written.
  settings.SetAsJSONString(R"({"created":"2023-feb-10 12:34:56","startTime":"20261218120000"})");
  EXPECT_EQ(settings.BatchCreated(), EncodeDateTime(2023, 2, 10, 12, 34, 56, 0));
  EXPECT_EQ(settings.BatchStartTimeText(), "20261218120000");
  EXPECT_EQ(settings.BatchStartTime(), EncodeDateTime(2026, 12, 18, 12, 0, 0, 0));
  // An empty text or null: the batch starts at once; absent: kept.
  settings.SetAsJSONString(R"({"created":"garbage"})");
  EXPECT_EQ(settings.BatchCreated(), 0.0);
  EXPECT_TRUE(settings.HasStartTime());
  for (const char *none : {R"({"startTime":""})", R"({"startTime":null})"}) {
    // Set again in each round, so that both the empty text and null have a start time to clear.
    settings.SetBatchStartTimeText("20261218120000");
    settings.SetAsJSONString(none);
    EXPECT_FALSE(settings.HasStartTime()) << none;
  }
}

TEST(BatchSettingsJson, MalformedCollectionsRaise) {
  TBatchSettings settings;
  EXPECT_THROW(settings.SetAsJSONString(R"({"receivers":{}})"), std::runtime_error);
  EXPECT_THROW(settings.SetAsJSONString(R"({"receivers":[{"name":"a"},"b"]})"), std::runtime_error);
  // Receivers are added as they are read, so the one before the bad element stays in the list
  // after the exception. A caller that catches it holds a partly read object.
  EXPECT_EQ(settings.ReceiverCount(), 1);
  settings.SetBatchName("keep");
  // An array at the top and a text cut short both fail before a field is set, so the name
  // survives, even though the second text holds a new one.
  EXPECT_ANY_THROW(settings.SetAsJSONString("[]"));
  EXPECT_ANY_THROW(settings.SetAsJSONString("{\"name\":\"x\""));
  EXPECT_EQ(settings.BatchName(), "keep");
}

// A batch receiver's port is 1 to 65535, as a JSON number or a text of digits;
// any other is refused naming the receiver, the field and the value.
TEST(BatchSettingsJson, AReceiverPortIsReadExactlyOrRefused) {
  TBatchSettings settings;
  settings.SetAsJSONString(R"({"receivers":[{"host":"h","port":1},{"host":"h","port":"65535"}]})");
  ASSERT_EQ(settings.ReceiverCount(), 2);
  EXPECT_EQ(settings.GetReceiver(0).Port(), 1);
  EXPECT_EQ(settings.GetReceiver(1).Port(), 65535);
  // These are pasted into the JSON unquoted, so "108676" stands for a number and null for a real
  // null; R"("x")" brings its own quotes and is a string.
  for (const char *port : {"108676", "0", "-1", "514.5", R"("x")", "null"}) {
    SCOPED_TRACE(port);
    try {
      // The first receiver is valid, so the message has to name the second. Receivers are counted
      // from 1 there, while GetReceiver counts from 0.
      settings.SetAsJSONString(std::string(R"({"receivers":[{"host":"h","port":514},{"host":"h","port":)") +
                               port + "}]}");
      ADD_FAILURE() << "read";
    } catch (const ESyslogParseError &e) {
      // A string shows its text, anything else its JSON text (null too).
      const std::string shown = port[0] == '"' ? "x" : port;
      EXPECT_EQ(std::string(e.what()),
                "Batch receiver 2: port \"" + shown + "\" is not a whole number from 1 to 65535");
    }
  }
}

TEST(BatchStartTime, WritesFourteenDigitsAndDropsMilliseconds) {
  TBatchSettings settings;
  EXPECT_FALSE(settings.HasStartTime());
  // 900 milliseconds would round up to second 4; the expected "03" shows that they are cut off.
  // 2024 is a leap year, so 29 February is valid.
  settings.SetBatchStartTime(EncodeDateTime(2024, 2, 29, 7, 5, 3, 900));
  EXPECT_EQ(settings.BatchStartTimeText(), "20240229070503");
  EXPECT_EQ(settings.BatchStartTime(), EncodeDateTime(2024, 2, 29, 7, 5, 3, 0));
}

// Only the empty text or 14 digits of a date and time get in, so a copy
// holds what the original plays by.
TEST(BatchStartTime, MalformedTextsAreRefusedNamingTheField) {
  // Besides wrong lengths, these include 29 February in a year without one, month 13, a blank in
  // place of a digit, and full-width digits, which are not ASCII.
  for (const char *text : {"2024", "2024022907050x", "20230229070503", "20241301000000", "2024 229070503",
                           "20240229070503 trailing", "２０２４0229070503"}) {
    SCOPED_TRACE(text);
    TBatchSettings settings;
    // A valid time is set first, so that the check after the refusal can show that the old value
    // was kept.
    settings.SetBatchStartTimeText("20240229070503");
    try {
      settings.SetBatchStartTimeText(text);
      ADD_FAILURE() << "taken";
    } catch (const recordtext::EFieldValueError &e) {
      EXPECT_EQ(e.Field(), "startTime");
      EXPECT_EQ(e.Value(), text);
    }
    EXPECT_EQ(settings.BatchStartTimeText(), "20240229070503");
    TBatchSettings copy(settings);
    EXPECT_EQ(copy.BatchStartTime(), settings.BatchStartTime());
  }
  // Without a start time the getter throws instead of returning 0, so callers need to ask
  // HasStartTime first.
  EXPECT_THROW(TBatchSettings().BatchStartTime(), recordtext::EFieldValueError);
}

TEST(BatchSettings, NextRun) {
  TBatchSettings settings;
  // Without a start time there is no next run, which is reported as 0.0.
  EXPECT_EQ(settings.GetNextRun(EncodeDateTime(2024, 1, 1, 0, 0, 0, 0)), 0.0);
  settings.SetBatchStartTime(EncodeDateTime(2024, 1, 1, 6, 0, 0, 0));
  struct {
    int Unit, Interval;
    // The result is the first run at or after From, counted from the start, 1 January 06:00. Unit
    // 2 is days, 1 hours and 0 minutes; the unknown unit 7 also steps in minutes. Every 5 hours
    // gives 06:00, 11:00 and 16:00, so asking at 12:00 yields 16:00. An interval of 0 steps as 1:
    // from 06:00:30 the next run is 06:01.
    TDateTime From, Expected;
  } const cases[] = {
      {2, 1, EncodeDateTime(2024, 1, 1, 5, 0, 0, 0), EncodeDateTime(2024, 1, 1, 6, 0, 0, 0)},
      {2, 1, EncodeDateTime(2024, 1, 1, 6, 0, 0, 0), EncodeDateTime(2024, 1, 1, 6, 0, 0, 0)},
      {2, 2, EncodeDateTime(2024, 1, 4, 7, 0, 0, 0), EncodeDateTime(2024, 1, 5, 6, 0, 0, 0)},
      {1, 5, EncodeDateTime(2024, 1, 1, 12, 0, 0, 0), EncodeDateTime(2024, 1, 1, 16, 0, 0, 0)},
      {0, 0, EncodeDateTime(2024, 1, 1, 6, 0, 30, 0), EncodeDateTime(2024, 1, 1, 6, 1, 0, 0)},
      {7, 10, EncodeDateTime(2026, 1, 1, 0, 5, 0, 0), EncodeDateTime(2026, 1, 1, 0, 10, 0, 0)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Unit * 100 + c.Interval);
    settings.SetBatchRepeatUnit(c.Unit);
    settings.SetBatchRepeatInterval(c.Interval);
    // TDateTime is a floating-point count of days in which a minute has no exact value, so the
    // times are compared as whole milliseconds.
    EXPECT_EQ(DateTimeToMSecs(settings.GetNextRun(c.From)), DateTimeToMSecs(c.Expected));
  }
}

// Framing and destinations are not in the encoded text, so they are set on the message separately.
std::unique_ptr<TIETFSysLogMessage> MakeIETF() {
  auto message = std::make_unique<TIETFSysLogMessage>();
  message->SetEncodedMessage(
      "<165>1 2003-10-11T22:14:15.003Z host1 app1 - ID47 [origin ip=\"1.2.3.4\"] event");
  message->SetFraming("T");
  message->AddSendTo(std::make_unique<TDestinationHost>("r", "10.0.0.1", 514));
  return message;
}

TEST(ReplayBatch, KeepsClassesAndOrder) {
  TReplayBatch batch;
  batch.Settings().SetBatchName("nightly");
  batch.AddMessage(MakeIETF());
  auto bsd = std::make_unique<TBSDSysLogMessage>();
  bsd->SetMessageContent("plain");
  bsd->SetSendMessageOnly(true);
  batch.AddMessage(std::move(bsd));

  const std::string json = batch.AsJSONString();
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(json.rfind("{\"settings\":{\"name\":\"nightly\",", 0), 0u);
  TReplayBatch back;
  // A value that differs from the written -1, so that the check below proves the settings were
  // read over it.
  back.Settings().SetMsgCount(3);
  back.SetAsJSONString(json);
  EXPECT_EQ(back.Settings().BatchName(), "nightly");
  EXPECT_EQ(back.Settings().MsgCount(), -1);
  ASSERT_EQ(back.MessageCount(), 2);
  EXPECT_EQ(back.GetMessage(0).Kind(), TSysLogMessageKind::IETF);
  EXPECT_EQ(back.GetMessage(0).EncodedMessage(), batch.GetMessage(0).EncodedMessage());
  EXPECT_EQ(back.GetMessage(0).SendToCount(), 1);
  EXPECT_EQ(back.GetMessage(1).Kind(), TSysLogMessageKind::BSD);
  EXPECT_TRUE(back.GetMessage(1).SendMessageOnly());
  EXPECT_EQ(back.AsJSONString(), json);

  // A copy takes each message by its own class.
  TReplayBatch copy(&back);
  ASSERT_EQ(copy.MessageCount(), 2);
  EXPECT_EQ(copy.GetMessage(0).Kind(), TSysLogMessageKind::IETF);
  EXPECT_EQ(copy.GetMessage(0).Framing(), "T");
  EXPECT_EQ(copy.GetMessage(1).Kind(), TSysLogMessageKind::BSD);
  // Two messages have the indexes 0 and 1; 2 is one past the end and throws.
  EXPECT_THROW(copy.GetMessage(2), EArgumentOutOfRangeException);
}

TEST(ReplayBatch, TypeMustBeExactlyIETF) {
  TReplayBatch batch;
  // A message already in the batch: the count of 3 below shows that reading replaces the list
  // instead of adding to it. A message without a type is read as BSD.
  batch.AddMessage(std::make_unique<TBSDSysLogMessage>());
  batch.SetAsJSONString(
      R"({"messages":[{"type":"BSD","text":"a"},{"text":"b"},{"type":"IETF","text":"c"}]})");
  ASSERT_EQ(batch.MessageCount(), 3);
  EXPECT_EQ(batch.GetMessage(0).Kind(), TSysLogMessageKind::BSD);
  EXPECT_EQ(batch.GetMessage(1).Kind(), TSysLogMessageKind::BSD);
  EXPECT_EQ(batch.GetMessage(2).Kind(), TSysLogMessageKind::IETF);
  // A type spelled otherwise names no kind: it is refused, not read as BSD.
  EXPECT_THROW(batch.SetAsJSONString(R"({"messages":[{"type":"ietf","text":"a"}]})"), ESyslogParseError);
  // Without "messages" the list is emptied all the same.
  batch.SetAsJSONString("{}");
  EXPECT_EQ(batch.MessageCount(), 0);
  // A member of the wrong JSON kind gives the cast error of the JSON classes, not the
  // ESyslogParseError used for bad messages.
  EXPECT_THROW(batch.SetAsJSONString(R"({"settings":[]})"), EJSONInvalidCast);
  // A message that does not read is refused with its place.
  const struct {
    // Messages are counted from 1 in the refusals. The range of offsetMin depends on the hour:
    // beside offsetHour 2 it is 0 to 59, so -30 is refused.
    const char *Json, *Refusal;
  } refused[] = {
      {R"({"messages":[{"text":"a"},3]})", "Message 2 is not a JSON object"},
      {R"({"messages":[{"text":"a"},{"processId":"abc"}]})",
       R"(Message 2: processId "abc" is not a whole number from -2147483648 to 2147483647)"},
      {R"({"messages":[{"text":"a"},{"type":"IETF","offsetHour":2,"offsetMin":-30}]})",
       R"(Message 2: offsetMin "-30" is not a whole number from 0 to 59 beside offsetHour 2)"},
  };
  for (const auto &c : refused) {
    try {
      batch.SetAsJSONString(c.Json);
      ADD_FAILURE() << c.Json;
    } catch (const ESyslogParseError &e) {
      EXPECT_STREQ(e.what(), c.Refusal);
    }
    // The list is emptied at the start of each read and filled as messages are read, so the good
    // first message remains after the refusal.
    EXPECT_EQ(batch.MessageCount(), 1);
  }
}

TEST(BatchSettingsList, ReadingAppendsAndIndexesAreChecked) {
  TBatchSettingsList list;
  auto first = std::make_unique<TBatchSettings>();
  first->SetBatchName("a");
  list.AddSettings(std::move(first));
  auto second = std::make_unique<TBatchSettings>();
  second->SetBatchName("b");
  list.AddSettings(std::move(second));
  const std::string json = list.AsJSONString();
  EXPECT_EQ(json.rfind("{\"batches\":[{\"name\":\"a\",", 0), 0u);

  TBatchSettingsList back;
  back.SetAsJSONString(json);
  // A second read adds to the list, giving 2 + 2 = 4 entries, unlike the receivers of a batch and
  // the messages of a replay batch, which are replaced. Entry 2 is thus the first one again.
  back.SetAsJSONString(json);
  ASSERT_EQ(back.Count(), 4);
  EXPECT_EQ(back[2].BatchName(), "a");

  // Valid indexes run from 0 to Count() - 1. One past the end and -1 both throw and leave the list
  // as it was.
  EXPECT_THROW(back.DeleteSettings(4), EArgumentOutOfRangeException);
  EXPECT_THROW(back.DeleteSettings(-1), EArgumentOutOfRangeException);
  EXPECT_EQ(back.Count(), 4);
  // Later entries move down by one, so "b" is now at index 0 and indexes kept from before are out
  // of date.
  back.DeleteSettings(0);
  EXPECT_EQ(back[0].BatchName(), "b");
  back.SetSettings(0, std::make_unique<TBatchSettings>());
  EXPECT_EQ(back[0].BatchName(), "");

  TBatchSettingsList copy(list);
  // The list copy holds settings of its own, so a change through it does not reach the original.
  copy[0].SetBatchName("changed");
  EXPECT_EQ(list[0].BatchName(), "a");
  EXPECT_THROW(back.SetAsJSONString(R"({"batches":[1]})"), EJSONInvalidCast);
}

} // namespace
