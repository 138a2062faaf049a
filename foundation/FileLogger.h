#pragma once
// The process's one logger. Any thread logs through LogFatal .. LogDebug (Log.h):
// the logger keeps the level, formats the line on the calling thread, queues it,
// and its thread hands the lines in batches to its sink: the rolling UTF-16LE log
// file (file mode, the engine) or a callback (callback mode, the manager).
//
// Line shape: "YYYY-MMM-DD hh:nn:ss.zzz [0x%.8X] INFO  - text" (English month
// abbreviations, kernel thread id in upper-case hexadecimal).
#include "foundation/CustomThread.h"
#include "foundation/Log.h"
#include "foundation/LogSink.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class TFileLogger : public TCustomThread {
public:
  // Size from which the next flush rolls the log file over.
  static constexpr int64_t RollOverSize = TFileLogSink::RollOverSize;
  // Rolled-over "*.log" files more than this many whole days old are deleted.
  static constexpr int AgeOutDays = TFileLogSink::AgeOutDays;

  // Callback mode when messageProc is set; otherwise file mode writing to
  // logFile (default: DefaultLogFile()). Creating the folder never throws.
  explicit TFileLogger(TMessageProc messageProc = {}, std::string logFile = {});
  explicit TFileLogger(std::unique_ptr<TLogSink> sink);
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
  // Raises the global logger's level to LOG_FATAL when it is below (level 0
  // writes nothing): the reason the program ends is written at every level.
  static void EnsureFatalLevel();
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
  void Queue(int level, std::string_view text);
  void Flush();
  std::vector<std::string> GetCurrentLogContents();
  int Loglevel() const { return FLogLevel.load(); }
  void SetLoglevel(int level);
  std::string LogFile();

  // "<exe folder>/Log" or $QUENDREL_LOG_DIR; and the file in it named after the
  // executable with ".log".
  static std::string DefaultLogFolder();
  static std::string DefaultLogFile();
  // The tag of a level (" INFO  - "), empty outside 1..5.
  static const char *LevelTag(int level);
  // A whole line: local time stamp, thread id, level tag, text.
  static std::string FormatLine(int level, std::string_view text);
  static std::string FormatLine(double localTime, uint32_t threadId, int level, std::string_view text);
  static uint32_t CurrentThreadId();

protected:
  bool Execute() override;
  bool BeforeThreadStart(bool waitTillStarted) override;
  bool AfterThreadStop() override;

private:
  void FlushReportingFailure();

  std::deque<std::string> FLogMessageQueue;
  std::atomic<int> FLogLevel{0};
  TEvent FLogEvent;
  std::unique_ptr<TLogSink> FSink;
  // Keeps two flushes (the logger thread's and a PurgeLog) from writing their
  // batches out of order.
  std::recursive_mutex FFlushLock;
};
