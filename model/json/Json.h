#pragma once
// JSON documents as the two programs exchange them.
//
// - An object keeps its members in the order they were added or read; a key may
//   occur twice, and looking a key up finds the first occurrence.
// - A number keeps the text it was read with (or written from), so "1.50" stays
//   "1.50" and a process id of 4711 stays 4711.
// - The value text of a value (Value()) is the content of a string, the text of a
//   number, "true" or "false", and the empty text for null, objects and arrays.
// - Asking for an object or an array where another kind of value stands raises
//   EJSONInvalidCast.
// - ToJSON() writes compact text in ASCII only: every character below 32 or above
//   127 as \uXXXX (a surrogate pair beyond the BMP). Format() writes the same
//   values indented.
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// An object or an array was expected and another kind of value stands there.
class EJSONInvalidCast : public std::runtime_error {
public:
  EJSONInvalidCast() : std::runtime_error("invalid cast") {}
};

// A text that is not JSON, or not the kind of JSON document the caller needs.
class EJSONParseError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The deepest nesting of objects and arrays the readers accept: nothing the
// programs exchange nests more than a few levels, and unbounded nesting from
// outside would exhaust the stack when the tree is written or freed.
inline constexpr size_t JSONMaxDepth = 512;

enum class TJSONValueKind : uint8_t { Null, False, True, Number, String, Array, Object };

class TJSONObject;
class TJSONArray;

class TJSONValue {
public:
  virtual ~TJSONValue() = default;

  TJSONValueKind Kind() const { return FKind; }
  bool IsNull() const { return FKind == TJSONValueKind::Null; }
  bool IsNumber() const { return FKind == TJSONValueKind::Number; }
  bool IsString() const { return FKind == TJSONValueKind::String; }
  bool IsArray() const { return FKind == TJSONValueKind::Array; }
  bool IsObject() const { return FKind == TJSONValueKind::Object; }

  // The value text (see the top of this header); ValueRef gives it without a
  // copy, valid as long as the value lives.
  std::string Value() const { return ValueRef(); }
  const std::string &ValueRef() const;
  // Compact ASCII JSON text; the second form appends to AOut.
  std::string ToJSON() const;
  void ToJSON(std::string &AOut) const;
  // The same value laid out over several lines, AIndentation blanks per level,
  // lines separated by "\n" and no line break at the end.
  std::string Format(int AIndentation = 2) const;

  std::unique_ptr<TJSONValue> Clone() const;
  // True when AOther is the same document: the same kinds, texts and members,
  // in the same order.
  bool SameAs(const TJSONValue &AOther) const;

  // EJSONInvalidCast when this value is not an object / not an array.
  const TJSONObject &AsObject() const;
  TJSONObject &AsObject();
  const TJSONArray &AsArray() const;
  TJSONArray &AsArray();

  // Parses one JSON value (surrounding white space allowed); nullptr when the
  // text is not JSON. AError, when given, receives the reason.
  static std::unique_ptr<TJSONValue> ParseJSONValue(std::string_view AText, std::string *AError = nullptr);

protected:
  explicit TJSONValue(TJSONValueKind AKind) : FKind(AKind) {}
  TJSONValue(const TJSONValue &) = default;
  TJSONValue &operator=(const TJSONValue &) = default;
  TJSONValue(TJSONValue &&) = default;
  TJSONValue &operator=(TJSONValue &&) = default;

private:
  TJSONValueKind FKind;
};

class TJSONNull final : public TJSONValue {
public:
  TJSONNull() : TJSONValue(TJSONValueKind::Null) {}
};

class TJSONBool final : public TJSONValue {
public:
  explicit TJSONBool(bool AValue) : TJSONValue(AValue ? TJSONValueKind::True : TJSONValueKind::False) {}
};

class TJSONString final : public TJSONValue {
public:
  TJSONString() : TJSONValue(TJSONValueKind::String) {}
  explicit TJSONString(std::string AValue) : TJSONValue(TJSONValueKind::String), FValue(std::move(AValue)) {}
  explicit TJSONString(std::string_view AValue) : TJSONString(std::string(AValue)) {}
  explicit TJSONString(const char *AValue) : TJSONString(std::string(AValue ? AValue : "")) {}
  const std::string &Str() const { return FValue; }

private:
  std::string FValue;
};

class TJSONNumber final : public TJSONValue {
public:
  template <std::integral T>
  requires(!std::same_as<T, bool>) explicit TJSONNumber(T AValue)
      : TJSONValue(TJSONValueKind::Number), FText(std::to_string(AValue)) {}
  // Shortest text that reads back as the same double.
  explicit TJSONNumber(double AValue);
  // A number written with exactly this text. Raises EJSONParseError when the
  // text is not a JSON number token (see IsNumberText).
  static TJSONNumber FromText(std::string AText);
  // True for a JSON number token, -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?,
  // that reads back with the same text: not "-0" (read as 0) and not too large
  // for a double (JSON readers refuse those).
  static bool IsNumberText(std::string_view AText);

  const std::string &Text() const { return FText; }

private:
  struct TTextTag {};
  TJSONNumber(TTextTag, std::string AText) : TJSONValue(TJSONValueKind::Number), FText(std::move(AText)) {}
  std::string FText;
};

