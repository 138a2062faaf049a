#pragma once
// Replaces a file in one step: the bytes go to a temporary file in the same
// folder, are flushed to disk and then renamed over the target, so a failed
// write never leaves a truncated file behind.
#include <string>
#include <string_view>
#include <sys/types.h>

namespace atomicfile {

// Raises std::runtime_error naming the file and the system's reason.
void WriteFileAtomically(const std::string &AFileName, std::string_view ABytes, mode_t AMode);

// Removes the temporary files that writes of AFileName left beside it when the
// process was killed before their rename; returns how many. Call it only while
// nothing can be writing that file (at start-up).
int RemoveUnfinishedWrites(const std::string &AFileName);

} // namespace atomicfile
