/*
 * Reads a file through a binary stream into one string and throws when it fails, while the
 * existence check answers false instead of throwing.
 */
#include "foundation/platform/FileBytes.h"

#include "foundation/Format.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

std::string ReadWholeFile(const std::string &AFileName) {
  std::ifstream in(AFileName, std::ios::binary);
  if (!in)
    throw std::runtime_error(Format("Cannot open file \"%s\". %s", AFileName, std::string(strerror(errno))));
  // A folder opens like a file here but reads as nothing.
  std::error_code ec;
  if (std::filesystem::is_directory(AFileName, ec))
    throw std::runtime_error(Format("Cannot open file \"%s\". %s", AFileName, std::string(strerror(EISDIR))));
  std::ostringstream bytes;
  // An empty file sets the fail bit on bytes, which nobody checks, so it comes back as an empty
  // string.
  bytes << in.rdbuf();
  if (in.bad())
    throw std::runtime_error(Format("Cannot read file \"%s\". %s", AFileName, std::string(strerror(errno))));
  return bytes.str();
}

bool FileExists(const std::string &AFileName) {
  std::error_code ec;
  return std::filesystem::is_regular_file(AFileName, ec);
}
