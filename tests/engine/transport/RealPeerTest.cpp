// Messages sent through the sender threads arrive at receivers nobody here
// wrote: rsyslog parses them back into the same fields, and openssl s_server
// receives the exact bytes of the old TLS versions.
#include <gtest/gtest.h>

#include <regex>

#include "LogCapture.h"
#include "NotSentCount.h"
#include "TestSupport.h"
#include "engine/transport/SysLogSenders.h"
#include "tests/support/TestPeers.h"

namespace {

// Both wire texts end in a space, so a marker appended to them becomes the last word of the
// message text. Priority 132 is 16 * 8 + 4: facility 16, severity 4.
const char *BsdWire = "<132>Feb  5 17:32:18 host1 myapp[1234]: bsd text ";
const char *IetfWire = "<165>1 2003-10-11T22:14:15.003Z host1 app1 42 ID47 [exampleSDID@32473 iut=\"3\" "
                       "eventSource=\"Application\"] "
                       "ietf text ";

// The wire text is set ready-made, so the tests know every field the receiver has to parse back.
// An empty framing leaves the choice to the sender's delimiter; a message that carries its own is
// framed by that instead.
std::unique_ptr<TBaseSysLogMessage> Bsd(const std::string &marker, const std::string &host, uint16_t port,
                                        const std::string &framing = "") {
  auto m = std::make_unique<TBSDSysLogMessage>();
  m->SetEncodedMessage(BsdWire + marker);
  m->SetDestinationHost(host);
  m->SetDestinationPort(port);
  m->SetFraming(framing);
  return m;
}

std::unique_ptr<TBaseSysLogMessage> Ietf(const std::string &marker, const std::string &host, uint16_t port) {
  auto m = std::make_unique<TIETFSysLogMessage>();
  m->SetEncodedMessage(IetfWire + marker);
  m->SetDestinationHost(host);
  m->SetDestinationPort(port);
  return m;
}

// Returns a copy of the first line that contains the marker, or an empty string when there is
// none. Callers rely on the empty result: a positive check then fails, and a check for absence
// compares with "".
std::string Find(const std::vector<std::string> &lines, const std::string &marker) {
  for (const auto &line : lines)
    if (line.find(marker) != std::string::npos)
      return line;
  return {};
}

struct TPeerCase {
  const char *Name;
  TSysLogTransport Transport;
  TSyslogDelimiter Delimiter;
  const char *Input; // rsyslog's input name
};

// Starts a fresh rsyslog for each test. A skip in SetUp keeps the test body from running, so a
// body can use FPeer without checking it for null.
class Rsyslog : public ::testing::Test {
protected:
  void SetUp() override {
    if (!peers::TRsyslog::Available())
      GTEST_SKIP() << "rsyslogd is not installed";
    // The capture is shared by the whole process; without this, WaitFor could be satisfied by a
    // line from an earlier test.
    TLogCapture::Instance().Clear();
    FPeer = std::make_unique<peers::TRsyslog>(true);
  }
  uint16_t PortFor(TSysLogTransport transport) const {
    switch (transport) {
    case sltUDP:
      return FPeer->UdpPort();
    case sltTCP:
      return FPeer->TcpPort();
    // Every TLS version shares the one TLS port.
    default:
      return FPeer->TlsPort();
    }
  }
  // A fixture member, so it outlives the distributors, which are locals of the test bodies and
  // read from it.
  TSysLogMessageQueue FQueue;
  std::unique_ptr<peers::TRsyslog> FPeer;
};

// Adds the parameter to the plain fixture, so TEST_F and TEST_P tests share the same SetUp and
// PortFor.
class RsyslogTransports : public Rsyslog, public ::testing::WithParamInterface<TPeerCase> {};

} // namespace

