/*
 * Checks the logger from the text of a single line up to the process-wide instance: formatting,
 * level filtering, batched delivery on the logger thread, the UTF-16LE file, and the rolling over
 * and ageing out of old files. Lines go in through Queue and come out through a callback or a file
 * sink, written either by a started thread or by a direct Flush. Tests that start the thread stop
 * it before judging the output, or read through GetCurrentLogContents, which brings out pending
 * lines. Because a stop may add a line of its own, DropStopLine removes it where lines are counted
 * exactly.
 */
#include "foundation/FileLogger.h"
#include "TestSupport.h"
#include "foundation/Utilities.h"
#include "foundation/platform/DateTime.h"
#include "foundation/platform/TextCodec.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// Callers put the byte-order mark in front themselves, once per file, so the converted pieces must
// carry none.
std::string Utf16(const std::string &utf8) { return Utf8ToUtf16LEBytes(utf8, false); }

// Lines of a UTF-16LE log file, after checking its byte-order mark.
std::vector<std::string> FileLines(const fs::path &file) {
  const std::string bytes = ReadFileBytes(file);
  // These are EXPECT checks because gtest's ASSERT macros return without a value and cannot be
  // used in a function that returns one. A shorter file still gets through the next line, since
  // substr(0, 2) accepts any length.
  EXPECT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
  std::vector<std::string> lines;
  std::string text = DecodeTextFile(bytes);
  size_t start = 0, end;
  // For "a\r\nb\r\n" start moves 0, 3, 6 and ends at the text's size. An unfinished last line is
  // not collected and leaves start short of the size, which the check after the loop reports.
  while ((end = text.find("\r\n", start)) != std::string::npos) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
  return lines;
}

// The stop line comes only when the thread saw the stop event before the flag.
template <class V> void DropStopLine(V &lines) {
  // Only the last line is looked at, so a stop text anywhere earlier stays and fails the caller's
  // comparison. An empty list is left alone because back() needs an element.
  if (!lines.empty() &&
      lines.back().find("Queue Processor Received Should Finish Event") != std::string::npos)
    lines.pop_back();
}

// Text after the level tag, so lines compare without their time stamps.
std::string Body(const std::string &line) {
  // Level tags are padded to five characters, so stepping back five from the first " - " lands on
  // the tag: "... INFO  - hello" becomes "INFO  - hello". The dashes in the date have no spaces
  // round them and do not match. A line holding " - " must have at least five characters before
  // it.
  const size_t dash = line.find(" - ");
  return dash == std::string::npos ? line : line.substr(dash - 5);
}

// AFlags AT_SYMLINK_NOFOLLOW sets a link's own time.
void SetMTime(const fs::path &file, TDateTime local, int AFlags = 0) {
  // The caller gives local time, while the file system stores UTC. Only whole seconds survive the
  // division, which is fine for tests that work in days.
  const int64_t unixMs = DateTimeToUnixMs(LocalToUTC(local));
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(unixMs / 1000);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  // A failed ASSERT returns from this helper only; the calling test records the failure and
  // carries on.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AFlags), 0);
}

} // namespace

TEST(FileLoggerFormatTest, LineShape) {
  const TDateTime t = EncodeDateTime(2023, 2, 10, 14, 5, 9, 7);
  // 6699 is 0x1A2B, padded to eight hex digits; 7 milliseconds become ".007", and INFO gets a
  // fifth character so that the dashes line up.
  EXPECT_EQ(TFileLogger::FormatLine(t, 6699, LOG_INFO, "hello"),
            "2023-Feb-10 14:05:09.007 [0x00001A2B] INFO  - hello");
  struct {
    int level;
    const char *tag;
  } cases[] = {{LOG_FATAL, " FATAL - "}, {LOG_ERROR, " ERROR - "}, {LOG_WARN, " WARN  - "},
               {LOG_INFO, " INFO  - "},  {LOG_DEBUG, " DEBUG - "}, {LOG_NONE, ""}};
  // LOG_NONE has no tag and no dash, so its text follows the bracket directly: "[0xABCDEF12]x".
  for (const auto &c : cases)
    EXPECT_EQ(TFileLogger::FormatLine(t, 0xABCDEF12u, c.level, "x"),
              std::string("2023-Feb-10 14:05:09.007 [0xABCDEF12]") + c.tag + "x");
  // Month names never follow the locale.
  const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The first 11 characters are the date alone, such as "2024-Jan-01"; the month table counts from
  // 0, hence m - 1.
  for (int m = 1; m <= 12; ++m)
    EXPECT_EQ(TFileLogger::FormatLine(EncodeDateTime(2024, m, 1, 0, 0, 0, 0), 1, LOG_DEBUG, "").substr(0, 11),
              std::string("2024-") + months[m - 1] + "-01");
}

