#include "foundation/LogSink.h"

#include "foundation/FileLogger.h"
#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "foundation/platform/DateTime.h"
#include "foundation/platform/Folders.h"
#include "foundation/platform/TextCodec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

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

// One line in UTF-16LE with its CR LF. The common line is plain ASCII: each
// byte becomes two without a detour.
void AppendUtf16Line(std::string &bytes, const std::string &line) {
  if (!IsAscii(line)) {
    bytes += Utf8ToUtf16LEBytes(line + "\r\n", false);
    return;
  }
  const size_t at = bytes.size();
  bytes.resize(at + 2 * (line.size() + 2));
  char *out = bytes.data() + at;
  for (char c : line) {
    *out++ = c;
    *out++ = '\0';
  }
  std::memcpy(out, "\r\0\n\0", 4);
}

// The size of an open file; 0 when it cannot be told.
off_t SizeOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? st.st_size : 0;
}

TDateTime FileTimeToLocal(const struct stat &st) {
  const int64_t unixMs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  return UTCToLocal(UnixMsToDateTime(unixMs));
}

} // namespace

void TCallbackLogSink::Write(const std::deque<std::string> &ALines) {
  for (const std::string &line : ALines)
    FProc(line);
}

std::vector<std::string> TCallbackLogSink::Contents() {
  throw std::runtime_error("The log is not written to a file");
}

TFileLogSink::TFileLogSink(std::string AFileName) : FFileName(std::move(AFileName)) {
  std::error_code ec;
  folders::CreateFolders(fs::path(FFileName).parent_path().string(), ec);
}

int TFileLogSink::OpenLogFile() {
  int fd = folders::OpenFile(FFileName, O_RDWR | O_APPEND | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    // The folder went away: it is made again rather than losing every line from now on.
    std::error_code ec;
    folders::CreateFolders(fs::path(FFileName).parent_path().string(), ec);
    fd = folders::OpenFile(FFileName, O_RDWR | O_APPEND | O_CLOEXEC);
  }
  if (fd < 0)
    throw std::runtime_error(
        Format("cannot open the log file %s: %s", FFileName, std::string(std::strerror(errno))));
  return fd;
}

// One open, one look at the size, one write and one close per batch; the roll-over,
// when the size calls for it, closes the full file first and opens the new one.
void TFileLogSink::Write(const std::deque<std::string> &ALines) {
  std::lock_guard<std::mutex> fileGuard(FFileLock);
  int fd = OpenLogFile();
  off_t fileSize = SizeOf(fd);
  TRollOver rolled;
  if (fileSize >= RollOverSize) {
    ::close(fd);
    try {
      rolled = RollOver();
    } catch (...) {
      rolled = TRollOver{};
    }
    fd = OpenLogFile();
    fileSize = SizeOf(fd);
  }
  // ASCII lines take two bytes a character and four for the line end: the
  // common batch is built without growing.
  size_t size = 2;
  for (const std::string &line : ALines)
    size += 2 * line.size() + 4;
  std::string bytes;
  bytes.reserve(size);
  if (fileSize == 0)
    bytes.append("\xFF\xFE", 2);
  if (rolled.RolledOver) {
    AppendUtf16Line(bytes, TFileLogger::FormatLine(LOG_INFO, "Log Rolled Over. File Size Exceded"));
    if (rolled.AgedOut)
      AppendUtf16Line(bytes, TFileLogger::FormatLine(LOG_INFO, "At least one log file aged out"));
  }
  for (const std::string &line : ALines)
    AppendUtf16Line(bytes, line);
  try {
    WriteAll(fd, bytes);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

bool TFileLogSink::IsRolledOverName(std::string_view AName, std::string_view AStem) {
  // AStem, the 17 digits of YYYYMMDDhhnnsszzz, ".log".
  constexpr size_t digits = 17;
  constexpr std::string_view extension = ".log";
  if (AName.size() != AStem.size() + digits + extension.size() || AName.substr(0, AStem.size()) != AStem ||
      AName.substr(AStem.size() + digits) != extension)
    return false;
  const std::string_view stamp = AName.substr(AStem.size(), digits);
  return std::all_of(stamp.begin(), stamp.end(), [](char c) { return c >= '0' && c <= '9'; });
}

TFileLogSink::TRollOver TFileLogSink::RollOver() {
  TRollOver result;
  const fs::path file(FFileName);
  const fs::path folder = file.parent_path();

  const TDateTime today = DateOf(Now());
  bool agedOut = false;
  // Only files this logger's roll-over wrote age out: the folder may be one
  // that other programs log to as well ($QUENDREL_LOG_DIR=/var/log).
  const std::string stem = file.stem().string();
  for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
    const fs::path &p = entry.path();
    if (!IsRolledOverName(p.filename().string(), stem))
      continue;
    // The name alone is no proof: a symbolic link of that name is never
    // followed nor removed (neither it nor what it points at was rolled here),
    // and nor is anything else that is not a regular file.
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      continue;
    std::error_code ec;
    if (fs::equivalent(p, file, ec))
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

bool TFileLogSink::RenameLogFile(const std::string &AFrom, const std::string &ATo) {
  std::error_code ec;
  fs::rename(AFrom, ATo, ec);
  return !ec;
}

std::vector<std::string> TFileLogSink::Contents() {
  std::string bytes;
  {
    std::lock_guard<std::mutex> fileGuard(FFileLock);
    const int fd = ::open(FFileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      throw std::runtime_error(
          Format("Cannot open file \"%s\". %s", FFileName, std::string(std::strerror(errno))));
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
