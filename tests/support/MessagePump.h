// This thread's message pump for tests that wait on window messages (graph events, timers,
// posted notifications): the program's own pump, every wait with a deadline.
#pragma once

#include <windows.h>

#include <functional>

#include "base/MessagePump.h"

namespace kvtest {

using ::PreTranslate;

// Dispatches the messages already queued (WM_QUIT is dropped).
void PumpPending(const PreTranslate &preTranslate = {});

// Dispatches messages until done() holds or timeoutMs has passed; the result is done()'s.
bool PumpUntil(const std::function<bool()> &done, DWORD timeoutMs, const PreTranslate &preTranslate = {});

}  // namespace kvtest
