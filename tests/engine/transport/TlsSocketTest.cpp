#include <gtest/gtest.h>

#include "LogCapture.h"
#include "TestPeers.h"
#include "TestSupport.h"
#include "engine/transport/BlockingSocket.h"

namespace {

TFrameBuffer Frames(const std::vector<std::string> &parts) {
  TFrameBuffer frames;
  for (const auto &p : parts) {
    frames.Bytes += p;
    frames.EndFrame();
  }
  return frames;
}

class TlsSocket : public ::testing::Test {
protected:
  void SetUp() override {
    if (peers::OpensslPath().empty())
      GTEST_SKIP() << "openssl is not installed";
    ASSERT_TRUE(testsupport::MakeTestCertificates(FCerts.path()));
  }
  testsupport::TempDir FCerts;
};

struct TVersionCase {
  uint16_t Version;
  const char *ServerFlag;
};

class TlsSocketVersions : public TlsSocket, public ::testing::WithParamInterface<TVersionCase> {};

} // namespace

// Each version the receiver asks for is spoken exactly, and the bytes written are
// the bytes received.
TEST_P(TlsSocketVersions, ExactBytesArrive) {
  peers::TOpenSslServer server(FCerts.path(), GetParam().ServerFlag);
  testsupport::ScopedEnv ca("QUENDREL_CA_FILE", (FCerts / "ca.pem").string());
  TSecureBlockingSocket socket("localhost", server.Port(), GetParam().Version);
  ASSERT_TRUE(socket.ConnectSocket()) << server.Stderr();
  ASSERT_TRUE(socket.Connected());
  std::string big(100000, 'z');
  TFrameBuffer frames = Frames({"17 <13>Feb  5 x: y", "caf\xE9\r\n", std::string("nul\0", 4), big});
  size_t sent = 0;
  std::string error;
  ASSERT_TRUE(socket.SendFrames(frames, sent, error)) << error;
  EXPECT_EQ(sent, 4u);
  EXPECT_EQ(server.WaitReceived(frames.Bytes.size()), frames.Bytes);
  socket.DisconnectSocket();
  EXPECT_FALSE(socket.Connected());
}

INSTANTIATE_TEST_SUITE_P(Versions, TlsSocketVersions,
                         ::testing::Values(TVersionCase{0x0100, "-tls1"}, TVersionCase{0x0101, "-tls1_1"},
                                           TVersionCase{0x0102, "-tls1_2"}),
                         [](const auto &info) { return std::string(info.param.ServerFlag + 1); });

TEST_F(TlsSocket, VersionOtherThanTheReceiversFailsTheHandshake) {
  peers::TOpenSslServer server(FCerts.path(), "-tls1");
  testsupport::ScopedEnv ca("QUENDREL_CA_FILE", (FCerts / "ca.pem").string());
  TSecureBlockingSocket socket("localhost", server.Port(), 0x0102);
  EXPECT_THROW(socket.ConnectSocket(), std::runtime_error);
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
  TSecureBlockingSocket socket("localhost", server.Port(), 0x0102);
  try {
    socket.ConnectSocket();
    FAIL() << "the handshake should fail";
  } catch (const std::runtime_error &e) {
    EXPECT_NE(std::string(e.what()).find("certificate verify failed"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(log.WaitFor("certificate verify failed")) << log.Dump();
  size_t sent = 0;
  std::string error;
  EXPECT_FALSE(socket.SendFrames(Frames({"secret"}), sent, error));
  EXPECT_EQ(server.Received(), "");
}

TEST_F(TlsSocket, CertificateForAnotherHostIsRefused) {
  ASSERT_TRUE(peers::MakeCertificateForName(FCerts.path(), "other-", "elsewhere.test"));
  peers::TOpenSslServer server(FCerts.path(), "-tls1_2", "other-");
  testsupport::ScopedEnv ca("QUENDREL_CA_FILE", (FCerts / "ca.pem").string());
  for (const char *host : {"localhost", "127.0.0.1"}) {
    TSecureBlockingSocket socket(host, server.Port(), 0x0102);
    try {
      socket.ConnectSocket();
      ADD_FAILURE() << "the handshake should fail for " << host;
    } catch (const std::runtime_error &e) {
      EXPECT_NE(std::string(e.what()).find("mismatch"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(server.Received(), "");
}

TEST_F(TlsSocket, RefusedConnectRaises) {
  auto &log = TLogCapture::Instance();
  log.Clear();
  TSecureBlockingSocket socket("127.0.0.1", static_cast<uint16_t>(testsupport::FreeTcpPort()), 0x0102);
  EXPECT_THROW(socket.ConnectSocket(), std::runtime_error);
  EXPECT_TRUE(log.WaitFor("Connect Failed. Error Code: 111. Connection refused"));
}
