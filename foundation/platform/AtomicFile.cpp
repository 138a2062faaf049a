#include "foundation/platform/AtomicFile.h"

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

[[noreturn]] void Fail(const std::string &AFileName, int AErr) {
  throw std::runtime_error(Format("Cannot write file \"%s\": %s", AFileName, std::string(strerror(AErr))));
}

} // namespace

void WriteFileAtomically(const std::string &AFileName, std::string_view ABytes, mode_t AMode) {
  const std::filesystem::path target(AFileName);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty())
    folder = ".";
  std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');

  const int fd = mkstemp(name.data());
  if (fd < 0)
    Fail(AFileName, errno);
  const std::string tempName(name.data());
  auto failAndRemove = [&](int err) {
    close(fd);
    unlink(tempName.c_str());
    Fail(AFileName, err);
  };
  if (fchmod(fd, AMode) != 0)
    failAndRemove(errno);
  size_t written = 0;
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

} // namespace atomicfile
