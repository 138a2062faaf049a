#pragma once
// The setters of every flag a receiver holds, for the tables that write each
// flag on its own and read it back.
#include "model/SyslogReceiver.h"

using TReceiverFlagSetter = void (TSyslogReceiver::*)(bool);

inline constexpr TReceiverFlagSetter ReceiverFlagSetters[] = {&TSyslogReceiver::SetSaveToFile,
                                                              &TSyslogReceiver::SetNoDelimOnLast,
                                                              &TSyslogReceiver::SetStripNewLine,
                                                              &TSyslogReceiver::SetNewLineToSpace,
                                                              &TSyslogReceiver::SetStripTab,
                                                              &TSyslogReceiver::SetTabToSpace,
                                                              &TSyslogReceiver::SetPersistentConnection};
