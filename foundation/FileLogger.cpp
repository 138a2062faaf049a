#include "foundation/FileLogger.h"

#include "foundation/Utilities.h"
#include "foundation/platform/DateTime.h"
#include "foundation/platform/TextCodec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// The global logger. Held by shared_ptr so a line being queued keeps the logger
// alive while CloseLog runs; the holder itself is never destroyed, so logging
// during static destruction stays safe.
struct TGlobalLogger {
  std::mutex Mutex;
  std::shared_ptr<TFileLogger> Logger;
  bool ExitHookSet = false;
};

// The global logger and its level, for a look without the lock: most lines
// asked for (debug lines of a busy engine) are below the level and cost only
// that look. -1 while there is no global logger.
std::atomic<TFileLogger *> GRawLogger{nullptr};
std::atomic<int> GGlobalLevel{-1};

TGlobalLogger &GlobalState() {
  static TGlobalLogger *state = new TGlobalLogger;
  return *state;
}

void CloseLogAtExit() { TFileLogger::CloseLog(); }

std::shared_ptr<TFileLogger> GetLogger(bool create, int level = 0, TMessageProc proc = {}) {
  TGlobalLogger &g = GlobalState();
  std::lock_guard<std::mutex> guard(g.Mutex);
  if (!g.Logger && create) {
    const bool fileMode = !proc;
    auto logger = std::make_shared<TFileLogger>(std::move(proc));
    logger->SetLoglevel(level);
    logger->ThreadStart(false, INFINITE_WAIT);
    g.Logger = logger;
    GRawLogger.store(logger.get());
    GGlobalLevel.store(logger->Loglevel());
    // The engine's last lines must reach the file even when it leaves through
    // exit(); a callback may point at objects already gone then, so only file mode.
    if (fileMode && !g.ExitHookSet) {
      g.ExitHookSet = true;
      std::atexit(CloseLogAtExit);
    }
  }
  return g.Logger;
}

void ReportFlushFailure(const char *what) {
  std::fprintf(stderr, "%s\n", Format("Exception In Log processing: %s", std::string(what)).c_str());
}

} // namespace

TFileLogger::TFileLogger(TMessageProc messageProc, std::string logFile)
    : FSink(messageProc
                ? std::unique_ptr<TLogSink>(std::make_unique<TCallbackLogSink>(std::move(messageProc)))
                : std::make_unique<TFileLogSink>(logFile.empty() ? DefaultLogFile() : std::move(logFile))) {}

TFileLogger::TFileLogger(std::unique_ptr<TLogSink> sink) : FSink(std::move(sink)) {}

TFileLogger::~TFileLogger() {
  // Stop here, while the queue and callback still exist; the body's last flush
  // drains the queue, and lines queued after it are written here.
  ThreadStop(true, INFINITE_WAIT);
  FlushReportingFailure();
}

// ---------------------------------------------------------------- global

void TFileLogger::SetFileLogLevel(int level, TMessageProc messageProc) {
  auto logger = GetLogger(true, level, std::move(messageProc));
  logger->SetLoglevel(level);
}

TFileLogger &TFileLogger::Global() { return *GetLogger(true); }

bool TFileLogger::LevelEnabled(int level) {
  if (level < LOG_FATAL)
    return false;
  if (const int known = GGlobalLevel.load(std::memory_order_relaxed); known >= 0)
    return known >= level;
  return GetLogger(true)->Loglevel() >= level;
}

void TFileLogger::EnsureFatalLevel() {
  if (!LevelEnabled(LOG_FATAL))
    SetFileLogLevel(LOG_FATAL);
}

void TFileLogger::SetLoglevel(int level) {
  FLogLevel.store(level);
  if (GRawLogger.load() == this)
    GGlobalLevel.store(level);
}

void TFileLogger::Fatal(const std::string &text) { GetLogger(true)->Queue(LOG_FATAL, text); }
void TFileLogger::Error(const std::string &text) { GetLogger(true)->Queue(LOG_ERROR, text); }
void TFileLogger::Warn(const std::string &text) { GetLogger(true)->Queue(LOG_WARN, text); }
void TFileLogger::Info(const std::string &text) { GetLogger(true)->Queue(LOG_INFO, text); }
void TFileLogger::Debug(const std::string &text) { GetLogger(true)->Queue(LOG_DEBUG, text); }

std::string TFileLogger::LogLevelToString(int level) {
  static const char *const names[] = {"LOG_NONE", "LOG_FATAL", "LOG_ERROR",
                                      "LOG_WARN", "LOG_INFO",  "LOG_DEBUG"};
  return level >= 0 && level <= 5 ? names[level] : "INVALID";
}

std::string TFileLogger::LogLevelString() {
  const int level = GetLogger(true)->Loglevel();
  return level >= 0 && level <= 5 ? LogLevelToString(level) : "UNKNOWN";
}

std::vector<std::string> TFileLogger::CurrentLogFileContents() {
  auto logger = GetLogger(false);
  if (!logger)
    throw std::runtime_error("The logger has not been created");
  return logger->GetCurrentLogContents();
}

int TFileLogger::CurrentLogLevel() {
  auto logger = GetLogger(false);
  return logger ? logger->Loglevel() : 0;
}

std::string TFileLogger::CurrentLogFile() {
  auto logger = GetLogger(false);
  return logger ? logger->LogFile() : std::string();
}

void TFileLogger::PurgeLog() {
  if (auto logger = GetLogger(false))
    logger->Flush();
}

