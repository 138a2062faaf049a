#pragma once
// TCP with TLS over OpenSSL: exactly the one TLS version asked for, the
// receiver's certificate checked for its chain (system store plus the file named
// by $QUENDREL_CA_FILE) and for the configured host name. Failures answer as
// the plain sockets' do: false or -1, the reason in the log or in error.
#include "engine/transport/BlockingSocket.h"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

class TSecureBlockingSocket : public TBlockingSocket {
public:
  // tlsVersion: major version in the high byte, minor in the low byte
  // (0x0100 TLS 1.0, 0x0101 TLS 1.1, 0x0102 TLS 1.2).
  TSecureBlockingSocket(const std::string &host, uint16_t port, uint16_t tlsVersion);
  ~TSecureBlockingSocket() override;

  bool GetConnected() override;
  bool InitSocket(int protocol, int type) override;
  bool ConnectSocket() override;
  void DisconnectSocket() override;
  int SendMessage(const void *msg, int length) override;
  using TBlockingSocket::SendMessage;
  bool SendFrames(const TFrameBuffer &frames, size_t &sent, std::string &error) override;
  size_t Settle(bool afterFailure, std::string &error) override;

  uint16_t TlsVersion() const { return FTlsVersion; }

private:
  // The bytes of records written on the connection so far, the handshake's included.
  uint64_t Written() const;
  // Ends the connection with a reset, without a goodbye: what it still holds
  // never arrives.
  void Abort();
  // Writes length bytes; returns the bytes known to be written, the reason in error.
  size_t WriteAll(const char *data, size_t length, std::string &error);
  std::string LastSslError(int sslResult, int sslError) const;

  // How a call OpenSSL could not finish yet waits for the socket.
  enum class TSslWait {
    Connect, // up to the connect time-out
    Send,    // up to the send time-out; after a stop, within the stop's grace
    Frame,   // as Send, with a record of a frame begun: it is finished as long as it moves
  };
  // After an SSL call returned rc without finishing: when OpenSSL waits for the
  // socket, waits for it and returns "" to make the call again (and sets
  // *waited); otherwise returns why the call failed.
  std::string AwaitSsl(int rc, TSslWait how, bool *waited = nullptr);

  uint16_t FTlsVersion;
  SSL_CTX *FContext = nullptr;
  SSL *FSsl = nullptr;
  std::unique_ptr<TBlockingTCPSocket> FTcp;
};

// The name the rest of the engine knows the TLS socket by.
using TIndySecureBlockingSocket = TSecureBlockingSocket;
