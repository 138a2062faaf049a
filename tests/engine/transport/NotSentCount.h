#pragma once
// The number of messages a sender's log lines count as not sent, for one
// receiver name: the lines of a failed or stopped flush and of messages left
// queued at a stop.
#include <regex>
#include <string>

#include "LogCapture.h"

inline size_t CountedNotSent(const std::string &name) {
  const std::regex counted("\\[Senders\\] (?:Stopped with )?([0-9]+) (?:of [0-9]+ )?message\\(s\\) (?:of a "
                           "flush )?for " +
                           name + " \\(");
  size_t sum = 0;
  for (const auto &line : TLogCapture::Instance().Lines()) {
    std::smatch m;
    if (std::regex_search(line, m, counted))
      sum += std::stoul(m[1]);
  }
  return sum;
}
