#pragma once
// The filters of the file choosers, in the window's language: each entry is a
// kind of file's description from the string table with its pattern
// ("Xml Files (*.xml)|*.xml"), entries joined by "|" as TFileChoice takes them.
#include <initializer_list>
#include <string>

enum class TFileKind { Xml, Json, Bsd, Ietf, Text, Log, All };

// The filter of these kinds, in this order, in language ALanguageID (English
// outside 1..5).
std::string FileFilter(int ALanguageID, std::initializer_list<TFileKind> AKinds);
