#include "engine/transport/SysLogSender.h"
#include "foundation/AsciiText.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "engine/core/StopWatch.h"
#include "engine/transport/SecureBlockingSocket.h"
#include "foundation/EnvSetting.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/platform/TextCodec.h"

namespace {

// A flush is framed and written in pieces of about this size: few system calls,
// and the buffer stays warm in the cache however long the backlog is.
constexpr size_t SendChunkBytes = 1024 * 1024;

// The receiver's delimiter unless the message's own framing text names another.
TSyslogDelimiter EffectiveDelimiter(TSyslogDelimiter receiver, std::string_view framing) {
  if (framing.empty())
    return receiver;
  if (framing == "T")
    return TSyslogDelimiter::sdlNone;
  TSyslogDelimiter named;
  if (TryStringToDelimiter(framing, named))
    return named;
  return receiver;
}

} // namespace

TSysLogSender::TSysLogSender(const std::string &AHost, uint16_t APort, TSysLogTransport ATransport,
                             TSyslogDelimiter ADelimiter, const std::string &ASenderName,
                             const TSyslogSenderOptions &ASenderOptions)
    : FName(ASenderName), FHost(AHost), FPort(APort), FTransport(ATransport), FDelimiter(ADelimiter),
      FSenderOptions(ASenderOptions) {
  // A blank header is no header: blanks in front of the PRI would leave the
  // message unreadable to every receiver.
  if (!IsBlank(FSenderOptions.ForwardHeader))
    FForwardPrefix =
        NarrowToWire(Format("%s %s ", FSenderOptions.ForwardHeader, FSenderOptions.ForwardIPList));
  if (FSenderOptions.Persistent && FTransport != TSysLogTransport::sltUDP) {
    LogInfo("Creating Persistent Client Connection to %s:%d", FHost, int(FPort));
    // An unreachable receiver must not keep the engine from starting: the next
    // flush connects again.
    if (!CreateSocket()->ConnectSocket()) {
      LogError("Persistent Client Connection to %s:%d Failed", FHost, int(FPort));
      DropSocket();
    }
  }
  LogInfo("Thread Created");
}

TSysLogSender::~TSysLogSender() {
  ThreadStop(true, INFINITE_WAIT);
  if (!FMsgQueue.empty()) {
    // What a stop or a reconfiguration leaves unsent is counted, so an operator
    // can tell what the receiver should have had.
    LogWarn("[Senders] Stopped with %d message(s) for %s (%s:%d) not sent", int(FMsgQueue.size()), FName,
            FHost, int(FPort));
    if (FBudget)
      FBudget->Give(FMsgQueue.size(), TQueueBudget::BytesOfAll(FMsgQueue));
  }
  FMsgQueue.clear();
  DropSocket();
  LogInfo("Thread Clenup");
}

// The event is set after the lock is left, so the thread it wakes finds the
// lock free; the thread resets the event before it swaps the queue out, so no
// message waits unseen.
void TSysLogSender::AddMessageBatch(TMessageList &AMessageBatch) {
  {
    std::lock_guard<TCustomThread> guard(*this);
    for (auto &message : AMessageBatch)
      FMsgQueue.push_back(std::move(message));
  }
  AMessageBatch.clear();
  FMsgEvent.Set();
}

std::string TSysLogSender::AddMessage(TMessagePtr AMessage) {
  std::string record = AMessage ? AMessage->ToString() : std::string();
  {
    std::lock_guard<TCustomThread> guard(*this);
    FMsgQueue.push_back(std::move(AMessage));
  }
  FMsgEvent.Set();
  return record;
}

size_t TSysLogSender::QueuedCount() {
  std::lock_guard<TCustomThread> guard(*this);
  return FMsgQueue.size();
}

bool TSysLogSender::ThresholdMode() const {
  return FSenderOptions.QueueCountThreshold != 0 && FSenderOptions.QueueSecondsThreshold != 0;
}

int64_t TSysLogSender::RemainingWait(int64_t AElapsedMs) {
  if (!ThresholdMode())
    return 0;
  if (QueuedCount() < FSenderOptions.QueueCountThreshold)
    return int64_t(FSenderOptions.QueueSecondsThreshold) * 1000 - AElapsedMs;
  return 0;
}

