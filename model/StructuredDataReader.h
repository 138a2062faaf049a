#pragma once
// The one reader of RFC 5424 structured data: the wire text, the JSON forms, the
// text record, the line files, the XML file's SD-ID and parameter List, and the
// manager's editors all read through it. It takes a text whole or refuses it
// with the element's place and the reason; it never skips, merges or shortens.
//
//   STRUCTURED-DATA = "-" / 1*SD-ELEMENT
//   SD-ELEMENT      = "[" SD-ID *(" " PARAM-NAME "=" QUOTED-VALUE) "]"
//   SD-ID           = an SD-NAME: a name, or a name, "@" and an enterprise
//                     number ("32473", "0", "32473.1.2": TStructuredData::
//                     IsEnterprise), kept as written
//   QUOTED-VALUE    = '"' value '"', where \" \\ and \] stand for " \ and ]
//                     (each read once); any other backslash is itself
//
// An SD-NAME is TStructuredData::IsSDName. A ']' inside the quotes of a value
// is part of the value. A whole text, an element or an SD-ID is read with the
// blanks around it trimmed (" - " reads as "-", '[x a="1"] ' as one element):
// they belong to the text it stands in, not to the data.
#include "model/SyslogParts.h"

#include <cstddef>
#include <string>
#include <string_view>

// What a reading found: all read, or the first fault, its element and subject.
struct TStructuredDataRead {
  enum class TKind {
    Read,
    NoOpen,         // an element that does not begin with '['
    NoID,           // an element or ID text without an SD-ID
    BadID,          // an SD-ID that is no SD-NAME nor name@enterprise
    NotAPair,       // a word that is no name="value" parameter
    BadName,        // a parameter name that is no SD-NAME
    UnescapedQuote, // a value's closing quote followed by more than a blank or ']'
    Unclosed,       // a value without its closing quote
    NotClosed,      // an element without its closing ']'
    TextAfter,      // text after the last element
  };
  TKind Kind = TKind::Read;
  // The element at fault counted from 1; 0 for a parameter List or an ID text.
  int Element = 0;
  // The element's SD-ID text when it has one.
  std::string ID;
  // The SD-ID, parameter name or text at fault.
  std::string Subject;

  bool IsRead() const { return Kind == TKind::Read; }
  // "element 2 (a@32473): the value of x has no closing double quote"; for a
  // List the same without the element.
  std::string Reason() const;
};

// A structured-data text that does not read: "Invalid structured data: <reason>".
class EStructuredDataError : public ESyslogParseError {
public:
  explicit EStructuredDataError(const TStructuredDataRead &ARead);
  const TStructuredDataRead &Read() const { return FRead; }

private:
  TStructuredDataRead FRead;
};

namespace sdreader {

// An SD-ID as an element keeps it (name, or name@enterprise).
bool IsSDID(std::string_view AText);

// The STRUCTURED-DATA at the start of AText ("-" or one element after the
// other, up to the first character after a ']' that is not '['); AEnd is set
// to the position after it. AList is replaced only when the text reads.
TStructuredDataRead ReadAt(std::string_view AText, TStructuredDataList &AList, size_t &AEnd);

// The STRUCTURED-DATA at the start of a message's wire text: a blank or the
// end of the text must follow it.
TStructuredDataRead ReadBeforeText(std::string_view AText, TStructuredDataList &AList, size_t &AEnd);

// A whole text: "" and "-" give an empty list; nothing may follow the elements.
TStructuredDataRead Read(std::string_view AText, TStructuredDataList &AList);

// One element, "[id name="value" ...]", the whole text.
TStructuredDataRead ReadElement(std::string_view AText, TStructuredData &AElement);

// An SD-ID text into AElement's name and enterprise number (parameters kept).
TStructuredDataRead ReadID(std::string_view AText, TStructuredData &AElement);

// A parameter List: name="value" items, any run of blanks (or other
// characters up to ' ') before, between and after them. With AEscapes false a
// value runs to the next double quote and holds no escapes (the List as files
// wrote it before values were escaped). AElement's parameters are replaced only
// when the text reads. TStructuredData::NameValueList writes what this reads.
TStructuredDataRead ReadList(std::string_view AText, TStructuredData &AElement, bool AEscapes = true);

} // namespace sdreader
