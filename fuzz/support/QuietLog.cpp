// The fuzz targets log nothing. The logger hands its lines to its sink on a
// thread of its own, and what that thread runs, at moments no input decides,
// would count as coverage of whichever input is running; with no lines it stays
// asleep, and a run from a fixed seed takes the same paths every time. The
// logger starts here, before the first input.
#include "foundation/FileLogger.h"
#include "foundation/Log.h"

#include <string>

namespace {

const bool GQuiet = [] {
  TFileLogger::SetFileLogLevel(LOG_NONE, [](const std::string &) {});
  return true;
}();

} // namespace
