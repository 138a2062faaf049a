/*
 * Walks the list once and reports the first entry that clashes with the candidate.
 */
#include "manager/dialogs/engine/ReceiverConflict.h"
#include "foundation/AsciiText.h"

#include "foundation/Utilities.h"

TReceiverConflict FindReceiverConflict(const TSyslogReceiverList &list, const TSyslogReceiver &candidate,
                                       int skipIndex) {
  for (int i = 0; i < list.Count(); ++i) {
    if (i == skipIndex)
      continue;
    const TSyslogReceiver &other = list[i];
    // Names are compared first, so an entry that matches in name and address is reported as Name.
    if (EqualsIgnoreCaseAscii(other.Name(), candidate.Name()))
      return {TReceiverConflict::TKind::Name, i};
    if (other.Host() == candidate.Host() && other.Port() == candidate.Port())
      return {TReceiverConflict::TKind::Address, i};
  }
  return {};
}
