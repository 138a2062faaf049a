#pragma once
// The filters of the file choosers, in the window's language. A filter is
// written once, in English, as TFileChoice takes it ("Xml Files (*.xml)|*.xml|
// ..."); each label's description comes from the string table in the chosen
// language, and its pattern in brackets stays as the English label has it.
#include <string>
#include <string_view>

// The message files' choosers, the exported JSON documents' and the log's.
inline constexpr const char *MessageOpenFilter =
    "Xml Files (*.xml)|*.xml|JSON Files (*.json)|*.json|BSD Syslog File (*.bsd)|*.bsd|"
    "IETF Files (*.ietf)|*.ietf|Text Files|*.txt|All Files (*.*)|*.*";
inline constexpr const char *MessageSaveFilter =
    "Xml Files (*.xml)|*.xml|BSD Syslog File (*.bsd)|*.bsd|IETF Files (*.ietf)|*.ietf|"
    "Json Files (*.json)|*.json|Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
inline constexpr const char *JsonFilter = "Json Files (*.json)|*.json|All Files (*.*)|*.*";
inline constexpr const char *LogFilter = "Log Files (*.log)|*.log|All Files (*.*)|*.*";

// AEnglish in language ALanguageID: English (and any label the table has no
// row for) as it stands.
std::string FileFilter(int ALanguageID, std::string_view AEnglish);
