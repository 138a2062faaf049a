#pragma once
// Where the logger's lines end up: the rolling UTF-16 log file (the engine) or a
// callback (the manager, and tests). The logger hands each sink its lines in
// batches, on one thread at a time, in the order they were logged.
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

using TMessageProc = std::function<void(const std::string &line)>;

class TLogSink {
public:
  virtual ~TLogSink() = default;
  // Writes a batch of whole formatted lines; throws when they cannot be written.
  virtual void Write(const std::deque<std::string> &ALines) = 0;
  // The lines written so far where the sink keeps them; throws where it keeps none.
  virtual std::vector<std::string> Contents() = 0;
  // The file the lines go to; empty when there is none.
  virtual std::string FileName() const { return {}; }
  // How long the logger lets lines that keep coming gather after the first one
  // wakes it, so they go out in one batch; 0 hands each wake-up's lines on at once.
  virtual int GatherMilliseconds() const { return 0; }
};

// Hands every line to a callback.
class TCallbackLogSink : public TLogSink {
public:
  explicit TCallbackLogSink(TMessageProc AProc) : FProc(std::move(AProc)) {}
  void Write(const std::deque<std::string> &ALines) override;
  std::vector<std::string> Contents() override;

private:
  TMessageProc FProc;
};

// A UTF-16LE file with a byte-order mark and CR LF line ends, opened, appended to
// and closed once per batch. A flush that finds the file at RollOverSize moves it
// aside under a time-stamped name first ("QuendrelSvc20240305101112345.log": the
// log file's name, the 17 digits of the roll-over's local time, ".log"), and
// deletes files of the folder named so, rolled over by a logger of this log
// file, that are more than AgeOutDays whole days old: regular files only, a
// symbolic link of such a name is neither followed nor removed. Every other
// file stays, whatever its name ends with: the folder may be shared with other
// programs.
// A file it creates is readable by its owner only.
class TFileLogSink : public TLogSink {
public:
  static constexpr int64_t RollOverSize = 2097152;
  static constexpr int AgeOutDays = 7;

  // Creating the folder never throws; a failure shows up in the writes.
  explicit TFileLogSink(std::string AFileName);
  void Write(const std::deque<std::string> &ALines) override;
  std::vector<std::string> Contents() override;
  std::string FileName() const override { return FFileName; }
  // Every batch costs an open, a write and a close: a busy engine's lines share them.
  int GatherMilliseconds() const override { return 2; }

  // Whether AName is a rolled-over name of the log file whose name without its
  // extension is AStem.
  static bool IsRolledOverName(std::string_view AName, std::string_view AStem);

protected:
  // Moves the full log file aside; false when the file system refuses.
  virtual bool RenameLogFile(const std::string &AFrom, const std::string &ATo);

private:
  struct TRollOver {
    bool RolledOver = false;
    bool AgedOut = false;
  };
  // Moves the full log file aside and ages out old ones; the file is closed.
  TRollOver RollOver();
  // The log file open for appending; created with the program's file mode when
  // missing, its folder made again when that has gone. Throws when it cannot.
  int OpenLogFile();

  std::string FFileName;
  std::mutex FFileLock;
};
