// How fast the engine's transport moves messages: 1,000,000 messages of 200
// bytes (or 150 to 250 in the mixed rows) go through the shared queue, the distributor and one sender thread
// to a sink on the loopback interface (UDP, TCP with octet counting, TLS 1.2). Beside each, a plain loop of
// one send (or SSL_write) per message to the same kind of sink. Every row reports messages per second and the
// bytes the sink counted against the bytes the framing rules call for.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "CountingSink.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/transport/SysLogSenders.h"
#include "foundation/Log.h"

namespace {

constexpr int MessageCount = 1000000;
constexpr size_t MessageSize = 200;

enum TKind { kUdp = 0, kTcp = 1, kTls = 2, kTcpEncoded = 3, kUdpMixed = 4 };

std::filesystem::path ScratchDir() {
  static const std::filesystem::path dir = [] {
    auto d =
        std::filesystem::temp_directory_path() / ("quendrel-bench-transport-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    static const auto *kept = new std::filesystem::path(d);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*kept, ec);
    });
    return d;
  }();
  return dir;
}

// A CA and a localhost server certificate for the TLS sink, made once.
const std::filesystem::path &Certificates() {
  static const std::filesystem::path dir = [] {
    auto d = ScratchDir() / "certs";
    std::filesystem::create_directories(d);
    const std::string s = d.string();
    std::string cmd =
        "cd '" + s +
        "' && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Bench CA' -keyout ca.key "
        "-out ca.pem 2>/dev/null && openssl req -new -newkey rsa:2048 -nodes -subj '/CN=localhost' "
        "-keyout server.key -out server.csr 2>/dev/null && printf "
        "'subjectAltName=DNS:localhost,IP:127.0.0.1\\nextendedKeyUsage=serverAuth\\n' > ext.cnf && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile "
        "ext.cnf -out server.pem 2>/dev/null";
    if (std::system(cmd.c_str()) != 0)
      std::abort();
    ::setenv("QUENDREL_CA_FILE", (d / "ca.pem").c_str(), 1);
    return d;
  }();
  return dir;
}

// The server context of the TLS sinks, made once.
SSL_CTX *SinkTls() {
  static SSL_CTX *context = [] {
    SSL_CTX *c = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_chain_file(c, (Certificates() / "server.pem").c_str());
    SSL_CTX_use_PrivateKey_file(c, (Certificates() / "server.key").c_str(), SSL_FILETYPE_PEM);
    return c;
  }();
  return context;
}

// A counting sink of the bench's kind.
class TSink : public TCountingSink {
public:
  explicit TSink(::TKind kind)
      : TCountingSink(kind == kUdp   ? Udp
                      : kind == kTls ? Tls
                                     : Tcp,
                      kind == kTls ? SinkTls() : nullptr) {}
};

// About 200 bytes each: exactly 200, or (mixed) 150 to 250 so that neighbours
// rarely share a length.
std::string Text(int i, bool mixed = false) {
  std::string text = "<134>Dec 17 03:40:00 benchhost benchapp[4242]: message " + std::to_string(i) + " ";
  text.resize(mixed ? 150 + size_t(i) * 37 % 101 : MessageSize, 'x');
  return text;
}

// The bytes the framing rules call for: octet counting on streams, the bare text
// in a datagram.
uint64_t FrameBytes(TKind kind, size_t textBytes) {
  return kind == kUdp ? textBytes : textBytes + std::to_string(textBytes).size() + 1;
}

bool WaitForBytes(const TSink &sink, uint64_t expected) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (sink.Bytes() < expected) {
    if (std::chrono::steady_clock::now() > until)
      return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // Anything beyond the expected count would be a framing fault; give it a moment to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return true;
}

