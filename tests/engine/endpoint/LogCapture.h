#pragma once
// Routes the process's logger into memory at debug level so tests can look for
// the lines the endpoint writes.
#include "foundation/FileLogger.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace logcapture {

struct TStore {
  std::mutex Lock;
  std::vector<std::string> Lines;
};

// Never destroyed: the logger thread may still deliver lines while the process exits.
inline TStore &Store() {
  static TStore *s = new TStore;
  return *s;
}

inline void Install() {
  static bool done = false;
  if (done)
    return;
  done = true;
  TFileLogger::SetFileLogLevel(LOG_DEBUG, [](const std::string &line) {
    std::lock_guard<std::mutex> g(Store().Lock);
    Store().Lines.push_back(line);
  });
}

inline std::vector<std::string> Lines() {
  TFileLogger::PurgeLog();
  std::lock_guard<std::mutex> g(Store().Lock);
  return Store().Lines;
}

inline size_t Count(const std::string &part) {
  auto lines = Lines();
  return static_cast<size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string &l) { return l.find(part) != std::string::npos; }));
}

// Lines are written by the logger thread; give it a moment before deciding.
inline bool WaitFor(const std::string &part, int attempts = 200) {
  for (int i = 0; i < attempts; ++i) {
    if (Count(part) > 0)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

} // namespace logcapture
