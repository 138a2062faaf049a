/*
 * Checks two promises of the model's lists that own their items: a bad index is refused with a
 * fixed exception and text, and assignment makes independent copies or leaves the target as it
 * was. The first test fills each list with one item, runs a table of calls with bad indexes, then
 * confirms that the counts it reads are unchanged. The second copies a list of mixed message
 * classes, then forces a copy to fail partway.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "model/BatchSettings.h"
#include "model/OwningList.h"
#include "model/SysLogMessageCollection.h"
#include "model/SyslogReceiver.h"

namespace {

// An item whose copy fails when it is marked so.
struct TFragile {
  TFragile(std::string AName, bool ABreaks) : Name(std::move(AName)), Breaks(ABreaks) {}
  // The list has to copy its items through this pointer constructor for the failure to occur. The
  // implicit copy constructor ignores Breaks and would succeed.
  explicit TFragile(const TFragile *ASource) : Name(ASource->Name), Breaks(ASource->Breaks) {
    if (Breaks)
      throw std::runtime_error("copy failed");
  }
  std::string Name;
  bool Breaks;
};

struct TIndexCase {
  const char *Name;
  // The calls capture the lists by reference, so the lists have to outlive the table that holds
  // them.
  std::function<void()> Act;
  bool ListError; // EListError, else EArgumentOutOfRangeException
  const char *Text;
};

} // namespace

TEST(OwningList, EveryListRefusesAnIndexOutsideItWithTheFaultItsCallersKnow) {
  // With one item in each list, 0 is the only valid index, and 1 tests the first position past the
  // end.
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

  // Indexes are signed, so negative ones are tried too. Some setters get a null item along with
  // the bad index, and the index fault is still the one expected. The send-to calls report no
  // index in their text, unlike the others.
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
    // Catching by hand lets one loop check both the exception class and its exact text.
    // ADD_FAILURE does not end the test, so the remaining cases still run.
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
  // Each copy keeps the class of its source item, although the list holds both kinds through their
  // common base.
  EXPECT_EQ(copy[0].Kind(), TSysLogMessageKind::IETF);
  EXPECT_EQ(copy[1].Kind(), TSysLogMessageKind::BSD);
  // Changing the copy must not show in the source, whose text is still the empty default.
  copy[1].SetMessageContent("changed");
  EXPECT_EQ(source[1].MessageContent(), "");

  // A list whose copy fails keeps what it held.
  TOwningList<TFragile> kept;
  kept.push_back(std::make_unique<TFragile>("kept", false));
  TOwningList<TFragile> bad;
  bad.push_back(std::make_unique<TFragile>("fine", false));
  // The failing item comes second, so the error strikes when one copy has already been made. An
  // assignment that cleared or filled the target as it went would have lost "kept" by then.
  bad.push_back(std::make_unique<TFragile>("breaks", true));
  EXPECT_THROW(kept = bad, std::runtime_error);
  // Get(0) below needs an item to be there, so a wrong count ends the test.
  ASSERT_EQ(kept.Count(), 1);
  EXPECT_EQ(kept.Get(0).Name, "kept");
}
