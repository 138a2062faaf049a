#pragma once
// The structured-data editor's two texts and the element they stand for, read
// by the model's structured-data reader (model/StructuredDataReader.h): the ID
// text an SD-ID, the pair text a parameter List (name="value" items separated
// by blanks, values with the escapes \", \\ and \]). What cannot be read that
// way is refused, never guessed at.
#include "model/StructuredDataReader.h"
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

// The element an ID text and a pair text make, each trimmed of blanks. The
// element is set only when the texts are valid; otherwise it stays as it was.
TStructuredDataCheck ElementFromTexts(const std::string &id, const std::string &pairs,
                                      TStructuredData &element);