bool TSysLogSender::BeforeThreadStop(bool AWaitTillFinished) {
  // The flush under way ends within the stop's grace, however the receiver
  // reads; what it did not deliver is counted as not sent.
  FCancelEvent.Set();
  return TCustomThread::BeforeThreadStop(AWaitTillFinished);
}

void TSysLogSender::ThreadException() {
  try {
    std::string text;
    if (FException) {
      try {
        std::rethrow_exception(FException);
      } catch (const std::exception &e) {
        text = e.what();
      } catch (...) {
      }
    }
    LogError("Exception in Syslog Sender: : %s", text);
  } catch (...) {
  }
}

bool TSysLogSender::Execute() {
  const int64_t full = ThresholdMode() ? int64_t(FSenderOptions.QueueSecondsThreshold) * 1000 : -1;
  int64_t wait = ThresholdMode() ? full : int64_t(INFINITE_WAIT);
  auto safeFlush = [this] {
    try {
      Flush();
    } catch (...) {
      LogError("Unknown Exception Flushing Messages");
    }
  };
  for (;;) {
    LogDebug("Back to wait");
    const int64_t started = SteadyMilliseconds();
    int which = WaitForEvents({&ShouldFinishEvent(), &FMsgEvent}, wait);
    if (which == 0)
      break;
    if (which == 1) {
      LogDebug("Preparing to flush messages");
      FMsgEvent.Reset();
      if (!ThresholdMode()) {
        safeFlush();
        continue;
      }
      int64_t remaining = RemainingWait(SteadyMilliseconds() - started);
      LogDebug("New Wait Time = %d msec", int(remaining));
      if (remaining > 0) {
        wait = remaining;
      } else {
        safeFlush();
        wait = full;
      }
    } else if (which == -1) {
      safeFlush();
      wait = full;
    }
  }
  return true;
}

void TSysLogSender::FormatForSend(TFrameBuffer &frames, std::string_view text, bool isLast,
                                  std::string_view framing) const {
  std::string &out = frames.Bytes;
  // The forward prefix goes in front of everything, the octet count included.
  out += FForwardPrefix;
  std::string narrowed;
  std::string_view wire = text;
  if (!IsAscii(text)) {
    narrowed = NarrowToWire(text);
    wire = narrowed;
  }
  if (FTransport == TSysLogTransport::sltUDP) {
    out.append(wire);
    frames.EndFrame();
    return;
  }
  TSyslogDelimiter delimiter = EffectiveDelimiter(FDelimiter, framing);
  if (delimiter == TSyslogDelimiter::sdlNone) {
    char digits[24];
    char *end = std::to_chars(digits, digits + sizeof digits, wire.size()).ptr;
    *end++ = ' ';
    out.append(digits, static_cast<size_t>(end - digits));
    out.append(wire);
    frames.EndFrame();
    return;
  }
  out.append(wire);
  if (!(isLast && FSenderOptions.NoDelimOnLast && !FSenderOptions.Persistent)) {
    switch (delimiter) {
    case TSyslogDelimiter::sdlNewLine:
      out.append("\r\n", 2);
      break;
    case TSyslogDelimiter::sdlNull:
      out.push_back('\0');
      break;
    case TSyslogDelimiter::sdlCarriageReturn:
      out.push_back('\r');
      break;
    case TSyslogDelimiter::sdlLineFeed:
      out.push_back('\n');
      break;
    default:
      break;
    }
  }
  frames.EndFrame();
}

TBlockingSocket *TSysLogSender::CreateSocket() {
  // A plain socket cannot connect twice: a lost connection gets a new object.
  DropSocket();
  std::unique_ptr<TBlockingSocket> socket;
  switch (FTransport) {
  case TSysLogTransport::sltTLSv1:
  case TSysLogTransport::sltTLSv1_1:
  case TSysLogTransport::sltTLSv1_2:
    LogDebug("Connecting to SysLog Receiver using %s", TransportLogName(FTransport));
    socket = std::make_unique<TSecureBlockingSocket>(FHost, FPort, FTransport);
    break;
  case TSysLogTransport::sltTCP:
    LogDebug("Connecting to SysLog Receiver using TCP");
    socket = std::make_unique<TBlockingTCPSocket>(FHost, FPort);
    break;
  default:
    LogDebug("Connecting to SysLog Receiver using UDP");
    socket = std::make_unique<TBlockingUDPSocket>(FHost, FPort);
    break;
  }
  socket->SetTimeouts(FSenderOptions.Timeouts);
  socket->SetCancelEvent(&FCancelEvent);
  FBlockingSocket = std::move(socket);
  return FBlockingSocket.get();
}

