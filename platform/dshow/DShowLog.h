// One log line per failed DirectShow or COM step: "Class::Method: call text failed 0x8004xxxx".
// KV_DS_HR(expr) evaluates expr once, logs it when it failed and yields its HRESULT unchanged.
#pragma once

#include <windows.h>

// Receives every formatted line; the default writes to OutputDebugStringA.
typedef void (*PFN_DSHOW_LOG)(const char *line);
void SetDShowLogSink(PFN_DSHOW_LOG sink);

HRESULT DShowLogFailure(HRESULT hr, const char *prettyFunction, const char *callText);

#define KV_DS_HR(expr) \
    ([&]() -> HRESULT { HRESULT kv_hr_ = (expr); \
        return FAILED(kv_hr_) ? DShowLogFailure(kv_hr_, __PRETTY_FUNCTION__, #expr) : kv_hr_; }())
