#include "model/json/JsonSetReader.h"

#include "model/json/JsonDomObjectView.h"

#include "foundation/AsciiText.h"

#include <simdjson.h>

#include <vector>

namespace dom = simdjson::dom;

static_assert(TJSONSetReader::KReadPadding >= simdjson::SIMDJSON_PADDING,
              "the room a body is read with must do for the parser");

namespace {

// The array or object an element of that kind holds.
dom::array ArrayOf(dom::element AValue) {
  dom::array array;
  if (AValue.get(array) != simdjson::SUCCESS)
    throw EJSONInvalidCast();
  return array;
}

dom::object ObjectOf(dom::element AValue) {
  dom::object object;
  if (AValue.get(object) != simdjson::SUCCESS)
    throw EJSONInvalidCast();
  return object;
}

// A document the fast reader reads exactly as the tree reader does: every
// number an integer (the parsed value gives back its text), and no nesting
// deeper than the tree reader allows. Read off the parsed document's tape in
// one pass (simdjson's tape: a root word at each end, the first holding the
// index of the last; one word per container bracket, string, literal; two per
// number, its type word and its value).
bool Settles(const dom::document &ADocument) {
  constexpr uint64_t valueMask = 0x00FFFFFFFFFFFFFF;
  const uint64_t *tape = ADocument.tape.get();
  const size_t end = static_cast<size_t>(tape[0] & valueMask);
  // The containers open around the word at hand.
  size_t depth = 0;
  for (size_t i = 1; i < end;) {
    switch (static_cast<char>(tape[i] >> 56)) {
    case '[':
    case '{':
      if (depth >= JSONMaxDepth)
        return false;
      ++depth;
      ++i;
      break;
    case ']':
    case '}':
      --depth;
      ++i;
      break;
    case 'd':
      return false;
    case 'l':
    case 'u':
      i += 2;
      break;
    default:
      ++i;
      break;
    }
  }
  return true;
}

// The tree reader refuses an unpaired surrogate escape that simdjson may pass
// on, and skips a byte-order mark simdjson refuses; such texts go to the tree
// reader. An escaped backslash followed by "uD" may send a text there that did
// not need it, which costs only time.
bool LeftToTheTreeReader(std::string_view AText) {
  if (!AText.empty() && static_cast<unsigned char>(AText[0]) == 0xEF)
    return true;
  for (size_t i = AText.find('\\'); i != std::string_view::npos; i = AText.find('\\', i + 2))
    if (i + 2 < AText.size() && AText[i + 1] == 'u' && (AText[i + 2] == 'd' || AText[i + 2] == 'D'))
      return true;
  return false;
}

std::unique_ptr<TJSONValue> Build(dom::element AValue) {
  switch (AValue.type()) {
  case dom::element_type::ARRAY: {
    const dom::array items = ArrayOf(AValue);
    auto array = std::make_unique<TJSONArray>();
    array->Reserve(items.size());
    for (dom::element item : items)
      array->Add(Build(item));
    return array;
  }
  case dom::element_type::OBJECT: {
    const dom::object members = ObjectOf(AValue);
    auto object = std::make_unique<TJSONObject>();
    object->Reserve(members.size());
    for (dom::key_value_pair member : members)
      object->AddPair(std::string(member.key), Build(member.value));
    return object;
  }
  case dom::element_type::INT64:
    return std::make_unique<TJSONNumber>(AValue.get_int64().value_unsafe());
  case dom::element_type::UINT64:
    return std::make_unique<TJSONNumber>(AValue.get_uint64().value_unsafe());
  case dom::element_type::STRING:
    return std::make_unique<TJSONString>(AValue.get_string().value_unsafe());
  case dom::element_type::BOOL:
    return std::make_unique<TJSONBool>(AValue.get_bool().value_unsafe());
  case dom::element_type::NULL_VALUE:
  case dom::element_type::DOUBLE: // never here: Settles() refused the document
    break;
  }
  return std::make_unique<TJSONNull>();
}

} // namespace

// Each thread keeps one parser for documents up to this size: a parser's
// buffers are several times the document, and touching fresh ones for every
// document costs more than the parse. Larger documents take a parser of their
// own, which goes with them, so a very large set's memory is handed back.
constexpr size_t KeptParserSize = 8u << 20;

thread_local dom::parser KeptParser;
thread_local bool KeptParserInUse = false;

struct TJSONSetReader::TImpl {
  bool Fast = false;
  std::string ArrayKey;
  std::unique_ptr<TJSONValue> Root;
  // Read by the fast reader: the parsed document and the array's elements in it.
  dom::parser *Parser = nullptr;
  std::unique_ptr<dom::parser> OwnParser;
  std::vector<dom::element> Items;
  std::unique_ptr<TJSONValue> Current;
  // Read by the tree reader: the array's elements, taken out of the tree.
  TJSONArray TreeItems;

  ~TImpl() { ReleaseParser(); }

  void ReleaseParser() {
    if (Parser == &KeptParser)
      KeptParserInUse = false;
    Parser = nullptr;
    OwnParser.reset();
  }

  dom::parser &TakeParser(size_t ASize) {
    ReleaseParser();
    if (ASize <= KeptParserSize && !KeptParserInUse) {
      KeptParserInUse = true;
      Parser = &KeptParser;
    } else {
      OwnParser = std::make_unique<dom::parser>();
      Parser = OwnParser.get();
    }
    return *Parser;
  }

  void Clear() {
    ReleaseParser();
    Fast = false;
    Root.reset();
    Items.clear();
    Current.reset();
    TreeItems.Clear();
  }