void Report(benchmark::State &state, double seconds, uint64_t expected, uint64_t got) {
  state.SetIterationTime(seconds);
  state.counters["msgs_per_s"] =
      benchmark::Counter(double(MessageCount), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["sink_bytes"] = double(got);
  state.counters["expected_bytes"] = double(expected);
  state.counters["missing_bytes"] = double(int64_t(expected) - int64_t(got));
}

// The engine's road: queue -> distributor -> one sender thread -> socket.
void BM_Engine(benchmark::State &state) {
  const TKind kind = TKind(state.range(0));
  ::setenv("QUENDREL_LOG_DIR", (ScratchDir() / "Log").c_str(), 1);
  if (kind == kTls)
    Certificates();
  for (auto _ : state) {
    const bool udp = kind == kUdp || kind == kUdpMixed;
    TSink sink(kind == kTcpEncoded ? kTcp : udp ? kUdp : kind);
    TSysLogMessageQueue queue;
    TSysLogSenders distributor(queue);
    TSyslogSenderOptions options;
    options.Persistent = !udp;
    const TSysLogTransport transport = udp ? sltUDP : kind == kTls ? sltTLSv1_2 : sltTCP;
    const std::string host = kind == kTls ? "localhost" : "127.0.0.1";
    distributor.AddSender(
        std::make_unique<TSysLogSender>(host, sink.Port(), transport, sdlNone, "bench", options));

    std::vector<std::vector<std::unique_ptr<TBaseSysLogMessage>>> batches;
    uint64_t expected = 0;
    for (int i = 0; i < MessageCount;) {
      std::vector<std::unique_ptr<TBaseSysLogMessage>> batch;
      for (int k = 0; k < 10000 && i < MessageCount; ++k, ++i) {
        auto m = std::make_unique<TBSDSysLogMessage>();
        if (kind == kTcpEncoded) {
          m->SetHost("benchhost");
          m->SetProcess("benchapp");
          m->SetProcessID(4242);
          std::string text = "message " + std::to_string(i) + " ";
          text.resize(MessageSize - 47, 'x');
          m->SetMessageContent(text);
          expected += FrameBytes(kTcp, m->EncodedMessage().size());
        } else {
          m->SetSendMessageOnly(true);
          m->SetMessageContent(Text(i, kind == kUdpMixed));
          expected += FrameBytes(udp ? kUdp : kind, m->MessageContent().size());
        }
        m->SetDestinationHost(host);
        m->SetDestinationPort(sink.Port());
        batch.push_back(std::move(m));
      }
      batches.push_back(std::move(batch));
    }
    distributor.ThreadStart();

    auto start = std::chrono::steady_clock::now();
    for (auto &batch : batches)
      queue.EnqueueBatch(batch);
    bool complete = WaitForBytes(sink, expected);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() -
                     (complete ? 0.05 : 0.0);
    distributor.ThreadStop(true, INFINITE_WAIT);
    Report(state, seconds, expected, sink.Bytes());
  }
}

// The plain way: one send (or SSL_write) per message, framed as it goes.
void BM_PlainLoop(benchmark::State &state) {
  const TKind kind = TKind(state.range(0));
  if (kind == kTls)
    Certificates();
  for (auto _ : state) {
    const bool udp = kind == kUdp || kind == kUdpMixed;
    TSink sink(udp ? kUdp : kind);
    std::vector<std::string> texts;
    texts.reserve(MessageCount);
    for (int i = 0; i < MessageCount; ++i)
      texts.push_back(Text(i, kind == kUdpMixed));
    int fd = ::socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(sink.Port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    SSL_CTX *ctx = nullptr;
    SSL *ssl = nullptr;
    auto start = std::chrono::steady_clock::now();
    ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    if (kind == kTls) {
      ctx = SSL_CTX_new(TLS_client_method());
      SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
      SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
      SSL_CTX_load_verify_locations(ctx, (Certificates() / "ca.pem").c_str(), nullptr);
      SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
      ssl = SSL_new(ctx);
      SSL_set_fd(ssl, fd);
      SSL_set1_host(ssl, "localhost");
      SSL_connect(ssl);
    }
    uint64_t expected = 0;
    std::string frame;
    for (const auto &text : texts) {
      frame.clear();
      if (!udp)
        frame = std::to_string(text.size()) + " ";
      frame += text;
      expected += frame.size();
      if (ssl)
        SSL_write(ssl, frame.data(), int(frame.size()));
      else
        ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    }
    bool complete = WaitForBytes(sink, expected);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() -
                     (complete ? 0.05 : 0.0);
    if (ssl) {
      SSL_shutdown(ssl);
      SSL_free(ssl);
      SSL_CTX_free(ctx);
    }
    ::close(fd);
    Report(state, seconds, expected, sink.Bytes());
  }
}

void Kinds(benchmark::internal::Benchmark *b) {
  b->ArgName("udp0_tcp1_tls2")
      ->Arg(kUdp)
      ->Arg(kTcp)
      ->Arg(kTls)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_Engine)->Apply(Kinds);
// UDP with lengths from 150 to 250 bytes, so that runs of equal lengths are rare.
BENCHMARK(BM_Engine)
    ->Name("BM_Engine_MixedLengths/udp")
    ->Arg(kUdpMixed)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop)
    ->Name("BM_PlainLoop_MixedLengths/udp")
    ->Arg(kUdpMixed)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// TCP with real BSD messages whose wire text is built per message.
BENCHMARK(BM_Engine)
    ->Name("BM_Engine_BsdEncoded/tcp")
    ->Arg(kTcpEncoded)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop)->Apply(Kinds);

BENCHMARK_MAIN();