// Each field keeps its width at both ends of its range; a year outside 0..9999
// takes its sign or fifth digit as printf's "%.4d" gives it.
TEST(FileLoggerFormatTest, TimeStampsAtTheEdgesOfTheirFields) {
  // Years before 1 are reached by subtracting days: year 0 is a leap year, so 366 days lead back
  // to its first of January, and 365 more to that of year -1. The two 1899 rows lie one
  // millisecond either side of a midnight.
  const TDateTime firstDay = EncodeDateTime(1, 1, 1, 0, 0, 0, 0);
  struct {
    TDateTime value;
    const char *stamp;
  } cases[] = {
      {firstDay, "0001-Jan-01 00:00:00.000"},
      {EncodeDateTime(999, 12, 31, 23, 59, 59, 999), "0999-Dec-31 23:59:59.999"},
      {EncodeDateTime(9999, 12, 31, 23, 59, 59, 999), "9999-Dec-31 23:59:59.999"},
      {EncodeDateTime(2024, 2, 29, 9, 8, 7, 60), "2024-Feb-29 09:08:07.060"},
      {EncodeDateTime(1899, 12, 30, 0, 0, 0, 1), "1899-Dec-30 00:00:00.001"},
      {EncodeDateTime(1899, 12, 29, 23, 59, 59, 999), "1899-Dec-29 23:59:59.999"},
      {firstDay - 366, "0000-Jan-01 00:00:00.000"},
      {firstDay - 366 - 365, "-0001-Jan-01 00:00:00.000"},
      {EncodeDateTime(9999, 12, 31, 12, 0, 0, 0) + 1, "10000-Jan-01 12:00:00.000"},
  };
  for (const auto &c : cases) {
    // The bare stamp and the stamp inside a full line are held to the same text, so the two cannot
    // drift apart.
    EXPECT_EQ(TUtilities::FormatLogTimestamp(c.value), c.stamp);
    EXPECT_EQ(TFileLogger::FormatLine(c.value, 0x0000BEEFu, LOG_WARN, "w"),
              std::string(c.stamp) + " [0x0000BEEF] WARN  - w");
  }
}

TEST(FileLoggerFormatTest, LevelNames) {
  const char *names[] = {"LOG_NONE", "LOG_FATAL", "LOG_ERROR", "LOG_WARN", "LOG_INFO", "LOG_DEBUG"};
  // The index is the level's number, so reordering the level constants breaks this loop. Numbers
  // on either side of 0..5 give "INVALID" instead of a name.
  for (int i = 0; i <= 5; ++i)
    EXPECT_EQ(TFileLogger::LogLevelToString(i), names[i]);
  EXPECT_EQ(TFileLogger::LogLevelToString(6), "INVALID");
  EXPECT_EQ(TFileLogger::LogLevelToString(-1), "INVALID");
}

