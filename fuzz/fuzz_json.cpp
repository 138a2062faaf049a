// JSON texts from outside: parse or refuse, never crash. What the compact and
// indented writers produce parses back to the same document, and message
// readers take any object without crashing. A message a reader takes, and
// which could go on the wire as it stands, is written in both JSON forms and
// read back as the same message: the wire form as the engine reads it, the
// file form as a ".json" file loads.
#include "model/MessageComparison.h"
#include "model/MessageHeaderRules.h"
#include "model/SysLogMessage.h"
#include "model/SysLogMessageCollection.h"
#include "model/json/Json.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// AMessage (read from the fuzzer's object) through both forms and back. Outside
// any handler: a form that cannot read what it wrote is a finding.
void CheckRoundTrips(const TBaseSysLogMessage &AMessage) {
  if (!MessageHeaderFault(AMessage).empty())
    return;
  auto wire = TBaseSysLogMessage::CreateFromJSONObject(TJSONObject::ParseJSONObject(AMessage.AsJSONString()));
  // The wire form carries no category.
  wire->SetCategory(AMessage.Category());
  if (!MessageChange(AMessage, *wire).empty())
    abort();
  TSysLogMessageCollection file;
  file.LoadFromJSONText(AMessage.AsJSONFileString() + "\r\n");
  if (file.Count() != 1 || !MessageChange(AMessage, file[0]).empty())
    abort();
}

} // namespace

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
  if (!value->IsObject())
    return 0;
  std::unique_ptr<TBaseSysLogMessage> message;
  try {
    message = TBaseSysLogMessage::CreateFromJSONObject(value->AsObject());
    (void)message->EncodedMessage();
  } catch (const std::exception &) {
    message.reset();
  }
  if (message)
    CheckRoundTrips(*message);
  std::unique_ptr<TBaseSysLogMessage> fromFile;
  try {
    fromFile = message ? message->Clone() : std::make_unique<TBSDSysLogMessage>();
    fromFile->FromJSONFileObject(value->AsObject());
  } catch (const std::exception &) {
    fromFile.reset();
  }
  if (fromFile)
    CheckRoundTrips(*fromFile);
  return 0;
}
