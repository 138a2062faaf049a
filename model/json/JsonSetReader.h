#pragma once
// Reads a JSON document that carries one large array (a message set's
// "messageSet", a batch's "messages") without building the tree of that array:
// its elements are built one at a time, as the caller asks for them, so a set of
// a hundred thousand messages never stands in memory as one tree.
//
// What it reads is exactly what TJSONValue::ParseJSONValue reads: the same texts
// are accepted, with the same members in the same order (a key that occurs twice
// is kept twice, and a lookup finds the first), numbers with their text, and a
// refused text gives the same reason. The fast reader hands every text it cannot
// settle that exactly to the tree reader: one it refuses, one with a fraction or
// an exponent (whose text it does not keep), a surrogate escape, a byte-order
// mark, or nesting deeper than the tree reader allows.
#include "model/json/Json.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class TJSONDomObjectView;

class TJSONSetReader {
public:
  TJSONSetReader();
  ~TJSONSetReader();
  TJSONSetReader(const TJSONSetReader &) = delete;
  TJSONSetReader &operator=(const TJSONSetReader &) = delete;

  // The bytes beyond a text's end that the fast reader may read (never use):
  // a text with that much room after it is parsed where it lies, any other is
  // copied first. A request body read with this room spares a copy of its size.
  static constexpr size_t KReadPadding = 64;
  // The room after the text a string holds, for ARoomAfter.
  static size_t RoomAfter(const std::string &AText) { return AText.capacity() - AText.size(); }

  // Reads AText. AArrayKey names the member of the top-level object whose array
  // is read element by element. False when the text is not JSON; AError, when
  // given, then receives the reason. ARoomAfter: the bytes after AText's end
  // that are the caller's memory and may be read.
  bool Read(std::string_view AText, std::string_view AArrayKey, std::string *AError = nullptr,
            size_t ARoomAfter = 0);
  // The same for a text that must hold an object: raises the EJSONParseError
  // TJSONObject::ParseJSONObject raises, and returns Root() as an object.
  const TJSONObject &ReadObject(std::string_view AText, std::string_view AArrayKey, size_t ARoomAfter = 0);

  // The document read. When it is an object whose first member named AArrayKey
  // holds an array, that array stands empty here: its elements are Count() and
  // Element().
  const TJSONValue &Root() const;
  size_t Count() const;
  // Element AIndex, built as the tree reader builds it; the reference holds
  // until the next call.
  const TJSONValue &Element(size_t AIndex);
  // What Element(AIndex).AsObject().GetArray(AKey)->Count() gives, without
  // building the element: 0 when the element is not an object or has no member
  // AKey, EJSONInvalidCast when that member is not an array.
  size_t ArrayCountOf(size_t AIndex, std::string_view AKey) const;
  // When the fast reader settled the text and element AIndex is an object: sets
  // AObject to a view of it in the parsed document (JsonDomObjectView.h), valid
  // until the next Read, and returns true, so a reader of fields can skip
  // building the element. False otherwise: Element(AIndex) then gives it.
  bool FastObject(size_t AIndex, TJSONDomObjectView &AObject) const;

  // The whole document, elements in place, as the tree reader reads it.
  std::unique_ptr<TJSONValue> WholeTree();

  // True when the fast reader settled the text, false when the tree reader did.
  bool Fast() const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};
