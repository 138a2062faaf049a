#include "foundation/platform/Folders.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace folders {

bool CreateFolders(const std::string &AFolder, std::error_code &AError, mode_t AMode) {
  AError.clear();
  if (AFolder.empty())
    return true;
  // The missing folders, deepest first; each is made below its parent.
  std::vector<fs::path> missing;
  fs::path folder = fs::path(AFolder).lexically_normal();
  if (!folder.has_filename() && folder.has_parent_path())
    folder = folder.parent_path();
  for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
    std::error_code ec;
    if (fs::is_directory(p, ec))
      break;
    missing.push_back(p);
    if (p == p.parent_path())
      break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), AMode) != 0) {
      if (errno == EEXIST && fs::is_directory(*it, AError))
        continue; // made by someone else meanwhile
      AError = std::error_code(errno == EEXIST ? ENOTDIR : errno, std::generic_category());
      return false;
    }
    // The umask took bits away from the mode given to mkdir.
    if (::chmod(it->c_str(), AMode) != 0) {
      AError = std::error_code(errno, std::generic_category());
      return false;
    }
  }
  return true;
}

void CreateFolders(const std::string &AFolder, mode_t AMode) {
  std::error_code ec;
  if (!CreateFolders(AFolder, ec, AMode))
    throw std::system_error(ec, "cannot create folder " + AFolder);
}

int OpenFile(const std::string &AFileName, int AFlags, mode_t AMode) {
  const int flags = AFlags & ~(O_CREAT | O_EXCL);
  // Mostly the file is there already: one call.
  int fd = ::open(AFileName.c_str(), flags);
  if (fd >= 0 || errno != ENOENT)
    return fd;
  fd = ::open(AFileName.c_str(), flags | O_CREAT | O_EXCL, AMode);
  if (fd < 0)
    // Made by someone else in between: theirs keeps its mode.
    return errno == EEXIST ? ::open(AFileName.c_str(), flags) : -1;
  // The umask took bits away from the mode given to open.
  if (::fchmod(fd, AMode) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

} // namespace folders
