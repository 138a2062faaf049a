/*
 * Parses JSON text into a tree of owned values, searches, copies and compares that tree, and
 * writes it back as ASCII text. Reading runs from ParseJSONValue through nlohmann's SAX parser
 * into TJSONTreeBuilder, which collects members per nesting level and hands over the finished
 * root. Writing runs through one recursive function, whose indentation argument alone separates
 * compact from indented output. Numbers are stored as text, and IsNumberText guards every text
 * that was not made from an integer. Containers turn a null pointer into a JSON null on entry;
 * writing, cloning and comparing rely on this and dereference children unchecked.
 */
#include "model/json/Json.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstring>

namespace {

const char HexDigits[] = "0123456789ABCDEF";

// AUnit is one UTF-16 unit: the masks keep only its low 16 bits, so the caller must split a code
// point above 0xFFFF into surrogates first. 0x20AC gives the digits 2, 0, A, C.
void AppendU16Escape(std::string &AOut, uint32_t AUnit) {
  char buf[6] = {'\\',
                 'u',
                 HexDigits[(AUnit >> 12) & 0xF],
                 HexDigits[(AUnit >> 8) & 0xF],
                 HexDigits[(AUnit >> 4) & 0xF],
                 HexDigits[AUnit & 0xF]};
  AOut.append(buf, 6);
}

// Decodes one UTF-8 sequence at APos. Returns its length and the code point, or 0
// when the bytes there are not well-formed UTF-8.
size_t DecodeUtf8(std::string_view AText, size_t APos, uint32_t &ACode) {
  const auto b0 = static_cast<unsigned char>(AText[APos]);
  size_t len;
  uint32_t code;
  uint32_t min;
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII, and bytes above 0xF4 only codes beyond
  // 0x10FFFF, so they are refused as first bytes, like stray continuation bytes.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    code = b0 & 0x1F;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    code = b0 & 0x0F;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    code = b0 & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused here, before the loop could read past the
  // view.
  if (APos + len > AText.size())
    return 0;
  for (size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(AText[APos + i]);
    if ((b & 0xC0) != 0x80)
      return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    code = (code << 6) | (b & 0x3F);
  }
  // The length's minimum refuses overlong forms the first byte cannot reveal: E0 80 80 decodes to
  // 0, below 0x800. Surrogate codes are not characters in UTF-8 either.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return 0;
  ACode = code;
  return len;
}

void WriteValue(std::string &AOut, const TJSONValue &AValue, int AIndent, int ALevel);

// Starts a line at nesting level ALevel: with AIndent 2 and ALevel 3 it is indented by six blanks.
void NewLine(std::string &AOut, int AIndent, int ALevel) {
  AOut.push_back('\n');
  AOut.append(static_cast<size_t>(AIndent) * static_cast<size_t>(ALevel), ' ');
}

// An AIndent of 0 means compact output. ALevel is the level of AValue itself, so children are laid
// out at ALevel + 1 and the closing bracket goes back to ALevel.
void WriteValue(std::string &AOut, const TJSONValue &AValue, int AIndent, int ALevel) {
  switch (AValue.Kind()) {
  case TJSONValueKind::Null:
    AOut += "null";
    break;
  case TJSONValueKind::True:
    AOut += "true";
    break;
  case TJSONValueKind::False:
    AOut += "false";
    break;
  case TJSONValueKind::Number:
    AOut += static_cast<const TJSONNumber &>(AValue).Text();
    break;
  case TJSONValueKind::String:
    AppendJSONString(AOut, static_cast<const TJSONString &>(AValue).Str());
    break;
  case TJSONValueKind::Array: {
    const auto &array = static_cast<const TJSONArray &>(AValue);
    AOut.push_back('[');
    for (size_t i = 0; i < array.Count(); ++i) {
      if (i > 0)
        AOut.push_back(',');
      if (AIndent > 0)
        NewLine(AOut, AIndent, ALevel + 1);
      WriteValue(AOut, array.Items(i), AIndent, ALevel + 1);
    }
    // An empty array gets no line break, so it stays "[]" in indented output too; empty objects do
    // the same below.
    if (AIndent > 0 && array.Count() > 0)
      NewLine(AOut, AIndent, ALevel);
    AOut.push_back(']');
    break;
  }
  case TJSONValueKind::Object: {
    const auto &object = static_cast<const TJSONObject &>(AValue);
    AOut.push_back('{');
    bool first = true;
    for (const auto &pair : object) {
      if (!first)
        AOut.push_back(',');
      first = false;
      if (AIndent > 0)
        NewLine(AOut, AIndent, ALevel + 1);
      // Keys take the same escaping as string values, otherwise a key with a quote or a non-ASCII
      // character would break the ASCII-only form.
      AppendJSONString(AOut, pair.Key);
      AOut += AIndent > 0 ? ": " : ":";
      WriteValue(AOut, *pair.JsonValue, AIndent, ALevel + 1);
    }
    if (AIndent > 0 && object.Count() > 0)
      NewLine(AOut, AIndent, ALevel);
    AOut.push_back('}');
    break;
  }
  }
}

// Builds our value tree from nlohmann's SAX events. The members of an open
// object or array gather in a frame of their depth and move into the container
// when it closes, so every container is allocated once at its final size (a
// message set of thousands of messages never regrows its array).
class TJSONTreeBuilder {
public:
  using json = nlohmann::json;

