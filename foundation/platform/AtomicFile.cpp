/*
 * Writes a file through a temporary sibling and sweeps up siblings left by a killed process. Both
 * entry points take the sibling's name from TemporaryPrefix, so the mkstemp pattern and the test
 * in IsTemporaryOf must change together. A failure up to and including the rename unlinks the
 * temporary file, if one was made, and throws through Fail.
 */
#include "foundation/platform/AtomicFile.h"

#include "foundation/Exceptions.h"
#include "foundation/Format.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace atomicfile {

namespace {

// The temporary file of a write of ATarget: "." + its name + "." + the six
// letters or digits mkstemp puts in place of XXXXXX.
std::string TemporaryPrefix(const std::filesystem::path &ATarget) {
  return "." + ATarget.filename().string() + ".";
}

bool IsTemporaryOf(const std::string &AName, const std::string &APrefix) {
  // For target "a.cfg" the prefix ".a.cfg." has 7 characters, so only 13-character names pass;
  // ".a.cfg.old.Xy12Zq", a temporary of "a.cfg.old", is rejected by length.
  if (AName.size() != APrefix.size() + 6 || AName.compare(0, APrefix.size(), APrefix) != 0)
    return false;
  for (size_t i = APrefix.size(); i < AName.size(); ++i) {
    const char c = AName[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
      return false;
  }
  return true;
}

[[noreturn]] void Fail(const std::string &AFileName, int AErr) {
  throw EFileWriteError(Format("Cannot write file \"%s\": %s", AFileName, std::string(strerror(AErr))),
                        AFileName, AErr);
}

} // namespace

void WriteFileAtomically(const std::string &AFileName, std::string_view ABytes, mode_t AMode) {
  const std::filesystem::path target(AFileName);
  std::filesystem::path folder = target.parent_path();
  // A bare file name has no parent path, and the folder is opened by name after the rename.
  if (folder.empty())
    folder = ".";
  std::string pattern = (folder / (TemporaryPrefix(target) + "XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');

  const int fd = mkstemp(name.data());
  if (fd < 0)
    Fail(AFileName, errno);
  const std::string tempName(name.data());
  // Taking err by value keeps the errno of the failed call, which close and unlink may overwrite.
  auto failAndRemove = [&](int err) {
    close(fd);
    unlink(tempName.c_str());
    Fail(AFileName, err);
  };
  // mkstemp creates the file with owner-only access; fchmod applies AMode without the umask.
  if (fchmod(fd, AMode) != 0)
    failAndRemove(errno);
  size_t written = 0;
  // write may accept fewer bytes than asked, so each pass resumes at the first unwritten byte.
  while (written < ABytes.size()) {
    const ssize_t n = write(fd, ABytes.data() + written, ABytes.size() - written);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      failAndRemove(errno);
    }
    written += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0)
    failAndRemove(errno);
  // failAndRemove would close the descriptor a second time here.
  if (close(fd) != 0) {
    const int err = errno;
    unlink(tempName.c_str());
    Fail(AFileName, err);
  }
  if (rename(tempName.c_str(), AFileName.c_str()) != 0) {
    const int err = errno;
    unlink(tempName.c_str());
    Fail(AFileName, err);
  }
  // The rename itself reaches the disk with the folder's entry.
  const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
}

int RemoveUnfinishedWrites(const std::string &AFileName) {
  const std::filesystem::path target(AFileName);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty())
    folder = ".";
  const std::string prefix = TemporaryPrefix(target);
  int removed = 0;
  std::error_code ec;
  // With the error_code overloads, an unreadable folder ends the loop instead of throwing.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code typeError;
    if (IsTemporaryOf(name, prefix) &&
        it->symlink_status(typeError).type() == std::filesystem::file_type::regular &&
        ::unlink(it->path().c_str()) == 0)
      ++removed;
  }
  return removed;
}

} // namespace atomicfile
