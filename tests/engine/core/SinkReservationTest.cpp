#include "engine/core/SinkReservation.h"

#include "engine/core/QueueBudget.h"
#include "engine/core/QueueSink.h"
#include "model/SysLogMessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TSysLogMessagePtr Message(size_t ATextBytes) {
  auto m = std::make_unique<TBSDSysLogMessage>();
  m->SetMessageContent(std::string(ATextBytes, 'x'));
  return m;
}

// The engine's queue and budget with room for 10 messages and 10 MiB of text.
struct TFixture {
  std::shared_ptr<TQueueBudget> Budget = std::make_shared<TQueueBudget>(10, 10u << 20, [] {});
  TSysLogMessageQueue Queue;
  TSignalledQueueSink Sink{Queue, Budget};
};

} // namespace

// A set's messages are set aside when it is checked, its text as it is built;
// a set that does not fit, or fails while it is built, gives all of it back.
TEST(SinkReservation, RoomIsSetAsideBeforeBuildingAndGivenBackOnRefusal) {
  TFixture f;
  std::string reason;
  {
    TSinkReservation first(f.Sink);
    ASSERT_TRUE(first.AddMessages(6, reason));
    EXPECT_EQ(f.Budget->Held(), 6u);
    // A second set building at the same time finds only what is left.
    TSinkReservation second(f.Sink);
    EXPECT_FALSE(second.AddMessages(5, reason));
    EXPECT_NE(reason.find("5 message(s) do not fit beside the 6 held"), std::string::npos) << reason;
    EXPECT_TRUE(second.AddMessages(4, reason));
    EXPECT_EQ(f.Budget->Held(), 10u);
    // Text is set aside a piece at a time, and only what is needed near the cap.
    ASSERT_TRUE(first.AddBytes(100, reason));
    EXPECT_EQ(f.Budget->HeldBytes(), 1u << 20);
    ASSERT_TRUE(second.AddBytes((9u << 20) - 10, reason));
    EXPECT_FALSE(first.AddBytes((1u << 20), reason));
    EXPECT_NE(reason.find("byte(s) of message text do not fit"), std::string::npos) << reason;
    EXPECT_TRUE(first.AddBytes((1u << 20) - 100 + 10, reason));
    EXPECT_EQ(f.Budget->HeldBytes(), 10u << 20);
  }
  // Both left without queuing: everything is back.
  EXPECT_EQ(f.Budget->Held(), 0u);
  EXPECT_EQ(f.Budget->HeldBytes(), 0u);
  EXPECT_EQ(f.Queue.Count(), 0u);
}

// Queuing hands the messages exactly the room they take, so the senders give
// back what was taken; room set aside beyond them goes back at once.
TEST(SinkReservation, QueuingKeepsExactlyWhatTheMessagesTake) {
  struct Case {
    const char *Name;
    uint64_t Reserved;
    int Built;
    bool Queued;
  } cases[] = {
      {"as many as reserved", 3, 3, true},
      {"fewer than reserved", 5, 2, true},
      {"more than reserved, and they fit", 2, 4, true},
      {"more than reserved, beyond the cap", 8, 11, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    TFixture f;
    std::string reason;
    TSysLogMessageList list;
    uint64_t bytes = 0;
    {
      TSinkReservation room(f.Sink);
      ASSERT_TRUE(room.AddMessages(c.Reserved, reason));
      for (int i = 0; i < c.Built; ++i) {
        list.push_back(Message(1000 + i));
        bytes += TQueueBudget::BytesOf(*list.back());
        ASSERT_TRUE(room.AddBytes(TQueueBudget::BytesOf(*list.back()), reason));
      }
      EXPECT_EQ(room.Enqueue(list, reason), c.Queued);
    }
    EXPECT_EQ(f.Queue.Count(), c.Queued ? static_cast<size_t>(c.Built) : 0u);
    EXPECT_EQ(f.Budget->Held(), c.Queued ? static_cast<uint64_t>(c.Built) : 0u);
    EXPECT_EQ(f.Budget->HeldBytes(), c.Queued ? bytes : 0u);
    // The senders give back what they were given: the engine is empty again.
    f.Budget->Give(f.Budget->Held(), TQueueBudget::BytesOfAll(f.Queue.GetAll()));
    EXPECT_EQ(f.Budget->Held(), 0u);
    EXPECT_EQ(f.Budget->HeldBytes(), 0u);
  }
}
