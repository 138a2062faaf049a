#pragma once
// Logging a line from anywhere: LogFatal .. LogDebug hand the text to the
// process's one logger (TFileLogger), which formats it on the calling thread and
// writes it on its own. This header knows nothing of the logger itself, so the
// thread base and others can log without depending on it.
#include "foundation/Format.h"

#include <string>
#include <string_view>

constexpr int LOG_NONE = 0;
constexpr int LOG_FATAL = 1;
constexpr int LOG_ERROR = 2;
constexpr int LOG_WARN = 3;
constexpr int LOG_INFO = 4;
constexpr int LOG_DEBUG = 5;

// True when the global logger lets lines of this level through (creates it).
bool LogLevelEnabled(int level);
// Queues a line of this level with the global logger (creates it).
void LogText(int level, std::string_view text);
// Formats a line and queues it; the text is handed on from the stack.
template <class... A> void LogFormatted(int level, const char *fmt, const A &...args) {
  UseFormattedRow([level](std::string_view text) { LogText(level, text); }, fmt, args...);
}

inline void LogFatal(const std::string &text) { LogText(LOG_FATAL, text); }
inline void LogError(const std::string &text) { LogText(LOG_ERROR, text); }
inline void LogWarn(const std::string &text) { LogText(LOG_WARN, text); }
inline void LogInfo(const std::string &text) { LogText(LOG_INFO, text); }
inline void LogDebug(const std::string &text) { LogText(LOG_DEBUG, text); }

// Format overloads (a literal format checked against the arguments while
// compiling): the text is formatted only when the level lets the line through.
template <class A1, class... A>
void LogFatal(TFormatString<std::type_identity_t<A1>, std::type_identity_t<A>...> fmt, const A1 &a1,
              const A &...rest) {
  if (LogLevelEnabled(LOG_FATAL))
    LogFormatted(LOG_FATAL, fmt.Text, a1, rest...);
}
template <class A1, class... A>
void LogError(TFormatString<std::type_identity_t<A1>, std::type_identity_t<A>...> fmt, const A1 &a1,
              const A &...rest) {
  if (LogLevelEnabled(LOG_ERROR))
    LogFormatted(LOG_ERROR, fmt.Text, a1, rest...);
}
template <class A1, class... A>
void LogWarn(TFormatString<std::type_identity_t<A1>, std::type_identity_t<A>...> fmt, const A1 &a1,
             const A &...rest) {
  if (LogLevelEnabled(LOG_WARN))
    LogFormatted(LOG_WARN, fmt.Text, a1, rest...);
}
template <class A1, class... A>
void LogInfo(TFormatString<std::type_identity_t<A1>, std::type_identity_t<A>...> fmt, const A1 &a1,
             const A &...rest) {
  if (LogLevelEnabled(LOG_INFO))
    LogFormatted(LOG_INFO, fmt.Text, a1, rest...);
}
template <class A1, class... A>
void LogDebug(TFormatString<std::type_identity_t<A1>, std::type_identity_t<A>...> fmt, const A1 &a1,
              const A &...rest) {
  if (LogLevelEnabled(LOG_DEBUG))
    LogFormatted(LOG_DEBUG, fmt.Text, a1, rest...);
}
