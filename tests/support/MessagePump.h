// This thread's message pump for tests that wait on window messages (graph events, timers,
// posted notifications): the program's own pump, every wait with a deadline.
#pragma once

#include "base/MessagePump.h"

namespace kvtest {

using ::PreTranslate;
using ::PumpUntil;

// Dispatches the messages already queued (WM_QUIT is dropped).
inline void PumpPending(const PreTranslate &preTranslate = {})
{
    DispatchPendingMessages(preTranslate);
}

}  // namespace kvtest
