/*
 * Turns the text table built into the program into a map from id to text and looks rows up in it.
 * Parse runs once, on the first lookup, and refuses a malformed table by throwing; later lookups
 * share the resulting map, which is not changed again. A missing row reads as empty text, and
 * RowOr is the variant that puts a default in its place.
 */
#include "manager/services/StringTable.h"

#include "foundation/Format.h"
#include "foundation/Utilities.h"

#include <cstddef>
#include <stdexcept>

extern const unsigned char QuendrelStringTableData[];
extern const std::size_t QuendrelStringTableDataSize;

std::map<int, std::string> TStringTable::Parse(std::string_view text) {
  std::map<int, std::string> rows;
  int language = 0;
  int lineNo = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos)
      eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    // Steps past the line feed; for a last line without one, pos ends beyond the size and the loop
    // stops.
    pos = eol + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (line.empty() || line.front() == '#')
      continue;
    auto fail = [&](const char *why) {
      throw std::runtime_error(Format("String table line %d: %s", lineNo, why));
    };
    if (line.front() == '[') {
      size_t close = line.find(']');
      if (close == std::string_view::npos || !TUtilities::TryStrToInt(line.substr(1, close - 1), language) ||
          language < 1 || language > 9)
        fail("bad language header");
      continue;
    }
    size_t tab = line.find('\t');
    int n = 0;
    if (tab == std::string_view::npos || !TUtilities::TryStrToInt(line.substr(0, tab), n))
      fail("expected a row number, a tab and the text");
    if (language == 0)
      fail("row before the first language header");
    if (n < 1 || n > 9999)
      fail("row number outside 1..9999");
    // Row 228 under "[2]" gets id 20228. The limit of 9999 keeps a row out of the next language's
    // ids, and emplace reports a duplicate instead of replacing the first text.
    if (!rows.emplace(language * 10000 + n, std::string(line.substr(tab + 1))).second)
      fail("row given twice");
  }
  return rows;
}

const std::map<int, std::string> &TStringTable::Rows() {
  static const std::map<int, std::string> rows = Parse(
      std::string_view(reinterpret_cast<const char *>(QuendrelStringTableData), QuendrelStringTableDataSize));
  return rows;
}

std::string TStringTable::LoadString(int id) {
  const auto &rows = Rows();
  auto it = rows.find(id);
  return it == rows.end() ? std::string() : it->second;
}

std::string TStringTable::Row(int languageId, int n) {
  // Without this check row 10001 of language 1 would read id 20001, which is row 1 of language 2.
  if (languageId < 1 || n < 1 || n > 9999)
    return std::string();
  return LoadString(languageId * 10000 + n);
}

std::string TStringTable::RowOr(int languageId, int n, std::string_view english) {
  std::string row = Row(languageId, n);
  return row.empty() ? std::string(english) : row;
}

std::string TStringTable::CountRow(int languageId, int count, int one, int many) {
  return Row(languageId, count == 1 ? one : many);
}
