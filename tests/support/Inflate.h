#pragma once
// Inflates a gzip body, as a browser would, so tests can compare it with the file.
#include <zlib.h>

#include <stdexcept>
#include <string>

namespace httptest {

inline std::string Inflate(const std::string &gz) {
  z_stream zs{};
  if (inflateInit2(&zs, 31) != Z_OK)
    throw std::runtime_error("inflateInit2 failed");
  zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(gz.data()));
  zs.avail_in = static_cast<uInt>(gz.size());
  std::string out;
  int rc = Z_OK;
  while (rc == Z_OK) {
    char chunk[1 << 16];
    zs.next_out = reinterpret_cast<Bytef *>(chunk);
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - zs.avail_out);
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END)
    throw std::runtime_error("not a complete gzip stream");
  return out;
}

} // namespace httptest
