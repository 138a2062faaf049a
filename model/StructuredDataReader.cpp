/*
 * Scans structured data text into elements and returns the first fault found as a value, which a
 * caller may wrap in EStructuredDataError. ReadAt walks the elements, ReadElementAt reads one of
 * them and ReadParam one name="value" pair; the position passed down moves forward only when its
 * part reads. ReadList goes to ReadParam directly, with a TPlace that ends words and labels faults
 * differently. The caller's list or element is changed only after the last check has passed, so a
 * refused text leaves it as it was.
 */
#include "model/StructuredDataReader.h"

#include "foundation/Format.h"
#include "model/SyslogText.h"

namespace {

using TKind = TStructuredDataRead::TKind;

// A subject is shown up to this many bytes (not cutting a UTF-8 character).
constexpr size_t ShownSubject = 40;

std::string Shown(std::string_view AText) {
  if (AText.size() <= ShownSubject)
    return std::string(AText);
  // The text is longer than the limit here, so AText[cut] exists. Stepping back while it is a
  // continuation byte puts the cut before a whole character: with a two-byte character at bytes 39
  // and 40, the cut moves to 39.
  size_t cut = ShownSubject;
  while (cut > 0 && (static_cast<unsigned char>(AText[cut]) & 0xC0) == 0x80)
    --cut;
  return std::string(AText.substr(0, cut)) + "...";
}

// The cast matters: where char is signed, UTF-8 bytes from 0x80 up would compare below ' ' and
// pass for blanks.
bool IsListBlank(char AChar) { return static_cast<unsigned char>(AChar) <= ' '; }

// Where the parameters are read: inside the brackets of an element (one blank
// before each, the element closed by ']') or in a List (blanks around them).
struct TPlace {
  bool InElement;
  bool Escapes;
  // 0 in a List, which makes Reason leave out the element prefix.
  int Element;
  std::string ID;

  TStructuredDataRead Fault(TKind AKind, std::string_view ASubject) const {
    TStructuredDataRead read;
    read.Kind = AKind;
    read.Element = Element;
    read.ID = Shown(ID);
    read.Subject = Shown(ASubject);
    return read;
  }
  // Like EndsWord, but '=' ends a name too. In a List ']' ends neither, so it stays in the word
  // and is left to the name check.
  bool EndsName(char AChar) const {
    return AChar == '=' || (InElement ? AChar == ' ' || AChar == ']' : IsListBlank(AChar));
  }
  bool EndsWord(char AChar) const { return InElement ? AChar == ' ' || AChar == ']' : IsListBlank(AChar); }
};

// One name="value" parameter at APos; APos is left after its closing quote.
TStructuredDataRead ReadParam(std::string_view AText, size_t &APos, const TPlace &APlace, std::string &AName,
                              std::string &AValue) {
  const size_t n = AText.size();
  const size_t start = APos;
  size_t p = APos;
  // The whole word from the start, '=' included, so that a fault shows what was written: x=1 is
  // reported as "x=1", not as "x".
  auto word = [&] {
    size_t end = start;
    while (end < n && !APlace.EndsWord(AText[end]))
      ++end;
    return AText.substr(start, end - start);
  };
  while (p < n && !APlace.EndsName(AText[p]))
    ++p;
  // In an element, a second blank or a ']' right after the blank stops the scan at once. The word
  // is then empty, and Reason words that case on its own.
  if (p == n || AText[p] != '=' || p == start)
    return APlace.Fault(TKind::NotAPair, word());
  const std::string_view name = AText.substr(start, p - start);
  if (!TStructuredData::IsSDName(name))
    return APlace.Fault(TKind::BadName, name);
  ++p; // '='
  if (p == n || AText[p] != '"')
    return APlace.Fault(TKind::NotAPair, word());
  ++p; // the opening quote
  AValue.clear();
  bool closed = false;
  while (p < n) {
    const char c = AText[p];
    // Both characters are consumed together, so an escaped backslash cannot escape what follows:
    // in a="x\\" the pair gives one backslash and the next quote closes the value. Before any
    // other character, or at the end of the text, the backslash is kept as it is.
    if (APlace.Escapes && c == '\\' && p + 1 < n &&
        (AText[p + 1] == '"' || AText[p + 1] == '\\' || AText[p + 1] == ']')) {
      AValue.push_back(AText[p + 1]);
      p += 2;
    } else if (c == '"') {
      ++p;
      closed = true;
      break;
    } else {
      AValue.push_back(c);
      ++p;
    }
  }
  if (!closed)
    return APlace.Fault(TKind::Unclosed, name);
  // The end of the text passes here, since it is a proper end for a List; in an element,
  // ReadElementAt then finds the ']' missing. In a="x"y" the value ends after x and the y is the
  // fault.
  if (p < n && !APlace.EndsWord(AText[p]))
    return APlace.Fault(TKind::UnescapedQuote, name);
  AName.assign(name);
  APos = p;
  return {};
}

// Sets AElement's name and enterprise from an SD-ID that IsSDID.
void SetID(std::string_view AID, TStructuredData &AElement) {
  const size_t at = AID.find('@');
  AElement.SetName(std::string(AID.substr(0, at)));
  // Without an '@' the enterprise is set to empty, so that one held from before does not stay with
  // the new name.
  AElement.SetEnterprise(at == std::string_view::npos ? std::string() : std::string(AID.substr(at + 1)));
}

// The element whose '[' is at APos; APos is left after its ']'.
TStructuredDataRead ReadElementAt(std::string_view AText, size_t &APos, int ANumber,
                                  TStructuredData &AElement) {
  const size_t n = AText.size();
  size_t p = APos + 1;
  const size_t idStart = p;
  while (p < n && AText[p] != ' ' && AText[p] != ']')
    ++p;
  const std::string_view id = AText.substr(idStart, p - idStart);
  TPlace place{true, true, ANumber, std::string(id)};
  // "[" alone is an element not closed, while "[]" and "[ " lack their SD-ID.
  if (id.empty())
    return place.Fault(p == n ? TKind::NotClosed : TKind::NoID, {});
  if (!sdreader::IsSDID(id))
    return place.Fault(TKind::BadID, id);
  TStructuredData element;
  SetID(id, element);
  std::string name, value;
  // At the top of each round p is at the end, at ']' or at a blank: the SD-ID scan and ReadParam
  // stop nowhere else. That is why one step forward skips exactly the blank.
  for (;;) {
    if (p == n)
      return place.Fault(TKind::NotClosed, {});
    if (AText[p] == ']')
      break;
    ++p; // the blank before a parameter
    if (TStructuredDataRead read = ReadParam(AText, p, place, name, value); !read.IsRead())
      return read;
    element.AddDataPair(name, value);
  }
  AElement = std::move(element);
  APos = p + 1;
  return {};
}

} // namespace

