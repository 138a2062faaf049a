#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "LoopbackSink.h"
#include "TestFrames.h"
#include "TestSupport.h"
#include "engine/transport/BlockingSocket.h"
#include "foundation/platform/Event.h"

using testsupport::WaitUntil;

namespace {

TFrameBuffer Bulk(size_t bytes, size_t frameSize) {
  TFrameBuffer frames;
  frames.Bytes.reserve(bytes);
  for (size_t i = 0; frames.Bytes.size() < bytes; ++i) {
    frames.Bytes.append(frameSize - 1, static_cast<char>('a' + i % 26));
    frames.Bytes.push_back('\n');
    frames.EndFrame();
  }
  return frames;
}

// Where each entry of the socket's ledger ends.
std::vector<uint64_t> Ends(const TBlockingSocket &socket) {
  std::vector<uint64_t> ends;
  for (const auto &entry : socket.Delivery().Entries())
    ends.push_back(entry.End);
  return ends;
}

} // namespace

TEST(BlockingSocket, RefusedConnectLogsTheSystemErrorAndHoldsNoDescriptor) {
  auto &log = TLogCapture::Instance();
  log.Clear();
  TBlockingTCPSocket socket("127.0.0.1", static_cast<uint16_t>(testsupport::FreeTcpPort()));
  EXPECT_GE(socket.Handle(), 0);
  EXPECT_FALSE(socket.ConnectSocket());
  EXPECT_FALSE(socket.Connected());
  EXPECT_TRUE(log.WaitFor("Connect Failed. Error Code: 111. Connection refused")) << log.Dump();
  socket.DisconnectSocket();
  EXPECT_EQ(socket.Handle(), -1);
  socket.DisconnectSocket(); // a second time does nothing
  EXPECT_EQ(socket.Handle(), -1);
  const TSocketResult written = socket.SendFrames(Frames({"x"}));
  EXPECT_FALSE(written);
  EXPECT_EQ(written.Count, 0u);
  EXPECT_FALSE(written.Error.empty());
}

// A host that does not resolve makes no socket: the connect answers the
// resolver's reason without trying one (and without a line of its own: the
// flush that asked logs it with its receiver), and every send fails.
TEST(BlockingSocket, HostThatDoesNotResolveFailsOnEveryCallWithTheResolversReason) {
  auto &log = TLogCapture::Instance();
  log.Clear();
  for (int i = 0; i < 3; ++i) {
    TBlockingTCPSocket socket("no-such-host.invalid", 514);
    EXPECT_EQ(socket.Handle(), -1);
    const TSocketResult connected = socket.ConnectSocket();
    EXPECT_FALSE(connected);
    EXPECT_EQ(connected.Error.rfind("GetHostByName failed with error code", 0), 0u) << connected.Error;
    EXPECT_FALSE(socket.Connected());
    EXPECT_FALSE(socket.SendMessage(std::string("x")));
  }
  for (const std::string &line : log.Lines()) {
    EXPECT_EQ(line.find("FATAL"), std::string::npos) << line;
    EXPECT_EQ(line.find("Connect Failed"), std::string::npos) << line;
  }
  // The process can still make sockets afterwards.
  TBlockingUDPSocket udp("127.0.0.1", 9);
  EXPECT_GE(udp.Handle(), 0);
  udp.DisconnectSocket();
}

// A socket reaches the address its host text shows: a plain dotted quad as it
// stands, a name as the resolver answers, and any other numeric form (which the
// look-up would read as another address) not at all, with the reason.
TEST(BlockingSocket, AHostIsTheAddressItShowsOrNone) {
  const struct {
    const char *host;
    const char *address; // null: no socket
  } cases[] = {
      {"127.0.0.1", "127.0.0.1"}, {"127.0.0.10", "127.0.0.10"}, {"localhost", "127.0.0.1"},
      {"127.0.0.010", nullptr},   {"127.1", nullptr},           {"0x7f.0.0.1", nullptr},
      {"2130706433", nullptr},    {"127.0.0.1 x", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.host);
    TBlockingUDPSocket socket(c.host, 514);
    if (c.address) {
      ASSERT_GE(socket.Handle(), 0);
      char text[INET_ADDRSTRLEN];
      ::inet_ntop(AF_INET, &socket.IP(), text, sizeof text);
      EXPECT_STREQ(text, c.address);
      socket.DisconnectSocket();
      continue;
    }
    EXPECT_EQ(socket.Handle(), -1);
    const TSocketResult connected = socket.ConnectSocket();
    EXPECT_FALSE(connected);
    EXPECT_EQ(connected.Error, std::string("Host ") + c.host +
                                   " refused: an IPv4 address is written as four decimal numbers from 0 to "
                                   "255 without leading zeros (such as 127.0.0.10)");
  }
}

