/*
 * Reads the ID text and then the pair text into one scratch element, stopping at the first fault,
 * which goes back with its kind and, unless a text was blank, the words at fault.
 */
#include "manager/dialogs/messages/StructuredDataText.h"
#include "foundation/AsciiText.h"

TStructuredDataCheck ElementFromTexts(const std::string &id, const std::string &pairs,
                                      TStructuredData &element) {
  using TKind = TStructuredDataCheck::TKind;
  using TRead = TStructuredDataRead::TKind;
  const std::string idText = TrimBlanks(id);
  if (idText.empty())
    return {TKind::NoID, {}};
  TStructuredData read;
  if (!sdreader::ReadID(idText, read).IsRead())
    return {TKind::BadID, idText};
  const std::string text = TrimBlanks(pairs);
  if (text.empty())
    return {TKind::NoPairs, {}};
  const TStructuredDataRead list = sdreader::ReadList(text, read);
  switch (list.Kind) {
  case TRead::Read:
    // The only place that writes the caller's element, so a fault in the pairs leaves no half-read
    // one with just its ID set.
    element = read;
    return {};
  case TRead::BadName:
    return {TKind::BadName, list.Subject};
  case TRead::UnescapedQuote:
    return {TKind::UnescapedQuote, list.Subject};
  case TRead::Unclosed:
    return {TKind::Unclosed, list.Subject};
  // Takes NotAPair and also the read kinds without a case above.
  default:
    return {TKind::NotAPair, list.Subject};
  }
}