  // The event handlers return true to let the parser go on and false to stop it, which makes the
  // whole parse fail.
  bool null() { return Add(std::make_unique<TJSONNull>()); }
  bool boolean(bool AValue) { return Add(std::make_unique<TJSONBool>(AValue)); }
  bool number_integer(json::number_integer_t AValue) { return Add(std::make_unique<TJSONNumber>(AValue)); }
  bool number_unsigned(json::number_unsigned_t AValue) { return Add(std::make_unique<TJSONNumber>(AValue)); }
  // The converted double is ignored and the token's own text kept, so "1.50" is not shortened.
  // Integers too large for 64 bits arrive here as well and keep all their digits.
  bool number_float(json::number_float_t, const json::string_t &AText) {
    return Add(std::unique_ptr<TJSONValue>(new TJSONNumber(TJSONNumber::FromText(AText))));
  }
  // Strings are copied, not moved: the lexer then keeps its buffer's capacity
  // instead of growing a new one for every token.
  bool string(json::string_t &AValue) { return Add(std::make_unique<TJSONString>(std::string(AValue))); }
  // The SAX interface demands this handler, but JSON text has no binary values.
  bool binary(json::binary_t &) { return false; }
  bool start_object(std::size_t) { return Open(std::make_unique<TJSONObject>()); }
  // The member is opened with its key here, so the key is copied once; the
  // value that follows fills it in (see Add).
  bool key(json::string_t &AKey) {
    // A key event comes only inside an open object, so FDepth is at least 1. The null pointer
    // stands until Add receives the value.
    FFrames[FDepth - 1].Pairs.push_back(TJSONPair{std::string(AKey), nullptr});
    return true;
  }
  bool end_object() {
    // The depth drops before Add is called, so that the closed container lands in its parent's
    // frame, or becomes the root at depth 0. The reference stays valid because Add never grows
    // FFrames.
    TFrame &frame = FFrames[--FDepth];
    auto &object = static_cast<TJSONObject &>(*frame.Container);
    object.Reserve(frame.Pairs.size());
    for (auto &pair : frame.Pairs)
      object.AddPair(std::move(pair.Key), std::move(pair.JsonValue));
    // The next container at this depth reuses the frame, so leftovers would show up as its
    // members. Clearing keeps the vector's capacity for it.
    frame.Pairs.clear();
    return Add(std::move(frame.Container));
  }
  bool start_array(std::size_t) { return Open(std::make_unique<TJSONArray>()); }
  bool end_array() {
    TFrame &frame = FFrames[--FDepth];
    auto &array = static_cast<TJSONArray &>(*frame.Container);
    // Reserving zero allocates nothing, so an empty array costs no item storage.
    array.Reserve(frame.Items.size());
    for (auto &item : frame.Items)
      array.Add(std::move(item));
    frame.Items.clear();
    return Add(std::move(frame.Container));
  }
  // Keeps the parser's message for ParseJSONValue. A number too large for a double is also
  // reported this way.
  bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &AError) {
    FError = AError.what();
    return false;
  }

