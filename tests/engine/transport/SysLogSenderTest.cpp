#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include <ctime>
#include <thread>

#include "LogCapture.h"
#include "LoopbackSink.h"
#include "TestMessage.h"
#include "TestSupport.h"
#include "engine/transport/SysLogSender.h"

using testsupport::WaitUntil;

namespace {

const std::string BSD55 = "<13>Feb  5 17:32:18 10.0.0.99 myapp[1234]: test message";

struct TIn {
  std::string Text;
  std::string Framing;
  bool TextOnly = false;
};

struct TFramingCase {
  const char *Name;
  TSysLogTransport Transport;
  TSyslogDelimiter Delimiter;
  bool NoDelimOnLast;
  bool Persistent;
  std::string ForwardHeader;
  std::vector<TIn> Messages;
  // UDP: the datagrams; streams: the bytes of the one connection.
  std::vector<std::string> Expected;
};

const std::string FwdList = "10.0.0.1, 10.0.0.2";

std::vector<TFramingCase> FramingCases() {
  using namespace std::string_literals;
  return {
      {"UdpDatagramIgnoresFraming",
       sltUDP,
       sdlNewLine,
       true,
       false,
       "",
       {{"<13>hello", "T"}, {"second", ""}},
       {"<13>hello", "second"}},
      {"UdpForwardHeader",
       sltUDP,
       sdlNone,
       false,
       false,
       "FWD",
       {{"<13>hello", ""}},
       {"FWD 10.0.0.1, 10.0.0.2 <13>hello"}},
      {"UdpNarrowing", sltUDP, sdlNone, false, false, "", {{"\xC3\xA9\xE2\x82\xAC", ""}}, {"\xE9?"}},
      {"OctetCounting", sltTCP, sdlNone, false, false, "", {{BSD55, ""}}, {"55 " + BSD55}},
      {"OctetCountingByFraming",
       sltTCP,
       sdlNewLine,
       false,
       false,
       "",
       {{BSD55, "T"}, {"x", ""}},
       {"55 " + BSD55 + "x\r\n"}},
      {"CrLf", sltTCP, sdlNewLine, false, false, "", {{"a", ""}, {"b", ""}}, {"a\r\nb\r\n"}},
      {"Nul", sltTCP, sdlNull, false, false, "", {{"a", ""}, {"b", ""}}, {"a\0b\0"s}},
      {"Cr", sltTCP, sdlCarriageReturn, false, false, "", {{"a", ""}, {"b", ""}}, {"a\rb\r"}},
      {"Lf", sltTCP, sdlLineFeed, false, false, "", {{"a", ""}, {"b", ""}}, {"a\nb\n"}},
      {"FramingOverridesDelimiter",
       sltTCP,
       sdlNewLine,
       false,
       false,
       "",
       {{"a", "\\0"}, {"b", "\\n"}, {"c", "\\r"}, {"d", "\\r\\n"}, {"e", "\\t"}, {"f", "N"}, {"g", "t"}},
       {"a\0b\nc\rd\r\ne\r\nf\r\ng\r\n"s}},
      {"ForwardHeaderBeforeCount",
       sltTCP,
       sdlNone,
       false,
       false,
       "FWD",
       {{BSD55, ""}},
       {"FWD 10.0.0.1, 10.0.0.2 55 " + BSD55}},
      {"ForwardHeaderBeforeDelimitedText",
       sltTCP,
       sdlLineFeed,
       false,
       false,
       "FWD",
       {{"a", ""}},
       {"FWD 10.0.0.1, 10.0.0.2 a\n"}},
      {"NoDelimOnLast",
       sltTCP,
       sdlNewLine,
       true,
       false,
       "",
       {{"a", ""}, {"b", ""}, {"c", ""}},
       {"a\r\nb\r\nc"}},
      {"NoDelimOnLastIgnoredWhenPersistent",
       sltTCP,
       sdlNewLine,
       true,
       true,
       "",
       {{"a", ""}, {"b", ""}, {"c", ""}},
       {"a\r\nb\r\nc\r\n"}},
      {"NarrowingCountsBytesOnTheWire",
       sltTCP,
       sdlNone,
       false,
       false,
       "",
       {{"caf\xC3\xA9 \xE2\x82\xAC", ""}, {"x\xF0\x9F\x98\x80", ""}},
       {"6 caf\xE9 ?3 x??"}},
      // A blank header is no header: nothing goes in front of the message.
      {"BlankForwardHeaderIsNone", sltTCP, sdlNone, false, false, "  ", {{BSD55, ""}}, {"55 " + BSD55}},
      {"UdpBlankForwardHeaderIsNone",
       sltUDP,
       sdlNone,
       false,
       false,
       " \t",
       {{"<13>hello", ""}},
       {"<13>hello"}},
      {"TextOnlyGoesOutUnchanged",
       sltTCP,
       sdlLineFeed,
       false,
       false,
       "",
       {{"raw text", "", true}},
       {"raw text\n"}},
  };
}

class SenderFraming : public ::testing::TestWithParam<TFramingCase> {};

TSyslogSenderOptions Options(const TFramingCase &c) {
  TSyslogSenderOptions options;
  options.NoDelimOnLast = c.NoDelimOnLast;
  options.Persistent = c.Persistent;
  options.ForwardHeader = c.ForwardHeader;
  options.ForwardIPList = c.ForwardHeader.empty() ? "" : FwdList;
  return options;
}

TSysLogSender::TMessageList Messages(const std::vector<TIn> &in) {
  TSysLogSender::TMessageList list;
  for (const auto &m : in) {
    auto message = std::make_unique<TTestMessage>(m.TextOnly ? "<13>not this" : m.Text, m.Framing);
    if (m.TextOnly) {
      message->SetSendMessageOnly(true);
      message->SetMessageContent(m.Text);
    }
    list.push_back(std::move(message));
  }
  return list;
}

} // namespace

