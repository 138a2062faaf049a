#pragma once
// Reading a whole file into memory.
#include <string>

// The file's bytes. Throws std::runtime_error naming the file and the system's
// reason when it cannot be opened or read; a folder is no file.
std::string ReadWholeFile(const std::string &AFileName);