struct TJSONPair {
  std::string Key;
  std::unique_ptr<TJSONValue> JsonValue;
};

template <class T>
concept JSONValueType = std::derived_from<std::remove_cvref_t<T>, TJSONValue>;

class TJSONObject final : public TJSONValue {
public:
  TJSONObject() : TJSONValue(TJSONValueKind::Object) {}
  TJSONObject(const TJSONObject &AOther);
  TJSONObject &operator=(const TJSONObject &AOther);
  TJSONObject(TJSONObject &&) = default;
  TJSONObject &operator=(TJSONObject &&) = default;

  size_t Count() const { return FPairs.size(); }
  const TJSONPair &Pairs(size_t AIndex) const { return FPairs.at(AIndex); }
  std::vector<TJSONPair>::const_iterator begin() const { return FPairs.begin(); }
  std::vector<TJSONPair>::const_iterator end() const { return FPairs.end(); }

  // The value of the first member named AKey (exact match), nullptr when absent.
  const TJSONValue *GetValue(std::string_view AKey) const;
  TJSONValue *GetValue(std::string_view AKey);
  // The value text of the first member named AKey, nothing when absent.
  std::optional<std::string> GetValueText(std::string_view AKey) const;
  // The first member named AKey as an object / array: nullptr when absent,
  // EJSONInvalidCast when it is another kind of value.
  const TJSONObject *GetObject(std::string_view AKey) const;
  const TJSONArray *GetArray(std::string_view AKey) const;

  // Appends a member (an existing member of the same name stays first).
  TJSONObject &AddPair(std::string AKey, std::unique_ptr<TJSONValue> AValue);
  template <JSONValueType T> TJSONObject &AddPair(std::string AKey, T &&AValue) {
    return AddPair(std::move(AKey),
                   std::unique_ptr<TJSONValue>(new std::remove_cvref_t<T>(std::forward<T>(AValue))));
  }
  // A string member.
  TJSONObject &AddPair(std::string AKey, std::string AValue);
  TJSONObject &AddPair(std::string AKey, std::string_view AValue) {
    return AddPair(std::move(AKey), std::string(AValue));
  }
  TJSONObject &AddPair(std::string AKey, const char *AValue) {
    return AddPair(std::move(AKey), std::string(AValue ? AValue : ""));
  }
  // Number, Boolean and null members.
  template <std::integral T>
  requires(!std::same_as<T, bool>) TJSONObject &AddNumber(std::string AKey, T AValue) {
    return AddPair(std::move(AKey), std::unique_ptr<TJSONValue>(new TJSONNumber(AValue)));
  }
  TJSONObject &AddNumber(std::string AKey, double AValue);
  TJSONObject &AddBool(std::string AKey, bool AValue);
  TJSONObject &AddNull(std::string AKey);

  // Room for ACount members without reallocating.
  void Reserve(size_t ACount) { FPairs.reserve(ACount); }
  // Removes every member named AKey; returns how many went.
  size_t RemovePair(std::string_view AKey);
  void Clear() { FPairs.clear(); }

  // Parses a text that must hold one JSON object; EJSONParseError otherwise.
  static TJSONObject ParseJSONObject(std::string_view AText);

private:
  std::vector<TJSONPair> FPairs;
};

class TJSONArray final : public TJSONValue {
public:
  TJSONArray() : TJSONValue(TJSONValueKind::Array) {}
  TJSONArray(const TJSONArray &AOther);
  TJSONArray &operator=(const TJSONArray &AOther);
  TJSONArray(TJSONArray &&) = default;
  TJSONArray &operator=(TJSONArray &&) = default;

  size_t Count() const { return FItems.size(); }
  const TJSONValue &Items(size_t AIndex) const { return *FItems.at(AIndex); }
  TJSONValue &Items(size_t AIndex) { return *FItems.at(AIndex); }
  const TJSONValue &operator[](size_t AIndex) const { return Items(AIndex); }

  TJSONArray &Add(std::unique_ptr<TJSONValue> AValue);
  template <JSONValueType T> TJSONArray &Add(T &&AValue) {
    return Add(std::unique_ptr<TJSONValue>(new std::remove_cvref_t<T>(std::forward<T>(AValue))));
  }
  TJSONArray &Add(std::string AValue);
  TJSONArray &Add(const char *AValue) { return Add(std::string(AValue ? AValue : "")); }
  template <std::integral T>
  requires(!std::same_as<T, bool>) TJSONArray &AddNumber(T AValue) {
    return Add(std::unique_ptr<TJSONValue>(new TJSONNumber(AValue)));
  }
  TJSONArray &AddBool(bool AValue);
  void Reserve(size_t ACount) { FItems.reserve(ACount); }
  void Clear() { FItems.clear(); }

  // Parses a text that must hold one JSON array; EJSONParseError otherwise.
  static TJSONArray ParseJSONArray(std::string_view AText);

private:
  std::vector<std::unique_ptr<TJSONValue>> FItems;
};

// Appends AText as a quoted JSON string in ASCII only (the compact writer's form).
void AppendJSONString(std::string &AOut, std::string_view AText);
