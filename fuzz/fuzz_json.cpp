// JSON texts from outside: parse or refuse, never crash. What the compact and
// indented writers produce parses back to the same document, and message
// readers take any object without crashing.
#include "model/SysLogMessage.h"
#include "model/json/Json.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  auto value = TJSONValue::ParseJSONValue(text);
  if (!value)
    return 0;
  const std::string compact = value->ToJSON();
  for (unsigned char c : compact)
    if (c < 32 || c > 127)
      abort();
  auto again = TJSONValue::ParseJSONValue(compact);
  if (!again || again->ToJSON() != compact)
    abort();
  auto pretty = TJSONValue::ParseJSONValue(value->Format(2));
  if (!pretty || pretty->ToJSON() != compact)
    abort();
  if (value->IsObject()) {
    try {
      auto message = TBaseSysLogMessage::CreateFromJSONObject(value->AsObject());
      (void)message->EncodedMessage();
      (void)message->AsJSONString();
      message->FromJSONFileObject(value->AsObject());
    } catch (const std::exception &) {
    }
  }
  return 0;
}
