#pragma once
// Why the manager refuses a host text or a receiver's "host:port" line, in the
// operator's language: the reasons of ReceiverHostFaultText and the port rule of
// ReadReceiverLine (model/SyslogReceiver.h), worded by the string table.
#include "model/RecordText.h"
#include "model/SyslogReceiver.h"

#include <string>

// String-table rows of the reasons.
enum class THostFaultRow {
  PortInvalid = 570,
  // The reasons of ReceiverHostFaultText, which is their English.
  Empty = 487,
  Colon = 488,
  Ipv4Octet = 489,
  Ipv4Form = 580,
};

// The reason AFault in language ALanguageID (English outside 1..5); "" for None.
std::string HostFaultText(int ALanguageID, TReceiverHostFault AFault);
// Why ReadReceiverLine refused a line (AError, an EReceiverHostError for the
// host), in language ALanguageID: the host's reason, or that the port as given
// is not a whole number from 1 to 65535.
std::string ReceiverLineFaultText(int ALanguageID, const recordtext::EFieldValueError &AError);
