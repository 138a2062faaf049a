/*
 * Lays out a JSON value as list items by recursion: values hand objects to the pair writer and
 * arrays to the array writer, and both come back for what they hold. Items carry no line ends
 * until they are joined.
 */
#include "manager/services/JsonUtils.h"
#include "foundation/AsciiText.h"

#include "foundation/Utilities.h"
#include "model/json/Json.h"

namespace {

std::string Indent(int level) { return std::string(level > 0 ? static_cast<size_t>(level) * 2 : 0, ' '); }

} // namespace

void WriteIndentedJson(const TJSONValue &value, std::vector<std::string> &list, int level) {
  if (value.IsObject()) {
    const TJSONObject &object = value.AsObject();
    list.emplace_back("{");
    for (size_t i = 0; i < object.Count(); ++i)
      WriteIndentedPair(object.Pairs(i), list, i + 1 == object.Count(), level);
    list.emplace_back("}");
  } else if (value.IsArray()) {
    // A top-level array written at level 2 thus has its brackets at level 3, six blanks, and plain
    // elements at level 4, eight blanks.
    WriteIndentedArray(value.AsArray(), list, level + 1);
  } else {
    list.push_back(Indent(level) + value.ToJSON());
  }
}

void WriteIndentedPair(const TJSONPair &pair, std::vector<std::string> &list, bool isLast, int level) {
  // The value is collected apart and joined, so the pair adds exactly one item to list, however
  // many lines the value takes.
  std::vector<std::string> inner;
  if (pair.JsonValue)
    WriteIndentedJson(*pair.JsonValue, inner, level);
  else
    inner.emplace_back("null");
  std::string key;
  AppendJSONString(key, pair.Key);
  std::string item = Indent(level) + key + " : " + TrimBlanks(JoinIndentedLines(inner));
  if (!isLast)
    item += ",";
  list.push_back(std::move(item));
}

void WriteIndentedArray(const TJSONArray &array, std::vector<std::string> &list, int level) {
  list.push_back(Indent(level) + "[");
  for (size_t i = 0; i < array.Count(); ++i) {
    WriteIndentedJson(array.Items(i), list, level + 1);
    // Each element adds at least one item, so back() is its last: the value itself, or the closing
    // bracket or brace.
    if (i + 1 < array.Count())
      list.back() += ",";
  }
  list.push_back(Indent(level) + "]");
}

std::string JoinIndentedLines(const std::vector<std::string> &list) {
  std::string text;
  for (const auto &item : list) {
    text += item;
    text += "\r\n";
  }
  return text;
}

std::string IndentedJsonText(const TJSONValue &value) {
  std::vector<std::string> list;
  WriteIndentedJson(value, list, 2);
  return JoinIndentedLines(list);
}
