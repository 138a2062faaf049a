/*
 * Runs the blocking TLS and TCP sockets, and the message sender, against real peers on loopback:
 * an openssl server and an in-process receiver that stops reading. The TLS fixture makes
 * certificates for a test; the test then starts its peer, points QUENDREL_CA_FILE at the CA to
 * trust, connects, and checks the returned result and what the peer received. Failures are also
 * checked in the log capture, a single shared instance, so a test clears it before the step whose
 * lines it waits for.
 */
#include <gtest/gtest.h>

#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

#include "LogCapture.h"
#include "TestFrames.h"
#include "TestMessage.h"
#include "TestSupport.h"
#include "engine/transport/SecureBlockingSocket.h"
#include "engine/transport/SysLogSender.h"
#include "tests/support/TestPeers.h"

namespace {

// Skipping, or failing the assertion, in SetUp keeps the test body from running, so a test can
// rely on both the openssl program and the files in FCerts.
class TlsSocket : public ::testing::Test {
protected:
  void SetUp() override {
    if (peers::OpensslPath().empty())
      GTEST_SKIP() << "openssl is not installed";
    ASSERT_TRUE(testsupport::MakeTestCertificates(FCerts.path()));
  }
  testsupport::TempDir FCerts;
};

// ServerFlag is the server's version option and also gives the test its name, so it must start
// with one dash and continue with characters allowed in a test name.
struct TVersionCase {
  TSysLogTransport Transport;
  const char *ServerFlag;
};

class TlsSocketVersions : public TlsSocket, public ::testing::WithParamInterface<TVersionCase> {};

} // namespace

// Each version the receiver asks for is spoken exactly, and the bytes written are
// the bytes received.
TEST_P(TlsSocketVersions, ExactBytesArrive) {
  peers::TOpenSslServer server(FCerts.path(), GetParam().ServerFlag);
  testsupport::ScopedEnv ca("QUENDREL_CA_FILE", (FCerts / "ca.pem").string());
  TSecureBlockingSocket socket("localhost", server.Port(), GetParam().Transport);
  ASSERT_TRUE(socket.ConnectSocket()) << server.Stderr();
  ASSERT_TRUE(socket.Connected());
  std::string big(100000, 'z');
  // The frames hold what text handling tends to damage: a high byte, CR LF and a NUL, which needs
  // the explicit length 4 to get into the string. The last one, at 100000 bytes, exceeds the 16384
  // bytes a TLS record can carry, so it has to cross several records.
  TFrameBuffer frames = Frames({"17 <13>Feb  5 x: y", "caf\xE9\r\n", std::string("nul\0", 4), big});
  const TSocketResult written = socket.SendFrames(frames);
  ASSERT_TRUE(written) << written.Error;
  // Count is in frames, not bytes.
  EXPECT_EQ(written.Count, 4u);
  EXPECT_EQ(server.WaitReceived(frames.Bytes.size()), frames.Bytes);
  socket.DisconnectSocket();
  EXPECT_FALSE(socket.Connected());
}

// The name generator steps over the dash, so "-tls1_2" becomes "tls1_2".
INSTANTIATE_TEST_SUITE_P(Versions, TlsSocketVersions,
                         ::testing::Values(TVersionCase{sltTLSv1, "-tls1"},
                                           TVersionCase{sltTLSv1_1, "-tls1_1"},
                                           TVersionCase{sltTLSv1_2, "-tls1_2"}),
                         [](const auto &info) { return std::string(info.param.ServerFlag + 1); });

// The CA is the right one here, which leaves the version as the only difference between the two
// sides: the server speaks TLS 1.0 and the socket asks for 1.2.
TEST_F(TlsSocket, VersionOtherThanTheReceiversFailsTheHandshake) {
  peers::TOpenSslServer server(FCerts.path(), "-tls1");
  testsupport::ScopedEnv ca("QUENDREL_CA_FILE", (FCerts / "ca.pem").string());
  TSecureBlockingSocket socket("localhost", server.Port(), sltTLSv1_2);
  EXPECT_FALSE(socket.ConnectSocket());
  EXPECT_FALSE(socket.Connected());
}

