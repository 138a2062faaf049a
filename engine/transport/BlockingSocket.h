#pragma once
// The three ways the engine reaches a syslog receiver: plain UDP, plain TCP and
// TCP with TLS (TSecureBlockingSocket, in its own file). Every call blocks the calling sender thread, but
// never for ever: connects and sends give up after their time-out; a set cancel event ends a connect at once
// and a send once it stops making progress. A socket object belongs to one sender thread.
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TEvent;

// Defaults suit a receiver on a local network; a receiver that stops reading
// holds its sender up for at most SendMs without progress.
struct TSocketTimeouts {
  uint32_t ConnectMs = 10000;
  uint32_t SendMs = 30000;
  // Once a stop was asked for: how long a send may go without progress.
  uint32_t StopGraceMs = 1000;
};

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
  size_t Count() const { return Ends.size(); }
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
  virtual bool InitSocket(int protocol, int type) = 0;
  virtual bool ConnectSocket() = 0;
  virtual void DisconnectSocket() = 0;
  // Writes all length bytes; returns length, or -1 when that failed.
  virtual int SendMessage(const void *msg, int length) = 0;
  int SendMessage(const std::string &msg) { return SendMessage(msg.data(), static_cast<int>(msg.size())); }

  // Sends every frame of the buffer with as few system calls as the transport
  // allows. sent is the number of frames that went out whole. On failure returns
  // false with the reason in error; frames after the failure are not sent.
  virtual bool SendFrames(const TFrameBuffer &frames, size_t &sent, std::string &error) = 0;

  void SetTimeouts(const TSocketTimeouts &timeouts) { FTimeouts = timeouts; }
  const TSocketTimeouts &Timeouts() const { return FTimeouts; }
  // The event (not owned) whose setting ends a connect at once and a send once
  // it stops making progress.
  void SetCancelEvent(TEvent *cancel) { FCancel = cancel; }

protected:
  // Waits until fd reports one of events. 1: ready; 0: timed out; -1: cancelled.
  // finishOnCancel (sends): after the cancel event, the wait goes on for a short
  // grace, so that a send that still moves completes and only a stalled one ends.
  int WaitSocket(int fd, short events, uint32_t timeoutMs, bool finishOnCancel = false) const;
  // The system's text for an errno value.
  static std::string ErrorText(int code);

  std::string FHost;
  uint16_t FPort;
  TSocketTimeouts FTimeouts;
  TEvent *FCancel = nullptr;
  // Set while the frame in flight is finished after a stop request: the send
  // then waits on the socket alone, for the whole send time-out.
  bool FFinishingFrame = false;
};

// A socket of its own over POSIX calls; -1 when there is none.
class TRawBlockingSocket : public TBlockingSocket {
public:
  TRawBlockingSocket(const std::string &host, uint16_t port);
  ~TRawBlockingSocket() override;

  bool GetConnected() override;
  bool InitSocket(int protocol, int type) override;
  bool ConnectSocket() override;
  void DisconnectSocket() override;
  int SendMessage(const void *msg, int length) override;
  using TBlockingSocket::SendMessage;
  bool SendFrames(const TFrameBuffer &frames, size_t &sent, std::string &error) override;

  int Handle() const { return FSocket; }
  const in_addr &IP() const { return FIP; }

protected:
  // Writes length bytes from data, waiting while the socket buffer is full.
  // Returns the bytes written; errno tells why when fewer.
  size_t WriteAll(const char *data, size_t length);
  bool SendDatagrams(const TFrameBuffer &frames, size_t &sent, std::string &error);

  int FSocket = -1;
  int FType = 0;
  // Runs of equal-length datagrams go out as one segmented send until the
  // kernel refuses that.
  bool FSegmentation = true;
  in_addr FIP{};
  bool FConnected = false;
};

class TBlockingTCPSocket : public TRawBlockingSocket {
public:
  TBlockingTCPSocket(const std::string &host, uint16_t port);
};

class TBlockingUDPSocket : public TRawBlockingSocket {
public:
  TBlockingUDPSocket(const std::string &host, uint16_t port);
};