  // Gives the tree away, so it yields the value once; call it only after a successful parse.
  std::unique_ptr<TJSONValue> TakeRoot() { return std::move(FRoot); }
  const std::string &Error() const { return FError; }

private:
  // One nesting level under construction. The kind of Container decides which list is in use:
  // Pairs for an object, Items for an array.
  struct TFrame {
    std::unique_ptr<TJSONValue> Container;
    std::vector<TJSONPair> Pairs;
    std::vector<std::unique_ptr<TJSONValue>> Items;
  };

  bool Open(std::unique_ptr<TJSONValue> AContainer) {
    // 512 nested containers are accepted and the 513th is refused. The message is set here because
    // the parser sends no parse_error event when a handler stops it.
    if (FDepth >= JSONMaxDepth) {
      FError = "JSON nesting too deep";
      return false;
    }
    // FFrames only grows, and closed frames are reused; a new one is needed only when the nesting
    // goes deeper than before.
    if (FDepth == FFrames.size())
      FFrames.emplace_back();
    FFrames[FDepth++].Container = std::move(AContainer);
    return true;
  }

  // Puts a finished value where it belongs: as the root when nothing is open, as the value of the
  // last key in an object, or at the end of an array.
  bool Add(std::unique_ptr<TJSONValue> AValue) {
    if (FDepth == 0) {
      FRoot = std::move(AValue);
      return true;
    }
    TFrame &frame = FFrames[FDepth - 1];
    if (frame.Container->IsObject())
      frame.Pairs.back().JsonValue = std::move(AValue);
    else
      frame.Items.push_back(std::move(AValue));
    return true;
  }

  std::unique_ptr<TJSONValue> FRoot;
  // Frames below FDepth are open, the innermost at FDepth - 1; those from FDepth on are spare.
  std::vector<TFrame> FFrames;
  size_t FDepth = 0;
  std::string FError;
};

// The lexer's per-character helpers must be inlined into its loops to be fast;
// model/CMakeLists.txt gives this file the inlining limits that does it.
bool SaxParse(std::string_view AText, TJSONTreeBuilder &ABuilder) {
  // By default sax_parse demands the end of input after the value, so "1 2" fails instead of
  // yielding 1.
  return nlohmann::json::sax_parse(AText.begin(), AText.end(), &ABuilder);
}

} // namespace

void AppendJSONString(std::string &AOut, std::string_view AText) {
  AOut.push_back('"');
  size_t i = 0;
  const size_t n = AText.size();
  while (i < n) {
    // Copy runs of plain ASCII in one go; they are the bulk of every document.
    size_t start = i;
    while (i < n) {
      const auto c = static_cast<unsigned char>(AText[i]);
      // 0x7F counts as plain here and is written as it is; the escapes begin at 0x80.
      if (c < 0x20 || c > 0x7F || c == '"' || c == '\\')
        break;
      ++i;
    }
    AOut.append(AText.data() + start, i - start);
    if (i >= n)
      break;
    const auto c = static_cast<unsigned char>(AText[i]);
    if (c == '"' || c == '\\') {
      AOut.push_back('\\');
      AOut.push_back(static_cast<char>(c));
      ++i;
    } else if (c < 0x20) {
      AppendU16Escape(AOut, c);
      ++i;
    } else {
      uint32_t code = 0;
      const size_t len = DecodeUtf8(AText, i, code);
      if (len == 0) {
        // A byte that is not UTF-8 stands for the character of the same value.
        AppendU16Escape(AOut, c);
        ++i;
      } else {
        if (code > 0xFFFF) {
          // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200,
          // give DE00.
          code -= 0x10000;
          AppendU16Escape(AOut, 0xD800 + (code >> 10));
          AppendU16Escape(AOut, 0xDC00 + (code & 0x3FF));
        } else {
          AppendU16Escape(AOut, code);
        }
        i += len;
      }
    }
  }
  AOut.push_back('"');
}

