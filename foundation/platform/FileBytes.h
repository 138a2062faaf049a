#pragma once
// Reading a whole file into memory, and whether there is one to read.
#include <string>

// The file's bytes. Throws std::runtime_error naming the file and the system's
// reason when it cannot be opened or read; a folder is no file.
std::string ReadWholeFile(const std::string &AFileName);

// True when AFileName names a regular file (a link is followed); false for a
// folder, a missing path or one that cannot be examined.
bool FileExists(const std::string &AFileName);
