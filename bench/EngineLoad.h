#pragma once
// What the engine benchmarks post and measure: one BSD message with a fixed time
// stamp (about 200 bytes on the wire) to a receiver, message sets of it, and the
// figures read from the status files of /proc (memory, sleeps).
#include <sys/types.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace engineload {

// The message's text.
inline const std::string KText(150, 'x');

// textBytes: the length of a text of 'x' other than KText.
inline std::string OneMessage(int port, size_t textBytes = KText.size()) {
  return R"({"type":"BSD","facility":"LocalUseZero","severity":"Notice","timeStamp":"2024-03-05 10:11:12.000",)"
         R"("host":"web01","process":"app","processId":42,"text":")" +
         std::string(textBytes, 'x') + R"(","sendTo":[{"host":"127.0.0.1","port":)" + std::to_string(port) +
         "}]}";
}

// A message set of count copies of OneMessage.
inline std::string MessageSet(int port, int count, size_t textBytes = KText.size()) {
  const std::string one = OneMessage(port, textBytes);
  std::string out = R"({"messageSet":[)";
  out.reserve((one.size() + 1) * static_cast<size_t>(count) + 32);
  for (int i = 0; i < count; ++i) {
    if (i)
      out += ",";
    out += one;
  }
  return out + "]}";
}

// The number after field in a status file of /proc (a process's or a thread's:
// "VmRSS:", "voluntary_ctxt_switches:"); missing when it cannot be read.
inline long StatusNumber(const std::string &file, const char *field, long missing = -1) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0)
      return std::atol(line.c_str() + std::strlen(field));
  return missing;
}

// A kilobyte figure of the process ("VmRSS:", "VmHWM:"); -1 when it cannot be read.
inline long StatusKilobytes(pid_t pid, const char *field) {
  return StatusNumber("/proc/" + std::to_string(pid) + "/status", field);
}

} // namespace engineload