TEST(FileLoggerTest, CallbackModeFiltersByLevelAndDeliversLinesOnTheLoggerThread) {
  std::mutex m;
  // The containers and their mutex are declared before the logger, so they outlive the thread that
  // fills them.
  std::vector<std::string> lines;
  std::vector<uint32_t> threads;
  {
    TFileLogger logger([&](const std::string &line) {
      std::lock_guard<std::mutex> g(m);
      lines.push_back(line);
      threads.push_back(TFileLogger::CurrentThreadId());
    });
    logger.ThreadStart(false, INFINITE_WAIT);
    // At LOG_NONE even a fatal line is refused. The level changes between calls while delivery
    // runs on another thread, so the expected list holds only if the level is applied when Queue
    // is called; applied at delivery, "fatal at 0" could slip through under the later LOG_DEBUG.
    logger.SetLoglevel(LOG_NONE);
    logger.Queue(LOG_FATAL, "fatal at 0");
    logger.SetLoglevel(LOG_WARN);
    logger.Queue(LOG_WARN, "warn at 3");
    logger.Queue(LOG_INFO, "info at 3");
    logger.Queue(LOG_ERROR, "error at 3");
    logger.SetLoglevel(LOG_DEBUG);
    logger.Queue(LOG_DEBUG, "debug at 5");
    // Once the stop has returned, the callback no longer runs, so the vectors are read below
    // without the mutex.
    EXPECT_TRUE(logger.ThreadStop(true, INFINITE_WAIT));
    EXPECT_TRUE(logger.LogFile().empty());
  }
  DropStopLine(lines);
  std::vector<std::string> bodies;
  for (const auto &l : lines)
    bodies.push_back(Body(l));
  EXPECT_EQ(bodies,
            (std::vector<std::string>{"WARN  - warn at 3", "ERROR - error at 3", "DEBUG - debug at 5"}));
  // The whole line: local time stamp, the id of the thread that logged (not the
  // logger thread's), the tag and the text; no line end.
  const std::regex shape(R"(\d{4}-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-\d{2} )"
                         R"(\d{2}:\d{2}:\d{2}\.\d{3} \[0x[0-9A-F]{8}\] (WARN |ERROR|DEBUG) - .*)");
  const std::string caller = Format("[0x%.8X]", TFileLogger::CurrentThreadId());
  for (const auto &l : lines) {
    EXPECT_TRUE(std::regex_match(l, shape)) << l;
    // The date takes 11 characters, the time 12, and a space follows each, so the bracketed thread
    // id starts at offset 25.
    EXPECT_EQ(l.find(caller), 25u) << l;
  }
  for (uint32_t id : threads)
    EXPECT_NE(id, TFileLogger::CurrentThreadId());
}

TEST(FileLoggerTest, ACallbackThatThrowsCostsOnlyItsOwnFlush) {
  std::mutex m;
  std::vector<std::string> lines;
  TEvent failed;
  // The throw comes before the push, so a poisoned line leaves no trace in the vector; the event
  // tells the test that delivery has reached it.
  TFileLogger logger([&](const std::string &line) {
    if (line.find("poison") != std::string::npos) {
      failed.Set();
      throw 42; // not even a std::exception
    }
    std::lock_guard<std::mutex> g(m);
    lines.push_back(Body(line));
  });
  logger.SetLoglevel(LOG_INFO);
  ASSERT_TRUE(logger.ThreadStart(false, INFINITE_WAIT));
  logger.Queue(LOG_INFO, "poison");
  // The second line is queued only after the first is being delivered. Queued together they could
  // share one flush, and the failure would cost both.
  ASSERT_TRUE(failed.Wait(INFINITE_WAIT));
  // The logger thread is still there to deliver what comes next.
  logger.Queue(LOG_INFO, "after the failure");
  EXPECT_TRUE(logger.ThreadStop(true, INFINITE_WAIT));
  std::lock_guard<std::mutex> g(m);
  DropStopLine(lines);
  EXPECT_EQ(lines, std::vector<std::string>{"INFO  - after the failure"});
}

TEST(FileLoggerTest, FileModeWritesUtf16LEWithBomAndCrLf) {
  TempDir dir;
  const fs::path file = dir / "QuendrelSvc.log";
  {
    // An empty callback together with a path selects file mode.
    TFileLogger logger({}, file.string());
    logger.SetLoglevel(LOG_INFO);
    logger.ThreadStart(false, INFINITE_WAIT);
    logger.Queue(LOG_INFO, "Grüße €");
    logger.Queue(LOG_ERROR, "second");
    EXPECT_TRUE(logger.ThreadStop(true, INFINITE_WAIT));
    auto contents = logger.GetCurrentLogContents();
    DropStopLine(contents);
    ASSERT_EQ(contents.size(), 2u);
    EXPECT_EQ(Body(contents[0]), "INFO  - Grüße €");
  }
  const std::string bytes = ReadFileBytes(file);
  EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
  // The search is for encoded bytes, so it proves the file's encoding and line end, not just that
  // the text reads back correctly.
  EXPECT_NE(bytes.find(Utf16("INFO  - Grüße €\r\n")), std::string::npos);
  auto lines = FileLines(file);
  DropStopLine(lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Body(lines[1]), "ERROR - second");
}

