#pragma once
// What a message can carry on the wire. Every header field goes out as one word;
// an IETF header field is printable US-ASCII; an IETF version is 1 to 999, its
// offset's hour -23 to 23 and its time stamp no later than the year 9999; a
// text-only message has a text; and every character of what goes out (header
// fields, structured data, text) is one the wire's one byte per character
// carries as itself, U+0000 to U+00FF. One rule serves the engine (a set or batch
// that breaks it is refused), the message files, the manager's editors and its
// bulk commands.
#include "model/SysLogMessage.h"

#include <cstdint>
#include <string>
#include <string_view>

enum class THeaderTextFault : uint8_t {
  None,
  // A blank of any script, a line or paragraph separator, or a control
  // character (C0, DEL, C1): the field would split into several words.
  NotOneWord,
  // A character outside printable US-ASCII in an IETF header field.
  NotPrintableAscii,
  // A character above U+00FF (or a byte that is no UTF-8) in a BSD header field:
  // the wire would carry "?" in its place.
  NotOnWire,
};

// Why AText (UTF-8) cannot go on the wire as one header field of a message of
// AKind: host and process of BSD, host, app name, proc id and message id of IETF.
// A text bound for messages of both kinds is checked as IETF, the stricter rule.
THeaderTextFault HeaderTextFault(std::string_view AText, TSysLogMessageKind AKind);

// Whether every character of AText (UTF-8) goes on the wire as itself: valid
// UTF-8 whose characters are all U+0000 to U+00FF. A text or structured data
// that fails it would arrive with "?" where the other characters stood.
bool WireCarries(std::string_view AText);

// Why AMessage cannot go on the wire as it would be written, naming the field by
// its JSON key ("host \"my host\" holds a blank or a control character"); empty
// when it can. A text-only message is checked for its text alone (that it is
// there and goes on the wire as itself): it is the way to send any other header.
std::string MessageHeaderFault(const TBaseSysLogMessage &AMessage);