TEST_P(SenderFraming, BytesOnTheWire) {
  const TFramingCase &c = GetParam();
  auto batch = Messages(c.Messages);
  if (c.Transport == sltUDP) {
    TUdpSink sink;
    TSysLogSender sender("127.0.0.1", sink.Port(), c.Transport, c.Delimiter, "udp", Options(c));
    sender.AddMessageBatch(batch);
    sender.Flush();
    ASSERT_TRUE(WaitUntil([&] { return sink.Count() >= c.Expected.size(); }));
    EXPECT_EQ(sink.Datagrams(), c.Expected);
  } else {
    TTcpSink sink;
    {
      TSysLogSender sender("127.0.0.1", sink.Port(), c.Transport, c.Delimiter, "tcp", Options(c));
      sender.AddMessageBatch(batch);
      sender.Flush();
    }
    ASSERT_TRUE(WaitUntil([&] { return sink.ClosedCount() == 1; }));
    ASSERT_EQ(sink.ConnectionCount(), 1u);
    EXPECT_EQ(sink.All(), c.Expected[0]);
  }
  EXPECT_TRUE(batch.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, SenderFraming, ::testing::ValuesIn(FramingCases()),
                         [](const auto &info) { return std::string(info.param.Name); });

namespace {

// Messages of the model itself: a text-only message puts its text on the wire as
// it stands, any other its encoded form (PRI, header, structured data, text).
struct TModelCase {
  const char *Name;
  bool Ietf;
  bool TextOnly;
  TSysLogTransport Transport;
  TSyslogDelimiter Delimiter;
  std::string Expected;
};

const std::string Ietf5424 = "<165>1 2003-10-11T22:14:15.003Z host1 app1 - ID47 - An application event";

class SenderModelMessages : public ::testing::TestWithParam<TModelCase> {};

} // namespace

TEST_P(SenderModelMessages, EncodedOrTextOnly) {
  const TModelCase &c = GetParam();
  testsupport::ScopedEnv tz("TZ", std::string("UTC"));
  std::unique_ptr<TBaseSysLogMessage> message;
  if (c.Ietf)
    message = std::make_unique<TIETFSysLogMessage>();
  else
    message = std::make_unique<TBSDSysLogMessage>();
  message->SetEncodedMessage(c.Ietf ? Ietf5424 : BSD55);
  message->SetSendMessageOnly(c.TextOnly);
  TSysLogSender::TMessageList batch;
  batch.push_back(std::move(message));
  std::string got;
  if (c.Transport == sltUDP) {
    TUdpSink sink;
    TSysLogSender sender("127.0.0.1", sink.Port(), c.Transport, c.Delimiter, "udp", {});
    sender.AddMessageBatch(batch);
    sender.Flush();
    ASSERT_TRUE(WaitUntil([&] { return sink.Count() == 1; }));
    got = sink.Datagrams()[0];
  } else {
    TTcpSink sink;
    {
      TSysLogSender sender("127.0.0.1", sink.Port(), c.Transport, c.Delimiter, "tcp", {});
      sender.AddMessageBatch(batch);
      sender.Flush();
    }
    ASSERT_TRUE(WaitUntil([&] { return sink.ClosedCount() == 1; }));
    got = sink.All();
  }
  EXPECT_EQ(got, c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SenderModelMessages,
    ::testing::Values(
        TModelCase{"BsdEncodedOctetCounted", false, false, sltTCP, sdlNone, "55 " + BSD55},
        TModelCase{"BsdTextOnlyOctetCounted", false, true, sltTCP, sdlNone, "12 test message"},
        TModelCase{"IetfEncodedLineFeed", true, false, sltTCP, sdlLineFeed, Ietf5424 + "\n"},
        TModelCase{"IetfTextOnlyLineFeed", true, true, sltTCP, sdlLineFeed, "An application event\n"},
        TModelCase{"BsdEncodedDatagram", false, false, sltUDP, sdlNone, BSD55},
        TModelCase{"IetfTextOnlyDatagram", true, true, sltUDP, sdlNone, "An application event"}),
    [](const auto &info) { return std::string(info.param.Name); });

namespace {

class Sender : public ::testing::Test {
protected:
  void SetUp() override { TLogCapture::Instance().Clear(); }
  TLogCapture &Log() { return TLogCapture::Instance(); }
};

std::string NumberedBytes(int from, int count, size_t pad = 0) {
  std::string all;
  for (int i = from; i < from + count; ++i)
    all += "message " + std::to_string(i) + std::string(pad, '.') + "\n";
  return all;
}

} // namespace

// A flush opens one connection, writes every message on it and closes it again.
TEST_F(Sender, EachFlushUsesOneConnection) {
  TTcpSink sink;
  TSysLogSender sender("127.0.0.1", sink.Port(), sltTCP, sdlLineFeed, "r", {});
  for (int round = 0; round < 3; ++round) {
    sender.AddMessageBatch(Numbered(round * 10, 10));
    sender.Flush();
  }
  ASSERT_TRUE(WaitUntil([&] { return sink.ClosedCount() == 3; }));
  auto connections = sink.Connections();
  ASSERT_EQ(connections.size(), 3u);
  for (int round = 0; round < 3; ++round)
    EXPECT_EQ(connections[round], NumberedBytes(round * 10, 10));
  EXPECT_TRUE(Log().WaitFor("[Senders] Sent 10 of 10 messages to host 127.0.0.1 in "));
  EXPECT_TRUE(Log().WaitFor("millisconds using TCP"));
  EXPECT_TRUE(Log().WaitFor("Disconnected from SysLog Receiver"));
}

// A flush to a port where nothing listens: the refusal is logged, nothing counts
// as sent, and the messages of the flush that did not go out are counted.
TEST_F(Sender, AFlushToAClosedPortLogsTheRefusalAndCountsWhatWasNotSent) {
  struct TCase {
    const char *Name;
    int Count;
  } cases[] = {{"r", 3}, {"down", 5}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    Log().Clear();
    const int port = testsupport::FreeTcpPort();
    TSysLogSender sender("127.0.0.1", static_cast<uint16_t>(port), sltTCP, sdlLineFeed, c.Name, {});
    sender.AddMessageBatch(Numbered(0, c.Count));
    sender.Flush();
    const std::string count = std::to_string(c.Count);
    const std::string lines[] = {
        "Connect Failed. Error Code: 111. Connection refused",
        " ERROR - Error sending message to host 127.0.0.1: ",
        "[Senders] Sent 0 of " + count + " messages to host 127.0.0.1",
        "[Senders] " + count + " of " + count + " message(s) of a flush for " + c.Name +
            " (127.0.0.1:" + std::to_string(port) + ") not sent",
    };
    for (const auto &line : lines)
      EXPECT_TRUE(Log().WaitFor(line)) << line << "\n" << Log().Dump();
  }
}

// The receiver drops the connection in the middle of a flush: what could not be
// written is not counted, the failure is logged, and the persistent connection is
// made again at the next flush, which delivers.
TEST_F(Sender, ReceiverClosingMidStreamIsReportedAndTheNextFlushReconnects) {
  TTcpSink sink(TTcpSink::TMode::CloseAfter, 1000);
  TSyslogSenderOptions options;
  options.Persistent = true;
  TSysLogSender sender("127.0.0.1", sink.Port(), sltTCP, sdlLineFeed, "r", options);
  // Much more than the socket buffers hold, so the reset meets the writer.
  const int total = 200000;
  sender.AddMessageBatch(Numbered(0, total, 100));
  sender.Flush();
  EXPECT_TRUE(Log().WaitFor("Error sending message to host 127.0.0.1: ")) << Log().Dump();
  int sent = -1;
  for (const auto &line : Log().Lines()) {
    auto at = line.find("[Senders] Sent ");
    if (at != std::string::npos)
      sent = std::stoi(line.substr(at + 15));
  }
  EXPECT_GE(sent, 0);
  EXPECT_LT(sent, total);

  sender.AddMessageBatch(Numbered(total, 5));
  sender.Flush();
  ASSERT_TRUE(WaitUntil([&] { return sink.ConnectionCount() == 2 && sink.Connections()[1].size() >= 5; }));
  EXPECT_TRUE(WaitUntil([&] { return sink.Connections()[1] == NumberedBytes(total, 5); }));
  EXPECT_EQ(sink.Connections()[0].size(), 1000u);
}

// A persistent receiver that is down when the sender is made: no exception, an
// error line, and the first flush after it comes up delivers.
TEST_F(Sender, PersistentReceiverDownAtCreationConnectsLater) {
  const int port = testsupport::FreeTcpPort();
  TSyslogSenderOptions options;
  options.Persistent = true;
  std::unique_ptr<TSysLogSender> sender;
  ASSERT_NO_THROW(sender = std::make_unique<TSysLogSender>("127.0.0.1", static_cast<uint16_t>(port),
                                                           sltTLSv1_2, sdlNone, "r", options));
  EXPECT_TRUE(Log().WaitFor("Creating Persistent Client Connection to 127.0.0.1:" + std::to_string(port)));
  EXPECT_TRUE(Log().WaitFor(" ERROR - Persistent Client Connection to 127.0.0.1:" + std::to_string(port) +
                            " Failed"));

  TSysLogSender tcp("127.0.0.1", static_cast<uint16_t>(port), sltTCP, sdlLineFeed, "r", options);
  TTcpSink sink(TTcpSink::TMode::Read, 0, static_cast<uint16_t>(port));
  tcp.AddMessageBatch(Numbered(0, 2));
  tcp.Flush();
  EXPECT_TRUE(WaitUntil([&] { return sink.All() == NumberedBytes(0, 2); }));
}

TEST_F(Sender, MessageThatCannotBeEncodedEndsTheFlush) {
  TTcpSink sink;
  {
    TSysLogSender sender("127.0.0.1", sink.Port(), sltTCP, sdlLineFeed, "r", {});
    TSysLogSender::TMessageList batch = Numbered(0, 2);
    batch.push_back(TTestMessage::Broken());
    batch.push_back(Msg("never"));
    sender.AddMessageBatch(batch);
    sender.Flush();
    EXPECT_EQ(sender.QueuedCount(), 0u);
  }
  ASSERT_TRUE(WaitUntil([&] { return sink.ClosedCount() == 1; }));
  EXPECT_EQ(sink.All(), NumberedBytes(0, 2));
  EXPECT_TRUE(Log().WaitFor("Error sending message to host 127.0.0.1: Invlaid Priority: x"));
  EXPECT_TRUE(Log().WaitFor("[Senders] Sent 2 of 4 messages"));
}

// Frames far larger than the receiver's window (each goes alone once nothing
// is pending) among small ones arrive whole and in order.
TEST_F(Sender, FramesLargerThanTheWindowArriveWhole) {
  TTcpSink sink(TTcpSink::TMode::Read);
  std::string expected;
  TSysLogSender::TMessageList batch;
  for (int i = 0; i < 40; ++i) {
    std::string text = "message " + std::to_string(i) + std::string(i % 4 == 0 ? 300000 : 50, '.');
    expected += text + "\n";
    batch.push_back(Msg(text));
  }
  {
    TSysLogSender sender("127.0.0.1", sink.Port(), sltTCP, sdlLineFeed, "large", {});
    sender.AddMessageBatch(batch);
    sender.Flush();
  }
  ASSERT_TRUE(WaitUntil([&] { return sink.ClosedCount() == 1; }));
  EXPECT_TRUE(sink.All() == expected) << sink.TotalBytes() << " of " << expected.size() << " bytes";
  EXPECT_TRUE(Log().WaitFor("[Senders] Sent 40 of 40 messages")) << Log().Dump();
}

// A datagram too long for UDP fails alone: it is counted on its own line and
// every other message of the flush goes out.
TEST_F(Sender, OversizedDatagramFailsAlone) {
  TUdpSink sink;
  TSysLogSender sender("127.0.0.1", sink.Port(), sltUDP, sdlNone, "udp", {});
  TSysLogSender::TMessageList batch = Numbered(0, 5);
  batch.push_back(Msg(std::string(70000, 'x')));
  for (auto &message : Numbered(5, 995))
    batch.push_back(std::move(message));
  sender.AddMessageBatch(batch);
  sender.Flush();
  ASSERT_TRUE(WaitUntil([&] { return sink.Count() == 1000; })) << sink.Count() << "\n" << Log().Dump();
  const auto datagrams = sink.Datagrams();
  for (int i = 0; i < 1000; ++i)
    ASSERT_EQ(datagrams[i], "message " + std::to_string(i));
  const std::string port = std::to_string(sink.Port());
  EXPECT_TRUE(Log().WaitFor("Error sending message to host 127.0.0.1: Message too long")) << Log().Dump();
  EXPECT_EQ(Log().CountLinesContaining(
                "[Senders] 1 of 1001 message(s) of a flush for udp (127.0.0.1:" + port + ") not sent"),
            1u)
      << Log().Dump();
  EXPECT_EQ(Log().CountLinesContaining("message(s) of a flush for udp"), 1u);
  EXPECT_TRUE(Log().WaitFor("[Senders] Sent 1000 of 1001 messages to host 127.0.0.1")) << Log().Dump();
}

TEST_F(Sender, ThreadSendsOnArrival) {
  TUdpSink sink;
  TSysLogSender sender("127.0.0.1", sink.Port(), sltUDP, sdlNone, "r", {});
  ASSERT_TRUE(sender.ThreadStart());
  sender.AddMessageBatch(Numbered(0, 3));
  ASSERT_TRUE(WaitUntil([&] { return sink.Count() == 3; }));
  sender.AddMessage(Msg("one more"));
  ASSERT_TRUE(WaitUntil([&] { return sink.Count() == 4; }));
  EXPECT_EQ(sink.Datagrams()[3], "one more");
  EXPECT_TRUE(sender.ThreadStop(true, 10000));
}

// Threshold mode: arrivals below the count wait for the time-out; the arrival
// that reaches the count flushes at once; a time-out with nothing queued says so.
TEST_F(Sender, ThresholdsCollectUntilCountOrTimeOut) {
  TUdpSink sink, patientSink;
  TSyslogSenderOptions options;
  options.QueueCountThreshold = 3;
  options.QueueSecondsThreshold = 1;
  TSysLogSender sender("127.0.0.1", sink.Port(), sltUDP, sdlNone, "r", options);
  ASSERT_TRUE(sender.ThreadStart());
  sender.AddMessageBatch(Numbered(0, 2));
  EXPECT_TRUE(Log().WaitFor("New Wait Time = "));
  ASSERT_TRUE(WaitUntil([&] { return sink.Count() == 2; }, std::chrono::seconds(5)));
  EXPECT_TRUE(Log().WaitFor("No Logs to Flush", std::chrono::seconds(5)));
  EXPECT_TRUE(sender.ThreadStop(true, 10000));

  // With an hour to wait, only the arrival that reaches the count flushes.
  options.QueueSecondsThreshold = 3600;
  TSysLogSender patient("127.0.0.1", patientSink.Port(), sltUDP, sdlNone, "r", options);
  ASSERT_TRUE(patient.ThreadStart());
  Log().Clear();
  patient.AddMessageBatch(Numbered(10, 2));
  EXPECT_TRUE(Log().WaitFor("New Wait Time = "));
  EXPECT_EQ(patient.QueuedCount(), 2u);
  EXPECT_EQ(patientSink.Count(), 0u);
  patient.AddMessage(Msg("third"));
  ASSERT_TRUE(WaitUntil([&] { return patientSink.Count() == 3; }));
  // A stop while messages wait: they are not sent.
  patient.AddMessage(Msg("left behind"));
  EXPECT_TRUE(patient.ThreadStop(true, 10000));
  EXPECT_EQ(patientSink.Count(), 3u);
}

// A receiver that stops reading cannot hang the engine: the stop request ends
// the blocked send.
TEST_F(Sender, StopEndsASendBlockedOnTheReceiver) {
  TTcpSink sink(TTcpSink::TMode::NeverRead);
  TSyslogSenderOptions options;
  options.Timeouts.SendMs = 600000;
  TSysLogSender sender("127.0.0.1", sink.Port(), sltTCP, sdlLineFeed, "r", options);
  ASSERT_TRUE(sender.ThreadStart());
  sender.AddMessageBatch(Numbered(0, 100000, 1000));
  ASSERT_TRUE(WaitUntil([&] { return sink.ConnectionCount() == 1 && sender.QueuedCount() == 0; }));
  // The sink counts the connection when it accepts it, which can be a moment before
  // the sender's connect returns; stop only once the sender is writing.
  ASSERT_TRUE(Log().WaitFor("Flushing Messagees")) << Log().Dump();
  EXPECT_TRUE(sender.ThreadStop(true, 20000));
  EXPECT_TRUE(Log().WaitFor("Error sending message to host 127.0.0.1: Operation canceled")) << Log().Dump();
  sink.CloseHeld();
}

// A stop request does not cut a flush that still moves: it completes, every
// message whole, and only then does the thread end.
TEST_F(Sender, StopLetsAFlushThatStillMovesComplete) {
  TTcpSink sink(TTcpSink::TMode::NeverRead);
  // A loaded machine may leave the receiver's thread unscheduled for longer
  // than the usual grace; here the flush only has to keep moving at all.
  TSyslogSenderOptions options;
  options.Timeouts.StopGraceMs = 30000;
  TSysLogSender sender("127.0.0.1", sink.Port(), sltTCP, sdlLineFeed, "r", options);
  ASSERT_TRUE(sender.ThreadStart());
  const int total = 20000; // far more than the socket buffers hold
  sender.AddMessageBatch(Numbered(0, total, 1000));
  ASSERT_TRUE(WaitUntil([&] { return sink.ConnectionCount() == 1 && sender.QueuedCount() == 0; }));
  // The receiver reads again before the stop arrives, so the flush is moving
  // however late a loaded machine lets either thread run.
  sink.ResumeReading();
  ASSERT_TRUE(WaitUntil([&] { return sink.TotalBytes() > 0; }));
  sender.ThreadStop(false, 0);
  EXPECT_TRUE(sender.ThreadStop(true, 60000));
  ASSERT_TRUE(WaitUntil([&] { return sink.ClosedCount() == 1; }));
  EXPECT_TRUE(sink.All() == NumberedBytes(0, total, 1000)) << sink.TotalBytes() << " bytes arrived";
  EXPECT_TRUE(Log().WaitFor("[Senders] Sent 20000 of 20000 messages")) << Log().Dump();
  EXPECT_EQ(Log().CountLinesContaining("Error sending message"), 0u);
}

// A stop never leaves a frame cut in the middle on the receiver's stream, and
// what it keeps from being sent is counted in the log, whether the receiver
// takes up reading again before or after the stop's grace runs out.
TEST_F(Sender, StopNeverCutsAFrameAndCountsWhatItDrops) {
  TTcpSink sink(TTcpSink::TMode::NeverRead);
  TSysLogSender sender("127.0.0.1", sink.Port(), sltTCP, sdlLineFeed, "slow", {});
  ASSERT_TRUE(sender.ThreadStart());
  const int total = 20000;
  sender.AddMessageBatch(Numbered(0, total, 1000));
  ASSERT_TRUE(WaitUntil([&] { return sink.ConnectionCount() == 1 && sender.QueuedCount() == 0; }));
  ASSERT_TRUE(Log().WaitFor("Flushing Messagees")) << Log().Dump();
  sender.ThreadStop(false, 0);
  // The receiver reads again only once the flush has ended.
  ASSERT_TRUE(Log().WaitFor(" of 20000 messages to host", std::chrono::seconds(60))) << Log().Dump();
  sink.ResumeReading();
  EXPECT_TRUE(sender.ThreadStop(true, 60000));
  ASSERT_TRUE(WaitUntil([&] { return sink.ClosedCount() == 1; }));
  const std::string got = sink.All();
  const std::string all = NumberedBytes(0, total, 1000);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), '\n') << "the last frame is cut";
  EXPECT_TRUE(all.compare(0, got.size(), got) == 0) << "the receiver got other bytes than were sent";
  const int arrived = static_cast<int>(std::count(got.begin(), got.end(), '\n'));
  if (arrived < total)
    EXPECT_TRUE(Log().WaitFor("[Senders] Stopped with " + std::to_string(total - arrived) + " of " +
                              std::to_string(total) + " message(s) of a flush for slow (127.0.0.1:"))
        << Log().Dump();
  else
    EXPECT_TRUE(Log().WaitFor("[Senders] Sent 20000 of 20000 messages")) << Log().Dump();
}

