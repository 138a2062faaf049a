#include <gtest/gtest.h>

#include "LogCapture.h"
#include "LoopbackSink.h"
#include "TestMessage.h"
#include "TestSupport.h"
#include "engine/transport/SysLogSenders.h"

using testsupport::WaitUntil;

namespace {

class Distributor : public ::testing::Test {
protected:
  void SetUp() override { TLogCapture::Instance().Clear(); }
  TLogCapture &Log() { return TLogCapture::Instance(); }

  std::unique_ptr<TSysLogSender> UdpSender(const std::string &host, uint16_t port,
                                           const std::string &name = "r") {
    return std::make_unique<TSysLogSender>(host, port, sltUDP, sdlNone, name, TSyslogSenderOptions());
  }
  TSysLogMessageQueue FQueue;
};

} // namespace

// Messages for two receivers interleaved in the queue: each sender gets its own
// in queue order; messages for a key without a sender are dropped and logged.
TEST_F(Distributor, GroupsByHostAndPortKeepingOrder) {
  TUdpSink a, b;
  TSysLogSenders distributor(FQueue);
  EXPECT_TRUE(distributor.AddSender(UdpSender("127.0.0.1", a.Port(), "A")));
  EXPECT_TRUE(distributor.AddSender(UdpSender("localhost", b.Port(), "B")));
  EXPECT_EQ(distributor.SenderCount(), 2u);
  EXPECT_TRUE(distributor.HasUDPSender("localhost", b.Port()));
  EXPECT_FALSE(distributor.HasTCPSender("localhost", b.Port()));
  EXPECT_FALSE(distributor.HasUDPSender("LocalHost", b.Port()));
  ASSERT_TRUE(distributor.ThreadStart());

  std::vector<std::unique_ptr<TBaseSysLogMessage>> batch;
  std::vector<std::string> wantA, wantB;
  for (int i = 0; i < 200; ++i) {
    std::string text = "m" + std::to_string(i);
    if (i % 3 == 0) {
      batch.push_back(Msg(text, "", "localhost", b.Port()));
      wantB.push_back(text);
    } else {
      batch.push_back(Msg(text, "", "127.0.0.1", a.Port()));
      wantA.push_back(text);
    }
  }
  // Same receiver under another spelling of its host: not the same key.
  batch.push_back(Msg("dropped", "", "LocalHost", b.Port()));
  FQueue.EnqueueBatch(batch);

  ASSERT_TRUE(WaitUntil([&] { return a.Count() == wantA.size() && b.Count() == wantB.size(); }));
  EXPECT_EQ(a.Datagrams(), wantA);
  EXPECT_EQ(b.Datagrams(), wantB);
  EXPECT_TRUE(Log().WaitFor("[SysLogSenders] LocalHost:" + std::to_string(b.Port()) +
                            " Not in syslog sender list. Dropping batch of 1 messages"));
  EXPECT_TRUE(Log().WaitFor("[SysLogSenders] Queued 200 of 201 messages in "));

  // An empty wake-up still reports.
  FQueue.Event().Set();
  EXPECT_TRUE(Log().WaitFor("[SysLogSenders] Queued 0 of 0 messages in "));

  EXPECT_TRUE(distributor.ThreadStop(true, 10000));
  EXPECT_TRUE(Log().WaitFor("[SysLogSenders] Received Should Finish Event"));
  EXPECT_TRUE(Log().WaitFor("Shutting Down Sender 127.0.0.1:" + std::to_string(a.Port())));
  distributor.Clear();
  EXPECT_EQ(distributor.SenderCount(), 0u);
}

TEST_F(Distributor, DuplicateKeyIsLoggedAndReleased) {
  TSysLogSenders distributor(FQueue);
  EXPECT_TRUE(distributor.AddSender(UdpSender("127.0.0.1", 514, "first")));
  EXPECT_NO_THROW(EXPECT_FALSE(distributor.AddSender(UdpSender("127.0.0.1", 514, "second"))));
  EXPECT_TRUE(Log().WaitFor(" ERROR - [SysLogSenders] Duplicate sender 127.0.0.1:514 (second)"))
      << Log().Dump();
  ASSERT_EQ(distributor.SenderCount(), 1u);
  EXPECT_EQ(distributor.FindSender("127.0.0.1:514")->SenderName(), "first");
}

