// A sender facing a receiver that fails: killed and started again, stalled past
// the send time-out, stopped while the connection is being made, stopped while
// the receiver does not read or reads steadily but slowly, stopped while bytes
// are under way on a slow link. Whatever happens, no frame reaches the receiver
// cut, and every message is either received or counted as not sent, never both:
// only what the receiver's kernel acknowledged and the receiver never read may
// go missing without a count.
#include <gtest/gtest.h>

#include <iostream>
#include <optional>

#include "LogCapture.h"
#include "NotSentCount.h"
#include "NumberedReceiver.h"
#include "TestMessage.h"
#include "TestSupport.h"
#include "engine/transport/SysLogSender.h"

using testsupport::WaitUntil;

namespace {

enum class TFault {
  KillAndRestart,
  StallPastSendTimeout,
  StopWhileConnecting,
  StopWithStalledReceiver,
  StopWithSlowReceiver,
  StopOverSlowLink
};

struct TFaultCase {
  const char *Name;
  bool Tls;
  TFault Fault;
};

constexpr size_t Padding = 100;
constexpr int Total = 100000;
constexpr int Later = 500;

// A private loopback of about 1 MB/s: however fast the receiver reads, bytes
// are under way (sent, not yet acknowledged) at any moment, and what is under
// way when the sender cuts the connection still arrives after the cut. What
// the receiver's window lets through (some 100 KB) drains in about 100 ms.
const std::string SlowLink = "tbf rate 8mbit burst 16kb limit 1mb";

class DeliveryFault : public ::testing::TestWithParam<TFaultCase> {
protected:
  void SetUp() override { TLogCapture::Instance().Clear(); }
  void Run(const TFaultCase &c);
};

} // namespace

TEST_P(DeliveryFault, NoCutFrameAndEveryLossCountedOnce) {
  const TFaultCase &c = GetParam();
  if (c.Fault != TFault::StopOverSlowLink) {
    Run(c);
    return;
  }
  const std::string refused = testsupport::RunOnPrivateLoopback(SlowLink, [&] { Run(c); });
  if (!refused.empty())
    GTEST_SKIP() << refused;
}