// Messages still waiting when a sender is stopped are counted, per receiver.
TEST_F(Sender, MessagesLeftQueuedAtTheStopAreCounted) {
  const int port = testsupport::FreeTcpPort();
  {
    TSysLogSender sender("127.0.0.1", static_cast<uint16_t>(port), sltTCP, sdlLineFeed, "idle", {});
    sender.AddMessageBatch(Numbered(0, 7));
  }
  EXPECT_TRUE(Log().WaitFor(
      "[Senders] Stopped with 7 message(s) for idle (127.0.0.1:" + std::to_string(port) + ") not sent"))
      << Log().Dump();
}

// A receiver host that does not resolve: each failed flush is one ERROR line
// with the host and the resolver's reason, and its count of messages not sent;
// nothing is FATAL (the engine goes on) and no connect is tried without a socket.
TEST_F(Sender, AHostThatDoesNotResolveFailsEachFlushWithTheResolversReason) {
  for (const TSysLogTransport transport : {sltUDP, sltTCP, sltTLSv1_2}) {
    SCOPED_TRACE(TransportLogName(transport));
    Log().Clear();
    TSysLogSender sender("no-such-host.invalid", 5514, transport, sdlLineFeed, "lost", {});
    sender.AddMessageBatch(Numbered(0, 3));
    sender.Flush();
    sender.AddMessageBatch(Numbered(3, 2));
    sender.Flush();
    const auto lines = Log().Lines();
    int reasons = 0;
    for (const std::string &line : lines) {
      EXPECT_EQ(line.find(" FATAL - "), std::string::npos) << line;
      EXPECT_EQ(line.find("Connect Failed"), std::string::npos) << line;
      if (line.find(" ERROR - Error sending message to host no-such-host.invalid: GetHostByName failed with "
                    "error code ") != std::string::npos)
        ++reasons;
    }
    EXPECT_EQ(reasons, 2) << Log().Dump();
    const std::string counted = " message(s) of a flush for lost (no-such-host.invalid:5514) not sent";
    EXPECT_EQ(Log().Matching(" ERROR - [Senders] 3 of 3" + counted).size(), 1u) << Log().Dump();
    EXPECT_EQ(Log().Matching(" ERROR - [Senders] 2 of 2" + counted).size(), 1u) << Log().Dump();
  }
}

