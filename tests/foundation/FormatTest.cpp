#include "foundation/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#endif

// The text printf makes of the same format and arguments.
template <class... A> std::string Printf(const char *fmt, const A &...args) {
  char text[2048];
  const int n = std::snprintf(text, sizeof text, fmt, quendrel_format_detail::FormatArg(args)...);
  return n < 0 ? std::string() : std::string(text, static_cast<size_t>(n));
}

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// Both ways into the text: as a string and handed over from the stack.
template <class... A> void ExpectAsPrintf(const char *fmt, const A &...args) {
  const std::string expected = Printf(fmt, args...);
  EXPECT_EQ(FormatRow(fmt, args...), expected) << fmt;
  std::string used = "unset";
  UseFormattedRow([&used](std::string_view text) { used = std::string(text); }, fmt, args...);
  EXPECT_EQ(used, expected) << fmt;
}

} // namespace

// The plain conversions are written without printf; whatever they write must be
// what printf writes, at the ends of every range and beside the forms left to printf.
TEST(FormatTest, IntegersAsPrintfWritesThem) {
  const int ints[] = {
      0, 1, -1, 9, 10, 42, -42, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
  for (const char *fmt : {"%d", "%i", "%u", "%x", "%X", "<%d>", "%d%%", "%5d", "%-3d|", "%05d", "%+d", "%.8X",
                          "%#x", "%o", "%c"})
    for (int value : ints)
      ExpectAsPrintf(fmt, value);
  const long long longs[] = {0, -1, 1234567890123LL, std::numeric_limits<long long>::max(),
                             std::numeric_limits<long long>::min()};
  for (const char *fmt : {"%lld", "%lli", "%llu", "%llx", "%llX", "%ld", "%lu", "%jd", "%20lld"})
    for (long long value : longs)
      ExpectAsPrintf(fmt, value);
  for (size_t value : {size_t(0), size_t(7), std::numeric_limits<size_t>::max()})
    for (const char *fmt : {"%zu", "%zx", "%zd"})
      ExpectAsPrintf(fmt, value);
  // Narrow and unsigned types are promoted as printf receives them.
  const unsigned short port = 65535;
  const signed char small = -5;
  const unsigned char byte = 200;
  const uint32_t big = 0xFFFFFFF0u;
  const bool yes = true;
  ExpectAsPrintf("%d %d %d %u %d %d", port, small, byte, big, big, yes);
  ExpectAsPrintf("%hd %hhd", small, small);
}

TEST(FormatTest, FloatingPointAsPrintfWritesIt) {
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           0.125,
                           0.375,
                           2.5,
                           3.5,
                           1e-7,
                           0.0005,
                           1.0005,
                           123.456,
                           -7.25,
                           1e20,
                           1e300,
                           1.0 / 3,
                           99.99951,
                           -0.0004,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::denorm_min()};
  for (const char *fmt :
       {"%f", "%.0f", "%.1f", "%.2f", "%.3f", "%.3f  millisconds", "%.12f", "%8.3f", "%e", "%g"})
    for (double value : values)
      ExpectAsPrintf(fmt, value);
  ExpectAsPrintf("%.3f", 2.5f);
}

TEST(FormatTest, TextsAndMixedRowsAsPrintfWritesThem) {
  const std::string host = "host.example";
  const std::string empty;
  ExpectAsPrintf("%s", host);
  ExpectAsPrintf("[%s]", empty);
  ExpectAsPrintf("%s %s", "literal", host);
  ExpectAsPrintf("%.3s|%10s|%-10s|", host, host, host);
  ExpectAsPrintf("[EndPoint] Processed Post Command from %s to %s in %.3f  millisconds",
                 std::string("127.0.0.1"), std::string("/MessageSet"), 0.4567);
  ExpectAsPrintf("<%d>%s %s[%d]: %s", 13, host, std::string("app"), 42, host);
  ExpectAsPrintf("100%% of %d", 5);
  ExpectAsPrintf("no conversions at all");
  ExpectAsPrintf("");
  ExpectAsPrintf("%p", static_cast<const void *>(&host));
  ExpectAsPrintf("%1$s and %1$s", host);
  // A text longer than the stack buffer, and one just at its edge.
  for (size_t length : {254u, 255u, 256u, 257u, 1000u}) {
    const std::string text(length, 'x');
    ExpectAsPrintf("%s", text);
    ExpectAsPrintf("%s%d", text, 12345);
    ExpectAsPrintf("%d%s", 7, text);
  }
}

// The forms the log lines and messages use are written without printf; the
// others are left to it.
TEST(FormatTest, PlainFormsAreWrittenWithoutPrintf) {
  using namespace quendrel_format_detail;
  // An argument's text is borrowed, as the arguments of a call are.
  const std::string text = "text";
  const TRowArg args[] = {RowArgOf(42), RowArgOf(text), RowArgOf(0.5), RowArgOf(size_t(3)), RowArgOf(-1LL)};
  struct {
    const char *fmt;
    size_t count;
    bool plain;
  } cases[] = {
      {"%d %s %.3f %zu %llX %%", 5, true},
      {"%i|%s|%f|%zx|%lld", 5, true},
      {"%u", 1, true},
      {"%5d", 1, false},
      {"%-d", 1, false},
      {"%s", 1, false},        // an integer given to %s
      {"%d %s", 1, false},     // more conversions than arguments
      {"%d", 2, false},        // more arguments than conversions
      {"%d %.*s", 2, false},   // a * precision
      {"%d %s %e", 3, false},  // %e
      {"%d %s %.3s", 3, false} // a text's precision
  };
  for (const auto &c : cases) {
    char out[64];
    size_t length = 0;
    EXPECT_EQ(FormatPlain(c.fmt, args, c.count, out, sizeof out, length), c.plain) << c.fmt;
  }
  // Out of room: printf takes over.
  const TRowArg ints[] = {RowArgOf(42), RowArgOf(42), RowArgOf(42)};
  char tiny[4];
  size_t length = 0;
  EXPECT_TRUE(FormatPlain("%d%d", ints, 2, tiny, sizeof tiny, length));
  EXPECT_EQ(std::string(tiny, length), "4242");
  EXPECT_FALSE(FormatPlain("%d%d%d", ints, 3, tiny, sizeof tiny, length));
  EXPECT_FALSE(FormatPlain("%d 00", ints, 1, tiny, sizeof tiny, length));
}
