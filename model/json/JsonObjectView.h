#pragma once
// Object views: what a reader of fields needs of a JSON object, so that one
// reader serves a TJSONObject of the tree and an object as the set reader's
// fast reader holds it in the parsed document (JsonDomObjectView.h).
//
// A view type V offers:
// - V::TMember, the value of a member: default-constructed it stands for an
//   absent member and tests false, a found one tests true;
// - ForEachMember(AVisit), which calls AVisit(key, member) for the members in
//   order until AVisit returns false;
// - V::Text(member), its value text as TJSONValue::ValueRef gives it: something
//   that converts to std::string_view and lives to the end of the expression;
// - V::IsContainer(member), true for an array or an object, which have no
//   value text (Text gives the empty text for them, as for null);
// - V::IsNull(member), true for null;
// - V::ForEachObjectIn(member, AVisit), which calls AVisit(view) for every
//   element of an array, raising EJSONInvalidCast where AsArray() and AsObject()
//   would (not an array; an element that is not an object), after the elements
//   before it were visited.
#include "foundation/AsciiText.h"
#include "model/json/Json.h"

#include <array>
#include <string>
#include <string_view>

class TJSONTreeObjectView {
public:
  using TMember = const TJSONValue *;

  explicit TJSONTreeObjectView(const TJSONObject &AObject) : FObject(AObject) {}

  template <class F> void ForEachMember(F &&AVisit) const {
    for (const auto &pair : FObject)
      if (!AVisit(std::string_view(pair.Key), static_cast<TMember>(pair.JsonValue.get())))
        return;
  }

  static const std::string &Text(TMember AValue) { return AValue->ValueRef(); }

  static bool IsContainer(TMember AValue) { return AValue->IsArray() || AValue->IsObject(); }

  static bool IsNull(TMember AValue) { return AValue->IsNull(); }

  template <class F> static void ForEachObjectIn(TMember AValue, F &&AVisit) {
    const TJSONArray &array = AValue->AsArray();
    for (size_t i = 0; i < array.Count(); ++i)
      AVisit(TJSONTreeObjectView(array.Items(i).AsObject()));
  }

private:
  const TJSONObject &FObject;
};

// The value of the first member named by each of AKeys (absent when there is
// none), found in one pass over the members: a message set holds thousands of
// objects, and looking every key up on its own scans each object a dozen times.
// The objects this program writes hold their keys in the order of AKeys, so the
// key after the last one found is tried first.
template <class TView, size_t N>
std::array<typename TView::TMember, N> FindMembers(const TView &AObject,
                                                   const std::array<std::string_view, N> &AKeys) {
  std::array<typename TView::TMember, N> found{};
  std::array<bool, N> seen{};
  size_t missing = N;
  size_t expected = 0;
  AObject.ForEachMember([&](std::string_view AKey, const typename TView::TMember &AValue) {
    size_t hit = N;
    if (expected < N && !seen[expected] && EqualsShortText(AKey, AKeys[expected])) {
      hit = expected;
    } else {
      for (size_t k = 0; k < N; ++k)
        if (!seen[k] && EqualsShortText(AKey, AKeys[k])) {
          hit = k;
          break;
        }
    }
    if (hit == N)
      return true;
    found[hit] = AValue;
    seen[hit] = true;
    expected = hit + 1;
    return --missing != 0;
  });
  return found;
}
