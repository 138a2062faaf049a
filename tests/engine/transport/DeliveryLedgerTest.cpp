// The ledger of a stream on its own, over a real loopback connection: what a
// stop's grace allows, and what settling counts when the receiver takes nothing.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "LoopbackSink.h"
#include "TestSupport.h"
#include "engine/transport/BlockingSocket.h"
#include "engine/transport/DeliveryLedger.h"
#include "foundation/platform/Event.h"

using testsupport::WaitUntil;

TEST(DeliveryLedger, TheStopsGraceRunsFromTheFirstLookAfterTheStop) {
  TDeliveryLedger ledger;
  TSocketTimeouts timeouts;
  timeouts.StopGraceMs = 200;
  ledger.SetTimeouts(timeouts);
  EXPECT_EQ(ledger.StopGraceLeft(), -1) << "no stop event";
  TEvent stop;
  ledger.SetCancelEvent(&stop);
  EXPECT_EQ(ledger.StopGraceLeft(), -1) << "no stop asked for";
  stop.Set();
  const int64_t left = ledger.StopGraceLeft();
  EXPECT_GT(left, 0);
  EXPECT_LE(left, 200);
  EXPECT_TRUE(WaitUntil([&] { return ledger.StopGraceLeft() == 0; }));
}

// Once a stop's grace is spent, settling does not wait for a receiver that
// takes nothing: what it acknowledged is settled, the rest is counted and forgotten.
TEST(DeliveryLedger, SettlingAfterAStopCountsOnlyWhatWasNotAcknowledged) {
  TTcpSink sink(TTcpSink::TMode::NeverRead);
  TBlockingTCPSocket socket("127.0.0.1", sink.Port());
  ASSERT_TRUE(socket.ConnectSocket());
  const int fd = socket.Handle();
  // Fill the connection until the kernel takes no more.
  const std::string piece(64 * 1024, 'x');
  uint64_t written = 0;
  for (;;) {
    const ssize_t n = ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0)
      break;
    written += static_cast<uint64_t>(n);
  }
  ASSERT_GT(written, 1u);
  ASSERT_TRUE(WaitUntil([&] { return TDeliveryLedger::Unacknowledged(fd) > 0; }));

  TDeliveryLedger ledger;
  TSocketTimeouts timeouts;
  timeouts.SendMs = 600000;
  timeouts.StopGraceMs = 200;
  ledger.SetTimeouts(timeouts);
  TEvent stop;
  ledger.SetCancelEvent(&stop);
  // One frame the receiver's kernel took at once, and two it never acknowledges.
  ledger.Add(1, 1);
  ledger.Add(written, 2);
  stop.Set();
  const TSocketResult lost = ledger.Settle(fd, written, false);
  EXPECT_EQ(lost.Count, 2u);
  EXPECT_EQ(lost.Error, std::string(std::strerror(ECANCELED)));
  EXPECT_TRUE(ledger.Entries().empty());
  EXPECT_EQ(ledger.Drop(), 0u);
  socket.DisconnectSocket();
}