// Through the shared queue, the distributor and one sender: rsyslog reads the
// same priority, host, application, process id, message id, structured data and
// text as were sent.
TEST_P(RsyslogTransports, BsdAndIetfArriveParsed) {
  const TPeerCase &c = GetParam();
  // Set outside the inner block, so it stays in force until the distributor in that block has been
  // stopped and destroyed.
  testsupport::ScopedEnv ca("QUENDREL_CA_FILE", FPeer->CaFile().string());
  // The comparison needs the TLS values to stand after UDP and TCP in the enumeration.
  const std::string host = c.Transport >= sltTLSv1 ? "localhost" : "127.0.0.1";
  const uint16_t port = PortFor(c.Transport);
  {
    TSysLogSenders distributor(FQueue);
    distributor.AddSender(std::make_unique<TSysLogSender>(host, port, c.Transport, c.Delimiter, "rsyslog",
                                                          TSyslogSenderOptions()));
    ASSERT_TRUE(distributor.ThreadStart());
    std::vector<std::unique_ptr<TBaseSysLogMessage>> batch;
    batch.push_back(Bsd("m1", host, port));
    batch.push_back(Ietf("m2", host, port));
    FQueue.EnqueueBatch(batch);
    auto lines = FPeer->WaitReceived(2);
    ASSERT_EQ(lines.size(), 2u) << FPeer->Stderr() << TLogCapture::Instance().Dump();
    EXPECT_TRUE(distributor.ThreadStop(true, 10000));
  }
  auto lines = FPeer->Received();
  const std::string bsd = Find(lines, "bsd text m1");
  // rfind with position 0 can match only at the start, so this is a "starts with" check. An empty
  // line from Find gives npos and fails here.
  EXPECT_EQ(bsd.rfind(std::string(c.Input) + " pri=132 ", 0), 0u) << bsd;
  // A BSD message has no message id or structured data, so both come back as "-". The space after
  // the tag's colon stays part of the text, hence "msg= bsd"; the IETF text below has no such
  // space.
  EXPECT_NE(bsd.find(" host=host1 app=myapp pid=1234 msgid=- sd=- msg= bsd text m1"), std::string::npos)
      << bsd;
  // The BSD timestamp carries no year, so the check starts at the month: "Feb  5" must come back
  // as 02-05.
  EXPECT_NE(bsd.find("-02-05T17:32:18"), std::string::npos) << bsd;

  const std::string ietf = Find(lines, "ietf text m2");
  EXPECT_EQ(ietf.rfind(std::string(c.Input) + " pri=165 ts=2003-10-11T22:14:15.003", 0), 0u) << ietf;
  EXPECT_NE(ietf.find(" host=host1 app=app1 pid=42 msgid=ID47 "
                      "sd=[exampleSDID@32473 iut=\"3\" eventSource=\"Application\"] msg=ietf text m2"),
            std::string::npos)
      << ietf;
}

// TCP runs twice because the delimiter selects the framing: sdlNone puts an octet count before
// each message, sdlLineFeed ends each with a line feed.
INSTANTIATE_TEST_SUITE_P(Peers, RsyslogTransports,
                         ::testing::Values(TPeerCase{"Udp", sltUDP, sdlNone, "udp"},
                                           TPeerCase{"TcpOctetCounting", sltTCP, sdlNone, "tcp"},
                                           TPeerCase{"TcpLineFeed", sltTCP, sdlLineFeed, "tcp"},
                                           TPeerCase{"Tls12", sltTLSv1_2, sdlNone, "tls"}),
                         [](const auto &info) { return std::string(info.param.Name); });