void TFileLogger::CloseLog() {
  std::shared_ptr<TFileLogger> logger;
  {
    TGlobalLogger &g = GlobalState();
    std::lock_guard<std::mutex> guard(g.Mutex);
    logger.swap(g.Logger);
    GRawLogger.store(nullptr);
    GGlobalLevel.store(-1);
  }
  // The destructor (here, or in the last thread still queueing into it) stops
  // the thread and writes out whatever is queued.
  logger.reset();
}

// ---------------------------------------------------------------- instance

std::string TFileLogger::LogFile() { return FSink->FileName(); }

std::vector<std::string> TFileLogger::GetCurrentLogContents() {
  // Lines still gathering belong in the file the reader asks for.
  FlushReportingFailure();
  return FSink->Contents();
}

const char *TFileLogger::LevelTag(int level) {
  switch (level) {
  case LOG_FATAL:
    return " FATAL - ";
  case LOG_ERROR:
    return " ERROR - ";
  case LOG_WARN:
    return " WARN  - ";
  case LOG_INFO:
    return " INFO  - ";
  case LOG_DEBUG:
    return " DEBUG - ";
  default:
    return "";
  }
}

// Every line carries it: asked of the kernel once per thread.
uint32_t TFileLogger::CurrentThreadId() {
  static thread_local const uint32_t id = static_cast<uint32_t>(::gettid());
  return id;
}

std::string TFileLogger::FormatLine(double localTime, uint32_t threadId, int level, std::string_view text) {
  // " [0x%.8X]"
  char id[13] = {' ', '[', '0', 'x'};
  for (int i = 0; i < 8; ++i)
    id[4 + i] = "0123456789ABCDEF"[(threadId >> (28 - 4 * i)) & 0xF];
  id[12] = ']';
  const char *tag = LevelTag(level);
  const size_t tagLength = std::strlen(tag);
  // One allocation per line: the whole line is reserved up front.
  std::string line;
  line.reserve(TUtilities::LogTimestampLength + sizeof id + tagLength + text.size());
  TUtilities::AppendLogTimestamp(line, localTime);
  line.append(id, sizeof id);
  line.append(tag, tagLength);
  line.append(text);
  return line;
}

std::string TFileLogger::FormatLine(int level, std::string_view text) {
  return FormatLine(Now(), CurrentThreadId(), level, text);
}

void TFileLogger::Queue(int level, std::string_view text) {
  if (level < LOG_FATAL || level > LOG_DEBUG || FLogLevel.load() < level)
    return;
  std::string line = FormatLine(level, text);
  {
    std::lock_guard<TCustomThread> guard(*this);
    FLogMessageQueue.push_back(std::move(line));
  }
  // Outside the lock: the logger thread swaps the queue under it right after the
  // reset, and a line it takes early costs only an empty wake-up. While the event
  // is still set, the logger thread has not yet reset it and will take this line
  // with the batch it is gathering: the line needs no wake-up of its own.
  if (!FLogEvent.IsSet())
    FLogEvent.Set();
}

bool TFileLogger::BeforeThreadStart(bool waitTillStarted) {
  TCustomThread::BeforeThreadStart(waitTillStarted);
  FLogEvent.Reset();
  return true;
}

bool TFileLogger::AfterThreadStop() { return TCustomThread::AfterThreadStop(); }

bool TFileLogger::Execute() {
  for (;;) {
    if (Terminated())
      break;
    const int which = WaitForEvents({&ShouldFinishEvent(), &FLogEvent}, INFINITE_WAIT);
    if (which == 0) {
      Queue(LOG_INFO, "Queue Processor Received Should Finish Event");
      break;
    }
    if (which == 1) {
      // Lines that keep coming share this wake-up; a stop cuts the wait short.
      if (const int gather = FSink->GatherMilliseconds(); gather > 0)
        ShouldFinishEvent().Wait(gather);
      // Reset only now: lines queued meanwhile found the event set and made no
      // system call; they go out with this batch.
      FLogEvent.Reset();
      FlushReportingFailure();
    }
  }
  FlushReportingFailure();
  return true;
}

// Whatever a flush raises (the file, or a callback that throws anything at all)
// costs only the lines of that flush: the logger thread goes on waiting.
void TFileLogger::FlushReportingFailure() {
  try {
    Flush();
  } catch (const std::exception &e) {
    ReportFlushFailure(e.what());
  } catch (...) {
    ReportFlushFailure("unknown exception");
  }
}

void TFileLogger::Flush() {
  std::lock_guard<std::recursive_mutex> flushGuard(FFlushLock);
  std::deque<std::string> lines;
  {
    std::lock_guard<TCustomThread> guard(*this);
    lines.swap(FLogMessageQueue);
  }
  if (lines.empty())
    return;
  FSink->Write(lines);
}

std::string TFileLogger::DefaultLogFolder() {
  const char *dir = std::getenv("QUENDREL_LOG_DIR");
  if (dir && *dir)
    return dir;
  return TUtilities::ExecutableDir() + "/Log";
}

std::string TFileLogger::DefaultLogFile() {
  fs::path exe(TUtilities::ExecutablePath());
  fs::path name = exe.filename();
  name.replace_extension(".log");
  return (fs::path(DefaultLogFolder()) / name).string();
}

bool LogLevelEnabled(int level) { return TFileLogger::LevelEnabled(level); }

void LogText(int level, std::string_view text) {
  if (const int known = GGlobalLevel.load(std::memory_order_relaxed); known >= 0 && known < level)
    return;
  GetLogger(true)->Queue(level, text);
}
