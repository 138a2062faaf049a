#include "manager/services/FileFilter.h"

#include "manager/services/StringTable.h"

namespace {

struct TKindText {
  int Row;
  const char *English;
  const char *Pattern;
};

TKindText TextOf(TFileKind AKind) {
  switch (AKind) {
  case TFileKind::Xml:
    return {472, "Xml Files", "*.xml"};
  case TFileKind::Json:
    return {473, "JSON Files", "*.json"};
  case TFileKind::Bsd:
    return {474, "BSD Syslog Files", "*.bsd"};
  case TFileKind::Ietf:
    return {475, "IETF Files", "*.ietf"};
  case TFileKind::Text:
    return {476, "Text Files", "*.txt"};
  case TFileKind::Log:
    return {477, "Log Files", "*.log"};
  case TFileKind::All:
    break;
  }
  return {478, "All Files", "*.*"};
}

} // namespace

std::string FileFilter(int ALanguageID, std::initializer_list<TFileKind> AKinds) {
  std::string filter;
  for (TFileKind kind : AKinds) {
    const TKindText text = TextOf(kind);
    if (!filter.empty())
      filter += '|';
    filter += TStringTable::RowOr(ALanguageID, text.Row, text.English);
    filter += " (";
    filter += text.Pattern;
    filter += ")|";
    filter += text.Pattern;
  }
  return filter;
}