// 100,000 numbered messages over one persistent TCP connection arrive complete
// and in order.
TEST_F(Rsyslog, HundredThousandInOrderOverTcp) {
  const uint16_t port = FPeer->TcpPort();
  constexpr int count = 100000;
  TSyslogSenderOptions options;
  options.Persistent = true;
  TSysLogSenders distributor(FQueue);
  distributor.AddSender(std::make_unique<TSysLogSender>("127.0.0.1", port, sltTCP, sdlNone, "bulk", options));
  ASSERT_TRUE(distributor.ThreadStart());
  // Queues 20 batches of 5000. The count has to stay a multiple of 5000, or the last batch would
  // run past it.
  for (int start = 0; start < count; start += 5000) {
    std::vector<std::unique_ptr<TBaseSysLogMessage>> batch;
    for (int i = start; i < start + 5000; ++i) {
      // Built from fields rather than ready-made wire text, so encoding the message is part of
      // what is exercised here.
      auto m = std::make_unique<TBSDSysLogMessage>();
      m->SetHost("host1");
      m->SetProcess("bulk");
      m->SetProcessID(7);
      m->SetMessageContent("seq " + std::to_string(i));
      m->SetDestinationHost("127.0.0.1");
      m->SetDestinationPort(port);
      batch.push_back(std::move(m));
    }
    FQueue.EnqueueBatch(batch);
  }
  auto lines = FPeer->WaitReceived(count, std::chrono::seconds(60));
  // Has to stop the test on a mismatch, because the loop below indexes lines up to count.
  ASSERT_EQ(lines.size(), size_t(count)) << FPeer->Stderr();
  for (int i = 0; i < count; ++i) {
    const std::string want = "msg= seq " + std::to_string(i);
    ASSERT_TRUE(lines[i].size() >= want.size() &&
                lines[i].compare(lines[i].size() - want.size(), want.size(), want) == 0)
        << "line " << i << ": " << lines[i];
  }
  EXPECT_TRUE(distributor.ThreadStop(true, 10000));
}

// A receiver whose certificate does not check out gets nothing, the failure is
// logged, and once the certificate is trusted the next flush delivers.
TEST_F(Rsyslog, UntrustedReceiverGetsNothing) {
  // A second, unrelated set of certificates: its CA did not sign the one rsyslog presents.
  testsupport::TempDir other;
  ASSERT_TRUE(testsupport::MakeTestCertificates(other.path()));
  const uint16_t port = FPeer->TlsPort();
  TSysLogSender sender("localhost", port, sltTLSv1_2, sdlNone, "tls", TSyslogSenderOptions());
  ASSERT_TRUE(sender.ThreadStart());
  {
    // The wrong CA must stay in force until the failed flush has been logged, so both waits stand
    // inside this block. Leaving it earlier could let the first message go out under the right CA.
    testsupport::ScopedEnv ca("QUENDREL_CA_FILE", (other / "ca.pem").string());
    sender.AddMessage(Bsd("secret", "localhost", port));
    EXPECT_TRUE(TLogCapture::Instance().WaitFor("certificate verify failed"));
    EXPECT_TRUE(TLogCapture::Instance().WaitFor(
        "[Senders] 1 of 1 message(s) of a flush for tls (localhost:" + std::to_string(port) + ") not sent"));
  }
  {
    testsupport::ScopedEnv ca("QUENDREL_CA_FILE", FPeer->CaFile().string());
    // The same sender object is used on purpose: it must pick up the changed CA file without being
    // made anew.
    sender.AddMessage(Bsd("welcome", "localhost", port));
    auto lines = FPeer->WaitReceived(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("bsd text welcome"), std::string::npos);
  }
  EXPECT_TRUE(sender.ThreadStop(true, 10000));
  // Checked after the stop, so a late resend of the refused message would show up too.
  EXPECT_EQ(Find(FPeer->Received(), "secret"), "");
}

namespace {

// Flag is passed to openssl s_server and also names the test. The leading "-" is dropped for that
// ("-tls1" becomes "tls1"), since gtest allows only letters, digits and underscores in such names.
struct TOldTls {
  const char *Flag;
  TSysLogTransport Transport;
};

class OldTlsReceiver : public ::testing::TestWithParam<TOldTls> {};

} // namespace

