#pragma once
// Frame buffers for the socket tests, built from the frames a test names.
#include <string>
#include <vector>

#include "engine/transport/BlockingSocket.h"

// One frame per part, in order.
inline TFrameBuffer Frames(const std::vector<std::string> &parts) {
  TFrameBuffer frames;
  for (const auto &p : parts) {
    frames.Bytes += p;
    frames.EndFrame();
  }
  return frames;
}
