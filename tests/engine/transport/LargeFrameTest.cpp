// A receiver whose window opens wider than the sender's send buffer can ever
// grow (its kernel lets it take far more than the sender's kernel holds): a
// large frame after a larger one still goes out whole, over TCP and TLS, as soon
// as nothing else is in flight, instead of waiting for room that never comes.
#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "engine/transport/SecureBlockingSocket.h"

using testsupport::WaitUntil;

namespace {

// The most the kernel lets a socket's send buffer grow to on its own.
size_t LargestSendBuffer() {
  std::ifstream in("/proc/sys/net/ipv4/tcp_wmem");
  size_t least = 0, initial = 0, most = 0;
  if (in >> least >> initial >> most && most > 0)
    return most;
  return size_t(4) << 20;
}

// Accepts connections over TCP or TLS with a receive buffer of the size asked
// for (beyond the system's cap where it may), reads everything at once and
// records the length of every LF-ended line.
class TWideReceiver {
public:
  TWideReceiver(const std::filesystem::path &certDir, int receiveBuffer) {
    if (!certDir.empty())
      FContext = testsupport::MakeTestServerContext(certDir);
    const auto listener = testsupport::ListenOnLoopback(SOCK_STREAM, 0, 4, [&](int fd) {
      if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &receiveBuffer, sizeof receiveBuffer) != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
      socklen_t len = sizeof FReceiveBuffer;
      ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &FReceiveBuffer, &len);
    });
    FListen = listener.Fd;
    FPort = listener.Port;
    FThread = std::thread([this] { Run(); });
  }
  ~TWideReceiver() {
    FStop = true;
    FThread.join();
    ::close(FListen);
    if (FContext != nullptr)
      SSL_CTX_free(FContext);
  }

  uint16_t Port() const { return FPort; }
  // The receive buffer the kernel granted (twice what was asked for, within its caps).
  int ReceiveBuffer() const { return FReceiveBuffer; }
  std::vector<size_t> Lines() {
    std::lock_guard<std::mutex> guard(FLock);
    return FLines;
  }

private:
  bool Stopping() const { return FStop.load(); }

  void Take(const char *data, size_t size) {
    std::lock_guard<std::mutex> guard(FLock);
    for (size_t i = 0; i < size; ++i) {
      if (data[i] == '\n') {
        FLines.push_back(FCurrent);
        FCurrent = 0;
      } else {
        ++FCurrent;
      }
    }
  }

  void Serve(int fd) {
    // Reads wake up now and then to look at the stop.
    timeval tick{0, 50000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
    std::vector<char> buffer(1 << 20);
    SSL *ssl = nullptr;
    if (FContext != nullptr) {
      ssl = SSL_new(FContext);
      SSL_set_fd(ssl, fd);
    }
    bool handshaken = ssl == nullptr;
    while (!Stopping()) {
      if (ssl == nullptr) {
        ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n > 0)
          Take(buffer.data(), static_cast<size_t>(n));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
          break;
        continue;
      }
      ERR_clear_error();
      int rc;
      size_t got = 0;
      if (!handshaken) {
        rc = SSL_accept(ssl);
        handshaken = rc == 1;
      } else {
        rc = SSL_read_ex(ssl, buffer.data(), buffer.size(), &got);
        if (rc == 1)
          Take(buffer.data(), got);
      }
      if (rc != 1) {
        int err = SSL_get_error(ssl, rc);
        if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE)
          break;
      }
    }
    if (ssl != nullptr)
      SSL_free(ssl);
    ::close(fd);
  }

  void Run() {
    while (!Stopping()) {
      pollfd p{FListen, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0)
        continue;
      int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0)
        Serve(fd);
    }
  }

  SSL_CTX *FContext = nullptr;
  int FListen = -1;
  int FReceiveBuffer = 0;
  uint16_t FPort = 0;
  std::thread FThread;
  std::atomic<bool> FStop{false};
  std::mutex FLock;
  std::vector<size_t> FLines;
  size_t FCurrent = 0;
};

struct TLargeFrameCase {
  const char *Name;
  bool Tls;
};

class LargeFrame : public ::testing::TestWithParam<TLargeFrameCase> {};

} // namespace

TEST_P(LargeFrame, FrameLargerThanTheSendBufferAfterALargerOneArrivesWhole) {
  const bool tls = GetParam().Tls;
  // The second frame is larger than the send buffer can grow, yet less than
  // half the window the first frame opens.
  const size_t sendBufferMost = LargestSendBuffer();
  const size_t second = sendBufferMost + sendBufferMost / 2;
  const size_t first = std::max<size_t>(size_t(20) << 20, 3 * second);
  testsupport::TempDir certs;
  std::optional<testsupport::ScopedEnv> ca;
  if (tls) {
    ASSERT_TRUE(testsupport::MakeTestCertificates(certs.path()));
    ca.emplace("QUENDREL_CA_FILE", (certs / "ca.pem").string());
  }
  TWideReceiver receiver(tls ? certs.path() : std::filesystem::path(), static_cast<int>(4 * first));
  if (static_cast<size_t>(receiver.ReceiveBuffer()) < 4 * second)
    GTEST_SKIP() << "the kernel grants a receive buffer of only " << receiver.ReceiveBuffer() << " bytes";

  std::unique_ptr<TBlockingSocket> socket;
  if (tls)
    socket = std::make_unique<TSecureBlockingSocket>("localhost", receiver.Port(), sltTLSv1_2);
  else
    socket = std::make_unique<TBlockingTCPSocket>("127.0.0.1", receiver.Port());
  TSocketTimeouts timeouts;
  timeouts.SendMs = 5000;
  socket->SetTimeouts(timeouts);
  ASSERT_TRUE(socket->ConnectSocket());

  TFrameBuffer frames;
  frames.Bytes.append(first - 1, 'a');
  frames.Bytes.push_back('\n');
  frames.EndFrame();
  frames.Bytes.append(second - 1, 'b');
  frames.Bytes.push_back('\n');
  frames.EndFrame();
  const TSocketResult written = socket->SendFrames(frames);
  EXPECT_TRUE(written) << written.Error;
  EXPECT_EQ(written.Count, 2u);
  const TSocketResult settled = socket->Settle(false);
  EXPECT_EQ(settled.Count, 0u) << settled.Error;
  const std::vector<size_t> expected = {first - 1, second - 1};
  EXPECT_TRUE(WaitUntil([&] { return receiver.Lines().size() >= 2; }, std::chrono::seconds(30)));
  EXPECT_EQ(receiver.Lines(), expected);
  socket->DisconnectSocket();
}

INSTANTIATE_TEST_SUITE_P(Table, LargeFrame,
                         ::testing::Values(TLargeFrameCase{"Tcp", false}, TLargeFrameCase{"Tls", true}),
                         [](const auto &info) { return std::string(info.param.Name); });