// openssl s_server speaking only TLS 1.0 or 1.1 receives exactly the framed bytes.
TEST_P(OldTlsReceiver, ReceivesTheExactBytes) {
  if (peers::OpensslPath().empty())
    GTEST_SKIP() << "openssl is not installed";
  testsupport::TempDir certs;
  ASSERT_TRUE(testsupport::MakeTestCertificates(certs.path()));
  peers::TOpenSslServer server(certs.path(), GetParam().Flag);
  testsupport::ScopedEnv ca("QUENDREL_CA_FILE", (certs / "ca.pem").string());
  TSyslogSenderOptions options;
  options.ForwardHeader = "FWD";
  options.ForwardIPList = "10.0.0.1";
  TSysLogSender sender("localhost", server.Port(), GetParam().Transport, sdlNone, "old", options);
  std::vector<std::unique_ptr<TBaseSysLogMessage>> batch;
  batch.push_back(Bsd("one", "localhost", server.Port()));
  // The framing is the two characters backslash and n, and it overrides the sender's octet
  // counting for this message alone. The two UTF-8 bytes C3 A9 must go out as the single byte E9.
  batch.push_back(Bsd("caf\xC3\xA9", "localhost", server.Port(), "\\n"));
  sender.AddMessageBatch(batch);
  // No sender thread is started; this call sends the batch.
  sender.Flush();
  const std::string first = std::string(BsdWire) + "one";
  const std::string expected =
      "FWD 10.0.0.1 " + std::to_string(first.size()) + " " + first + "FWD 10.0.0.1 " + BsdWire + "caf\xE9\n";
  EXPECT_EQ(server.WaitReceived(expected.size()), expected) << server.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Versions, OldTlsReceiver,
                         ::testing::Values(TOldTls{"-tls1", sltTLSv1}, TOldTls{"-tls1_1", sltTLSv1_1}),
                         [](const auto &info) { return std::string(info.param.Flag + 1); });

// Equal-length datagrams leave the sender in segmented sends; rsyslog still sees
// each message as its own datagram. (A burst must fit rsyslog's default receive
// buffer, about 250 datagrams: UDP has no flow control.)
TEST_F(Rsyslog, EqualLengthUdpMessagesArriveOneByOne) {
  const uint16_t port = FPeer->UdpPort();
  constexpr int count = 100;
  TSysLogSender sender("127.0.0.1", port, sltUDP, sdlNone, "udp", TSyslogSenderOptions());
  std::vector<std::unique_ptr<TBaseSysLogMessage>> batch;
  for (int i = 0; i < count; ++i) {
    char text[16];
    // Three fixed digits keep all datagrams the same length, and keep one number from being found
    // inside another.
    std::snprintf(text, sizeof text, "seq %03d", i);
    auto m = std::make_unique<TBSDSysLogMessage>();
    m->SetEncodedMessage(BsdWire + std::string(text));
    batch.push_back(std::move(m));
  }
  sender.AddMessageBatch(batch);
  sender.Flush();
  auto lines = FPeer->WaitReceived(count);
  ASSERT_EQ(lines.size(), size_t(count)) << FPeer->Stderr();
  for (int i = 0; i < count; ++i) {
    char want[32];
    std::snprintf(want, sizeof want, "msg= bsd text seq %03d", i);
    // Looked up by text and not by index, since UDP does not promise order.
    EXPECT_NE(Find(lines, want), "") << want;
  }
}

namespace {

// A suite of its own, because parameters are instantiated per suite and the stall needs other
// cases than the parsing test.
class RsyslogStall : public Rsyslog, public ::testing::WithParamInterface<TPeerCase> {};

} // namespace