void DeliveryFault::Run(const TFaultCase &c) {
  testsupport::TempDir certs;
  std::optional<testsupport::ScopedEnv> ca;
  TNumberedReceiver::TOptions receiverOptions;
  receiverOptions.Padding = Padding;
  if (c.Tls) {
    ASSERT_TRUE(testsupport::MakeTestCertificates(certs.path()));
    ca.emplace("QUENDREL_CA_FILE", (certs / "ca.pem").string());
    receiverOptions.CertDir = certs.path();
  }
  TSyslogSenderOptions options;
  switch (c.Fault) {
  case TFault::KillAndRestart:
    receiverOptions.KillAt = Total * 35 / 100;
    break;
  case TFault::StallPastSendTimeout:
    receiverOptions.StallAt = Total * 35 / 100;
    options.Timeouts.SendMs = 1500;
    break;
  case TFault::StopWhileConnecting:
    receiverOptions.Silent = c.Tls;
    receiverOptions.FullBacklog = !c.Tls;
    options.Timeouts.ConnectMs = 120000;
    break;
  case TFault::StopWithStalledReceiver:
    receiverOptions.StallAt = Total * 35 / 100;
    options.Timeouts.SendMs = 120000;
    break;
  case TFault::StopWithSlowReceiver:
    // About 1.5 MB/s through a wide window, more than a window's worth within
    // each stop's grace: a flush of some 100 MB would take a minute, and it
    // moves all the time.
    receiverOptions.ReceiveBuffer = 1 << 20;
    receiverOptions.ReadChunk = 32768;
    receiverOptions.ReadPause = std::chrono::milliseconds(20);
    receiverOptions.Padding = 1000;
    options.Timeouts.SendMs = 120000;
    break;
  case TFault::StopOverSlowLink:
    // The link, not the receiver, sets the pace: the window stays open.
    receiverOptions.ReceiveBuffer = 1 << 16;
    options.Timeouts.SendMs = 120000;
    break;
  }
  TNumberedReceiver receiver(receiverOptions);
  const std::string name = std::string("fault-") + c.Name;
  auto sender = std::make_unique<TSysLogSender>(c.Tls ? "localhost" : "127.0.0.1", receiver.Port(),
                                                c.Tls ? sltTLSv1_2 : sltTCP, sdlLineFeed, name, options);
  ASSERT_TRUE(sender->ThreadStart());
  size_t accepted = Total;
  sender->AddMessageBatch(Numbered(0, Total, receiverOptions.Padding));
  auto &log = TLogCapture::Instance();
  const auto longWait = std::chrono::seconds(60);

  switch (c.Fault) {
  case TFault::KillAndRestart:
  case TFault::StallPastSendTimeout:
    // The flush ends (the receiver is gone, or took nothing for the send
    // time-out); the next one reaches the receiver again, once it listens and
    // has seen the end of the connection it stalled on.
    ASSERT_TRUE(log.WaitFor(" of " + std::to_string(Total) + " messages to host", longWait)) << log.Dump();
    receiver.Resume();
    ASSERT_TRUE(WaitUntil([&] { return receiver.Listening() && receiver.Closed() == receiver.Connections(); },
                          longWait));
    sender->AddMessageBatch(Numbered(Total, Later, Padding));
    accepted += Later;
    ASSERT_TRUE(log.WaitFor(" of " + std::to_string(Later) + " messages to host", longWait)) << log.Dump();
    break;
  case TFault::StopWhileConnecting:
    ASSERT_TRUE(log.WaitFor("Connecting to SysLog Receiver using")) << log.Dump();
    // A TLS receiver that never answers holds the handshake once it has accepted.
    if (c.Tls) {
      ASSERT_TRUE(WaitUntil([&] { return receiver.Connections() > 0; }, longWait));
    }
    break;
  case TFault::StopWithStalledReceiver:
    ASSERT_TRUE(WaitUntil([&] { return receiver.Stalled(); }, longWait));
    break;
  case TFault::StopWithSlowReceiver:
  case TFault::StopOverSlowLink:
    ASSERT_TRUE(WaitUntil([&] { return receiver.Received() >= Total / 20; }, longWait));
    break;
  }
  const auto stopStarted = std::chrono::steady_clock::now();
  EXPECT_TRUE(sender->ThreadStop(true, 60000));
  const auto stopMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopStarted);
  sender.reset();
  receiver.Resume();
  // Whatever the receiver's kernel took is read before the figures are made.
  EXPECT_TRUE(WaitUntil([&] { return receiver.Closed() == receiver.Connections(); }, longWait));
  log.Lines();

  const size_t received = receiver.Received();
  const size_t counted = CountedNotSent(name);
  std::cout << "[ figures  ] " << c.Name << ": accepted " << accepted << ", received " << received
            << ", counted " << counted << ", unread at kill <= " << receiver.LostAtKill() << ", bad frames "
            << receiver.Bad() << ", duplicates " << receiver.Duplicates() << ", stop " << stopMs.count()
            << " ms\n";
  EXPECT_EQ(receiver.Bad(), 0u) << "frames arrived cut";
  EXPECT_EQ(receiver.Duplicates(), 0u);
  EXPECT_LE(received + counted, accepted) << "a message was both received and counted as not sent";
  EXPECT_GE(received + counted + receiver.LostAtKill(), accepted) << "messages lost without a count";
  // A stop in mid-send takes its grace (1 s) and the settling of the cut; the
  // bound leaves room for a loaded machine.
  const bool steadySend = c.Fault == TFault::StopWithSlowReceiver || c.Fault == TFault::StopOverSlowLink;
  EXPECT_LT(stopMs, std::chrono::seconds(steadySend ? 3 : 20));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeliveryFault,
    ::testing::Values(TFaultCase{"TcpKillAndRestart", false, TFault::KillAndRestart},
                      TFaultCase{"TlsKillAndRestart", true, TFault::KillAndRestart},
                      TFaultCase{"TcpStallPastSendTimeout", false, TFault::StallPastSendTimeout},
                      TFaultCase{"TlsStallPastSendTimeout", true, TFault::StallPastSendTimeout},
                      TFaultCase{"TcpStopWhileConnecting", false, TFault::StopWhileConnecting},
                      TFaultCase{"TlsStopWhileHandshaking", true, TFault::StopWhileConnecting},
                      TFaultCase{"TcpStopWithStalledReceiver", false, TFault::StopWithStalledReceiver},
                      TFaultCase{"TlsStopWithStalledReceiver", true, TFault::StopWithStalledReceiver},
                      TFaultCase{"TcpStopWithSlowReceiver", false, TFault::StopWithSlowReceiver},
                      TFaultCase{"TlsStopWithSlowReceiver", true, TFault::StopWithSlowReceiver},
                      TFaultCase{"TlsStopOverSlowLink", true, TFault::StopOverSlowLink}),
    [](const auto &info) { return std::string(info.param.Name); });
