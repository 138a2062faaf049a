#include "model/SyslogText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

// Numbers are appended behind what the text holds, zero-padded to at least the
// digits asked for, the sign in front of the padding.
TEST(SyslogText, AppendPaddedWritesTheDigitsBehindTheText) {
  const struct {
    int64_t Value;
    int Digits;
    const char *Expected;
  } cases[] = {
      {0, 1, "0"},
      {7, 2, "07"},
      {42, 1, "42"},
      {42, 2, "42"},
      {5, 3, "005"},
      {-5, 3, "-005"},
      {-42, 1, "-42"},
      {1234, 2, "1234"},
      {9, 30, "000000000000000000000000000009"},
      {std::numeric_limits<int64_t>::min(), 1, "-9223372036854775808"},
      {std::numeric_limits<int64_t>::max(), 20, "09223372036854775807"},
  };
  for (const auto &c : cases) {
    std::string out = "x|";
    syslogtext::AppendPadded(out, c.Value, c.Digits);
    EXPECT_EQ(out, std::string("x|") + c.Expected) << c.Value << " " << c.Digits;
  }
}

} // namespace
