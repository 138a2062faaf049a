#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "model/BatchSettings.h"
#include "model/SysLogMessageCollection.h"
#include "model/SyslogReceiver.h"

namespace {

struct TIndexCase {
  const char *Name;
  std::function<void()> Act;
  bool ListError; // EListError, else EArgumentOutOfRangeException
  const char *Text;
};

} // namespace

TEST(OwningList, EveryListRefusesAnIndexOutsideItWithTheFaultItsCallersKnow) {
  TSysLogMessageCollection collection;
  collection.Add(std::make_unique<TBSDSysLogMessage>());
  TReplayBatch batch;
  batch.AddMessage(std::make_unique<TIETFSysLogMessage>());
  batch.Settings().AddReceiver(std::make_unique<TDestinationHost>("r", "10.0.0.1", 514));
  TBatchSettingsList batches;
  batches.AddSettings(std::make_unique<TBatchSettings>());
  TSyslogReceiverList receivers;
  receivers.Add(std::make_unique<TSyslogReceiver>());
  TBSDSysLogMessage message;
  message.AddSendTo(std::make_unique<TDestinationHost>("d", "10.0.0.2", 514));
  TStructuredDataList elements;
  elements.Add(std::make_unique<TStructuredData>());

  const TIndexCase cases[] = {
      {"collection get", [&] { collection.GetMessage(1); }, false, "Argument out of range (index 1)"},
      {"collection set", [&] { collection.SetMessage(-1, std::make_unique<TBSDSysLogMessage>()); }, false,
       "Argument out of range (index -1)"},
      {"collection delete", [&] { collection.Delete(2); }, false, "Argument out of range (index 2)"},
      {"batch message", [&] { batch.SetMessage(1, nullptr); }, false, "Argument out of range (index 1)"},
      {"batch receiver", [&] { batch.Settings().GetReceiver(-3); }, false,
       "Argument out of range (index -3)"},
      {"batch list", [&] { batches.DeleteSettings(1); }, false, "Argument out of range (index 1)"},
      {"receiver list", [&] { receivers.SetListItem(4, nullptr); }, false, "Argument out of range (index 4)"},
      {"send-to get", [&] { message.GetSendTo(1); }, false, "Argument out of range"},
      {"send-to delete", [&] { message.DeleteSendTo(-1); }, false, "Argument out of range"},
      {"structured data", [&] { elements.GetStructuredData(1); }, true, "List index out of bounds (1)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      c.Act();
      ADD_FAILURE() << "not refused";
    } catch (const EListError &e) {
      EXPECT_TRUE(c.ListError);
      EXPECT_STREQ(e.what(), c.Text);
    } catch (const EArgumentOutOfRangeException &e) {
      EXPECT_FALSE(c.ListError);
      EXPECT_STREQ(e.what(), c.Text);
    }
  }
  // A refused index changes nothing.
  EXPECT_EQ(collection.Count(), 1);
  EXPECT_EQ(batch.MessageCount(), 1);
  EXPECT_EQ(batches.Count(), 1);
  EXPECT_EQ(receivers.Count(), 1);
  EXPECT_EQ(message.SendToCount(), 1);
}

TEST(OwningList, AssignmentCopiesEveryItemByItsClassAndChangesNothingWhenACopyFails) {
  TSysLogMessageCollection source;
  source.Add(std::make_unique<TIETFSysLogMessage>());
  source.Add(std::make_unique<TBSDSysLogMessage>());
  TSysLogMessageCollection copy;
  copy = source;
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy[0].Kind(), TSysLogMessageKind::IETF);
  EXPECT_EQ(copy[1].Kind(), TSysLogMessageKind::BSD);
  copy[1].SetMessageContent("changed");
  EXPECT_EQ(source[1].MessageContent(), "");

  // A batch whose start time does not convert cannot be copied; the list it
  // was to replace keeps what it held.
  TBatchSettingsList kept;
  auto settings = std::make_unique<TBatchSettings>();
  settings->SetBatchName("kept");
  kept.AddSettings(std::move(settings));
  TBatchSettingsList bad;
  bad.AddSettings(std::make_unique<TBatchSettings>());
  auto malformed = std::make_unique<TBatchSettings>();
  malformed->SetBatchStartTimeText("20241399250000");
  bad.AddSettings(std::move(malformed));
  EXPECT_ANY_THROW(kept = bad);
  ASSERT_EQ(kept.Count(), 1);
  EXPECT_EQ(kept[0].BatchName(), "kept");
}
