// IETF wire texts and text records from outside: refused with an error or read,
// never a crash; what a parsed message writes must read back.
#include "foundation/platform/TextCodec.h"
#include "model/MessageHeaderRules.h"
#include "model/StructuredDataReader.h"
#include "model/SysLogMessage.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  TIETFSysLogMessage message;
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
  (void)message.ProcessID();
  // The JSON forms read a message only when it could go on the wire as written
  // (an offset of 99 hours reads from a wire text, but no form carries it
  // back): every load checks the header so, and what passes reads back.
  const bool sendable = MessageHeaderFault(message).empty();
  if (sendable) {
    TIETFSysLogMessage fromJSON;
    fromJSON.SetAsJSONString(message.AsJSONString());
    fromJSON.SetAsJSONFileString(message.AsJSONFileString());
    if (utf8 && (fromJSON.MessageContent() != message.MessageContent() ||
                 fromJSON.StructuredData().EncodedData() != message.StructuredData().EncodedData()))
      abort();
  }
  // The record's escapes ("\0x3D" for '=', ...) leave a backslash as it is, so
  // a text that holds one of them already reads back changed, or not at all.
  try {
    TIETFSysLogMessage fromRecord(message.ToString());
    if (text.find("\\0x") == std::string::npos &&
        fromRecord.StructuredData().EncodedData() != message.StructuredData().EncodedData())
      abort();
  } catch (const EStructuredDataError &) {
    if (text.find("\\0x") == std::string::npos)
      abort();
  }
  // The wire text a message writes reads back as a message that writes it
  // again, unchanged: a line file's load compares every line it takes with it.
  if (utf8 && sendable) {
    const std::string wire = message.EncodedMessage();
    TIETFSysLogMessage again;
    try {
      again.SetEncodedMessage(wire);
    } catch (const std::exception &) {
      abort();
    }
    if (again.EncodedMessage() != wire || again.MessageContent() != message.MessageContent())
      abort();
  }
  auto copy = message.Clone();
  if (copy->EncodedMessage().size() == 0)
    abort();
  try {
    TIETFSysLogMessage record(text);
    (void)record.ToString();
  } catch (const std::exception &) {
  }
  return 0;
}
