// IETF wire texts and text records from outside: refused with an error or read,
// never a crash; what a parsed message writes must read back.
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
  (void)message.ProcessID();
  TIETFSysLogMessage fromJSON;
  fromJSON.SetAsJSONString(message.AsJSONString());
  fromJSON.SetAsJSONFileString(message.AsJSONFileString());
  if (fromJSON.MessageContent() != message.MessageContent() ||
      fromJSON.StructuredData().EncodedData() != message.StructuredData().EncodedData())
    abort();
  TIETFSysLogMessage fromRecord(message.ToString());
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
