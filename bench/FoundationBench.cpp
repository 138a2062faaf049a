// How long a caller waits in the runtime's hot calls. A logging call must only
// format and enqueue, whatever the logger thread is doing with the file.
#include "foundation/CryptoAPI.h"
#include "foundation/FileLogger.h"
#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "foundation/platform/DateTime.h"
#include "foundation/platform/TextCodec.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

std::filesystem::path ScratchDir() {
  static const auto dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("quendrel-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    static const auto *kept = new std::filesystem::path(d); // outlives static destruction
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*kept, ec);
    });
    return d;
  }();
  return dir;
}

void BM_LogInfoToFile(benchmark::State &state) {
  ::setenv("QUENDREL_LOG_DIR", (ScratchDir() / "Log").c_str(), 1);
  TFileLogger::SetFileLogLevel(LOG_INFO);
  int i = 0;
  for (auto _ : state)
    LogInfo("Message %d sent to %s:%d", ++i, std::string("127.0.0.1"), 514);
  TFileLogger::CloseLog();
}
BENCHMARK(BM_LogInfoToFile);

void BM_LogDebugFilteredOut(benchmark::State &state) {
  TFileLogger::SetFileLogLevel(LOG_INFO, [](const std::string &) {});
  for (auto _ : state)
    LogDebug("never formatted %d", 1);
  TFileLogger::CloseLog();
}
BENCHMARK(BM_LogDebugFilteredOut);

void BM_Format(benchmark::State &state) {
  const std::string host = "host.example";
  for (auto _ : state)
    benchmark::DoNotOptimize(Format("<%d>%s %s[%d]: %s", 13, host, std::string("app"), 42, host));
}
BENCHMARK(BM_Format);

void BM_NarrowToWire(benchmark::State &state) {
  const std::string text = "Gr\xC3\xBC\xC3\x9F"
                           "e aus K\xC3\xB6ln \xE2\x82\xAC 100 - a syslog message body of typical length";
  for (auto _ : state)
    benchmark::DoNotOptimize(NarrowToWire(text));
}
BENCHMARK(BM_NarrowToWire);

// A plain ASCII answer of 2 KiB (a GET /Config body): copied over without decoding.
void BM_NarrowToWireAsciiAnswer(benchmark::State &state) {
  std::string text;
  while (text.size() < 2048)
    text += R"({"name":"collector","host":"127.0.0.1","port":514,"transport":"TCP"},)";
  for (auto _ : state)
    benchmark::DoNotOptimize(NarrowToWire(text));
}
BENCHMARK(BM_NarrowToWireAsciiAnswer);

// A message's time stamp there and back, as every default header and every
// encoded message does; several threads at once show whether they contend.
void BM_LocalUtcRoundTrip(benchmark::State &state) {
  TDateTime stamp = Now();
  for (auto _ : state) {
    stamp = UTCToLocal(LocalToUTC(stamp));
    benchmark::DoNotOptimize(stamp);
  }
}
BENCHMARK(BM_LocalUtcRoundTrip)->Threads(1)->Threads(4);

void BM_AesEncryptString(benchmark::State &state) {
  const auto key = ScratchDir() / "keymaterial";
  {
    std::ofstream out(key, std::ios::binary);
    for (int i = 0; i < 38; ++i)
      out.put(static_cast<char>(i));
  }
  ::setenv("QUENDREL_KEY_FILE", key.c_str(), 1);
  std::string cipher;
  if (TCryptoAPI::aesEncryptString("a password", cipher) != 0) {
    state.SkipWithError("no key material");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(TCryptoAPI::aesEncryptString("a password", cipher));
}
BENCHMARK(BM_AesEncryptString);

} // namespace

BENCHMARK_MAIN();