TEST_F(Sender, SentTextsAreAppendedToTheFile) {
  testsupport::TempDir dir;
  TUdpSink sink;
  TSyslogSenderOptions options;
  options.FileName = (dir / "sent.txt").string();
  TSysLogSender sender("127.0.0.1", sink.Port(), sltUDP, sdlNone, "r", options);
  sender.AddMessageBatch(Numbered(0, 2));
  sender.Flush();
  sender.AddMessage(Msg("caf\xC3\xA9"));
  sender.Flush();
  EXPECT_EQ(testsupport::ReadFileBytes(dir / "sent.txt"), "message 0\nmessage 1\ncaf\xC3\xA9\n");

  TSyslogSenderOptions bad;
  bad.FileName = (dir / "missing" / "sent.txt").string();
  TSysLogSender failing("127.0.0.1", sink.Port(), sltUDP, sdlNone, "r", bad);
  failing.AddMessage(Msg("x"));
  failing.Flush();
  EXPECT_TRUE(Log().WaitFor("Could not Append text to file " + bad.FileName + ". "));
}

TEST(SenderOptions, TimeOutSettingsComeFromTheEnvironment) {
  struct Case {
    const char *connect;
    const char *send;
    uint32_t expectConnect;
    uint32_t expectSend;
  } cases[] = {
      {nullptr, nullptr, 10000, 30000}, {"2500", "400", 2500, 400},     {"0", "-5", 10000, 30000},
      {"12s", "", 10000, 30000},        {"99999999999", "7", 10000, 7},
  };
  for (const auto &c : cases) {
    testsupport::ScopedEnv connect("QUENDREL_CONNECT_TIMEOUT_MS",
                                   c.connect ? std::optional<std::string>(c.connect) : std::nullopt);
    testsupport::ScopedEnv send("QUENDREL_SEND_TIMEOUT_MS",
                                c.send ? std::optional<std::string>(c.send) : std::nullopt);
    TSyslogSenderOptions options;
    options.ApplyTimeoutSettings();
    EXPECT_EQ(options.Timeouts.ConnectMs, c.expectConnect) << (c.connect ? c.connect : "(unset)");
    EXPECT_EQ(options.Timeouts.SendMs, c.expectSend) << (c.send ? c.send : "(unset)");
  }
}