void TSysLogSender::DropSocket() {
  if (FBlockingSocket) {
    FBlockingSocket->DisconnectSocket();
    FBlockingSocket.reset();
  }
}

void TSysLogSender::AppendToFile(const std::vector<std::string> &texts, size_t count) {
  try {
    std::ofstream out(FSenderOptions.FileName, std::ios::binary | std::ios::app);
    if (!out)
      throw std::runtime_error(std::strerror(errno));
    for (size_t i = 0; i < count && i < texts.size(); ++i)
      out << texts[i] << '\n';
    out.flush();
    if (!out)
      throw std::runtime_error("write failed");
  } catch (const std::exception &e) {
    LogError("Could not Append text to file %s. %s.", FSenderOptions.FileName, std::string(e.what()));
  }
}

struct TSysLogSender::TFlush {
  std::deque<TMessagePtr> Queue;
  size_t Total = 0;
  // Counted before the flush frees what it sent.
  uint64_t TotalBytes = 0;
  size_t Sent = 0;
  // Messages the transport refused one by one, each counted on its own line.
  std::vector<size_t> Refused;
  // Why the flush stopped short; empty while it has not.
  std::string Failure;
  // The texts sent, kept only when they go to a file.
  bool KeepTexts = false;
  std::vector<std::string> Texts;
  TStopWatch Watch;
};

void TSysLogSender::Flush() {
  TFlush flush;
  {
    std::lock_guard<TCustomThread> guard(*this);
    flush.Queue.swap(FMsgQueue);
  }
  if (flush.Queue.empty()) {
    LogDebug("No Logs to Flush");
    return;
  }
  flush.KeepTexts = !FSenderOptions.FileName.empty();
  flush.Total = flush.Queue.size();
  flush.TotalBytes = FBudget ? TQueueBudget::BytesOfAll(flush.Queue) : 0;
  flush.Watch = TStopWatch::StartNew();

  TBlockingSocket *socket = ConnectForFlush(flush.Failure);
  LogDebug("Flushing Messagees");
  if (socket != nullptr) {
    SendChunks(*socket, flush);
    SettleFlush(*socket, flush);
  }
  ReportFlush(flush);
}

// The connection kept from an earlier flush while it is still up, else a new
// one: each is asked once whether its receiver is there. A connect that fails
// drops the flush, AFailure saying why (a host that does not resolve, a
// refusal); the next one starts afresh.
TBlockingSocket *TSysLogSender::ConnectForFlush(std::string &AFailure) {
  if (FBlockingSocket && FBlockingSocket->Connected())
    return FBlockingSocket.get();
  TBlockingSocket *socket = CreateSocket();
  const TSocketResult connected = socket->ConnectSocket();
  if (connected && socket->Connected())
    return socket;
  AFailure = connected ? std::strerror(ENOTCONN) : connected.Error;
  return nullptr;
}

