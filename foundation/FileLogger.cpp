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
    // The engine's last lines must reach the file even when it leaves through
    // exit(); a callback may point at objects already gone then, so only file mode.
    if (fileMode && !g.ExitHookSet) {
      g.ExitHookSet = true;
      std::atexit(CloseLogAtExit);
    }
  }
  return g.Logger;
}

void WriteAll(int fd, const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      throw std::runtime_error(Format("cannot write the log file: %s", std::string(std::strerror(errno))));
    }
    done += static_cast<size_t>(n);
  }
}

std::string Utf16Line(const std::string &line) { return Utf8ToUtf16LEBytes(line + "\r\n", false); }

void ReportFlushFailure(const char *what) {
  std::fprintf(stderr, "%s\n", Format("Exception In Log processing: %s", std::string(what)).c_str());
}

TDateTime FileTimeToLocal(const struct stat &st) {
  const int64_t unixMs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  return UTCToLocal(UnixMsToDateTime(unixMs));
}

} // namespace

TFileLogger::TFileLogger(TMessageProc messageProc, std::string logFile)
    : FMessageProc(std::move(messageProc)) {
  if (FMessageProc)
    return;
  FLogFile = logFile.empty() ? DefaultLogFile() : std::move(logFile);
  std::error_code ec;
  fs::create_directories(fs::path(FLogFile).parent_path(), ec); // a failure shows up in the flushes
}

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
  return level >= LOG_FATAL && GetLogger(true)->Loglevel() >= level;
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
  }
  // The destructor (here, or in the last thread still queueing into it) stops
  // the thread and writes out whatever is queued.
  logger.reset();
}

// ---------------------------------------------------------------- instance

std::string TFileLogger::LogFile() {
  std::lock_guard<TCustomThread> guard(*this);
  return FLogFile;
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

uint32_t TFileLogger::CurrentThreadId() { return static_cast<uint32_t>(::gettid()); }

std::string TFileLogger::FormatLine(double localTime, uint32_t threadId, int level, const std::string &text) {
  std::string line = TUtilities::FormatLogTimestamp(localTime);
  line += Format(" [0x%.8X]", threadId);
  line += LevelTag(level);
  line += text;
  return line;
}

std::string TFileLogger::FormatLine(int level, const std::string &text) {
  return FormatLine(Now(), CurrentThreadId(), level, text);
}

void TFileLogger::Queue(int level, const std::string &text) {
  if (level < LOG_FATAL || level > LOG_DEBUG || FLogLevel.load() < level)
    return;
  std::string line = FormatLine(level, text);
  std::lock_guard<TCustomThread> guard(*this);
  FLogMessageQueue.push_back(std::move(line));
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
  if (FMessageProc) {
    for (const std::string &line : lines)
      FMessageProc(line);
    return;
  }
  WriteLines(lines);
}

void TFileLogger::WriteLines(const std::deque<std::string> &lines) {
  std::lock_guard<std::mutex> fileGuard(FFileLock);
  TRollOver rolled;
  try {
    rolled = RollOverIfDue();
  } catch (...) {
    rolled = TRollOver{};
  }

  std::error_code ec;
  fs::create_directories(fs::path(FLogFile).parent_path(), ec);
  const int fd = ::open(FLogFile.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0)
    throw std::runtime_error(
        Format("cannot open the log file %s: %s", FLogFile, std::string(std::strerror(errno))));
  std::string bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size == 0)
    bytes.append("\xFF\xFE", 2);
  if (rolled.RolledOver) {
    bytes += Utf16Line(FormatLine(LOG_INFO, "Log Rolled Over. File Size Exceded"));
    if (rolled.AgedOut)
      bytes += Utf16Line(FormatLine(LOG_INFO, "At least one log file aged out"));
  }
  for (const std::string &line : lines)
    bytes += Utf16Line(line);
  try {
    WriteAll(fd, bytes);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

TFileLogger::TRollOver TFileLogger::RollOverIfDue() {
  TRollOver result;
  const fs::path file(FLogFile);
  const fs::path folder = file.parent_path();
  if (!fs::is_directory(folder) || !fs::exists(file) || TUtilities::GetFileSize(FLogFile) < RollOverSize)
    return result;

  const TDateTime today = DateOf(Now());
  bool agedOut = false;
  for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
    const fs::path &p = entry.path();
    if (p.extension() != ".log" || !entry.is_regular_file())
      continue;
    std::error_code ec;
    if (fs::equivalent(p, file, ec))
      continue;
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0)
      continue;
    const double days = std::trunc(std::fabs(today - FileTimeToLocal(st)));
    if (days > AgeOutDays && fs::remove(p, ec))
      agedOut = true;
  }

  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(Now(), y, mo, d, h, mi, s, ms);
  const std::string stamp = Format("%.4d%.2d%.2d%.2d%.2d%.2d%.3d", y, mo, d, h, mi, s, ms);
  const fs::path rolledName = folder / (file.stem().string() + stamp + ".log");
  // Only a file that really moved aside counts as rolled over; otherwise the
  // lines keep going to the current file and the next flush tries again.
  result.RolledOver = RenameLogFile(file.string(), rolledName.string());
  result.AgedOut = result.RolledOver && agedOut;
  return result;
}

bool TFileLogger::RenameLogFile(const std::string &from, const std::string &to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  return !ec;
}

std::vector<std::string> TFileLogger::GetCurrentLogContents() {
  if (FMessageProc)
    throw std::runtime_error("The log is not written to a file");
  std::string bytes;
  {
    std::lock_guard<std::mutex> fileGuard(FFileLock);
    const int fd = ::open(FLogFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      throw std::runtime_error(
          Format("Cannot open file \"%s\". %s", FLogFile, std::string(std::strerror(errno))));
    char buffer[65536];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        break;
      bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
  }
  const std::string text = DecodeTextFile(bytes);
  std::vector<std::string> result;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      result.push_back(text.substr(start));
      break;
    }
    result.push_back(text.substr(start, end - start));
    start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return result;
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

void LogFatal(const std::string &text) { TFileLogger::Fatal(text); }
void LogError(const std::string &text) { TFileLogger::Error(text); }
void LogWarn(const std::string &text) { TFileLogger::Warn(text); }
void LogInfo(const std::string &text) { TFileLogger::Info(text); }
void LogDebug(const std::string &text) { TFileLogger::Debug(text); }
