#include "TestLog.h"
#include "TestSupport.h"

#include "foundation/FileLogger.h"
#include "manager/app/LogReceptionThread.h"

#include <chrono>
#include <mutex>

namespace testlog {
namespace {

// Never destroyed: the logger thread may still deliver lines while the process exits.
std::mutex &Lock() {
  static std::mutex *lock = new std::mutex;
  return *lock;
}

std::vector<std::string> &Buffer() {
  static auto *buffer = new std::vector<std::string>;
  return *buffer;
}

} // namespace

void Install() {
  TFileLogger::SetFileLogLevel(LOG_DEBUG, [](const std::string &line) {
    {
      std::lock_guard<std::mutex> guard(Lock());
      Buffer().push_back(line);
    }
    // And, as in the manager, to the main window's log pane while there is one.
    TLogReceptionThread::Forward(line);
  });
}

void Clear() {
  TFileLogger::PurgeLog();
  std::lock_guard<std::mutex> guard(Lock());
  Buffer().clear();
}

std::vector<std::string> Lines() {
  TFileLogger::PurgeLog();
  std::lock_guard<std::mutex> guard(Lock());
  return Buffer();
}

std::vector<std::string> Matching(const std::string &text) {
  std::vector<std::string> out;
  for (const auto &line : Lines())
    if (line.find(text) != std::string::npos)
      out.push_back(line);
  return out;
}

bool WaitFor(const std::string &text) {
  return testsupport::WaitUntil([&] { return !Matching(text).empty(); }, std::chrono::seconds(5));
}

} // namespace testlog