TEST_F(TlsSocket, UntrustedCertificateIsRefusedAndLogged) {
  testsupport::TempDir other;
  ASSERT_TRUE(testsupport::MakeTestCertificates(other.path()));
  peers::TOpenSslServer server(FCerts.path(), "-tls1_2");
  auto &log = TLogCapture::Instance();
  log.Clear();
  // Trust an unrelated CA only.
  testsupport::ScopedEnv ca("QUENDREL_CA_FILE", (other / "ca.pem").string());
  TSecureBlockingSocket socket("localhost", server.Port(), sltTLSv1_2);
  EXPECT_FALSE(socket.ConnectSocket());
  EXPECT_TRUE(log.WaitFor(" ERROR - TLS Connect to localhost:" + std::to_string(server.Port()) +
                          " failed: certificate verify failed"))
      << log.Dump();
  // A send after the failed handshake must fail too, and the server must have seen none of the
  // text, not even in clear.
  EXPECT_FALSE(socket.SendFrames(Frames({"secret"})));
  EXPECT_EQ(server.Received(), "");
}

// The expected reasons are name mismatches rather than an unknown issuer, so the chain has to pass
// and only the name check may refuse. A host name and an IP address are both tried because they
// are matched separately and give different reasons.
TEST_F(TlsSocket, CertificateForAnotherHostIsRefused) {
  ASSERT_TRUE(peers::MakeCertificateForName(FCerts.path(), "other-", "elsewhere.test"));
  peers::TOpenSslServer server(FCerts.path(), "-tls1_2", "other-");
  auto &log = TLogCapture::Instance();
  log.Clear();
  testsupport::ScopedEnv ca("QUENDREL_CA_FILE", (FCerts / "ca.pem").string());
  for (const char *host : {"localhost", "127.0.0.1"}) {
    TSecureBlockingSocket socket(host, server.Port(), sltTLSv1_2);
    EXPECT_FALSE(socket.ConnectSocket()) << "the handshake should fail for " << host;
  }
  EXPECT_TRUE(log.WaitFor(" ERROR - TLS Connect to localhost:" + std::to_string(server.Port()) +
                          " failed: certificate verify failed: hostname mismatch"))
      << log.Dump();
  EXPECT_TRUE(log.WaitFor(" ERROR - TLS Connect to 127.0.0.1:" + std::to_string(server.Port()) +
                          " failed: certificate verify failed: IP address mismatch"))
      << log.Dump();
  EXPECT_EQ(server.Received(), "");
}

// A refused connect answers alike over TCP and TLS: the system's reason in the
// answer and in the log line, no connection, and afterwards a send that writes
// nothing and a settle with nothing to lose.
TEST(StreamSocket, RefusedConnectAnswersAlikeOverTcpAndTls) {
  struct TCase {
    const char *Name;
    // A plain function pointer is enough because the lambdas capture nothing. Their return type is
    // spelled out since each would otherwise return a pointer to its own class, which does not fit
    // this signature.
    std::unique_ptr<TBlockingSocket> (*Make)(uint16_t port);
  };
  const TCase cases[] = {
      {"TCP",
       [](uint16_t port) -> std::unique_ptr<TBlockingSocket> {
         return std::make_unique<TBlockingTCPSocket>("127.0.0.1", port);
       }},
      {"TLS",
       [](uint16_t port) -> std::unique_ptr<TBlockingSocket> {
         return std::make_unique<TSecureBlockingSocket>("127.0.0.1", port, sltTLSv1_2);
       }},
  };
  auto &log = TLogCapture::Instance();
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    log.Clear();
    // Nothing listens on the free port, so the system refuses the connect at once, before any TLS
    // handshake could begin. 111 in the log line below is Linux's number for that error.
    auto socket = c.Make(static_cast<uint16_t>(testsupport::FreeTcpPort()));
    const TSocketResult connected = socket->ConnectSocket();
    EXPECT_FALSE(connected);
    EXPECT_EQ(connected.Error, "Connection refused");
    EXPECT_EQ(connected.Count, 0u);
    EXPECT_FALSE(socket->Connected());
    EXPECT_TRUE(log.WaitFor("Connect Failed. Error Code: 111. Connection refused")) << log.Dump();
    // Disconnecting a socket that never connected must do no harm; the send and the settle below
    // run after it.
    socket->DisconnectSocket();
    const TSocketResult written = socket->SendFrames(Frames({"x"}));
    EXPECT_FALSE(written);
    EXPECT_FALSE(written.Error.empty());
    EXPECT_EQ(written.Count, 0u);
    const TSocketResult settled = socket->Settle(false);
    EXPECT_TRUE(settled) << settled.Error;
    EXPECT_EQ(settled.Count, 0u);
  }
}

