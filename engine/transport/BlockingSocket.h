#pragma once
// The three ways the engine reaches a syslog receiver: plain UDP, plain TCP and
// TCP with TLS (TSecureBlockingSocket, in its own file). Every call blocks the calling sender thread, but
// never for ever: connects and sends give up after their time-out; a set cancel event ends a connect at once
// and a send within the stop's grace. A socket object belongs to one sender thread. No call
// raises: every call that can fail answers a TSocketResult, the reason in its Error.
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/transport/DeliveryLedger.h"
#include "engine/transport/SocketContract.h"

class TEvent;

// The bytes of one flush: the framed messages back to back, and the offset at
// which each of them ends. Stream sockets write the bytes as they are; datagram
// sockets send one datagram per message.
struct TFrameBuffer {
  std::string Bytes;
  std::vector<size_t> Ends;

  void Clear() {
    Bytes.clear();
    Ends.clear();
  }
  // Empties the buffer and gives its memory back. (Assigning an empty buffer
  // would not: a string moved from one that holds no memory of its own keeps
  // the memory it had.)
  void Release() {
    std::string().swap(Bytes);
    std::vector<size_t>().swap(Ends);
  }
  size_t Count() const { return Ends.size(); }
  // The offset of frame index's first byte, and its length.
  size_t Begin(size_t index) const { return index == 0 ? 0 : Ends[index - 1]; }
  size_t Length(size_t index) const { return Ends[index] - Begin(index); }
  void EndFrame() { Ends.push_back(Bytes.size()); }
};

class TBlockingSocket {
public:
  TBlockingSocket(const std::string &host, uint16_t port);
  virtual ~TBlockingSocket();
  TBlockingSocket(const TBlockingSocket &) = delete;
  TBlockingSocket &operator=(const TBlockingSocket &) = delete;

  bool Connected() { return GetConnected(); }
  const std::string &Host() const { return FHost; }
  uint16_t Port() const { return FPort; }

  virtual bool GetConnected() = 0;
  // Prepares the socket (the constructors do; the TLS socket ignores both
  // arguments). A plain socket keeps a failure for ConnectSocket to answer.
  virtual TSocketResult InitSocket(int protocol, int type) = 0;
  // A failed connect is also logged; a socket InitSocket could not make
  // answers InitSocket's reason without trying and without a line.
  virtual TSocketResult ConnectSocket() = 0;
  virtual void DisconnectSocket() = 0;
  // Writes all length bytes. Count: the bytes written.
  virtual TSocketResult SendMessage(const void *msg, size_t length) = 0;
  TSocketResult SendMessage(const std::string &msg) { return SendMessage(msg.data(), msg.size()); }

  // Sends every frame of the buffer with as few system calls as the transport
  // allows. A frame is written whole or not begun: a stream holds only whole
  // frames, and gives up between frames. Count: the frames written whole; the
  // frames after a failure are not sent. A frame the transport refuses on its
  // own (a datagram too long) does not end the call: it is left out and listed
  // by TakeRefused.
  virtual TSocketResult SendFrames(const TFrameBuffer &frames) = 0;

  // The frames of the last SendFrames that the transport refused one by one,
  // by their index in the buffer, each with the reason.
  std::vector<std::pair<size_t, std::string>> TakeRefused() { return std::move(FRefused); }

  // Streams: waits until the receiver's kernel has acknowledged every frame
  // written since the last call, for as long as the acknowledgements still move
  // (the send time-out; after a failure only the stop's grace; after a stop
  // request until its grace has run out). Count: the frames still
  // unacknowledged, with the reason in Error: they are dropped with the
  // connection, which is then reset, so that none of them can arrive after
  // being counted as not sent. Datagrams: none.
  virtual TSocketResult Settle(bool /*afterFailure*/) { return {}; }

  void SetTimeouts(const TSocketTimeouts &timeouts) {
    FTimeouts = timeouts;
    FDelivery.SetTimeouts(timeouts);
  }
  // The event (not owned) whose setting ends a connect at once and a send
  // within the stop's grace (TSocketTimeouts::StopGraceMs).
  void SetCancelEvent(TEvent *cancel) {
    FCancel = cancel;
    FDelivery.SetCancelEvent(cancel);
  }
  // The frames of a stream not yet known to be acknowledged.
  const TDeliveryLedger &Delivery() const { return FDelivery; }

protected:
  // Waits until fd reports one of events. 1: ready; 0: timed out; -1: cancelled.
  // finishOnCancel (sends): after the cancel event, the wait goes on within the
  // stop's grace, so that a send that still moves may complete in that time.
  int WaitSocket(int fd, short events, uint32_t timeoutMs, bool finishOnCancel = false) const;
  // The system's text for an errno value.
  static std::string ErrorText(int code);
  // The answer of a call that failed for the errno value code, with count done.
  static TSocketResult Failed(int code, size_t count = 0) { return {count, ErrorText(code)}; }

  // Sets fd to reset the connection when it is closed, dropping what it holds.
  static void ResetOnClose(int fd);

  TDeliveryLedger FDelivery;
  std::vector<std::pair<size_t, std::string>> FRefused;

  std::string FHost;
  uint16_t FPort;
  TSocketTimeouts FTimeouts;
  TEvent *FCancel = nullptr;
  // Set while a frame (or TLS record) the kernel took part of is finished: the
  // send then waits on the socket alone as long as it moves (at most five
  // seconds without progress), and after a stop request within its grace.
  bool FFinishingFrame = false;
  // The stream holds part of a frame that could not be finished: the
  // connection must be reset rather than closed, so the part never arrives.
  bool FCutFrame = false;
};

// A socket of its own over POSIX calls; -1 when there is none.
class TRawBlockingSocket : public TBlockingSocket {
public:
  TRawBlockingSocket(const std::string &host, uint16_t port);
  ~TRawBlockingSocket() override;

  bool GetConnected() override;
  TSocketResult InitSocket(int protocol, int type) override;
  TSocketResult ConnectSocket() override;
  void DisconnectSocket() override;
  TSocketResult SendMessage(const void *msg, size_t length) override;
  using TBlockingSocket::SendMessage;
  TSocketResult SendFrames(const TFrameBuffer &frames) override;
  TSocketResult Settle(bool afterFailure) override;

  int Handle() const { return FSocket; }
  const in_addr &IP() const { return FIP; }

protected:
  // Writes length bytes from data, waiting while the socket buffer is full.
  // Count: the bytes written.
  TSocketResult WriteAll(const char *data, size_t length);
  TSocketResult SendDatagrams(const TFrameBuffer &frames);
  TSocketResult SendStream(const TFrameBuffer &frames);

  int FSocket = -1;
  int FType = 0;
  // Why InitSocket made no socket (the resolver's reason), empty when it did.
  std::string FInitFailure;
  // Runs of equal-length datagrams go out as one segmented send until the
  // kernel refuses that.
  bool FSegmentation = true;
  in_addr FIP{};
  bool FConnected = false;
  // Bytes written on this connection.
  uint64_t FWritten = 0;
};

class TBlockingTCPSocket : public TRawBlockingSocket {
public:
  TBlockingTCPSocket(const std::string &host, uint16_t port);
};

class TBlockingUDPSocket : public TRawBlockingSocket {
public:
  TBlockingUDPSocket(const std::string &host, uint16_t port);
};
