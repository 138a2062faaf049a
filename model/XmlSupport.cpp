#include "model/XmlSupport.h"

#include "foundation/Format.h"
#include "foundation/MarkupEscape.h"

#include <algorithm>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace xmlsupport {

namespace {

// XML has no way to carry a NUL character, and a reader would cut the value
// short at it: such a value is refused instead of being written truncated.
[[noreturn]] void RaiseNul(const char *AWhere) {
  throw std::runtime_error(Format("\"%s\" holds a NUL character, which an XML file cannot carry", AWhere));
}

// The value as the document holds it: escaped, control characters included.
std::string Escape(std::string_view AValue, TMarkupPlace APlace, const char *AWhere) {
  if (AValue.find('\0') != std::string_view::npos)
    RaiseNul(AWhere);
  return EscapeMarkup(AValue, APlace, true);
}

} // namespace

void AddDeclaration(pugi::xml_document &ADoc) {
  pugi::xml_node decl = ADoc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "utf-8";
}

void SetAttribute(pugi::xml_node ANode, const char *AName, std::string_view AValue) {
  const std::string escaped = Escape(AValue, TMarkupPlace::Attribute, AName);
  ANode.append_attribute(AName).set_value(escaped.c_str());
}

void SetText(pugi::xml_node ANode, std::string_view AValue) {
  if (AValue.empty())
    return;
  const std::string escaped = Escape(AValue, TMarkupPlace::Text, ANode.name());
  ANode.append_child(pugi::node_pcdata).set_value(escaped.c_str());
}

void Save(const pugi::xml_document &ADoc, std::ostream &AStream) {
  ADoc.save(AStream, "  ", pugi::format_indent | pugi::format_no_escapes, pugi::encoding_utf8);
}

std::string SaveToString(const pugi::xml_document &ADoc) {
  std::ostringstream out;
  Save(ADoc, out);
  return out.str();
}

void Load(pugi::xml_document &ADoc, std::string_view ABytes) {
  // Whitespace-only text is kept when it is an element's only content, so a
  // message text of blanks survives; indentation between elements is dropped.
  const unsigned int options = pugi::parse_default | pugi::parse_doctype | pugi::parse_ws_pcdata_single;
  const pugi::xml_parse_result result =
      ADoc.load_buffer(ABytes.data(), ABytes.size(), options, pugi::encoding_auto);
  if (!result) {
    // The place as an editor shows it; offsets past a UTF-16 document's first
    // bytes count the parser's converted copy, so those keep the offset.
    const size_t offset = static_cast<size_t>(std::max<ptrdiff_t>(result.offset, 0));
    if (result.encoding == pugi::encoding_utf8 && offset <= ABytes.size()) {
      const std::string_view before = ABytes.substr(0, offset);
      const size_t lineStart = before.rfind('\n');
      const int line = 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'));
      const int column =
          static_cast<int>(offset - (lineStart == std::string_view::npos ? 0 : lineStart + 1)) + 1;
      throw std::runtime_error(Format("XML parse error at line %d, column %d: %s", line, column,
                                      std::string(result.description())));
    }
    throw std::runtime_error(
        Format("XML parse error: %s at offset %d", result.description(), static_cast<int>(result.offset)));
  }
  for (pugi::xml_node child : ADoc.children())
    if (child.type() == pugi::node_doctype) {
      ADoc.reset();
      throw std::runtime_error("XML documents with a DOCTYPE are not accepted");
    }
}

void Load(pugi::xml_document &ADoc, std::istream &AStream) {
  const std::string bytes((std::istreambuf_iterator<char>(AStream)), std::istreambuf_iterator<char>());
  Load(ADoc, bytes);
}

pugi::xml_node DocumentElement(const pugi::xml_document &ADoc) { return ADoc.document_element(); }

std::string ElementText(pugi::xml_node ANode) {
  std::string text;
  for (pugi::xml_node child : ANode.children()) {
    switch (child.type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata:
      text += child.value();
      break;
    case pugi::node_element:
      throw std::runtime_error(
          Format("The element \"%s\" holds child elements where text was expected", ANode.name()));
    default:
      break;
    }
  }
  return text;
}

} // namespace xmlsupport