// ---- TJSONValue ----

const std::string &TJSONValue::ValueRef() const {
  // Static because the function returns a reference, and these kinds hold no string of their own
  // to refer to.
  static const std::string trueText("true");
  static const std::string falseText("false");
  static const std::string emptyText;
  switch (FKind) {
  case TJSONValueKind::True:
    return trueText;
  case TJSONValueKind::False:
    return falseText;
  case TJSONValueKind::Number:
    return static_cast<const TJSONNumber *>(this)->Text();
  case TJSONValueKind::String:
    return static_cast<const TJSONString *>(this)->Str();
  default:
    return emptyText;
  }
}

std::string TJSONValue::ToJSON() const {
  std::string out;
  ToJSON(out);
  return out;
}

void TJSONValue::ToJSON(std::string &AOut) const { WriteValue(AOut, *this, 0, 0); }

std::string TJSONValue::Format(int AIndentation) const {
  std::string out;
  // Raised to at least 1, because WriteValue takes 0 as the request for compact text.
  WriteValue(out, *this, AIndentation < 1 ? 1 : AIndentation, 0);
  return out;
}

// Makes a deep copy. For arrays and objects the copy constructors call Clone on each child, so the
// two recurse into each other down the tree.
std::unique_ptr<TJSONValue> TJSONValue::Clone() const {
  switch (FKind) {
  case TJSONValueKind::Null:
    return std::make_unique<TJSONNull>();
  case TJSONValueKind::True:
    return std::make_unique<TJSONBool>(true);
  case TJSONValueKind::False:
    return std::make_unique<TJSONBool>(false);
  case TJSONValueKind::Number:
    return std::make_unique<TJSONNumber>(*static_cast<const TJSONNumber *>(this));
  case TJSONValueKind::String:
    return std::make_unique<TJSONString>(*static_cast<const TJSONString *>(this));
  case TJSONValueKind::Array:
    return std::make_unique<TJSONArray>(*static_cast<const TJSONArray *>(this));
  case TJSONValueKind::Object:
    return std::make_unique<TJSONObject>(*static_cast<const TJSONObject *>(this));
  }
  return std::make_unique<TJSONNull>();
}

bool TJSONValue::SameAs(const TJSONValue &AOther) const {
  if (FKind != AOther.FKind)
    return false;
  switch (FKind) {
  case TJSONValueKind::Number:
  case TJSONValueKind::String:
    // Numbers are compared by their text, not their value: 1.5 and 1.50 are different here.
    return ValueRef() == AOther.ValueRef();
  case TJSONValueKind::Array: {
    const auto &mine = static_cast<const TJSONArray &>(*this);
    const auto &theirs = static_cast<const TJSONArray &>(AOther);
    if (mine.Count() != theirs.Count())
      return false;
    for (size_t i = 0; i < mine.Count(); ++i)
      if (!mine.Items(i).SameAs(theirs.Items(i)))
        return false;
    return true;
  }
  case TJSONValueKind::Object: {
    const auto &mine = static_cast<const TJSONObject &>(*this);
    const auto &theirs = static_cast<const TJSONObject &>(AOther);
    if (mine.Count() != theirs.Count())
      return false;
    // Members are compared position by position, so the same members in another order make two
    // objects different.
    for (size_t i = 0; i < mine.Count(); ++i)
      if (mine.Pairs(i).Key != theirs.Pairs(i).Key ||
          !mine.Pairs(i).JsonValue->SameAs(*theirs.Pairs(i).JsonValue))
        return false;
    return true;
  }
  default:
    // For null, true and false the kind is the whole value, and the kinds already match.
    return true;
  }
}

const TJSONObject &TJSONValue::AsObject() const {
  if (!IsObject())
    throw EJSONInvalidCast();
  return static_cast<const TJSONObject &>(*this);
}

