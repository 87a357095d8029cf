/*
 * Formats log lines in 512-byte stack buffers and passes them to one module-wide sink pointer,
 * which is swapped atomically and read anew for each line.
 */
#include "base/log/StepLog.h"

#include <cstdarg>
#include <cstdio>

namespace {

void DebuggerSink(const char* message)
{
    OutputDebugStringA(message);
    OutputDebugStringA("\n");
}

// Constant-initialised, so lines written during static initialisation find it.
PFN_LOG_SINK volatile g_sink = nullptr;

} // namespace

void SetLogSink(PFN_LOG_SINK sink)
{
    InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&g_sink), reinterpret_cast<PVOID>(sink));
}

PFN_LOG_SINK GetLogSink()
{
    // Read once into a local, so a concurrent reset to null cannot slip in between the test and
    // the return.
    PFN_LOG_SINK sink = g_sink;
    return sink ? sink : DebuggerSink;
}

void LogMessage(const char* message)
{
    GetLogSink()(message ? message : "");
}

void LogStepLine(const char* function, const char* text, HRESULT code)
{
    char message[512];
    FormatFailedStep(message, sizeof message, function, text, static_cast<unsigned>(code));
    LogMessage(message);
}

HRESULT LogFailedStep(HRESULT hr, const char* function, const char* callText)
{
    if (FAILED(hr))
        LogStepLine(function, callText, hr);
    return hr;
}

void LogProgress(const char* function, const char* format, ...)
{
    char message[512];
    // Three bytes are held back for the separator: the name takes at most 508 characters, the
    // separator ends at 511 and the terminator fits in the last byte.
    size_t length = ShortFunctionName(function, message, sizeof message - 3);
    message[length++] = ' ';
    message[length++] = '-';
    message[length++] = ' ';
    message[length] = '\0';
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(message + length, sizeof message - length, format ? format : "", args);
    va_end(args);
    if (n >= 0)
        LogMessage(message);
}
