#pragma once
// Routes the process's log into memory so that tests can look for the lines the
// transport writes. The logger writes on its own thread, so lookups poll with a
// bounded deadline.
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/FileLogger.h"

class TLogCapture {
public:
  // Never destroyed: the logger thread may still deliver lines while the process exits.
  static TLogCapture &Instance() {
    static TLogCapture *capture = new TLogCapture;
    return *capture;
  }

  // Lines logged from now on; earlier ones are forgotten.
  void Clear() {
    TFileLogger::PurgeLog();
    std::lock_guard<std::mutex> guard(FMutex);
    FLines.clear();
  }

  std::vector<std::string> Lines() {
    TFileLogger::PurgeLog();
    std::lock_guard<std::mutex> guard(FMutex);
    return FLines;
  }

  size_t CountContaining(const std::string &text) {
    size_t count = 0;
    for (const auto &line : Lines())
      if (line.find(text) != std::string::npos)
        ++count;
    return count;
  }

  // True when a line containing text shows up within the deadline.
  bool WaitFor(const std::string &text, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
      if (CountContaining(text) > 0)
        return true;
      if (std::chrono::steady_clock::now() > until)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  std::string Dump() {
    std::string all;
    for (const auto &line : Lines())
      all += line + "\n";
    return all;
  }

private:
  TLogCapture() {
    TFileLogger::SetFileLogLevel(LOG_DEBUG, [this](const std::string &line) {
      std::lock_guard<std::mutex> guard(FMutex);
      FLines.push_back(line);
    });
  }
  std::mutex FMutex;
  std::vector<std::string> FLines;
};

// Polls cond until it holds or the deadline passes.
template <class F> bool WaitUntil(F cond, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  auto until = std::chrono::steady_clock::now() + deadline;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The capture must be the first thing to touch the logger (a logger made by a
// log line would write to a file instead), so it is set up before any test runs.
class TLogCaptureEnvironment : public ::testing::Environment {
public:
  void SetUp() override { TLogCapture::Instance(); }
};
inline ::testing::Environment *const LogCaptureEnvironment =
    ::testing::AddGlobalTestEnvironment(new TLogCaptureEnvironment);
