#pragma once
// Whether a message came back from a form as it went in: the one comparison
// behind a file load's check of every line it takes and a save's verdict on
// every message it writes (written in the form, read back, compared). It looks
// at every field the message grid shows and at the wire text, so no limit of a
// form can change a message without the check seeing it.
#include "model/SysLogMessage.h"

#include <string>

// The JSON key of the first field in which ARead differs from AWritten ("type"
// for the kind or the text-only flag, "category", "facility", "severity",
// "timeStamp" (with an IETF offset), "host", "process", "processId", "version",
// "messageId", "structuredData", "text"), "wire text" when only the encoded
// form differs, and "" when the two are the same message. A BSD text-only
// message is compared by its kind, category and text alone, all the grid shows
// of it and all that goes on the wire. Time stamps compare
// to the millisecond; two that are both not set (the time of sending) are the
// same, and the wire texts are then compared at one instant.
std::string MessageChange(const TBaseSysLogMessage &AWritten, const TBaseSysLogMessage &ARead);
