// BSD wire texts and text records from outside: the parsers may refuse them
// with their errors, but must never read outside the text or crash, and what a
// parsed message writes must read back.
#include "foundation/platform/TextCodec.h"
#include "model/MessageHeaderRules.h"
#include "model/SysLogMessage.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  TBSDSysLogMessage message;
  try {
    message.SetEncodedMessage(text);
  } catch (const std::exception &) {
    return 0;
  }
  (void)message.EncodedMessage();
  (void)message.TimeStampString();
  // Text inside the programs is UTF-8 (files and JSON are decoded on the way
  // in); other bytes travel through JSON as the characters of their values, so
  // the round trips below hold for UTF-8 input.
  const bool utf8 = IsValidUtf8(text);
  // Its record and its JSON forms are texts this program wrote: they must read.
  TBSDSysLogMessage fromRecord(message.ToString());
  TBSDSysLogMessage fromJSON;
  fromJSON.SetAsJSONString(message.AsJSONString());
  fromJSON.SetAsJSONFileString(message.AsJSONFileString());
  // Escape texts typed into a message ("\0x3D") come back from the record as
  // their characters; the record holds the rest unchanged.
  const bool typedEscapes = message.MessageContent().find("\\0x") != std::string::npos;
  if (utf8 && ((!typedEscapes && fromRecord.MessageContent() != message.MessageContent()) ||
               fromJSON.MessageContent() != message.MessageContent()))
    abort();
  // The wire text a message writes reads back as a message that writes it
  // again, unchanged: a line file's load compares every line it takes with it.
  if (utf8 && MessageHeaderFault(message).empty()) {
    const std::string wire = message.EncodedMessage();
    TBSDSysLogMessage again;
    try {
      again.SetEncodedMessage(wire);
    } catch (const std::exception &) {
      abort();
    }
    if (again.EncodedMessage() != wire || again.MessageContent() != message.MessageContent() ||
        again.Process() != message.Process() || again.Host() != message.Host())
      abort();
  }
  try {
    TBSDSysLogMessage record(text);
    (void)record.ToString();
  } catch (const std::exception &) {
  }
  return 0;
}
