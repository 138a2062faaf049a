/*
 * Keeps the logger's lines in one process-wide store, filled by a callback given to TFileLogger.
 * Queries flush the logger, copy the lines under the mutex and search that copy, so lines arriving
 * meanwhile don't disturb them.
 */
#include "LogCapture.h"

#include "TestSupport.h"

#include "foundation/FileLogger.h"

#include <algorithm>
#include <mutex>

namespace {

struct TStore {
  std::mutex Lock;
  std::vector<std::string> Lines;
  std::function<void(const std::string &)> Onward;
};

TStore &Store() {
  static TStore *store = new TStore;
  return *store;
}

bool EndsWith(const std::string &ALine, const std::string &ATail) {
  // The size test must come first: with a 3-character line and a 5-character tail the subtraction
  // would wrap and compare would throw. An empty tail matches any line.
  return ALine.size() >= ATail.size() && ALine.compare(ALine.size() - ATail.size(), ATail.size(), ATail) == 0;
}

} // namespace

TLogCapture &TLogCapture::Instance() {
  static TLogCapture *capture = [] {
    TFileLogger::SetFileLogLevel(LOG_DEBUG, [](const std::string &line) {
      std::function<void(const std::string &)> onward;
      {
        std::lock_guard<std::mutex> guard(Store().Lock);
        Store().Lines.push_back(line);
        // Copied under the lock but called after its release, so a slow receiver doesn't block
        // readers and one calling ForwardTo doesn't deadlock.
        onward = Store().Onward;
      }
      if (onward)
        onward(line);
    });
    // The tagged constructor is needed here: the default one calls Instance() and would re-enter
    // this unfinished initialization.
    return new TLogCapture(TInstalled{});
  }();
  return *capture;
}

TLogCapture::TLogCapture() {
  Instance();
  TFileLogger::SetFileLogLevel(LOG_DEBUG);
  Clear();
}

void TLogCapture::ForwardTo(std::function<void(const std::string &)> AOnward) {
  std::lock_guard<std::mutex> guard(Store().Lock);
  Store().Onward = std::move(AOnward);
}

std::vector<std::string> TLogCapture::Lines() {
  // Flush before locking: the logger's callback takes the same mutex, so waiting for it with the
  // lock held could deadlock.
  TFileLogger::PurgeLog();
  std::lock_guard<std::mutex> guard(Store().Lock);
  return Store().Lines;
}

void TLogCapture::Clear() {
  TFileLogger::PurgeLog();
  std::lock_guard<std::mutex> guard(Store().Lock);
  Store().Lines.clear();
}

std::string TLogCapture::Dump() {
  std::string all;
  for (const auto &line : Lines())
    all += line + "\n";
  return all;
}

std::vector<std::string> TLogCapture::Matching(const std::string &AText) {
  std::vector<std::string> matching;
  for (auto &line : Lines())
    if (line.find(AText) != std::string::npos)
      matching.push_back(std::move(line));
  return matching;
}

size_t TLogCapture::CountLinesContaining(const std::string &AText) {
  const auto lines = Lines();
  return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string &line) {
    return line.find(AText) != std::string::npos;
  }));
}

bool TLogCapture::WaitFor(const std::string &AText, std::chrono::milliseconds ADeadline) {
  return testsupport::WaitUntil([&] { return CountLinesContaining(AText) > 0; }, ADeadline);
}

size_t TLogCapture::CountLinesEndingWith(const std::string &AText) {
  const auto lines = Lines();
  return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                           [&](const std::string &line) { return EndsWith(line, AText); }));
}

int TLogCapture::IndexOf(const std::string &AText, int AFrom) {
  const auto lines = Lines();
  // A negative AFrom starts at 0 instead of wrapping to a huge index. To find the next match, pass
  // the last result plus one.
  for (size_t i = static_cast<size_t>(std::max(AFrom, 0)); i < lines.size(); ++i)
    if (EndsWith(lines[i], AText))
      return static_cast<int>(i);
  return -1;
}