TJSONObject &TJSONValue::AsObject() {
  if (!IsObject())
    throw EJSONInvalidCast();
  return static_cast<TJSONObject &>(*this);
}

const TJSONArray &TJSONValue::AsArray() const {
  if (!IsArray())
    throw EJSONInvalidCast();
  return static_cast<const TJSONArray &>(*this);
}

TJSONArray &TJSONValue::AsArray() {
  if (!IsArray())
    throw EJSONInvalidCast();
  return static_cast<TJSONArray &>(*this);
}

std::unique_ptr<TJSONValue> TJSONValue::ParseJSONValue(std::string_view AText, std::string *AError) {
  TJSONTreeBuilder builder;
  bool ok = false;
  // Handlers can throw, for example when FromText refuses a number; the exception ends here and
  // becomes a null result with a reason, like a syntax error.
  try {
    ok = SaxParse(AText, builder);
  } catch (const std::exception &e) {
    if (AError)
      *AError = e.what();
    return nullptr;
  }
  if (!ok) {
    // A handler may stop the parse without leaving a message, so a general one fills in. On
    // success AError is left untouched.
    if (AError)
      *AError = builder.Error().empty() ? std::string("not a JSON text") : builder.Error();
    return nullptr;
  }
  return builder.TakeRoot();
}

// ---- TJSONNumber ----

TJSONNumber::TJSONNumber(double AValue) : TJSONValue(TJSONValueKind::Number) {
  // Shortest round-trip text of a double fits easily in 64 characters. Negative zero comes out as
  // "-0", which IsNumberText refuses, so it is stored as "0" too.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, AValue);
  FText.assign(buf, res.ptr);
  // JSON has no NaN or infinity; such a value is written as 0.
  if (!IsNumberText(FText))
    FText.assign(1, '0');
}

TJSONNumber TJSONNumber::FromText(std::string AText) {
  // The tagged constructor stores its text unchecked, so this test is what keeps malformed tokens
  // out of the written JSON.
  if (!IsNumberText(AText))
    throw EJSONParseError("Not a JSON number: " + AText);
  return TJSONNumber(TTextTag{}, std::move(AText));
}

namespace {

// For a number token whose value overflowed or underflowed a double: true when
// it is too large (its decimal exponent is positive), false when too small.
bool OverflowsRatherThanUnderflows(std::string_view AText) {
  // Expects a well-formed number token; the sign of the number plays no part in its magnitude.
  size_t i = AText.empty() || AText[0] != '-' ? 0 : 1;
  const size_t intStart = i;
  while (i < AText.size() && AText[i] >= '0' && AText[i] <= '9')
    ++i;
  const size_t intLen = i - intStart;
  int64_t lead; // decimal exponent of the first significant digit, without the exponent part
  if (!(intLen == 1 && AText[intStart] == '0')) {
    // The first digit of an integer part other than 0 sets the exponent: 123.4 has three digits
    // there, so lead is 2.
    lead = static_cast<int64_t>(intLen) - 1;
  } else {
    lead = -1;
    if (i < AText.size() && AText[i] == '.') {
      ++i;
      // Each zero after the point lowers the exponent by one: 0.001 starts at -1 and ends at -3.
      while (i < AText.size() && AText[i] == '0') {
        --lead;
        ++i;
      }
    }
  }
  while (i < AText.size() && AText[i] != 'e' && AText[i] != 'E')
    ++i;
  int64_t exponent = 0;
  if (i < AText.size()) {
    ++i;
    bool negative = false;
    if (i < AText.size() && (AText[i] == '+' || AText[i] == '-'))
      negative = AText[i++] == '-';
    for (; i < AText.size(); ++i)
      if (exponent < 1000000000)
        exponent = exponent * 10 + (AText[i] - '0');
    if (negative)
      exponent = -exponent;
  }
  // 1e400 gives 400 and counts as too large; 1e-400 gives -400 and counts as too small.
  return lead + exponent > 0;
}

} // namespace