// A file sink whose batches the test can count, and whose gathering lasts far
// longer than any test: only a stop or a reader ends it.
class TSlowGatheringSink : public TFileLogSink {
public:
  using TFileLogSink::TFileLogSink;
  // 600000 milliseconds are ten minutes. The method is const and runs on the logger thread while
  // the test polls the flag, so the flag is both mutable and atomic.
  int GatherMilliseconds() const override {
    Gathering = true;
    return 600000;
  }
  // The batch size is noted first and the lines then go to the real sink, so the file contents
  // stay as in production.
  void Write(const std::deque<std::string> &ALines) override {
    Batches.push_back(ALines.size());
    TFileLogSink::Write(ALines);
  }
  std::vector<size_t> Batches; // written on the logger thread, read after its stop
  // The logger has woken for lines and gathers more.
  mutable std::atomic<bool> Gathering{false};
};

// The bytes the log file must hold for these lines: the byte-order mark, then
// every line in UTF-16LE with CR LF, whatever batches they were written in.
std::string ExpectedLogBytes(const std::vector<std::string> &lines) {
  std::string bytes("\xFF\xFE", 2);
  for (const auto &line : lines)
    bytes += Utf16(line + "\r\n");
  return bytes;
}

TEST(FileLoggerTest, BatchesOfAnySizeWriteTheSameBytes) {
  // The samples cover the encoder's different cases: ASCII, two-byte units, an emoji that needs a
  // surrogate pair, and an empty line that must still produce its CR LF.
  const std::vector<std::string> lines = {
      "2024-Mar-05 10:11:12.013 [0x00001A2B] INFO  - plain ASCII",
      "2024-Mar-05 10:11:12.014 [0x00001A2B] ERROR - Grüße € and 😀 beyond the BMP", "",
      "2024-Mar-05 10:11:12.015 [0x00001A2B] DEBUG - tab\tand last"};
  TempDir dir;
  const fs::path one = dir / "one.log", each = dir / "each.log", split = dir / "split.log";
  TFileLogSink(one.string()).Write(std::deque<std::string>(lines.begin(), lines.end()));
  {
    // Each sink is created anew on a path that does not exist yet, so the mark must be written
    // with the first batch and not again with the later ones.
    TFileLogSink sink(each.string());
    for (const auto &line : lines)
      sink.Write({line});
  }
  {
    TFileLogSink sink(split.string());
    sink.Write({lines[0], lines[1]});
    // An empty batch in the middle must add nothing, neither a line end nor a second mark.
    sink.Write({});
    sink.Write({lines[2], lines[3]});
  }
  const std::string expected = ExpectedLogBytes(lines);
  for (const auto &file : {one, each, split})
    EXPECT_EQ(ReadFileBytes(file), expected) << file;
}

TEST(FileLoggerTest, LinesThatKeepComingShareOneWriteAndAStopWritesThem) {
  TempDir dir;
  const fs::path file = dir / "QuendrelSvc.log";
  auto sink = std::make_unique<TSlowGatheringSink>(file.string());
  // The reference is taken before the pointer moves into the logger, which then owns the sink. It
  // is valid only while the logger lives, so the batches are checked inside this scope.
  TSlowGatheringSink &counted = *sink;
  {
    TFileLogger logger(std::move(sink));
    logger.SetLoglevel(LOG_INFO);
    ASSERT_TRUE(logger.ThreadStart(false, INFINITE_WAIT));
    for (int i = 0; i < 100; ++i)
      logger.Queue(LOG_INFO, "line " + std::to_string(i));
    // The first line woke the logger; the rest came while it gathered. The stop
    // ends the gathering and everything goes out at once. (A stop that came
    // before the logger woke would end it with a line of its own.)
    ASSERT_TRUE(testsupport::WaitUntil([&] { return counted.Gathering.load(); }));
    EXPECT_TRUE(logger.ThreadStop(true, INFINITE_WAIT));
    EXPECT_EQ(counted.Batches, std::vector<size_t>{100});
  }
  auto lines = FileLines(file);
  // A stop line, if there is one, was written in a batch of its own or not at all, given that the
  // count above was exactly one batch of 100.
  DropStopLine(lines);
  ASSERT_EQ(lines.size(), 100u);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(Body(lines[static_cast<size_t>(i)]), "INFO  - line " + std::to_string(i));
  // Byte for byte what one write per line would have made.
  EXPECT_EQ(ReadFileBytes(file), ExpectedLogBytes(lines));
}

