/*
 * Holds the layout, the call text and the delivered totals behind one critical section, because
 * streaming threads and test calls reach them concurrently. Readers get copies, so a later change
 * does not alter what they hold.
 */
#include "tests/platform/capture/CaptureRecord.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>

#include "platform/dshow/dshow_base.h"

namespace kvcapture {

namespace {

CCritSec g_cs;
KvCaptureLayout g_layout = DefaultLayout();
std::string g_calls;
KvCaptureDelivered g_delivered = {};

}  // namespace

KvCaptureLayout DefaultLayout()
{
    return KvDefaultCaptureLayout();
}

KvCaptureLayout Layout()
{
    CAutoLock lock(&g_cs);
    return g_layout;
}

void SetLayout(const KvCaptureLayout &layout)
{
    CAutoLock lock(&g_cs);
    g_layout = layout;
}

void Record(const char *format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    // A line longer than 511 characters is cut and still terminated. The newline is added
    // separately below, so a cut line stays one line of the record.
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    CAutoLock lock(&g_cs);
    g_calls += line;
    g_calls += '\n';
}

std::string Calls()
{
    CAutoLock lock(&g_cs);
    return g_calls;
}

void ClearCalls()
{
    CAutoLock lock(&g_cs);
    g_calls.clear();
}

void ResetDelivered()
{
    CAutoLock lock(&g_cs);
    g_delivered = KvCaptureDelivered{};
}

void AddDeliveredVideoFrame()
{
    CAutoLock lock(&g_cs);
    ++g_delivered.videoFrames;
}

void AddDeliveredAudioMs(LONG ms)
{
    CAutoLock lock(&g_cs);
    g_delivered.audioMs += ms;
}

KvCaptureDelivered Delivered()
{
    CAutoLock lock(&g_cs);
    return g_delivered;
}

}  // namespace kvcapture
