#pragma once
// printf-style formatting into std::string. std::string arguments are passed as
// their c_str(), so callers can hand strings straight through as they would in
// the format calls of the log and error texts. The plain conversions most rows
// use are written here digit by digit, exactly as printf writes them; every
// other form goes to snprintf.
//
// Format("...", args) takes a literal format and checks it against the
// arguments while compiling: a conversion without an argument, an argument
// without a conversion, %s given a number, %d given a text or a 64-bit number
// without its "ll" or "z" do not build. FormatRow(format, args) is for formats
// that are only known at run time (string-table rows in the chosen language).
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

namespace quendrel_format_detail {

template <class T> inline decltype(auto) FormatArg(const T &value) {
  if constexpr (std::is_same_v<T, std::string>) {
    return value.c_str();
  } else {
    static_assert(!std::is_same_v<T, std::string_view>,
                  "pass a std::string_view as std::string(view) or with %.*s");
    static_assert(!std::is_class_v<T>, "Format takes numbers, pointers and strings only");
    return (value);
  }
}

enum class TArgKind { Integer, Floating, Text, Pointer, Other };

struct TArgInfo {
  TArgKind Kind;
  size_t Size;
};

template <class T> consteval TArgInfo InfoOf() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, const char *> ||
                std::is_same_v<U, char *> ||
                (std::is_array_v<U> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<U>>, char>))
    return {TArgKind::Text, 0};
  else if constexpr (std::is_enum_v<U>)
    return {TArgKind::Integer, sizeof(std::underlying_type_t<U>)};
  else if constexpr (std::is_integral_v<U>)
    return {TArgKind::Integer, sizeof(U)};
  else if constexpr (std::is_floating_point_v<U>)
    return {TArgKind::Floating, sizeof(U)};
  else if constexpr (std::is_pointer_v<U> || std::is_null_pointer_v<U>)
    return {TArgKind::Pointer, sizeof(U)};
  else
    return {TArgKind::Other, 0};
}

// Reached only while compiling a format that does not fit its arguments: the
// call is then not a constant expression and the compiler names this function.
void FormatDoesNotFitItsArguments(const char *why);

// Walks the format once, matching each conversion (and each "*" width or
// precision) with the next argument's kind and size.
template <size_t N> consteval void CheckFormat(const char *fmt, const TArgInfo (&args)[N], size_t count) {
  size_t next = 0;
  auto take = [&]() -> TArgInfo {
    if (next >= count)
      FormatDoesNotFitItsArguments("more conversions than arguments");
    return args[next++];
  };
  // A "*" width or precision at p takes an int argument.
  auto takeStar = [&](const char *&p, const char *why) {
    if (*p != '*')
      return;
    const TArgInfo star = take();
    if (star.Kind != TArgKind::Integer || star.Size > sizeof(int))
      FormatDoesNotFitItsArguments(why);
    ++p;
  };
  for (const char *p = fmt; *p; ++p) {
    if (*p != '%')
      continue;
    ++p;
    if (*p == '%')
      continue;
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0' || *p == '\'')
      ++p;
    takeStar(p, "a * width takes an int");
    while (*p >= '0' && *p <= '9')
      ++p;
    if (*p == '.') {
      ++p;
      takeStar(p, "a * precision takes an int");
      while (*p >= '0' && *p <= '9')
        ++p;
    }
    // The size the length modifier says the integer has.
    size_t size = sizeof(int);
    bool wide = false;
    if (*p == 'h') {
      ++p;
      if (*p == 'h')
        ++p;
    } else if (*p == 'l') {
      ++p;
      size = sizeof(long);
      wide = true;
      if (*p == 'l') {
        ++p;
        size = sizeof(long long);
      }
    } else if (*p == 'z' || *p == 'j' || *p == 't') {
      ++p;
      size = sizeof(size_t);
      wide = true;
    } else if (*p == 'L') {
      ++p;
    }
    switch (*p) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
    case 'c': {
      const TArgInfo a = take();
      if (a.Kind != TArgKind::Integer)
        FormatDoesNotFitItsArguments("an integer conversion given something else");
      if (wide ? a.Size != size : a.Size > size)
        FormatDoesNotFitItsArguments("an integer of another size than the conversion's");
      break;
    }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      if (take().Kind != TArgKind::Floating)
        FormatDoesNotFitItsArguments("a floating-point conversion given something else");
      break;
    case 's':
      if (take().Kind != TArgKind::Text)
        FormatDoesNotFitItsArguments("%s given something other than a text");
      break;
    case 'p': {
      const TArgKind kind = take().Kind;
      if (kind != TArgKind::Pointer && kind != TArgKind::Text)
        FormatDoesNotFitItsArguments("%p given something other than a pointer");
      break;
    }
    default:
      FormatDoesNotFitItsArguments("an unknown conversion");
    }
  }
  if (next != count)
    FormatDoesNotFitItsArguments("more arguments than conversions");
}