TEST(FileLoggerTest, ReadingTheLogWritesTheLinesStillGathering) {
  TempDir dir;
  const fs::path file = dir / "QuendrelSvc.log";
  TFileLogger logger(std::make_unique<TSlowGatheringSink>(file.string()));
  logger.SetLoglevel(LOG_INFO);
  ASSERT_TRUE(logger.ThreadStart(false, INFINITE_WAIT));
  logger.Queue(LOG_INFO, "just logged");
  // Without a flush on reading, this line would wait out the ten minutes of gathering. The thread
  // has not been stopped yet, so exactly one line is expected and no stop line can be among them.
  const auto contents = logger.GetCurrentLogContents();
  ASSERT_EQ(contents.size(), 1u);
  EXPECT_EQ(Body(contents[0]), "INFO  - just logged");
  EXPECT_TRUE(logger.ThreadStop(true, INFINITE_WAIT));
}

TEST(FileLoggerTest, RollOverAtExactly2097152BytesAndNotBefore) {
  ScopedEnv tz("TZ", "UTC0");
  TempDir dir;
  const fs::path file = dir / "QuendrelSvc.log";
  // The marker takes 26 bytes, 13 characters of two bytes each. With the 2-byte mark and 2097123
  // spaces the file comes to 2097151 bytes, and the marker later shows which file holds the old
  // content.
  const std::string marker = Utf16("old content\r\n");

  // One byte short: appended to, no roll-over.
  WriteFileBytes(file, std::string("\xFF\xFE", 2) + marker + std::string(2097151 - 2 - marker.size(), ' '));
  ASSERT_EQ(TUtilities::GetFileSize(file.string()), 2097151);
  {
    TFileLogger logger({}, file.string());
    logger.SetLoglevel(LOG_INFO);
    // The thread is not started here; Flush writes the queued line itself, so the file is complete
    // when it returns and has no stop line.
    logger.Queue(LOG_INFO, "first");
    logger.Flush();
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  EXPECT_GT(TUtilities::GetFileSize(file.string()), 2097151);

  // At the size: renamed aside, a new file with BOM, the roll-over line first.
  fs::resize_file(file, 2097152);
  {
    // The line appended above pushed the file past the limit, and the resize cut it back to
    // exactly 2097152 bytes with the marker still near its start.
    TFileLogger logger({}, file.string());
    logger.SetLoglevel(LOG_INFO);
    logger.Queue(LOG_INFO, "after");
    logger.Flush();
  }
  const auto lines = FileLines(file);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Body(lines[0]), "INFO  - Log Rolled Over. File Size Exceded");
  EXPECT_EQ(Body(lines[1]), "INFO  - after");
  std::vector<fs::path> rolled;
  for (const auto &e : fs::directory_iterator(dir.path()))
    if (e.path() != file)
      rolled.push_back(e.path());
  ASSERT_EQ(rolled.size(), 1u);
  const std::string name = rolled[0].filename().string();
  // "QuendrelSvc" + YYYYMMDDhhnnsszzz + ".log"
  ASSERT_EQ(name.size(), std::string("QuendrelSvc").size() + 17 + 4);
  EXPECT_EQ(name.substr(0, 11), "QuendrelSvc");
  // The first character after the name that is not a digit must be the dot of ".log", at 28 in a
  // name of 32 characters.
  EXPECT_EQ(name.find_first_not_of("0123456789", 11), name.size() - 4);
  // The unchanged size shows that the old file was moved whole and that the roll-over line went
  // into the new one.
  EXPECT_EQ(TUtilities::GetFileSize(rolled[0].string()), 2097152);
  EXPECT_NE(ReadFileBytes(rolled[0]).find(marker), std::string::npos);
}

