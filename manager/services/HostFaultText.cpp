/*
 * Words the refusal of a receiver's host or port. The error's dynamic type picks the path: a host
 * error goes on to HostFaultText, and any other is worded as a port error.
 */
#include "manager/services/HostFaultText.h"

#include "foundation/Format.h"
#include "manager/services/StringTable.h"

std::string HostFaultText(int ALanguageID, TReceiverHostFault AFault) {
  // The enum's value is itself the row number, so Ipv4Form asks for row 580, with the English
  // reason as the fallback.
  const auto row = [&](THostFaultRow ARow) {
    return TStringTable::RowOr(ALanguageID, static_cast<int>(ARow), ReceiverHostFaultText(AFault));
  };
  switch (AFault) {
  case TReceiverHostFault::None:
    break;
  case TReceiverHostFault::Empty:
    return row(THostFaultRow::Empty);
  case TReceiverHostFault::Colon:
    return row(THostFaultRow::Colon);
  case TReceiverHostFault::Ipv4Octet:
    return row(THostFaultRow::Ipv4Octet);
  case TReceiverHostFault::Ipv4Form:
    return row(THostFaultRow::Ipv4Form);
  }
  return {};
}

std::string ReceiverLineFaultText(int ALanguageID, const recordtext::EFieldValueError &AError) {
  if (const auto *host = dynamic_cast<const EReceiverHostError *>(&AError))
    return HostFaultText(ALanguageID, host->Fault());
  // The value is quoted before it is filled in: 70000 appears as "70000".
  return FormatRow(TStringTable::RowOr(ALanguageID, static_cast<int>(THostFaultRow::PortInvalid),
                                       "The port %s is not a whole number from 1 to 65535.")
                       .c_str(),
                   "\"" + AError.Value() + "\"");
}