std::string TStructuredDataRead::Reason() const {
  std::string what;
  switch (Kind) {
  case TKind::Read:
    return {};
  case TKind::NoOpen:
    what = Format("the text \"%s\" does not begin an element with '['", Subject);
    break;
  case TKind::NoID:
    what = "the SD-ID is empty";
    break;
  case TKind::BadID:
    what = Format("the SD-ID \"%s\" is neither an SD-NAME nor an SD-NAME, '@' and an enterprise number",
                  Subject);
    break;
  case TKind::NotAPair:
    what = Subject.empty() ? std::string("a blank is not followed by a name=\"value\" parameter")
                           : Format("\"%s\" is no name=\"value\" parameter", Subject);
    break;
  case TKind::BadName:
    what = Format("the parameter name \"%s\" is no SD-NAME", Subject);
    break;
  case TKind::UnescapedQuote:
    what = Format("the value of %s ends at a double quote that is not escaped", Subject);
    break;
  case TKind::Unclosed:
    what = Format("the value of %s has no closing double quote", Subject);
    break;
  case TKind::NotClosed:
    what = "no ']' closes the element";
    break;
  case TKind::TextAfter:
    // Element is 0 here when the data was "-", which holds no element to name: "-x" gives 'the
    // text "x" follows the structured data'.
    what = Element > 0 ? Format("it is followed by \"%s\", which is no element", Subject)
                       : Format("the text \"%s\" follows the structured data", Subject);
    break;
  }
  if (Element == 0)
    return what;
  return ID.empty() ? Format("element %d: %s", Element, what)
                    : Format("element %d (%s): %s", Element, ID, what);
}

EStructuredDataError::EStructuredDataError(const TStructuredDataRead &ARead)
    : ESyslogParseError(Format("Invalid structured data: %s", ARead.Reason())), FRead(ARead) {}