// Only the files this logger's roll-over wrote age out: the log folder may be
// shared with other programs ($QUENDREL_LOG_DIR=/var/log), whose logs stay.
TEST(FileLoggerTest, RollOverAgesOutOnlyItsOwnOldRolledFiles) {
  ScopedEnv tz("TZ", "NST3:30NDT,M3.2.0,M11.1.0"); // a negative, half-hour zone
  TempDir dir;
  const fs::path file = dir / "QuendrelSvc.log";
  WriteFileBytes(file, std::string(2097152, 'x'));
  // Ages are counted from local midnight in whole days. Since 0.01 day is about 14 minutes, the
  // first two rows fall just after the start and just before the end of the ninth day before
  // today, and both go; today - 7.5 is noon of the eighth day before, and stays.
  const TDateTime today = DateOf(Now());
  struct {
    const char *name;
    TDateTime mtime;
    bool kept;
  } cases[] = {
      // Rolled over by this logger: "QuendrelSvc", 17 digits, ".log".
      {"QuendrelSvc20240101000000000.log", today - 9 + 0.01, false}, // any hour of the ninth day before today
      {"QuendrelSvc20240101000000001.log", today - 8 - 0.01, false},
      {"QuendrelSvc20240101000000002.log", today - 7.5, true}, // 7.5 days before today's midnight
      {"QuendrelSvc20240101000000003.log", today, true},
      // Anything else, however old: another program's log, another logger's
      // rolled file, a name that only resembles a rolled one.
      {"syslog.log", today - 30, true},
      {"other20240101000000000.log", today - 30, true},
      {"QuendrelSvc2024010100000000.log", today - 30, true}, // 16 digits
      {"QuendrelSvc2024010100000000x.log", today - 30, true},
      {"QuendrelSvc20240101000000000.log.1", today - 30, true},
      {"QuendrelSvc20240101000000000.LOG", today - 30, true},
      {"old.txt", today - 30, true},
  };
  for (const auto &c : cases) {
    WriteFileBytes(dir / c.name, "x");
    SetMTime(dir / c.name, c.mtime);
  }
  // A file with a matching name and age in a subfolder must survive, so the clean-up may not
  // descend into folders.
  fs::create_directory(dir / "sub");
  WriteFileBytes(dir / "sub" / "QuendrelSvc20240101000000000.log", "x");
  SetMTime(dir / "sub" / "QuendrelSvc20240101000000000.log", today - 30);
  SetMTime(file, today - 30); // the current file is moved aside, never deleted
  {
    TFileLogger logger({}, file.string());
    logger.SetLoglevel(LOG_INFO);
    logger.Queue(LOG_INFO, "line");
    logger.Flush();
  }
  for (const auto &c : cases)
    EXPECT_EQ(fs::exists(dir / c.name), c.kept) << c.name;
  EXPECT_TRUE(fs::exists(dir / "sub" / "QuendrelSvc20240101000000000.log"));
  const auto lines = FileLines(file);
  // Two files age out but only one line reports it, ahead of the line that set off the roll-over.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(Body(lines[0]), "INFO  - Log Rolled Over. File Size Exceded");
  EXPECT_EQ(Body(lines[1]), "INFO  - At least one log file aged out");
  // The file just rolled over is one of the logger's own, and recent.
  int rolled = 0;
  for (const auto &e : fs::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    // rfind(text, 0) == 0 tests for a prefix. The last condition leaves out the planted files, two
    // of which survive with valid rolled names, so that only the newly rolled file is counted.
    if (name.rfind("QuendrelSvc2", 0) == 0 && TFileLogSink::IsRolledOverName(name, "QuendrelSvc") &&
        name.rfind("QuendrelSvc2024010100000000", 0) != 0)
      ++rolled;
  }
  EXPECT_EQ(rolled, 1);
}

