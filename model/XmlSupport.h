#pragma once
// How the model's XML files are read and written (message files, the engine
// configuration): UTF-8 with the declaration, two blanks per level, and texts
// escaped so that tabs, carriage returns and line feeds survive a round trip.
// The model's files and the engine's cron index use it; public headers never include it.
#include <pugixml.hpp>

#include <iosfwd>
#include <string>
#include <string_view>

namespace xmlsupport {

// A document holding the declaration version "1.0", encoding "utf-8".
void AddDeclaration(pugi::xml_document &ADoc);

// Sets an attribute or the text of an element. The document is saved without
// pugixml's own escaping, so every value goes in through these two. A value
// holding a NUL character raises: XML cannot carry it.
void SetAttribute(pugi::xml_node ANode, const char *AName, std::string_view AValue);
void SetText(pugi::xml_node ANode, std::string_view AValue);

void Save(const pugi::xml_document &ADoc, std::ostream &AStream);
std::string SaveToString(const pugi::xml_document &ADoc);

// Parses a whole document; raises with the parser's description on malformed
// input and refuses documents that carry a DOCTYPE (no DTDs, no entities).
void Load(pugi::xml_document &ADoc, std::string_view ABytes);
void Load(pugi::xml_document &ADoc, std::istream &AStream);

// The document element (first element child of the document), or null.
pugi::xml_node DocumentElement(const pugi::xml_document &ADoc);

// The text held by an element: its text and CDATA children joined. Raises when
// the element holds child elements.
std::string ElementText(pugi::xml_node ANode);

} // namespace xmlsupport
