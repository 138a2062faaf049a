#pragma once
// The structured-data editor's two texts and the element they stand for.
// The SD-ID and each parameter name are SD-NAMEs as the element writes them
// (TStructuredData::IsSDName: 1 to 32 printable US-ASCII characters other than
// '=', blank, ']' and '"'); an SD-ID may end in "@" and an enterprise
// number (name@32473); any other element would not reach the wire. The pair
// text is name="value" items separated by blanks. A value is what stands
// between its quotes, where \", \\ and \] stand for ", \ and ] (read once; any
// other backslash is itself); it ends at the first quote that is not escaped,
// and a blank or the end of the text must follow. What cannot be read that way
// is refused, never guessed at.
#include "model/SyslogParts.h"

#include <string>
#include <string_view>

struct TStructuredDataCheck {
  enum class TKind {
    Valid,
    NoID,           // the ID text is blank
    BadID,          // not an SD-ID
    NoPairs,        // the pair text is blank
    BadName,        // a parameter name that is no SD-NAME
    NotAPair,       // a bare word, or a value without its quotes
    UnescapedQuote, // a double quote inside a value that is not escaped
    Unclosed,       // a value without its closing quote
  };
  TKind Kind = TKind::Valid;
  // What is at fault: the ID, the parameter's name, or the word that is no pair.
  std::string Subject;

  bool operator==(const TStructuredDataCheck &) const = default;
};

bool IsSDID(std::string_view text);

// The element an ID text and a pair text make, each trimmed of blanks. The
// element is set only when the texts are valid; otherwise it stays as it was.
TStructuredDataCheck ElementFromTexts(const std::string &id, const std::string &pairs,
                                      TStructuredData &element);

// The pair text of an element's parameters, values escaped so that it reads
// back to the same values.
std::string PairsText(const TStructuredData &element);
