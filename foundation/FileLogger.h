#pragma once
// The process's one logger. Any thread logs through LogFatal .. LogDebug: the line
// is formatted on the calling thread, queued, and written by the logger thread in
// batches, either to a UTF-16LE log file (file mode, the engine) or to a callback
// (callback mode, the manager).
//
// Line shape: "YYYY-MMM-DD hh:nn:ss.zzz [0x%.8X] INFO  - text" (English month
// abbreviations, kernel thread id in upper-case hexadecimal).
#include "foundation/CustomThread.h"
#include "foundation/Format.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

constexpr int LOG_NONE = 0;
constexpr int LOG_FATAL = 1;
constexpr int LOG_ERROR = 2;
constexpr int LOG_WARN = 3;
constexpr int LOG_INFO = 4;
constexpr int LOG_DEBUG = 5;

using TMessageProc = std::function<void(const std::string &line)>;

class TFileLogger : public TCustomThread {
public:
  // Size from which the next flush rolls the log file over.
  static constexpr int64_t RollOverSize = 2097152;
  // Rolled-over "*.log" files more than this many whole days old are deleted.
  static constexpr int AgeOutDays = 7;

  // Callback mode when messageProc is set; otherwise file mode writing to
  // logFile (default: DefaultLogFile()). Creating the folder never throws.
  explicit TFileLogger(TMessageProc messageProc = {}, std::string logFile = {});
  ~TFileLogger() override;

  // ---- the global logger ----
  // Creates the global logger with messageProc when none exists and sets the
  // level; otherwise only sets the level (messageProc is then ignored).
  static void SetFileLogLevel(int level, TMessageProc messageProc = {});
  static void Fatal(const std::string &text);
  static void Error(const std::string &text);
  static void Warn(const std::string &text);
  static void Info(const std::string &text);
  static void Debug(const std::string &text);
  // True when the global logger lets lines of this level through (creates it).
  static bool LevelEnabled(int level);
  static std::string LogLevelString();            // "UNKNOWN" outside 0..5
  static std::string LogLevelToString(int level); // "INVALID" outside 0..5
  // Lines of the current log file (file mode); throws when it cannot be read.
  static std::vector<std::string> CurrentLogFileContents();
  static int CurrentLogLevel();
  static std::string CurrentLogFile();
  // Writes out what is queued on the calling thread.
  static void PurgeLog();
  // Stops the global logger, writing out everything still queued, and frees it.
  // The programs call it on exit so the last lines are never lost.
  static void CloseLog();
  // The global logger, created in file mode at level 0 when none exists.
  static TFileLogger &Global();

  // ---- the instance ----
  void Queue(int level, const std::string &text);
  void Flush();
  std::vector<std::string> GetCurrentLogContents();
  int Loglevel() const { return FLogLevel.load(); }
  void SetLoglevel(int level) { FLogLevel.store(level); }
  std::string LogFile();

  // "<exe folder>/Log" or $QUENDREL_LOG_DIR; and the file in it named after the
  // executable with ".log".
  static std::string DefaultLogFolder();
  static std::string DefaultLogFile();
  // The tag of a level (" INFO  - "), empty outside 1..5.
  static const char *LevelTag(int level);
  // A whole line: local time stamp, thread id, level tag, text.
  static std::string FormatLine(int level, const std::string &text);
  static std::string FormatLine(double localTime, uint32_t threadId, int level, const std::string &text);
  static uint32_t CurrentThreadId();

protected:
  bool Execute() override;
  bool BeforeThreadStart(bool waitTillStarted) override;
  bool AfterThreadStop() override;
  // Moves the full log file aside; false when the file system refuses.
  virtual bool RenameLogFile(const std::string &from, const std::string &to);

private:
  struct TRollOver {
    bool RolledOver = false;
    bool AgedOut = false;
  };
  TRollOver RollOverIfDue();
  void FlushReportingFailure();
  void WriteLines(const std::deque<std::string> &lines);

  std::deque<std::string> FLogMessageQueue;
  std::atomic<int> FLogLevel{0};
  std::string FLogFile;
  TEvent FLogEvent;
  TMessageProc FMessageProc;
  std::mutex FFileLock;
  // Keeps two flushes (the logger thread's and a PurgeLog) from writing their
  // batches out of order.
  std::recursive_mutex FFlushLock;
};

void LogFatal(const std::string &text);
void LogError(const std::string &text);
void LogWarn(const std::string &text);
void LogInfo(const std::string &text);
void LogDebug(const std::string &text);

// Format overloads: the text is formatted only when the level lets the line through.
template <class A1, class... A> void LogFatal(const char *fmt, const A1 &a1, const A &...rest) {
  if (TFileLogger::LevelEnabled(LOG_FATAL))
    TFileLogger::Fatal(Format(fmt, a1, rest...));
}
template <class A1, class... A> void LogError(const char *fmt, const A1 &a1, const A &...rest) {
  if (TFileLogger::LevelEnabled(LOG_ERROR))
    TFileLogger::Error(Format(fmt, a1, rest...));
}
template <class A1, class... A> void LogWarn(const char *fmt, const A1 &a1, const A &...rest) {
  if (TFileLogger::LevelEnabled(LOG_WARN))
    TFileLogger::Warn(Format(fmt, a1, rest...));
}
template <class A1, class... A> void LogInfo(const char *fmt, const A1 &a1, const A &...rest) {
  if (TFileLogger::LevelEnabled(LOG_INFO))
    TFileLogger::Info(Format(fmt, a1, rest...));
}
template <class A1, class... A> void LogDebug(const char *fmt, const A1 &a1, const A &...rest) {
  if (TFileLogger::LevelEnabled(LOG_DEBUG))
    TFileLogger::Debug(Format(fmt, a1, rest...));
}