// Nobody listens: the datagrams are lost without a word, and the refusals the
// kernel reports back do not turn into send failures.
TEST(BlockingSocket, UdpToNowhereConnectsAndSends) {
  TBlockingUDPSocket socket("127.0.0.1", static_cast<uint16_t>(testsupport::FreeUdpPort()));
  ASSERT_TRUE(socket.ConnectSocket());
  for (int round = 0; round < 3; ++round) {
    const TSocketResult written = socket.SendFrames(Frames({"a", "bb", "ccc"}));
    EXPECT_TRUE(written) << written.Error;
    EXPECT_EQ(written.Count, 3u);
  }
  socket.DisconnectSocket();
}

TEST(BlockingSocket, UdpSendsOneDatagramPerFrame) {
  TUdpSink sink;
  TBlockingUDPSocket socket("127.0.0.1", sink.Port());
  ASSERT_TRUE(socket.ConnectSocket());
  std::vector<std::string> parts;
  for (int i = 0; i < 3000; ++i) // more than one sendmmsg call
    parts.push_back("datagram " + std::to_string(i));
  const TSocketResult written = socket.SendFrames(Frames(parts));
  ASSERT_TRUE(written) << written.Error;
  EXPECT_EQ(written.Count, parts.size());
  ASSERT_TRUE(WaitUntil([&] { return sink.Count() >= parts.size(); }));
  EXPECT_EQ(sink.Datagrams(), parts);
  socket.DisconnectSocket();
}

// Runs of equal-length datagrams leave in segmented sends; the receiver still
// gets one datagram per frame, in order, whatever the mix of lengths.
TEST(BlockingSocket, EqualLengthRunsStayOneDatagramEach) {
  TUdpSink sink;
  TBlockingUDPSocket socket("127.0.0.1", sink.Port());
  ASSERT_TRUE(socket.ConnectSocket());
  std::vector<std::string> parts;
  auto add = [&parts](int count, size_t length) {
    for (int i = 0; i < count; ++i) {
      std::string p = std::to_string(parts.size()) + ":";
      p.resize(length, static_cast<char>('a' + parts.size() % 26));
      parts.push_back(p);
    }
  };
  add(200, 100); // several full segmented sends and a remainder
  add(1, 50);
  add(5, 2000); // too long to segment
  add(130, 100);
  add(1, 1);
  const TSocketResult written = socket.SendFrames(Frames(parts));
  ASSERT_TRUE(written) << written.Error;
  EXPECT_EQ(written.Count, parts.size());
  ASSERT_TRUE(WaitUntil([&] { return sink.Count() >= parts.size(); }));
  EXPECT_EQ(sink.Datagrams(), parts);
  socket.DisconnectSocket();
}

TEST(BlockingSocket, LargeTcpWriteArrivesWhole) {
  TTcpSink sink;
  TBlockingTCPSocket socket("127.0.0.1", sink.Port());
  ASSERT_TRUE(socket.ConnectSocket());
  TFrameBuffer frames = Bulk(16 * 1024 * 1024, 200);
  const TSocketResult written = socket.SendFrames(frames);
  ASSERT_TRUE(written) << written.Error;
  EXPECT_EQ(written.Count, frames.Count());
  socket.DisconnectSocket();
  ASSERT_TRUE(WaitUntil([&] { return sink.ClosedCount() == 1; }));
  EXPECT_TRUE(sink.All() == frames.Bytes);
}

// Each frame's ledger entry ends where the frame ends on the connection, for
// frames written together in one send: these offsets decide how many frames a
// dead receiver leaves counted as not sent.
TEST(BlockingSocket, LedgerEntriesEndWhereTheirFramesEnd) {
  TTcpSink sink;
  TBlockingTCPSocket socket("127.0.0.1", sink.Port());
  ASSERT_TRUE(socket.ConnectSocket());
  const TSocketResult first =
      socket.SendFrames(Frames({std::string(10, 'a'), std::string(20, 'b'), std::string(30, 'c')}));
  ASSERT_TRUE(first) << first.Error;
  EXPECT_EQ(first.Count, 3u);
  // Nothing is taken off the ledger after the write that added to it.
  EXPECT_EQ(Ends(socket), (std::vector<uint64_t>{10, 30, 60}));
  const TSocketResult second = socket.SendFrames(Frames({std::string(5, 'd'), std::string(10, 'e')}));
  ASSERT_TRUE(second) << second.Error;
  // The first send's entries may have been acknowledged meanwhile: what is left
  // is the end of the whole list.
  const std::vector<uint64_t> all = {10, 30, 60, 65, 75};
  const std::vector<uint64_t> ends = Ends(socket);
  ASSERT_GE(ends.size(), 2u);
  EXPECT_TRUE(std::equal(ends.begin(), ends.end(), all.end() - static_cast<long>(ends.size())))
      << ::testing::PrintToString(ends);
  const TSocketResult settled = socket.Settle(false);
  EXPECT_EQ(settled.Count, 0u) << settled.Error;
  EXPECT_TRUE(Ends(socket).empty());
  socket.DisconnectSocket();
}