  // The fast reader; false when the text is left to the tree reader.
  bool ReadFast(std::string_view AText, std::string_view AArrayKey, size_t ARoomAfter) {
    if (LeftToTheTreeReader(AText))
      return false;
    dom::element document;
    // With room to read past its end the text is parsed in place; otherwise the
    // parser copies it into a buffer of its own first.
    const bool copy = ARoomAfter < simdjson::SIMDJSON_PADDING;
    dom::parser &parser = TakeParser(AText.size());
    if (parser.parse(AText.data(), AText.size(), copy).get(document) != simdjson::SUCCESS ||
        !Settles(parser.doc))
      return false;
    if (document.type() != dom::element_type::OBJECT) {
      Root = Build(document);
      return true;
    }
    auto root = std::make_unique<TJSONObject>();
    const dom::object members = ObjectOf(document);
    root->Reserve(members.size());
    bool found = false;
    for (dom::key_value_pair member : members) {
      if (!found && member.key == AArrayKey && member.value.type() == dom::element_type::ARRAY) {
        found = true;
        const dom::array items = ArrayOf(member.value);
        Items.reserve(items.size());
        for (dom::element item : items)
          Items.push_back(item);
        root->AddPair(std::string(member.key), std::make_unique<TJSONArray>());
      } else {
        found = found || member.key == AArrayKey;
        root->AddPair(std::string(member.key), Build(member.value));
      }
    }
    Root = std::move(root);
    return true;
  }

  // Takes the array's elements out of what the tree reader read.
  void TakeTreeItems(std::string_view AArrayKey) {
    if (!Root->IsObject())
      return;
    TJSONValue *array = Root->AsObject().GetValue(AArrayKey);
    if (array && array->IsArray()) {
      TreeItems = std::move(array->AsArray());
      array->AsArray().Clear();
    }
  }
};

TJSONSetReader::TJSONSetReader() : FImpl(std::make_unique<TImpl>()) {}

TJSONSetReader::~TJSONSetReader() = default;

bool TJSONSetReader::Read(std::string_view AText, std::string_view AArrayKey, std::string *AError,
                          size_t ARoomAfter) {
  FImpl->Clear();
  FImpl->ArrayKey = AArrayKey;
  try {
    FImpl->Fast = FImpl->ReadFast(AText, AArrayKey, ARoomAfter);
  } catch (const std::exception &) {
    // Whatever went wrong, the tree reader answers as it would have.
    FImpl->Clear();
  }
  if (FImpl->Fast)
    return true;
  FImpl->Root = TJSONValue::ParseJSONValue(AText, AError);
  if (!FImpl->Root)
    return false;
  FImpl->TakeTreeItems(AArrayKey);
  return true;
}

const TJSONObject &TJSONSetReader::ReadObject(std::string_view AText, std::string_view AArrayKey,
                                              size_t ARoomAfter) {
  if (Read(AText, AArrayKey, nullptr, ARoomAfter) && Root().IsObject())
    return Root().AsObject();
  FImpl->Clear();
  // The tree reader raises its own error for the text.
  FImpl->Root = std::make_unique<TJSONObject>(TJSONObject::ParseJSONObject(AText));
  FImpl->TakeTreeItems(AArrayKey);
  return Root().AsObject();
}

const TJSONValue &TJSONSetReader::Root() const {
  static const TJSONNull nothing;
  if (FImpl->Root)
    return *FImpl->Root;
  return nothing;
}

size_t TJSONSetReader::Count() const { return FImpl->Fast ? FImpl->Items.size() : FImpl->TreeItems.Count(); }

const TJSONValue &TJSONSetReader::Element(size_t AIndex) {
  if (!FImpl->Fast)
    return FImpl->TreeItems.Items(AIndex);
  FImpl->Current = Build(FImpl->Items.at(AIndex));
  return *FImpl->Current;
}

size_t TJSONSetReader::ArrayCountOf(size_t AIndex, std::string_view AKey) const {
  if (!FImpl->Fast) {
    const TJSONValue &item = FImpl->TreeItems.Items(AIndex);
    const TJSONArray *array = item.IsObject() ? item.AsObject().GetArray(AKey) : nullptr;
    return array ? array->Count() : 0;
  }
  const dom::element item = FImpl->Items.at(AIndex);
  if (item.type() != dom::element_type::OBJECT)
    return 0;
  for (dom::key_value_pair member : ObjectOf(item))
    if (EqualsShortText(member.key, AKey)) {
      if (member.value.type() != dom::element_type::ARRAY)
        throw EJSONInvalidCast();
      return ArrayOf(member.value).size();
    }
  return 0;
}

bool TJSONSetReader::FastObject(size_t AIndex, TJSONDomObjectView &AObject) const {
  if (!FImpl->Fast)
    return false;
  dom::object object;
  if (FImpl->Items.at(AIndex).get(object) != simdjson::SUCCESS)
    return false;
  AObject = TJSONDomObjectView(object);
  return true;
}

std::unique_ptr<TJSONValue> TJSONSetReader::WholeTree() {
  std::unique_ptr<TJSONValue> whole = Root().Clone();
  if (!whole->IsObject())
    return whole;
  TJSONValue *array = whole->AsObject().GetValue(FImpl->ArrayKey);
  if (array && array->IsArray())
    for (size_t i = 0; i < Count(); ++i)
      array->AsArray().Add(Element(i).Clone());
  return whole;
}

bool TJSONSetReader::Fast() const { return FImpl->Fast; }
