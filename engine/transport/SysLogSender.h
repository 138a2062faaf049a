#pragma once
// One sender thread per syslog receiver. The distributor hands it the messages
// meant for its receiver; on each wake-up it sends everything queued over one
// connection, framed for the receiver's transport: octet counting or a delimiter
// on TCP and TLS, one datagram per message on UDP, the forward header in front,
// every character narrowed to one byte.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/QueueBudget.h"
#include "engine/transport/BlockingSocket.h"
#include "engine/transport/SocketContract.h"
#include "foundation/CustomThread.h"
#include "model/SysLogMessage.h"
#include "model/SyslogGlobal.h"

struct TSyslogSenderOptions {
  // Leave out the delimiter after the last message of a flush (not on persistent connections).
  bool NoDelimOnLast = false;
  // Put Format("%s %s ", ForwardHeader, ForwardIPList) in front of every message; empty: none.
  std::string ForwardHeader;
  std::string ForwardIPList;
  // When set, the text of every message sent is appended to this file after each flush.
  std::string FileName;
  // Keep the connection (and its socket) open between flushes.
  bool Persistent = false;
  // Threshold mode (both non-zero): flush when this many messages wait, or when a
  // full wait of this many seconds runs out.
  uint32_t QueueCountThreshold = 0;
  uint32_t QueueSecondsThreshold = 0;
  // The connect and send time-outs and the stop's grace of the sender's sockets.
  TSocketTimeouts Timeouts;

  void Create() { *this = TSyslogSenderOptions(); }
  // The operator's time-out settings, QUENDREL_CONNECT_TIMEOUT_MS and
  // QUENDREL_SEND_TIMEOUT_MS (positive whole milliseconds); anything else is
  // logged and keeps the default (foundation/EnvSetting.h).
  void ApplyTimeoutSettings();
};

class TSysLogSender : public TCustomThread {
public:
  using TMessagePtr = std::unique_ptr<TBaseSysLogMessage>;
  using TMessageList = std::vector<TMessagePtr>;

  TSysLogSender(const std::string &AHost, uint16_t APort, TSysLogTransport ATransport,
                TSyslogDelimiter ADelimiter, const std::string &ASenderName,
                const TSyslogSenderOptions &ASenderOptions);
  ~TSysLogSender() override;

  // Takes over every message of the list in order (the list is left empty) and
  // wakes the thread once.
  void AddMessageBatch(TMessageList &AMessageBatch);
  void AddMessageBatch(TMessageList &&AMessageBatch) { AddMessageBatch(AMessageBatch); }
  // Takes over one message; returns its text record.
  std::string AddMessage(TMessagePtr AMessage);

  const std::string &SenderName() const { return FName; }
  const std::string &DestinationHost() const { return FHost; }
  uint16_t DestinationPort() const { return FPort; }
  TSysLogTransport DestinationTransport() const { return FTransport; }
  TSyslogDelimiter Delimiter() const { return FDelimiter; }
  const TSyslogSenderOptions &SenderOptions() const { return FSenderOptions; }
  // Messages waiting for the next flush.
  size_t QueuedCount();

  // Appends the wire bytes of one message to frames and ends its frame: the
  // system's syslog framing. text is UTF-8; framing is the message's own framing
  // text, which may override the receiver's delimiter.
  void FormatForSend(TFrameBuffer &frames, std::string_view text, bool isLast,
                     std::string_view framing) const;

  // Sends what is queued now, on the calling thread (the thread body does this
  // on every wake-up): connects, sends the chunks, settles, reports.
  void Flush();

  // The engine's budget of held messages: every message this sender frees, sent
  // or dropped, is given back to it.
  void SetBudget(std::shared_ptr<TQueueBudget> ABudget) { FBudget = std::move(ABudget); }

protected:
  bool Execute() override;
  bool BeforeThreadStop(bool AWaitTillFinished) override;
  void ThreadException() override;

private:
  // One flush's messages and what became of them.
  struct TFlush;

  // A new socket for the receiver, not yet connected, in place of any before it.
  TBlockingSocket *CreateSocket();
  // The steps of a flush, in order. The socket to send on, or nullptr when
  // the receiver cannot be reached.
  TBlockingSocket *ConnectForFlush(std::string &AFailure);
  // Frames and writes the messages a chunk at a time, until all are written
  // or one step fails.
  void SendChunks(TBlockingSocket &socket, TFlush &flush);
  // Waits until the receiver has what was written; what it never
  // acknowledged is dropped with the connection and counted as not sent.
  void SettleFlush(TBlockingSocket &socket, TFlush &flush);
  // Logs the outcome, closes a connection in doubt or not kept, gives the
  // messages back to the budget and appends the texts sent to the file.
  void ReportFlush(TFlush &flush);
  void DropSocket();
  int64_t RemainingWait(int64_t AElapsedMs);
  bool ThresholdMode() const;
  void AppendToFile(const std::vector<std::string> &texts, size_t count);

  std::deque<TMessagePtr> FMsgQueue;
  TEvent FMsgEvent;
  std::string FName;
  std::string FHost;
  uint16_t FPort;
  TSysLogTransport FTransport;
  TSyslogDelimiter FDelimiter;
  TSyslogSenderOptions FSenderOptions;
  std::unique_ptr<TBlockingSocket> FBlockingSocket;
  // Set by a stop request: ends a connect that waits on the receiver at once,
  // and a flush within the stop's grace.
  TEvent FCancelEvent;
  // The narrowed forward prefix, made once.
  std::string FForwardPrefix;
  TFrameBuffer FFrames;
  std::shared_ptr<TQueueBudget> FBudget;
};