// rsyslog stopped for longer than the send time-out in the middle of a flush,
// then going on: it stores every message whole, and what it stores plus what
// the sender counted as not sent is exactly what was sent.
TEST_P(RsyslogStall, PastTheSendTimeOutNothingIsCutAndEveryLossIsCountedOnce) {
  const TPeerCase &c = GetParam();
  testsupport::ScopedEnv ca("QUENDREL_CA_FILE", FPeer->CaFile().string());
  TSyslogSenderOptions options;
  options.Timeouts.SendMs = 1500;
  // Distinct for each case, so that CountedNotSent sums only this sender's lines. It goes into a
  // regular expression unescaped and must stay free of special characters.
  const std::string name = std::string("stalled-") + c.Name;
  TSysLogSender sender(c.Transport == sltTCP ? "127.0.0.1" : "localhost", PortFor(c.Transport), c.Transport,
                       c.Delimiter, name, options);
  ASSERT_TRUE(sender.ThreadStart());
  // At up to 145 bytes each this is about 29 MB, enough for the flush to be still under way when
  // rsyslog is frozen.
  const int total = 200000;
  const std::string padding(100, '.');
  TSysLogSender::TMessageList batch;
  for (int i = 0; i < total; ++i) {
    auto m = std::make_unique<TBSDSysLogMessage>();
    m->SetEncodedMessage("<13>Feb  5 17:32:18 host1 app: message " + std::to_string(i) + padding);
    batch.push_back(std::move(m));
  }
  sender.AddMessageBatch(batch);
  auto &log = TLogCapture::Instance();
  // Matches the line that ends a flush of the whole batch, which is why all messages are added in
  // one call.
  const std::string flushEnd = " of " + std::to_string(total) + " messages to host";
  // (A machine so loaded that rsyslog falls behind past the time-out ends the
  // flush earlier; the figures must balance all the same.)
  ASSERT_TRUE(testsupport::WaitUntil(
      [&] { return FPeer->Received().size() >= 2000 || log.HasLineContaining(flushEnd); },
      std::chrono::seconds(30)));
  ASSERT_TRUE(testsupport::FreezeProcess(FPeer->Pid()));
  // The result is kept and asserted only after SIGCONT; an assertion here would leave rsyslog
  // stopped on failure.
  const bool ended = log.WaitFor(flushEnd, std::chrono::seconds(60));
  ::kill(FPeer->Pid(), SIGCONT);
  ASSERT_TRUE(ended) << log.Dump();
  EXPECT_TRUE(sender.ThreadStop(true, 60000));
  // Read after the stop, so that messages left queued at the stop are counted as well.
  const size_t counted = CountedNotSent(name);
  // A larger count would make the subtraction below wrap to a huge number to wait for.
  ASSERT_LE(counted, size_t(total));
  std::vector<std::string> lines = FPeer->WaitReceived(total - counted, std::chrono::seconds(60));
  // Nothing more is on its way.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  lines = FPeer->Received();
  const std::regex whole("message ([0-9]+)(\\.*)$");
  size_t cut = 0;
  std::vector<bool> seen(total, false);
  size_t duplicates = 0;
  for (const auto &line : lines) {
    std::smatch m;
    // A line is whole only with all 100 dots. One that ends right after its number still matches
    // the expression, with no dots, and is counted as cut.
    if (!std::regex_search(line, m, whole) || m[2].length() != long(padding.size())) {
      ++cut;
      continue;
    }
    size_t n = std::stoul(m[1]);
    if (n < seen.size() && seen[n])
      ++duplicates;
    else if (n < seen.size())
      seen[n] = true;
  }
  std::cout << "[ figures  ] rsyslog " << c.Name << ": accepted " << total << ", received " << lines.size()
            << ", counted " << counted << ", cut " << cut << "\n";
  EXPECT_EQ(cut, 0u) << FPeer->Stderr();
  EXPECT_EQ(duplicates, 0u);
  // If rsyslog stored 150000 lines, exactly 50000 must have been counted. A smaller sum means a
  // loss nobody reported, a larger one a message both delivered and counted. The checks for cuts
  // and duplicates keep such errors from cancelling out.
  EXPECT_EQ(lines.size() + counted, size_t(total));
}

INSTANTIATE_TEST_SUITE_P(Peers, RsyslogStall,
                         ::testing::Values(TPeerCase{"Tcp", sltTCP, sdlLineFeed, "tcp"},
                                           TPeerCase{"Tls", sltTLSv1_2, sdlLineFeed, "tls"}),
                         [](const auto &info) { return std::string(info.param.Name); });