void TSysLogSender::SendChunks(TBlockingSocket &socket, TFlush &flush) {
  const size_t total = flush.Total;
  std::string encoded;
  std::string encodeFailure;
  FFrames.Clear();
  size_t next = 0;
  for (;;) {
    const size_t chunkStart = next;
    while (next < total && FFrames.Bytes.size() < SendChunkBytes) {
      try {
        TBaseSysLogMessage &message = *flush.Queue[next];
        const std::string *text;
        if (message.SendMessageOnly()) {
          text = &message.MessageContent();
        } else {
          encoded.clear();
          message.AppendEncodedMessage(encoded);
          text = &encoded;
        }
        FormatForSend(FFrames, *text, next + 1 == total, message.Framing());
        if (flush.KeepTexts)
          flush.Texts.push_back(*text);
      } catch (const std::exception &e) {
        encodeFailure = e.what();
        break;
      }
      ++next;
    }
    if (FFrames.Count() > 0) {
      const TSocketResult written = socket.SendFrames(FFrames);
      flush.Sent += written.Count;
      for (const auto &[index, reason] : socket.TakeRefused()) {
        LogError("Error sending message to host %s: %s", FHost, reason);
        LogError("[Senders] 1 of %d message(s) of a flush for %s (%s:%d) not sent", int(total), FName, FHost,
                 int(FPort));
        flush.Refused.push_back(chunkStart + index);
      }
      if (!written) {
        flush.Failure = written.Error;
        break;
      }
    }
    // Sent messages are freed as the flush goes, while they are still warm.
    for (size_t j = chunkStart; j < next; ++j)
      flush.Queue[j].reset();
    FFrames.Clear();
    if (!encodeFailure.empty()) {
      flush.Failure = encodeFailure;
      break;
    }
    if (next >= total)
      break;
    // After a stop request the flush goes on only within the stop's grace:
    // the rest of it is counted as not sent.
    if (socket.Delivery().StopGraceLeft() == 0) {
      flush.Failure = std::strerror(ECANCELED);
      break;
    }
  }
  // A very large message leaves a buffer its size behind: it goes back.
  if (FFrames.Bytes.capacity() > 4 * SendChunkBytes)
    FFrames.Release();
  else
    FFrames.Clear();
}

void TSysLogSender::SettleFlush(TBlockingSocket &socket, TFlush &flush) {
  // Written is not yet delivered: what the receiver's kernel never
  // acknowledged is dropped with the connection and counted as not sent.
  const TSocketResult lost = socket.Settle(!flush.Failure.empty());
  flush.Sent = lost.Count < flush.Sent ? flush.Sent - lost.Count : 0;
  if (lost.Count > 0 && flush.Failure.empty())
    flush.Failure = lost.Error;
}

void TSysLogSender::ReportFlush(TFlush &flush) {
  const size_t total = flush.Total;
  const size_t notSent = total - flush.Sent - flush.Refused.size();
  if (!flush.Failure.empty()) {
    LogError("Error sending message to host %s: %s", FHost, flush.Failure);
    // The connection is in doubt: close it; a persistent one reconnects at the next flush.
    DropSocket();
  }
  if (notSent > 0) {
    if (FCancelEvent.IsSet())
      LogWarn("[Senders] Stopped with %d of %d message(s) of a flush for %s (%s:%d) not sent", int(notSent),
              int(total), FName, FHost, int(FPort));
    else
      LogError("[Senders] %d of %d message(s) of a flush for %s (%s:%d) not sent", int(notSent), int(total),
               FName, FHost, int(FPort));
  }
  if (flush.KeepTexts)
    for (auto at = flush.Refused.rbegin(); at != flush.Refused.rend(); ++at)
      if (*at < flush.Texts.size())
        flush.Texts.erase(flush.Texts.begin() + static_cast<long>(*at));
  if (!FSenderOptions.Persistent)
    DropSocket();
  flush.Watch.Stop();
  LogDebug("[Senders] Sent %d of %d messages to host %s in %.3f  millisconds using %s", int(flush.Sent),
           int(total), FHost, flush.Watch.ElapsedMilliseconds(), TransportLogName(FTransport));
  flush.Queue.clear();
  if (FBudget)
    FBudget->Give(total, flush.TotalBytes);
  if (flush.KeepTexts)
    AppendToFile(flush.Texts, flush.Sent);
  if (!FSenderOptions.Persistent)
    LogDebug("Disconnected from SysLog Receiver");
}

void TSyslogSenderOptions::ApplyTimeoutSettings() {
  auto read = [](const char *name, uint32_t &field) {
    if (const auto n = PositiveEnvNumber(name, UINT32_MAX - 1, "milliseconds"))
      field = static_cast<uint32_t>(*n);
  };
  read("QUENDREL_CONNECT_TIMEOUT_MS", Timeouts.ConnectMs);
  read("QUENDREL_SEND_TIMEOUT_MS", Timeouts.SendMs);
}
