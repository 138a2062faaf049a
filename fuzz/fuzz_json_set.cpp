// Differential fuzz target: the set reader (simdjson, falling back to the tree
// reader) and the tree reader get the same bytes and must agree: both accept
// them with the same document, the same array counts and the same messages
// built from every element, or both refuse them with the same reason. The
// messages the set reader gives straight from its parsed document, without
// building an element, must be those built from the element's tree, whether
// their destinations stay in them or are read into a list apart.
#include "model/SysLogMessage.h"
#include "model/json/Json.h"
#include "model/json/JsonSetReader.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// What building a message of AElement gives: every field it read, or the error.
// The time stamp is left out: a message without a readable one takes the
// current time, which differs from one build to the next.
template <class F> std::string MessageOf(F &&ACreate) {
  try {
    TJSONObject fields = ACreate()->ToJSONObject();
    fields.RemovePair("timeStamp");
    return fields.ToJSON();
  } catch (const std::exception &e) {
    return std::string("refused: ") + e.what();
  }
}

std::string MessageOf(const TJSONValue &AElement) {
  return MessageOf([&] { return TBaseSysLogMessage::CreateFromJSONObject(AElement.AsObject()); });
}

std::string MessageOf(TJSONSetReader &AReader, size_t AIndex) {
  return MessageOf([&] { return TBaseSysLogMessage::CreateFromSetElement(AReader, AIndex); });
}

// The same with the destinations read into a list of the caller's, put back into
// the message's own list (which must have stayed empty) to compare.
std::string MessageApartOf(TJSONSetReader &AReader, size_t AIndex) {
  return MessageOf([&] {
    std::vector<TDestinationHost> destinations(1, TDestinationHost("left", "over", 1));
    auto message = TBaseSysLogMessage::CreateFromSetElement(AReader, AIndex, destinations);
    if (message->SendToCount() != 0)
      abort();
    for (const TDestinationHost &destination : destinations)
      message->AddSendTo(std::make_unique<TDestinationHost>(destination));
    return message;
  });
}

std::string CountOf(const TJSONValue &AElement) {
  try {
    const TJSONArray *array = AElement.IsObject() ? AElement.AsObject().GetArray("sendTo") : nullptr;
    return std::to_string(array ? array->Count() : 0);
  } catch (const std::exception &e) {
    return e.what();
  }
}

std::string CountOf(const TJSONSetReader &AReader, size_t AIndex) {
  try {
    return std::to_string(AReader.ArrayCountOf(AIndex, "sendTo"));
  } catch (const std::exception &e) {
    return e.what();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  std::string treeError;
  const auto tree = TJSONValue::ParseJSONValue(text, &treeError);
  for (const char *key : {"messageSet", "messages"}) {
    TJSONSetReader reader;
    std::string error;
    const bool read = reader.Read(text, key, &error);
    if (read != (tree != nullptr))
      abort();
    if (!read) {
      if (error != treeError)
        abort();
      continue;
    }
    if (!reader.WholeTree()->SameAs(*tree))
      abort();
    const TJSONValue *array = tree->IsObject() ? tree->AsObject().GetValue(key) : nullptr;
    if (!array || !array->IsArray()) {
      if (reader.Count() != 0)
        abort();
      continue;
    }
    const TJSONArray &items = array->AsArray();
    if (reader.Count() != items.Count())
      abort();
    for (size_t i = 0; i < items.Count() && i < 64; ++i) {
      if (CountOf(reader, i) != CountOf(items.Items(i)))
        abort();
      const std::string message = MessageOf(items.Items(i));
      if (MessageOf(reader.Element(i)) != message || MessageOf(reader, i) != message ||
          MessageApartOf(reader, i) != message)
        abort();
    }
  }
  return 0;
}