// Clear does nothing while the senders run; messages left in the shared queue
// after the stop stay there for the next distributor.
TEST_F(Distributor, ClearOnlyAfterStopAndQueueOutlivesIt) {
  TUdpSink sink;
  {
    TSysLogSenders distributor(FQueue);
    distributor.AddSender(UdpSender("127.0.0.1", sink.Port()));
    ASSERT_TRUE(distributor.ThreadStart());
    distributor.Clear();
    EXPECT_EQ(distributor.SenderCount(), 1u);
    EXPECT_TRUE(distributor.ThreadStop(true, 10000));
    FQueue.Enqueue(Msg("later", "", "127.0.0.1", sink.Port()));
  }
  EXPECT_EQ(FQueue.Count(), 1u);
  TSysLogSenders next(FQueue);
  next.AddSender(UdpSender("127.0.0.1", sink.Port()));
  ASSERT_TRUE(next.ThreadStart());
  ASSERT_TRUE(WaitUntil([&] { return sink.Count() == 1; }));
  EXPECT_EQ(sink.Datagrams()[0], "later");
}

// A distributor and its senders run once: after its stop it starts neither
// itself nor a sender again and takes no sender; a sender that has run is
// taken by no distributor. A new run is a new distributor with new senders.
TEST_F(Distributor, ADistributorAndItsSendersRunOnce) {
  TUdpSink sink;
  TSysLogSenders distributor(FQueue);
  ASSERT_TRUE(distributor.AddSender(UdpSender("127.0.0.1", sink.Port())));
  TSysLogSender *sender = distributor.FindSender(TSysLogSenders::SenderKey("127.0.0.1", sink.Port()));
  ASSERT_TRUE(distributor.ThreadStart());
  EXPECT_TRUE(sender->Started());
  EXPECT_TRUE(distributor.ThreadStop(true, 10000));
  ASSERT_TRUE(WaitUntil([&] { return sender->FinishedEvent().IsSet(); }));

  EXPECT_FALSE(distributor.ThreadStart());
  EXPECT_TRUE(sender->ShouldFinishEvent().IsSet());
  EXPECT_FALSE(distributor.AddSender(UdpSender("127.0.0.2", sink.Port(), "late")));
  EXPECT_TRUE(Log().WaitFor("[SysLogSenders] Sender 127.0.0.2:" + std::to_string(sink.Port()) +
                            " (late) not added: the distributor has stopped"));
  EXPECT_EQ(distributor.SenderCount(), 1u);
  // Nothing queued now reaches the stopped sender.
  FQueue.Enqueue(Msg("after", "", "127.0.0.1", sink.Port()));
  FQueue.Event().Set();
  EXPECT_EQ(FQueue.Count(), 1u);

  auto used = UdpSender("127.0.0.1", sink.Port(), "used");
  ASSERT_TRUE(used->ThreadStart());
  EXPECT_TRUE(used->ThreadStop(true, 10000));
  TSysLogSenders next(FQueue);
  EXPECT_FALSE(next.AddSender(std::move(used)));
  EXPECT_TRUE(Log().WaitFor("(used) not added: the sender has run before"));
  ASSERT_TRUE(next.AddSender(UdpSender("127.0.0.1", sink.Port())));
  ASSERT_TRUE(next.ThreadStart());
  ASSERT_TRUE(WaitUntil([&] { return sink.Count() == 1; }));
  EXPECT_EQ(sink.Datagrams()[0], "after");
}

TEST_F(Distributor, SendMessageByKey) {
  TUdpSink sink;
  TSysLogSenders distributor(FQueue);
  distributor.AddSender(UdpSender("127.0.0.1", sink.Port()));
  ASSERT_TRUE(distributor.ThreadStart());
  const std::string key = TSysLogSenders::SenderKey("127.0.0.1", sink.Port());
  EXPECT_TRUE(distributor.SendMessage(Msg("direct"), key));
  EXPECT_FALSE(distributor.SendMessage(Msg("nowhere"), "nowhere:1"));
  EXPECT_TRUE(Log().WaitFor("Could not find sender nowhere:1"));
  ASSERT_TRUE(WaitUntil([&] { return sink.Count() == 1; }));
}