bool TJSONNumber::IsNumberText(std::string_view AText) {
  size_t i = 0;
  const size_t n = AText.size();
  auto digit = [&](size_t k) { return k < n && AText[k] >= '0' && AText[k] <= '9'; };
  if (i < n && AText[i] == '-')
    ++i;
  if (!digit(i))
    return false;
  // A leading zero must be the whole integer part: "012" stops at the 1 and fails the end-of-text
  // check below.
  if (AText[i] == '0') {
    ++i;
  } else {
    while (digit(i))
      ++i;
  }
  if (i < n && AText[i] == '.') {
    ++i;
    if (!digit(i))
      return false;
    while (digit(i))
      ++i;
  }
  if (i < n && (AText[i] == 'e' || AText[i] == 'E')) {
    ++i;
    if (i < n && (AText[i] == '+' || AText[i] == '-'))
      ++i;
    if (!digit(i))
      return false;
    while (digit(i))
      ++i;
  }
  if (i != n)
    return false;
  // JSON readers hand "-0" on as the integer 0, so it would not keep its text.
  if (AText == "-0")
    return false;
  // A token too large for a double is refused by JSON readers (ours among
  // them), so it is not a number that can be written.
  double value = 0;
  // Only the error code matters. Out of range is reported for both extremes, so 1e400 is refused
  // while 1e-400 is kept as a valid token.
  const auto result = std::from_chars(AText.data(), AText.data() + n, value);
  return result.ec != std::errc::result_out_of_range || !OverflowsRatherThanUnderflows(AText);
}

// ---- TJSONObject ----

TJSONObject::TJSONObject(const TJSONObject &AOther) : TJSONValue(AOther) {
  FPairs.reserve(AOther.FPairs.size());
  for (const auto &pair : AOther.FPairs)
    FPairs.push_back(TJSONPair{pair.Key, pair.JsonValue->Clone()});
}

TJSONObject &TJSONObject::operator=(const TJSONObject &AOther) {
  // The copy is complete before the old members go, so a failed copy leaves this object unchanged,
  // and AOther may even be a value nested inside it.
  if (this != &AOther) {
    TJSONObject copy(AOther);
    *this = std::move(copy);
  }
  return *this;
}

namespace {

// Readers look up every key of a member list; comparing length and first
// character before the bytes keeps that cheap.
inline bool SameKey(const std::string &AKey, std::string_view AWanted) {
  // The test for an empty AWanted must come before the first characters are compared, since an
  // empty view has none.
  return AKey.size() == AWanted.size() && (AWanted.empty() || AKey[0] == AWanted[0]) &&
         std::memcmp(AKey.data(), AWanted.data(), AWanted.size()) == 0;
}

} // namespace

// Searches from the front, so the first of several equal keys wins. The object keeps ownership;
// adding members does not move the value, but removing or replacing its member ends the pointer's
// life.
const TJSONValue *TJSONObject::GetValue(std::string_view AKey) const {
  for (const auto &pair : FPairs)
    if (SameKey(pair.Key, AKey))
      return pair.JsonValue.get();
  return nullptr;
}

TJSONValue *TJSONObject::GetValue(std::string_view AKey) {
  for (auto &pair : FPairs)
    if (SameKey(pair.Key, AKey))
      return pair.JsonValue.get();
  return nullptr;
}

std::optional<std::string> TJSONObject::GetValueText(std::string_view AKey) const {
  const TJSONValue *value = GetValue(AKey);
  if (!value)
    return std::nullopt;
  // A member holding null gives an empty text, while an absent member gives no text at all.
  return value->Value();
}

const TJSONObject *TJSONObject::GetObject(std::string_view AKey) const {
  const TJSONValue *value = GetValue(AKey);
  // Only an absent member gives nullptr; one that is present but holds JSON null raises like any
  // other wrong kind.
  return value ? &value->AsObject() : nullptr;
}

const TJSONArray *TJSONObject::GetArray(std::string_view AKey) const {
  const TJSONValue *value = GetValue(AKey);
  return value ? &value->AsArray() : nullptr;
}