// A symbolic link with a rolled file's name is neither followed nor removed,
// however old it and what it points at are: the logger rolled neither.
TEST(FileLoggerTest, RollOverNeitherFollowsNorRemovesALink) {
  TempDir dir;
  TempDir elsewhere;
  const fs::path file = dir / "QuendrelSvc.log";
  WriteFileBytes(file, std::string(2097152, 'x'));
  const TDateTime old = DateOf(Now()) - 30;
  const fs::path target = elsewhere / "kept.log";
  WriteFileBytes(target, "kept");
  SetMTime(target, old);
  // The three targets differ because a check that follows links would see a file, a folder or
  // nothing at all.
  const struct {
    const char *Name;
    fs::path To;
  } links[] = {
      {"QuendrelSvc20240101000000000.log", target},                    // a regular file
      {"QuendrelSvc20240101000000001.log", elsewhere.path()},          // a folder
      {"QuendrelSvc20240101000000002.log", elsewhere / "missing.log"}, // nothing
  };
  for (const auto &l : links) {
    fs::create_symlink(l.To, dir / l.Name);
    // The time must be set on the link itself: following it would change the target instead, and
    // would fail for the link that points at nothing.
    SetMTime(dir / l.Name, old, AT_SYMLINK_NOFOLLOW);
  }
  {
    TFileLogger logger({}, file.string());
    logger.SetLoglevel(LOG_INFO);
    logger.Queue(LOG_INFO, "line");
    logger.Flush();
  }
  for (const auto &l : links) {
    // is_symlink examines the link itself, whereas exists would follow it and report the dangling
    // one as gone.
    EXPECT_TRUE(fs::is_symlink(dir / l.Name)) << l.Name;
    EXPECT_EQ(fs::read_symlink(dir / l.Name), l.To) << l.Name;
  }
  EXPECT_EQ(ReadFileBytes(target), "kept");
  EXPECT_TRUE(fs::is_directory(elsewhere.path()));
  const auto lines = FileLines(file);
  // Just two lines means that no ageing out was reported either.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Body(lines[0]), "INFO  - Log Rolled Over. File Size Exceded");
  EXPECT_EQ(Body(lines[1]), "INFO  - line");
}

namespace {
class TRenameRefused : public TFileLogSink {
public:
  using TFileLogSink::TFileLogSink;
  int Attempts = 0;

protected:
  // Reporting failure without touching the disk leaves the full file in place, as a refused rename
  // would. The plain counter is enough because the test flushes on its own thread.
  bool RenameLogFile(const std::string &, const std::string &) override {
    ++Attempts;
    return false;
  }
};
} // namespace

TEST(FileLoggerTest, RefusedRenameWritesNoRollOverLineAndRetriesNextFlush) {
  TempDir dir;
  const fs::path file = dir / "QuendrelSvc.log";
  // 2 + 2097150 bytes make exactly the roll-over size, so the first flush already tries to rename.
  WriteFileBytes(file, std::string("\xFF\xFE", 2) + std::string(2097150, ' '));
  WriteFileBytes(dir / "ancient.log", "x");
  SetMTime(dir / "ancient.log", Now() - 30);
  auto sink = std::make_unique<TRenameRefused>(file.string());
  TRenameRefused &refused = *sink;
  TFileLogger logger(std::move(sink));
  logger.SetLoglevel(LOG_INFO);
  logger.Queue(LOG_INFO, "kept in the old file");
  logger.Flush();
  logger.Queue(LOG_INFO, "again");
  logger.Flush();
  // One attempt for each flush: the refusal neither loops within a flush nor stops later tries.
  EXPECT_EQ(refused.Attempts, 2);
  const auto lines = logger.GetCurrentLogContents();
  ASSERT_GE(lines.size(), 2u);
  // The filler has no line end, so the first logged line follows straight on from it in the file;
  // Body cuts at the tag and drops whatever precedes it.
  EXPECT_EQ(Body(lines[lines.size() - 2]), "INFO  - kept in the old file");
  EXPECT_EQ(Body(lines.back()), "INFO  - again");
  for (const auto &l : lines)
    EXPECT_EQ(l.find("Rolled Over"), std::string::npos);
  EXPECT_GT(TUtilities::GetFileSize(file.string()), 2097152);
}

TEST(FileLoggerTest, LevelBelowLineLevelQueuesNothingInFileMode) {
  TempDir dir;
  const fs::path file = dir / "x.log";
  TFileLogger logger({}, file.string());
  // No level has been set, and the logger starts at LOG_NONE, so even a fatal line is dropped and
  // the flush creates no file.
  logger.Queue(LOG_FATAL, "at level 0");
  logger.Flush();
  EXPECT_FALSE(fs::exists(file));
}