namespace {

// A TLS receiver that completes the handshake and then never reads again, so
// that a sender's writes fill the socket buffers and stall.
class TStalledTlsReceiver {
public:
  explicit TStalledTlsReceiver(const std::filesystem::path &certs) {
    FContext = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_chain_file(FContext, (certs / "server.pem").c_str());
    SSL_CTX_use_PrivateKey_file(FContext, (certs / "server.key").c_str(), SSL_FILETYPE_PEM);
    // The small receive buffer is set on the listener because an accepted connection inherits it.
    // It makes the sender's writes stall sooner.
    const auto listener = testsupport::ListenOnLoopback(SOCK_STREAM, 0, 4, [](int fd) {
      int small = 4096;
      ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    });
    FListen = listener.Fd;
    FPort = listener.Port;
    FThread = std::thread([this] {
      pollfd p{FListen, POLLIN, 0};
      // Polling in steps of 20 ms lets the thread notice FStop when no client ever comes; a
      // blocking accept would leave the destructor waiting in join.
      while (!FStop && ::poll(&p, 1, 20) <= 0) {
      }
      if (FStop)
        return;
      FConnection = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
      FSsl = SSL_new(FContext);
      SSL_set_fd(FSsl, FConnection);
      // The thread ends here but the connection stays open until the destructor, so the sender
      // meets a full buffer and not a closed peer.
      FHandshook = SSL_accept(FSsl) == 1;
    });
  }
  // The join comes first because the thread writes FSsl and FConnection, which are not atomic.
  // SSL_free does not close a descriptor given through SSL_set_fd, so that is closed separately.
  ~TStalledTlsReceiver() {
    FStop = true;
    FThread.join();
    if (FSsl != nullptr)
      SSL_free(FSsl);
    if (FConnection >= 0)
      ::close(FConnection);
    ::close(FListen);
    SSL_CTX_free(FContext);
  }
  uint16_t Port() const { return FPort; }
  bool Handshook() const { return FHandshook; }

private:
  SSL_CTX *FContext = nullptr;
  SSL *FSsl = nullptr;
  int FListen = -1;
  int FConnection = -1;
  uint16_t FPort = 0;
  std::atomic<bool> FStop{false};
  // Atomic because the test reads it while the thread may still be running.
  std::atomic<bool> FHandshook{false};
  std::thread FThread;
};

} // namespace

// A TLS receiver that stops reading: the write gives up after the send time-out,
// the error line names it a socket error, and only whole messages are counted.
TEST_F(TlsSocket, StalledReceiverEndsTheFlushWithASocketError) {
  auto &log = TLogCapture::Instance();
  log.Clear();
  TStalledTlsReceiver receiver(FCerts.path());
  testsupport::ScopedEnv ca("QUENDREL_CA_FILE", (FCerts / "ca.pem").string());
  TSyslogSenderOptions options;
  options.Timeouts.SendMs = 300;
  TSysLogSender sender("localhost", receiver.Port(), sltTLSv1_2, sdlLineFeed, "tls", options);
  // 20000 messages of 1000 bytes make about 20 MB, meant to be far more than the socket buffers on
  // both sides take in, so the flush cannot finish.
  const int total = 20000;
  TSysLogSender::TMessageList batch;
  for (int i = 0; i < total; ++i)
    batch.push_back(Msg(std::string(1000, 'x'), "", "localhost", receiver.Port()));
  sender.AddMessageBatch(batch);
  sender.Flush();
  EXPECT_TRUE(receiver.Handshook());
  EXPECT_TRUE(log.WaitFor(" ERROR - Error sending message to host localhost: Socket Error sending message"))
      << log.Dump();
  EXPECT_TRUE(log.WaitFor("TLS write to localhost:" + std::to_string(receiver.Port()) +
                          " failed: Connection timed out"));
  // Stays -1 if no "Sent" line is found, which the check for at least 0 then reports. The offset
  // 15 is the length of "[Senders] Sent ", and stoi stops at the blank after the number: "Sent 42
  // of 20000" gives 42.
  int sent = -1;
  for (const auto &line : log.Lines()) {
    auto at = line.find("[Senders] Sent ");
    if (at != std::string::npos)
      sent = std::stoi(line.substr(at + 15));
  }
  EXPECT_GE(sent, 0);
  EXPECT_LT(sent, total);
  EXPECT_TRUE(log.WaitFor(" of 20000 messages to host localhost in "));
}