namespace sdreader {

bool IsSDID(std::string_view AText) {
  if (!TStructuredData::IsSDName(AText))
    return false;
  const size_t at = AText.find('@');
  // The name part must not be empty, so "@32473" is refused; all after the first '@' has to be the
  // enterprise number.
  return at == std::string_view::npos || (at > 0 && TStructuredData::IsEnterprise(AText.substr(at + 1)));
}

TStructuredDataRead ReadAt(std::string_view AText, TStructuredDataList &AList, size_t &AEnd) {
  // Only the first character is looked at. "-x" reads as an empty list with AEnd 1, and the caller
  // judges the rest.
  if (!AText.empty() && AText.front() == '-') {
    AList.Clear();
    AEnd = 1;
    return {};
  }
  TStructuredDataList read;
  size_t p = 0;
  int number = 0;
  do {
    ++number;
    // Only the first round can fail here, as the loop goes on only at a '['. An empty text
    // therefore fails as element 1.
    if (p == AText.size() || AText[p] != '[') {
      TStructuredDataRead fault;
      fault.Kind = TKind::NoOpen;
      fault.Element = number;
      fault.Subject = Shown(AText.substr(p));
      return fault;
    }
    auto element = std::make_unique<TStructuredData>();
    if (TStructuredDataRead fault = ReadElementAt(AText, p, number, *element); !fault.IsRead())
      return fault;
    read.Add(std::move(element));
  } while (p < AText.size() && AText[p] == '[');
  AList = std::move(read);
  AEnd = p;
  return {};
}

namespace {

// AText read from its start, then AFollows must hold for what comes after.
template <class F>
TStructuredDataRead ReadThen(std::string_view AText, TStructuredDataList &AList, size_t &AEnd, F &&AFollows) {
  TStructuredDataList read;
  // AEnd is already set when the check below refuses the text, so it has a meaning only if the
  // whole reading succeeds.
  if (TStructuredDataRead fault = ReadAt(AText, read, AEnd); !fault.IsRead())
    return fault;
  if (!AFollows(AText.substr(AEnd))) {
    TStructuredDataRead fault;
    fault.Kind = TKind::TextAfter;
    // Blames the last element read, or 0 after "-".
    fault.Element = read.Count();
    fault.ID = read.Count() > 0 ? Shown(read[read.Count() - 1].ID()) : std::string();
    fault.Subject = Shown(AText.substr(AEnd));
    return fault;
  }
  AList = std::move(read);
  return {};
}

} // namespace

TStructuredDataRead Read(std::string_view AText, TStructuredDataList &AList) {
  AText = syslogtext::TrimView(AText);
  // Needed before ReadThen, since ReadAt refuses an empty text.
  if (AText.empty()) {
    AList.Clear();
    return {};
  }
  size_t end = 0;
  return ReadThen(AText, AList, end, [](std::string_view ARest) { return ARest.empty(); });
}

TStructuredDataRead ReadBeforeText(std::string_view AText, TStructuredDataList &AList, size_t &AEnd) {
  // AText is not trimmed here, so AEnd counts from the text as the caller passed it, and a leading
  // blank is a fault.
  return ReadThen(AText, AList, AEnd,
                  [](std::string_view ARest) { return ARest.empty() || ARest.front() == ' '; });
}

TStructuredDataRead ReadElement(std::string_view AText, TStructuredData &AElement) {
  AText = syslogtext::TrimView(AText);
  TStructuredDataRead read;
  read.Element = 1;
  if (AText.empty() || AText.front() != '[') {
    read.Kind = TKind::NoOpen;
    read.Subject = Shown(AText);
    return read;
  }
  TStructuredData element;
  size_t p = 0;
  // The assignment replaces the whole result, and a success carries Element 0; the fault below has
  // to set the number 1 again.
  if (read = ReadElementAt(AText, p, 1, element); !read.IsRead())
    return read;
  if (p < AText.size()) {
    read.Kind = TKind::TextAfter;
    read.Element = 1;
    read.ID = Shown(element.ID());
    read.Subject = Shown(AText.substr(p));
    return read;
  }
  AElement = std::move(element);
  return read;
}

TStructuredDataRead ReadID(std::string_view AText, TStructuredData &AElement) {
  AText = syslogtext::TrimView(AText);
  TStructuredDataRead read;
  if (AText.empty()) {
    read.Kind = TKind::NoID;
  } else if (!IsSDID(AText)) {
    read.Kind = TKind::BadID;
    read.Subject = Shown(AText);
  } else {
    // Reached only for a text that IsSDID accepts, so AElement stays untouched on either fault.
    SetID(AText, AElement);
  }
  return read;
}

TStructuredDataRead ReadList(std::string_view AText, TStructuredData &AElement, bool AEscapes) {
  const TPlace place{false, AEscapes, 0, {}};
  TStructuredData read;
  std::string name, value;
  size_t p = 0;
  for (;;) {
    // Any run of blanks is skipped, where an element takes exactly one before each parameter.
    while (p < AText.size() && IsListBlank(AText[p]))
      ++p;
    if (p == AText.size())
      break;
    if (TStructuredDataRead fault = ReadParam(AText, p, place, name, value); !fault.IsRead())
      return fault;
    read.AddDataPair(name, value);
  }
  // The old parameters go only now that the whole List has read; a blank List thus clears them.
  // AElement's name and enterprise are not touched, which is why the pairs are copied over instead
  // of assigning the whole of read.
  AElement.ClearParams();
  for (int i = 0; i < read.Count(); ++i)
    AElement.AddDataPair(read.GetParamName(i), read.GetParamValue(i));
  return {};
}

} // namespace sdreader