TEST(FileLoggerTest, UncreatableLogFolderDoesNotThrow) {
  TempDir dir;
  // A regular file stands where a folder would be needed, so creating the path fails whatever
  // rights the test runs with.
  WriteFileBytes(dir / "plain", "a file, not a folder");
  const fs::path file = dir / "plain" / "Log" / "x.log";
  ScopedEnv logDir("QUENDREL_LOG_DIR", (dir / "plain" / "Log").string());
  EXPECT_NO_THROW({
    TFileLogger logger({}, file.string());
    logger.SetLoglevel(LOG_INFO);
    logger.ThreadStart(false, INFINITE_WAIT);
    logger.Queue(LOG_INFO, "lost");
    logger.ThreadStop(true, INFINITE_WAIT);
  });
  // The global logger takes its folder from the environment variable set above; closing it here
  // lets later tests open one in their own folder.
  EXPECT_NO_THROW({
    TFileLogger::SetFileLogLevel(LOG_INFO);
    LogInfo("also lost");
    TFileLogger::CloseLog();
  });
}

TEST(GlobalLoggerTest, CloseLogDrainsEverythingQueued) {
  TempDir dir;
  // The folder must be in the environment before the first use of the global logger, which opens
  // its file there.
  ScopedEnv logDir("QUENDREL_LOG_DIR", dir.str());
  TFileLogger::SetFileLogLevel(LOG_DEBUG);
  const std::string file = TFileLogger::CurrentLogFile();
  EXPECT_EQ(fs::path(file).parent_path(), dir.path());
  EXPECT_EQ(fs::path(file).filename(), "foundation_FileLoggerTest.log");
  EXPECT_EQ(TFileLogger::LogLevelString(), "LOG_DEBUG");
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t)
    producers.emplace_back([t] {
      for (int i = 0; i < 250; ++i)
        LogDebug("thread %d line %d", t, i);
    });
  // Joining the producers first guarantees that "last line" is queued after all of theirs.
  for (auto &p : producers)
    p.join();
  LogInfo(std::string("last line"));
  TFileLogger::CloseLog();
  const auto lines = FileLines(file);
  // 4 threads with 250 lines each plus the last line make 1001; a stop line may come on top, hence
  // "at least".
  ASSERT_GE(lines.size(), 1001u);
  int debugLines = 0;
  bool last = false;
  for (const auto &l : lines) {
    // The comparison adds 1 for each line that starts with the thread text, and 0 otherwise.
    debugLines += Body(l).rfind("DEBUG - thread ", 0) == 0;
    last = last || Body(l) == "INFO  - last line";
  }
  EXPECT_EQ(debugLines, 1000);
  EXPECT_TRUE(last);
}

TEST(GlobalLoggerTest, FirstLoggersFromSeveralThreadsMakeOneLogger) {
  TempDir dir;
  ScopedEnv logDir("QUENDREL_LOG_DIR", dir.str());
  std::vector<std::thread> threads;
  std::atomic<bool> go{false};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      // The threads spin until all have been created, so that their first calls to Global fall as
      // close together as possible.
      while (!go.load()) {
      }
      TFileLogger::Global();
    });
  go = true;
  for (auto &t : threads)
    t.join();
  // The logger already exists in file mode, so this call changes the level but not the
  // destination; a line reaching the callback fails the test.
  TFileLogger::SetFileLogLevel(LOG_INFO, [](const std::string &) { FAIL() << "file mode was kept"; });
  EXPECT_EQ(TFileLogger::LogLevelString(), "LOG_INFO");
  LogInfo("one");
  TFileLogger::CloseLog();
  auto lines = FileLines(dir / "foundation_FileLoggerTest.log");
  DropStopLine(lines);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Body(lines[0]), "INFO  - one");
}

TEST(GlobalLoggerTest, LevelStringOfAnUnknownLevel) {
  TempDir dir;
  ScopedEnv logDir("QUENDREL_LOG_DIR", dir.str());
  TFileLogger::SetFileLogLevel(6);
  // The same number 6 reads "INVALID" from LogLevelToString but "UNKNOWN" here.
  EXPECT_EQ(TFileLogger::LogLevelString(), "UNKNOWN");
  TFileLogger::CloseLog();
}
