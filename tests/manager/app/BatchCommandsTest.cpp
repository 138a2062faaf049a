// What Create Batch Job puts into a batch: copies of the selected messages in
// display order, mixed framing texts, receiver lines for the dialog, and the
// file text of an exported batch.
#include "manager/app/BatchCommands.h"

#include "manager/dialogs/batches/BatchSettings.h"

#include <gtest/gtest.h>

namespace {

TEST(BatchCommands, MixedFramingCyclesThroughFiveTextsInDisplayOrder) {
  std::vector<std::unique_ptr<TBaseSysLogMessage>> owned;
  std::vector<const TBaseSysLogMessage *> rows;
  for (int i = 0; i < 7; ++i) {
    auto message = std::make_unique<TBSDSysLogMessage>();
    message->SetMessageContent("m" + std::to_string(i));
    message->SetFraming("\\n");
    message->AddSendTo(std::make_unique<TDestinationHost>("", "127.0.0.1", 9));
    rows.push_back(message.get());
    owned.push_back(std::move(message));
  }
  TReplayBatch mixed;
  mixed.Settings().SetFraming(1);
  TBatchCommands::FillBatch(mixed, rows);
  const char *expected[] = {"T", "\\r\\n", "\\0", "\\n", "\\r", "T", "\\r\\n"};
  ASSERT_EQ(mixed.MessageCount(), 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(mixed.GetMessage(i).Framing(), expected[i]) << i;
    EXPECT_EQ(mixed.GetMessage(i).MessageContent(), "m" + std::to_string(i));
    // Copies carry no destinations of their own: the batch's receivers decide.
    EXPECT_EQ(mixed.GetMessage(i).SendToCount(), 0);
  }
  // Default framing: each copy keeps the message's own.
  TReplayBatch plain;
  TBatchCommands::FillBatch(plain, rows);
  EXPECT_EQ(plain.GetMessage(3).Framing(), "\\n");
  // The originals are untouched.
  EXPECT_EQ(owned[0]->Framing(), "\\n");
}

TEST(BatchCommands, ReceiverLinesCarryNameHostAndPort) {
  TSysLogSvcConfig config("unused.xml");
  auto receiver = std::make_unique<TSyslogReceiver>();
  receiver->SetName("Main: SIEM");
  receiver->SetHost("siem.example");
  receiver->SetPort(6514);
  config.AddReceiver(std::move(receiver));
  const auto lines = TBatchCommands::ReceiverLines(config);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], std::string("Main: SIEM") + TfmBatchSettings::ReceiverSeparator + "siem.example:6514");
}

TEST(BatchCommands, FileTextReadsBackAsTheSameBatch) {
  TReplayBatch batch;
  batch.Settings().SetBatchName("night");
  batch.Settings().AddReceiver(std::make_unique<TDestinationHost>("", "localhost", 514));
  auto message = std::make_unique<TIETFSysLogMessage>();
  message->SetMessageContent("é and \"quotes\"");
  batch.AddMessage(std::move(message));
  const std::string text = TBatchCommands::BatchFileText(batch);
  EXPECT_NE(text.find("\n  \"settings\": {"), std::string::npos) << text;
  TReplayBatch back;
  back.SetAsJSONString(text);
  EXPECT_EQ(back.AsJSONString(), batch.AsJSONString());
}

} // namespace
