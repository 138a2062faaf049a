#pragma once
// TCP with TLS over OpenSSL: exactly the one TLS version asked for, the
// receiver's certificate checked for its chain (system store plus the file named
// by $QUENDREL_CA_FILE) and for the configured host name. Failures answer as
// the plain sockets' do: a TSocketResult with the reason in its Error.
#include "engine/transport/BlockingSocket.h"
#include "model/SyslogGlobal.h"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

class TSecureBlockingSocket : public TBlockingSocket {
public:
  // transport: the receiver's TLS transport, which names the one TLS version
  // spoken (sltTLSv1, sltTLSv1_1, sltTLSv1_2).
  TSecureBlockingSocket(const std::string &host, uint16_t port, TSysLogTransport transport);
  ~TSecureBlockingSocket() override;

  bool GetConnected() override;
  TSocketResult InitSocket(int protocol, int type) override;
  TSocketResult ConnectSocket() override;
  void DisconnectSocket() override;
  TSocketResult SendMessage(const void *msg, size_t length) override;
  using TBlockingSocket::SendMessage;
  TSocketResult SendFrames(const TFrameBuffer &frames) override;
  TSocketResult Settle(bool afterFailure) override;

  // The TLS version spoken, as OpenSSL numbers it (TLS1_VERSION ..).

private:
  // The bytes of records written on the connection so far, the handshake's included.
  uint64_t Written() const;
  // Ends the connection with a reset, without a goodbye: what it still holds
  // never arrives.
  void Abort();
  // Writes length bytes. Count: the bytes known to be written.
  TSocketResult WriteAll(const char *data, size_t length);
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

  int FTlsVersion;
  SSL_CTX *FContext = nullptr;
  SSL *FSsl = nullptr;
  std::unique_ptr<TBlockingTCPSocket> FTcp;
};

// The name the rest of the engine knows the TLS socket by.
using TIndySecureBlockingSocket = TSecureBlockingSocket;