TJSONObject &TJSONObject::AddPair(std::string AKey, std::unique_ptr<TJSONValue> AValue) {
  // Keeps the rule that a stored JsonValue is never null.
  if (!AValue)
    AValue = std::make_unique<TJSONNull>();
  // Objects of the documents hold about a dozen members; growing from 8 saves
  // most of the reallocations of growing from 1.
  if (FPairs.capacity() == 0)
    FPairs.reserve(8);
  FPairs.push_back(TJSONPair{std::move(AKey), std::move(AValue)});
  return *this;
}

TJSONObject &TJSONObject::AddPair(std::string AKey, std::string AValue) {
  return AddPair(std::move(AKey), std::unique_ptr<TJSONValue>(new TJSONString(std::move(AValue))));
}

// The number is stored as text at once, so NaN and infinity already become 0 here.
TJSONObject &TJSONObject::AddNumber(std::string AKey, double AValue) {
  return AddPair(std::move(AKey), std::unique_ptr<TJSONValue>(new TJSONNumber(AValue)));
}

TJSONObject &TJSONObject::AddBool(std::string AKey, bool AValue) {
  return AddPair(std::move(AKey), std::unique_ptr<TJSONValue>(new TJSONBool(AValue)));
}

TJSONObject &TJSONObject::AddNull(std::string AKey) {
  return AddPair(std::move(AKey), std::unique_ptr<TJSONValue>(new TJSONNull()));
}

// Takes out duplicates too, unlike the lookups, which stop at the first; the other members keep
// their order. Pointers obtained from GetValue for removed members become invalid.
size_t TJSONObject::RemovePair(std::string_view AKey) {
  return std::erase_if(FPairs, [&](const TJSONPair &p) { return p.Key == AKey; });
}

TJSONObject TJSONObject::ParseJSONObject(std::string_view AText) {
  std::string error;
  auto value = TJSONValue::ParseJSONValue(AText, &error);
  if (!value)
    throw EJSONParseError("Invalid JSON text: " + error);
  if (!value->IsObject())
    throw EJSONParseError("JSON text is not an object");
  // The kind was checked above, which makes the cast valid. The members move into the result, and
  // only the emptied root is freed.
  return std::move(static_cast<TJSONObject &>(*value));
}

// ---- TJSONArray ----

TJSONArray::TJSONArray(const TJSONArray &AOther) : TJSONValue(AOther) {
  FItems.reserve(AOther.FItems.size());
  for (const auto &item : AOther.FItems)
    FItems.push_back(item->Clone());
}

TJSONArray &TJSONArray::operator=(const TJSONArray &AOther) {
  if (this != &AOther) {
    // Copy first, then move, as for objects: assigning an array one of its own nested arrays
    // works, because the copy exists before the old items are freed.
    TJSONArray copy(AOther);
    *this = std::move(copy);
  }
  return *this;
}

TJSONArray &TJSONArray::Add(std::unique_ptr<TJSONValue> AValue) {
  // Items dereferences its pointer without a check, so a null pointer must not get into the list.
  if (!AValue)
    AValue = std::make_unique<TJSONNull>();
  FItems.push_back(std::move(AValue));
  return *this;
}

TJSONArray &TJSONArray::Add(std::string AValue) {
  return Add(std::unique_ptr<TJSONValue>(new TJSONString(std::move(AValue))));
}

TJSONArray &TJSONArray::AddBool(bool AValue) {
  return Add(std::unique_ptr<TJSONValue>(new TJSONBool(AValue)));
}

TJSONArray TJSONArray::ParseJSONArray(std::string_view AText) {
  std::string error;
  // Any JSON value parses here, so a text such as {"a":1} gets past the first check and is refused
  // by the kind test.
  auto value = TJSONValue::ParseJSONValue(AText, &error);
  if (!value)
    throw EJSONParseError("Invalid JSON text: " + error);
  if (!value->IsArray())
    throw EJSONParseError("JSON text is not an array");
  return std::move(static_cast<TJSONArray &>(*value));
}
