// One log line per failed DirectShow step: "\n<Class::Method> [ <call text> ] - Failed: 0x%08X".
#pragma once

#include <windows.h>

#include "app/services/LogFile.h"

inline HRESULT LogFailedStep(HRESULT hr, const char* where, const char* callText)
{
    if (FAILED(hr))
        g_Log.Log("\n%s [ %s ] - Failed: 0x%08X", where, callText, static_cast<unsigned>(hr));
    return hr;
}

// Evaluates call once and yields its HRESULT unchanged, logging it under `where` when it
// failed; the logged text is the call's own source text.
#define KV_STEP(where, call) LogFailedStep((call), (where), #call)

// A step whose result the caller goes on without (the setting is optional, or the step's
// outcome is not examined): a failure still writes its one line, and the HRESULT is set aside
// on purpose.
#define KV_NOTE(where, call) static_cast<void>(LogFailedStep((call), (where), #call))
