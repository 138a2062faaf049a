#pragma once
// printf-style formatting into std::string. std::string arguments are passed as
// their c_str(), so callers can hand strings straight through as they would in
// the format calls of the log and error texts.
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

} // namespace quendrel_format_detail

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#endif

template <class... A> std::string Format(const char *fmt, const A &...args) {
  if (fmt == nullptr)
    return std::string();
  char small[256];
  int needed = std::snprintf(small, sizeof small, fmt, quendrel_format_detail::FormatArg(args)...);
  if (needed < 0)
    return std::string();
  if (static_cast<size_t>(needed) < sizeof small)
    return std::string(small, static_cast<size_t>(needed));
  std::string out(static_cast<size_t>(needed) + 1, '\0');
  std::snprintf(out.data(), out.size(), fmt, quendrel_format_detail::FormatArg(args)...);
  out.resize(static_cast<size_t>(needed));
  return out;
}

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
