// What the manager writes for the engine and for files reads back as the
// messages it was made of: the message set it posts and exports, and the
// batch it puts or exports.
#include "manager/app/BatchCommands.h"
#include "manager/app/EndpointCommands.h"

#include "TestSupport.h"

#include "model/BatchSettings.h"
#include "model/MessageComparison.h"
#include "model/SysLogMessageCollection.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::unique_ptr<TBaseSysLogMessage>> Messages() {
  std::vector<std::unique_ptr<TBaseSysLogMessage>> messages;
  auto bsd = std::make_unique<TBSDSysLogMessage>();
  bsd->SetEncodedMessage("<38>Mar  4 05:06:07 10.0.0.10 sshd[42]: Accepted caf\xC3\xA9");
  bsd->SetCategory("Auth");
  messages.push_back(bsd->Clone());
  bsd->SetTimeStamp(NotSetTimeStamp);
  bsd->SetSendMessageOnly(true);
  messages.push_back(std::move(bsd));
  auto ietf = std::make_unique<TIETFSysLogMessage>();
  ietf->SetEncodedMessage(R"(<165>1 2025-03-04T05:06:07.123-00:30 web01 nginx worker-7 ID47 [x@0 a="1"])"
                          R"([y@32473.1.2 q="a\"b\]c"] two  blanks)");
  ietf->Header().SetVersion("2");
  messages.push_back(ietf->Clone());
  ietf->SetTimeStamp(NotSetTimeStamp);
  ietf->SetUTCOffset(TTimeSpan::FromMinutes(23 * 60 + 59));
  messages.push_back(std::move(ietf));
  return messages;
}

std::vector<const TBaseSysLogMessage *>
Pointers(const std::vector<std::unique_ptr<TBaseSysLogMessage>> &AList) {
  std::vector<const TBaseSysLogMessage *> pointers;
  for (const auto &message : AList)
    pointers.push_back(message.get());
  return pointers;
}

// The wire form carries no category: the engine has no use for it.
std::string ChangeBeyondCategory(const TBaseSysLogMessage &AWritten, const TBaseSysLogMessage &ARead) {
  auto read = ARead.Clone();
  read->SetCategory(AWritten.Category());
  return MessageChange(AWritten, *read);
}

TEST(ManagerJSONRoundTrip, TheSetAndBatchTheManagerWritesReadBackAsItsMessages) {
  testsupport::ScopedEnv zone("TZ", "Europe/Berlin");
  const auto messages = Messages();
  const std::vector<TDestinationHost> destinations = {{"lab", "127.0.0.1", 514}, {"far", "10.0.0.1", 65535}};
  const TJSONObject set = TEndpointCommands::MessageSet(Pointers(messages), destinations);

  // As the engine reads the set it is posted.
  const TJSONArray &items = *set.GetArray("messageSet");
  ASSERT_EQ(items.Count(), messages.size());
  for (size_t i = 0; i < items.Count(); ++i) {
    const auto read = TBaseSysLogMessage::CreateFromJSONObject(items.Items(i).AsObject());
    EXPECT_EQ(ChangeBeyondCategory(*messages[i], *read), "") << i;
    ASSERT_EQ(read->SendToCount(), 2);
    EXPECT_EQ(read->GetSendTo(1).Port(), 65535);
  }
  // As the list loads the set exported to a file.
  TSysLogMessageCollection exported;
  exported.LoadFromJSONText(set.Format(2));
  ASSERT_EQ(exported.Count(), static_cast<int>(messages.size()));
  for (int i = 0; i < exported.Count(); ++i)
    EXPECT_EQ(ChangeBeyondCategory(*messages[static_cast<size_t>(i)], exported[i]), "") << i;

  // The batch, put or exported, with the mixed framings the batch dialog sets.
  TReplayBatch batch;
  batch.Settings().SetFraming(WireValue(TBatchFraming::Mixed));
  TBatchCommands::FillBatch(batch, Pointers(messages));
  TReplayBatch back;
  back.SetAsJSONString(TBatchCommands::BatchFileText(batch));
  ASSERT_EQ(back.MessageCount(), batch.MessageCount());
  for (int i = 0; i < batch.MessageCount(); ++i) {
    EXPECT_EQ(ChangeBeyondCategory(batch.GetMessage(i), back.GetMessage(i)), "") << i;
    EXPECT_EQ(back.GetMessage(i).Framing(), batch.GetMessage(i).Framing()) << i;
  }
}

} // namespace
