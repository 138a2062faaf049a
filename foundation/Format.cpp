/*
 * Expands a printf-style format into a caller's fixed buffer in one pass, handling only a small
 * set of conversions. Literal text and converted arguments are appended at one shared offset, and
 * arguments are taken strictly in order. Anything outside that set, a mismatched argument or a
 * lack of room ends the pass with false; the buffer may then hold partial text, but the length is
 * left unset.
 */
#include "foundation/Format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace quendrel_format_detail {

bool FormatPlain(const char *fmt, const TRowArg *args, size_t count, char *out, size_t room, size_t &length) {
  size_t at = 0;
  size_t next = 0;
  auto put = [&](const char *text, size_t n) {
    // The offset never passes room, so this subtraction cannot wrap; no terminating zero is
    // written.
    if (n > room - at)
      return false;
    std::memcpy(out + at, text, n);
    at += n;
    return true;
  };
  // to_chars writes straight into what is left of the room.
  auto converted = [&](std::to_chars_result r) {
    if (r.ec != std::errc())
      return false;
    at = static_cast<size_t>(r.ptr - out);
    return true;
  };
  for (const char *p = fmt; *p;) {
    if (*p != '%') {
      const char *end = std::strchr(p, '%');
      const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
      if (!put(p, n))
        return false;
      p += n;
      continue;
    }
    ++p;
    if (*p == '%') {
      if (!put("%", 1))
        return false;
      ++p;
      continue;
    }
    // Only a precision (of %f) and a length modifier: flags, widths and
    // everything else are printf's.
    int precision = -1;
    if (*p == '.') {
      ++p;
      if (*p < '0' || *p > '9')
        return false;
      precision = 0;
      // Stopping at 100 keeps a long digit run from overflowing: "%.12f" gives 1, then 12, while
      // "%.100f" reaches 100 and is refused.
      while (*p >= '0' && *p <= '9' && precision < 100)
        precision = precision * 10 + (*p++ - '0');
      if (precision >= 100)
        return false;
    }
    bool wide = false;
    if (*p == 'l') {
      ++p;
      wide = true;
      if (*p == 'l')
        ++p;
    } else if (*p == 'z' || *p == 'j' || *p == 't') {
      ++p;
      wide = true;
    }
    // After a lone trailing '%' this takes the terminator and p moves past it; the count check or
    // the default case returns before p is read again.
    const char conversion = *p++;
    if (next >= count)
      return false;
    const TRowArg &a = args[next++];
    char *const end = out + room;
    switch (conversion) {
    case 's':
      if (precision >= 0 || wide || a.Kind != TRowArg::TextKind || a.Text == nullptr ||
          !put(a.Text, std::strlen(a.Text)))
        return false;
      break;
    case 'd':
    case 'i': {
      if (precision >= 0 || a.Kind != TRowArg::IntegerKind)
        return false;
      // As printf reads the argument: all 64 bits, or the low 32 of the promoted int.
      const long long value =
          wide ? static_cast<long long>(a.Bits) : static_cast<int>(static_cast<unsigned>(a.Bits));
      if (!converted(std::to_chars(out + at, end, value)))
        return false;
      break;
    }
    case 'u':
    case 'x':
    case 'X': {
      if (precision >= 0 || a.Kind != TRowArg::IntegerKind)
        return false;
      // With all 64 bits set, %x prints ffffffff and %llx prints sixteen f's.
      const unsigned long long value = wide ? a.Bits : static_cast<unsigned>(a.Bits);
      char *const from = out + at;
      if (!converted(std::to_chars(from, end, value, conversion == 'u' ? 10 : 16)))
        return false;
      // to_chars writes lower-case hex digits, so 255 arrives as "ff" and becomes "FF" in place.
      if (conversion == 'X')
        for (char *c = from; c != out + at; ++c)
          if (*c >= 'a' && *c <= 'f')
            *c = static_cast<char>(*c - 'a' + 'A');
      break;
    }
    case 'f':
      // Both print the exact decimal value rounded half to even; printf alone
      // spells infinities and NaNs.
      if (wide || a.Kind != TRowArg::FloatingKind || !std::isfinite(a.Floating) ||
          !converted(std::to_chars(out + at, end, a.Floating, std::chars_format::fixed,
                                   precision < 0 ? 6 : precision)))
        return false;
      break;
    default:
      return false;
    }
  }
  // Leftover arguments also refuse the format, such as "%d" given two.
  if (next != count)
    return false;
  length = at;
  return true;
}

} // namespace quendrel_format_detail
