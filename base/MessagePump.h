// Waiting on this thread while its windows keep working: every wait dispatches the thread's
// messages and has a deadline.
#pragma once

#include <windows.h>

#include <functional>

// Sees each message before it is dispatched; a message it returns true for is handled.
using PreTranslate = std::function<bool(MSG *)>;

// What a wait answers while it waits: every queued message, or only those sent to this
// thread's windows from other threads (posted ones, the user's input among them, stay queued
// for the message loop).
enum class PumpScope { AllMessages, SentOnly };

// Dispatches the messages already queued (WM_QUIT is dropped).
void DispatchPendingMessages(const PreTranslate &preTranslate = {});

// Waits until `event` is signalled (true) or `timeoutMs` has passed (false), answering
// messages meanwhile; with no event it only answers messages for that long. INFINITE waits
// for the event alone.
bool WaitDispatchingMessages(HANDLE event, DWORD timeoutMs, PumpScope scope = PumpScope::AllMessages);
inline void WaitDispatchingMessages(DWORD ms) { WaitDispatchingMessages(nullptr, ms); }

// Dispatches messages until done() holds or timeoutMs has passed; the result is done()'s.
// done() is asked at least every `stepMs`, messages or not.
bool PumpUntil(const std::function<bool()> &done, DWORD timeoutMs, const PreTranslate &preTranslate = {},
               DWORD stepMs = 10);
