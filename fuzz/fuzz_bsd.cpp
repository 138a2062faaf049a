// BSD wire texts and text records from outside: the parsers may refuse them
// with their errors, but must never read outside the text or crash, and what a
// parsed message writes must read back.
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
  // Its record and its JSON forms are texts this program wrote: they must read.
  TBSDSysLogMessage fromRecord(message.ToString());
  TBSDSysLogMessage fromJSON;
  fromJSON.SetAsJSONString(message.AsJSONString());
  fromJSON.SetAsJSONFileString(message.AsJSONFileString());
  if (fromRecord.MessageContent() != message.MessageContent() || fromJSON.MessageContent() != message.MessageContent())
    abort();
  try {
    TBSDSysLogMessage record(text);
    (void)record.ToString();
  } catch (const std::exception &) {
  }
  return 0;
}
