#pragma once
// Routes the process's logger into memory at debug level, so tests can look for
// the lines the code under test writes. The logger writes on its own thread:
// WaitFor polls with a deadline, and Lines() flushes what is queued first.
//
// The one capture of every test executable. A test or fixture that looks at the
// log holds a TLogCapture (or calls Instance().Clear()): the object starts with
// the store empty, so what it reads is what was logged while it lived. A program
// whose lines also go somewhere else (the manager's log pane) says where with
// ForwardTo before the first line.
//
// The capture must be the first thing to touch the logger (a logger made by a
// log line would write to a file instead), so including this header sets it up
// before any test runs; its store is never destroyed, because the logger thread
// may still deliver lines while the process exits.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

class TLogCapture {
public:
  // The capture; installed on first use. Every object reads the one store.
  static TLogCapture &Instance();
  // Installs the capture when it is not yet, empties the store and sets the
  // level back to debug.
  TLogCapture();
  // Every captured line is handed on to AOnward as well (from the logger's thread).
  static void ForwardTo(std::function<void(const std::string &)> AOnward);

  // Every line so far (queued lines written out first), each the whole formatted line.
  std::vector<std::string> Lines();
  // Forgets the lines so far.
  void Clear();
  // All lines, one per line, for failure messages.
  std::string Dump();

  // Lines holding AText anywhere.
  std::vector<std::string> Matching(const std::string &AText);
  size_t CountLinesContaining(const std::string &AText);
  bool HasLineContaining(const std::string &AText) { return CountLinesContaining(AText) > 0; }
  // True when a line holding AText shows up within the deadline.
  bool WaitFor(const std::string &AText, std::chrono::milliseconds ADeadline = std::chrono::seconds(10));

  // Lines that end with AText (the text after the level tag).
  size_t CountLinesEndingWith(const std::string &AText);
  bool HasLineEndingWith(const std::string &AText) { return CountLinesEndingWith(AText) > 0; }
  // Index of the first line ending with AText at or after AFrom, or -1.
  int IndexOf(const std::string &AText, int AFrom = 0);

private:
  struct TInstalled {};
  explicit TLogCapture(TInstalled) {}
};

namespace logcapture {
class TEnvironment : public ::testing::Environment {
public:
  void SetUp() override { TLogCapture::Instance(); }
};
inline ::testing::Environment *const Environment = ::testing::AddGlobalTestEnvironment(new TEnvironment);
} // namespace logcapture
