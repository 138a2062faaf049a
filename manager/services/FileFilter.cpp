/*
 * Translates a chooser filter by splitting it at each '|', looking up the labels at even positions
 * in the string table, and joining everything in the old order. Patterns pass through unchanged,
 * so the result has as many parts as the English text.
 */
#include "manager/services/FileFilter.h"

#include "manager/services/StringTable.h"

#include <vector>

namespace {

// The string-table row of each description the English filters use.
int RowOf(std::string_view ADescription) {
  // The match is exact and case-sensitive, so "JSON Files" and "Json Files" each need an entry; 0
  // means no row and leaves the label in English.
  static const struct {
    std::string_view English;
    int Row;
  } rows[] = {{"Xml Files", 472},  {"JSON Files", 473}, {"Json Files", 473}, {"BSD Syslog File", 474},
              {"IETF Files", 475}, {"Text Files", 476}, {"Log Files", 477},  {"All Files", 478}};
  for (const auto &row : rows)
    if (row.English == ADescription)
      return row.Row;
  return 0;
}

// Empty parts are kept, since the position tells labels from patterns: "a||b" gives three parts.
// The views point into AText.
std::vector<std::string_view> Split(std::string_view AText) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t bar = AText.find('|', start);
    parts.push_back(
        AText.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos)
      return parts;
    start = bar + 1;
  }
}

// A label in the language: its description translated, " (pattern)" kept.
std::string Label(int ALanguageID, std::string_view AEnglish) {
  // "Xml Files (*.xml)" looks up "Xml Files", row 472, and gets " (*.xml)" back at the end.
  // Without a bracket, as in "Text Files", substr up to npos takes the whole label.
  const size_t bracket = AEnglish.find(" (");
  const std::string_view description = AEnglish.substr(0, bracket);
  const int row = RowOf(description);
  if (ALanguageID == 1 || row == 0)
    return std::string(AEnglish);
  std::string label = TStringTable::RowOr(ALanguageID, row, std::string(description));
  if (bracket != std::string_view::npos)
    label += AEnglish.substr(bracket);
  return label;
}

} // namespace

std::string FileFilter(int ALanguageID, std::string_view AEnglish) {
  const std::vector<std::string_view> parts = Split(AEnglish);
  std::string filter;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0)
      filter += '|';
    // Labels and patterns alternate; only the labels are words.
    filter += i % 2 == 0 ? Label(ALanguageID, parts[i]) : std::string(parts[i]);
  }
  return filter;
}
