#pragma once
// An object view (JsonObjectView.h) over an object of a document the set
// reader's fast reader parsed and settled: members in order, a key that occurs
// twice kept twice, every number an integer. Only sources of the model include
// this header: simdjson stays out of the headers others see.
#include "model/json/JsonObjectView.h"

#include <simdjson.h>

#include <charconv>
#include <cstdint>
#include <string_view>

class TJSONDomObjectView {
public:
  // A member's value; a default-constructed one stands for an absent member.
  class TMember {
  public:
    TMember() = default;
    explicit TMember(simdjson::dom::element AValue) : FValue(AValue), FPresent(true) {}
    explicit operator bool() const { return FPresent; }
    simdjson::dom::element Value() const { return FValue; }

  private:
    simdjson::dom::element FValue;
    bool FPresent = false;
  };

  // A value text: a string's content in the document, or a number's digits
  // held here.
  class TText {
  public:
    explicit TText(std::string_view AText) : FText(AText) {}
    template <class T> explicit TText(T ANumber) {
      FDigitCount =
          static_cast<size_t>(std::to_chars(FDigits, FDigits + sizeof FDigits, ANumber).ptr - FDigits);
    }
    operator std::string_view() const { return FDigitCount ? std::string_view(FDigits, FDigitCount) : FText; }

  private:
    std::string_view FText;
    char FDigits[24];
    size_t FDigitCount = 0;
  };

  TJSONDomObjectView() = default;
  explicit TJSONDomObjectView(simdjson::dom::object AObject) : FObject(AObject) {}

  template <class F> void ForEachMember(F &&AVisit) const {
    for (simdjson::dom::key_value_pair member : FObject)
      if (!AVisit(member.key, TMember(member.value)))
        return;
  }

  // What the tree's ValueRef gives for the value the tree reader builds of it.
  static TText Text(const TMember &AValue) {
    const simdjson::dom::element value = AValue.Value();
    switch (value.type()) {
    case simdjson::dom::element_type::STRING:
      return TText(value.get_string().value_unsafe());
    case simdjson::dom::element_type::INT64:
      return TText(value.get_int64().value_unsafe());
    case simdjson::dom::element_type::UINT64:
      return TText(value.get_uint64().value_unsafe());
    case simdjson::dom::element_type::BOOL:
      return TText(std::string_view(value.get_bool().value_unsafe() ? "true" : "false"));
    default:
      // null, arrays and objects have the empty text; a document with a
      // fraction or an exponent never gets here (the tree reader reads it).
      return TText(std::string_view());
    }
  }

  static bool IsContainer(const TMember &AValue) {
    const simdjson::dom::element_type type = AValue.Value().type();
    return type == simdjson::dom::element_type::ARRAY || type == simdjson::dom::element_type::OBJECT;
  }

  static bool IsNull(const TMember &AValue) {
    return AValue.Value().type() == simdjson::dom::element_type::NULL_VALUE;
  }

  template <class F> static void ForEachObjectIn(const TMember &AValue, F &&AVisit) {
    simdjson::dom::array array;
    if (AValue.Value().get(array) != simdjson::SUCCESS)
      throw EJSONInvalidCast();
    for (simdjson::dom::element item : array) {
      simdjson::dom::object object;
      if (item.get(object) != simdjson::SUCCESS)
        throw EJSONInvalidCast();
      AVisit(TJSONDomObjectView(object));
    }
  }

private:
  simdjson::dom::object FObject;
};
