#pragma once
// The engine's shared outbound queue: every producer puts its messages here, in
// arrival order, and the distributor takes them out.
#include "engine/core/SignalledQueue.h"

class TBaseSysLogMessage;

using TSysLogMessageQueue = TSignalledQueue<TBaseSysLogMessage>;