// A receiver that stops reading cannot hold the sender for ever: the send gives
// up after its time-out, and counts only the frames that went out whole.
TEST(BlockingSocket, SendToReceiverThatStopsReadingTimesOut) {
  TTcpSink sink(TTcpSink::TMode::NeverRead);
  TBlockingTCPSocket socket("127.0.0.1", sink.Port());
  TSocketTimeouts timeouts;
  timeouts.SendMs = 200;
  socket.SetTimeouts(timeouts);
  ASSERT_TRUE(socket.ConnectSocket());
  TFrameBuffer frames = Bulk(64 * 1024 * 1024, 1000);
  const TSocketResult written = socket.SendFrames(frames);
  EXPECT_FALSE(written);
  EXPECT_EQ(written.Error, "Connection timed out");
  EXPECT_LT(written.Count, frames.Count());
  socket.DisconnectSocket();
}

TEST(BlockingSocket, CancelEndsABlockedSend) {
  TTcpSink sink(TTcpSink::TMode::NeverRead);
  TBlockingTCPSocket socket("127.0.0.1", sink.Port());
  TEvent cancel;
  socket.SetCancelEvent(&cancel);
  ASSERT_TRUE(socket.ConnectSocket());
  TFrameBuffer frames = Bulk(64 * 1024 * 1024, 1000);
  // The stop comes once the send holds bytes the receiver does not take.
  std::thread stopper([&] {
    WaitUntil([&] { return TDeliveryLedger::Unacknowledged(socket.Handle()) > 0; });
    cancel.Set();
  });
  const TSocketResult written = socket.SendFrames(frames);
  EXPECT_FALSE(written);
  stopper.join();
  EXPECT_EQ(written.Error, "Operation canceled");
  socket.DisconnectSocket();
}

TEST(BlockingSocket, ConnectionClosedByReceiverIsNoticed) {
  TTcpSink sink(TTcpSink::TMode::CloseAfter, 1);
  TBlockingTCPSocket socket("127.0.0.1", sink.Port());
  ASSERT_TRUE(socket.ConnectSocket());
  EXPECT_TRUE(socket.Connected());
  ASSERT_TRUE(socket.SendFrames(Frames({"x"})));
  EXPECT_TRUE(WaitUntil([&] { return !socket.Connected(); }));
  socket.DisconnectSocket();
}

// A receiver whose accept queue is full never answers the handshake: the connect
// gives up after its time-out instead of the system's minutes.
TEST(BlockingSocket, ConnectTimesOut) {
  auto &log = TLogCapture::Instance();
  log.Clear();
  const auto [listener, port] = testsupport::ListenOnLoopback(SOCK_STREAM, 0, 0);
  // Fill the accept queue; later handshakes are then dropped.
  std::vector<std::unique_ptr<TBlockingTCPSocket>> fillers;
  TSocketTimeouts quick;
  quick.ConnectMs = 300;
  bool timedOut = false;
  for (int i = 0; i < 8 && !timedOut; ++i) {
    auto socket = std::make_unique<TBlockingTCPSocket>("127.0.0.1", port);
    socket->SetTimeouts(quick);
    timedOut = !socket->ConnectSocket();
    fillers.push_back(std::move(socket));
  }
  EXPECT_TRUE(timedOut);
  EXPECT_TRUE(log.WaitFor("Connect Failed. Error Code: 110. Connection timed out")) << log.Dump();

  // A stop request ends such a connect at once, whatever its time-out.
  TBlockingTCPSocket patient("127.0.0.1", port);
  TEvent cancel;
  patient.SetCancelEvent(&cancel);
  // The stop comes once the connect waits for the receiver's answer.
  std::thread stopper([&] {
    WaitUntil([&] {
      tcp_info info{};
      socklen_t len = sizeof info;
      return ::getsockopt(patient.Handle(), IPPROTO_TCP, TCP_INFO, &info, &len) == 0 &&
             info.tcpi_state == TCP_SYN_SENT;
    });
    cancel.Set();
  });
  EXPECT_FALSE(patient.ConnectSocket());
  stopper.join();
  EXPECT_TRUE(log.WaitFor("Connect Failed. Error Code: 125. Operation canceled")) << log.Dump();
  patient.DisconnectSocket();
  for (auto &s : fillers)
    s->DisconnectSocket();
  ::close(listener);
}
