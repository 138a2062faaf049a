#pragma once
// Whether a receiver may join a receiver list: its name must differ from every
// other receiver's name ignoring ASCII case, and its host and port must not both
// equal another receiver's (host compared exactly, case included).
#include "model/SyslogReceiver.h"

struct TReceiverConflict {
  enum class TKind { None, Name, Address };
  TKind Kind = TKind::None;
  int Index = -1; // the receiver of the list it clashes with
};

// The first conflict in list order, skipping the receiver at skipIndex (the
// one being edited; -1 for a new receiver).
TReceiverConflict FindReceiverConflict(const TSyslogReceiverList &list, const TSyslogReceiver &candidate,
                                       int skipIndex);
