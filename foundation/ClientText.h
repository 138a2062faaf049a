#pragma once
// Text that came from a client (a path, a host name, a batch name, a user name)
// as it may be echoed into one log line or one status line: control characters
// written as \xNN (and a backslash as \\), and a long text cut to its first few
// hundred bytes with a marker giving its whole size. A request can carry
// megabytes; its echo never does.
#include <cstddef>
#include <string>
#include <string_view>

// The most bytes of a client's text that are echoed before the cut.
constexpr size_t KEchoLimit = 256;

// The text cut after ALimit bytes (never inside a UTF-8 character) with the
// marker "... [N bytes]" naming its whole size; a text that fits is unchanged.
std::string CutForEcho(std::string_view AText, size_t ALimit = KEchoLimit);

// CutForEcho, then every control character as \xNN and a backslash as \\.
std::string EscapeForLog(std::string_view AText, size_t ALimit = KEchoLimit);
