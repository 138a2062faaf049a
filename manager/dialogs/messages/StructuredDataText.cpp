#include "manager/dialogs/messages/StructuredDataText.h"
#include "foundation/AsciiText.h"

#include "foundation/Utilities.h"

#include <cstdint>
#include <limits>

namespace {

bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= ' '; }

// A private enterprise number as the element keeps it: decimal digits without
// a leading zero, within the element's 32-bit field, so that it is written back
// exactly as typed.
bool IsEnterpriseNumber(std::string_view text) {
  if (text.empty() || text.size() > 10 || text.front() == '0')
    return false;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
    value = value * 10 + (c - '0');
  }
  return value <= std::numeric_limits<int32_t>::max();
}

} // namespace

bool IsSDID(std::string_view text) {
  if (!TStructuredData::IsSDName(text))
    return false;
  const size_t at = text.find('@');
  if (at == std::string_view::npos)
    return true;
  return at > 0 && IsEnterpriseNumber(text.substr(at + 1));
}

TStructuredDataCheck ElementFromTexts(const std::string &id, const std::string &pairs,
                                      TStructuredData &element) {
  using TKind = TStructuredDataCheck::TKind;
  const std::string idText = TrimBlanks(id);
  if (idText.empty())
    return {TKind::NoID, {}};
  if (!IsSDID(idText))
    return {TKind::BadID, idText};

  const std::string text = TrimBlanks(pairs);
  if (text.empty())
    return {TKind::NoPairs, {}};
  TStructuredData read;
  read.SetID(idText);
  size_t p = 0;
  const size_t n = text.size();
  while (p < n) {
    if (IsSeparator(text[p])) {
      ++p;
      continue;
    }
    const size_t start = p;
    while (p < n && !IsSeparator(text[p]) && text[p] != '=')
      ++p;
    if (p == n || text[p] != '=' || p == start) {
      // A word without "=", or "=" without a name in front of it.
      while (p < n && !IsSeparator(text[p]))
        ++p;
      return {TKind::NotAPair, text.substr(start, p - start)};
    }
    const std::string name = text.substr(start, p - start);
    if (!TStructuredData::IsSDName(name))
      return {TKind::BadName, name};
    ++p; // '='
    if (p == n || text[p] != '"') {
      while (p < n && !IsSeparator(text[p]))
        ++p;
      return {TKind::NotAPair, text.substr(start, p - start)};
    }
    ++p; // opening quote
    std::string value;
    bool closed = false;
    while (p < n) {
      const char c = text[p];
      if (c == '\\' && p + 1 < n && (text[p + 1] == '"' || text[p + 1] == '\\' || text[p + 1] == ']')) {
        value.push_back(text[p + 1]);
        p += 2;
      } else if (c == '"') {
        ++p;
        closed = true;
        break;
      } else {
        value.push_back(c);
        ++p;
      }
    }
    if (!closed)
      return {TKind::Unclosed, name};
    if (p < n && !IsSeparator(text[p]))
      return {TKind::UnescapedQuote, name};
    read.AddDataPair(name, value);
  }
  element = read;
  return {};
}

std::string PairsText(const TStructuredData &element) {
  std::string text;
  for (int i = 0; i < element.Count(); ++i) {
    if (i > 0)
      text += ' ';
    text += element.GetParamName(i);
    text += "=\"";
    for (char c : element.GetParamValue(i)) {
      if (c == '"' || c == '\\')
        text += '\\';
      text += c;
    }
    text += '"';
  }
  return text;
}
