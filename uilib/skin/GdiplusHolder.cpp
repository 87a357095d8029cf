#include "uilib/skin/GdiplusHolder.h"

#include <windows.h>
#include <gdiplus.h>

namespace lqa {
namespace {

struct GdiplusHolder {
    ULONG_PTR token = 0;
    long refs = 0;
};

// Start-up can come from any thread (a load on a worker), so the holder has its own lock;
// it is ready before static constructors run, like the library lock.
struct CHolderLock {
    CRITICAL_SECTION cs;
    CHolderLock() { InitializeCriticalSection(&cs); }
    ~CHolderLock() { DeleteCriticalSection(&cs); }
};
CHolderLock g_holderLock __attribute__((init_priority(101)));

GdiplusHolder *g_holder;

} // namespace

bool GetGdiplus(bool addRef)
{
    EnterCriticalSection(&g_holderLock.cs);
    if (!g_holder) {
        g_holder = new GdiplusHolder;
        Gdiplus::GdiplusStartupInput input; // version 1, background thread, external codecs
        Gdiplus::GdiplusStartup(&g_holder->token, &input, nullptr);
    }
    if (addRef)
        ++g_holder->refs;
    const bool exists = g_holder != nullptr;
    LeaveCriticalSection(&g_holderLock.cs);
    return exists;
}

void ReleaseGdiplus()
{
    EnterCriticalSection(&g_holderLock.cs);
    if (g_holder && --g_holder->refs <= 0) {
        Gdiplus::GdiplusShutdown(g_holder->token);
        delete g_holder;
        g_holder = nullptr;
    }
    LeaveCriticalSection(&g_holderLock.cs);
}

bool IsGdiplusStarted()
{
    EnterCriticalSection(&g_holderLock.cs);
    const bool started = g_holder != nullptr;
    LeaveCriticalSection(&g_holderLock.cs);
    return started;
}

} // namespace lqa