// One argument as printf receives it: an integer promoted (its bits sign- or
// zero-extended to 64), a double, or a text.
struct TRowArg {
  enum TKind : unsigned char { OtherKind, IntegerKind, FloatingKind, TextKind } Kind = OtherKind;
  unsigned long long Bits = 0;
  double Floating = 0;
  const char *Text = nullptr;
};

template <class T> TRowArg RowArgOf(const T &value) {
  using U = std::remove_cvref_t<T>;
  TRowArg a;
  if constexpr (std::is_same_v<U, std::string>) {
    a.Kind = TRowArg::TextKind;
    a.Text = value.c_str();
  } else if constexpr (std::is_same_v<U, const char *> || std::is_same_v<U, char *> ||
                       (std::is_array_v<U> &&
                        std::is_same_v<std::remove_cv_t<std::remove_extent_t<U>>, char>)) {
    a.Kind = TRowArg::TextKind;
    a.Text = value;
  } else if constexpr (std::is_enum_v<U>) {
    return RowArgOf(static_cast<std::underlying_type_t<U>>(value));
  } else if constexpr (std::is_integral_v<U>) {
    a.Kind = TRowArg::IntegerKind;
    if constexpr (std::is_signed_v<U>)
      a.Bits = static_cast<unsigned long long>(static_cast<long long>(value));
    else
      a.Bits = static_cast<unsigned long long>(value);
  } else if constexpr (std::is_same_v<U, double> || std::is_same_v<U, float>) {
    a.Kind = TRowArg::FloatingKind;
    a.Floating = static_cast<double>(value);
  }
  return a;
}

// Formats the plain conversions (%s, %d, %i, %u, %x, %X with or without l, ll,
// z, j or t; %f and %.Nf; %%) into AOut itself, as printf would. False when the
// format asks for anything else, an argument is of another kind, or the text
// does not fit in ARoom: printf then does it all.
bool FormatPlain(const char *fmt, const TRowArg *args, size_t count, char *out, size_t room, size_t &length);

} // namespace quendrel_format_detail

// A literal format checked against the argument types A while compiling.
template <class... A> struct TFormatString {
  const char *Text;
  consteval TFormatString(const char *text) : Text(text) {
    using namespace quendrel_format_detail;
    constexpr TArgInfo infos[sizeof...(A) + 1] = {InfoOf<A>()..., {TArgKind::Other, 0}};
    CheckFormat(text, infos, sizeof...(A));
  }
};

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#endif

// Formats with a format known only at run time and hands the text to AUse as a
// std::string_view, valid during the call: a text that fits on the stack is
// never copied into a string of its own. A null or unusable format gives "".
template <class TUse, class... A> void UseFormattedRow(TUse &&use, const char *fmt, const A &...args) {
  if (fmt == nullptr) {
    use(std::string_view());
    return;
  }
  char small[256];
  const quendrel_format_detail::TRowArg row[sizeof...(A) + 1] = {quendrel_format_detail::RowArgOf(args)...,
                                                                 {}};
  if (size_t length = 0;
      quendrel_format_detail::FormatPlain(fmt, row, sizeof...(A), small, sizeof small, length)) {
    use(std::string_view(small, length));
    return;
  }
  const int needed = std::snprintf(small, sizeof small, fmt, quendrel_format_detail::FormatArg(args)...);
  if (needed < 0) {
    use(std::string_view());
    return;
  }
  if (static_cast<size_t>(needed) < sizeof small) {
    use(std::string_view(small, static_cast<size_t>(needed)));
    return;
  }
  std::string out(static_cast<size_t>(needed) + 1, '\0');
  std::snprintf(out.data(), out.size(), fmt, quendrel_format_detail::FormatArg(args)...);
  out.resize(static_cast<size_t>(needed));
  use(std::string_view(out));
}

// Formats with a format known only at run time; Format is the checked form.
template <class... A> std::string FormatRow(const char *fmt, const A &...args) {
  std::string out;
  UseFormattedRow([&out](std::string_view text) { out.assign(text); }, fmt, args...);
  return out;
}

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

template <class... A> std::string Format(TFormatString<std::type_identity_t<A>...> fmt, const A &...args) {
  return FormatRow(fmt.Text, args...);
}
