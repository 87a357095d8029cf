/*
 * Starts GDI+ on the first request and shuts it down when the last counted reference is released.
 * The token and the count live in one holder that is touched only under the lock.
 */
#include "uilib/src/GdiplusHolder.h"

#include <windows.h>
#include <gdiplus.h>

namespace lqa {
namespace {

struct GdiplusHolder {
    ULONG_PTR token = 0;
    long refs = 0;
};

CRITICAL_SECTION *HolderLock()
{
    static CRITICAL_SECTION cs;
    // Initialising inside a static's initialiser makes it happen once, before the lock is first
    // entered.
    static const bool ready = (InitializeCriticalSection(&cs), true);
    (void)ready;
    return &cs;
}

GdiplusHolder *g_holder;

} // namespace

bool GetGdiplus(bool addRef)
{
    EnterCriticalSection(HolderLock());
    if (!g_holder) {
        g_holder = new GdiplusHolder;
        Gdiplus::GdiplusStartupInput input; // version 1, background thread, external codecs
        Gdiplus::GdiplusStartup(&g_holder->token, &input, nullptr);
    }
    // A call without addRef can start GDI+ but must not be matched by a release.
    if (addRef)
        ++g_holder->refs;
    bool exists = g_holder != nullptr;
    LeaveCriticalSection(HolderLock());
    return exists;
}

void ReleaseGdiplus()
{
    EnterCriticalSection(HolderLock());
    if (g_holder && --g_holder->refs <= 0) {
        Gdiplus::GdiplusShutdown(g_holder->token);
        delete g_holder;
        g_holder = nullptr;
    }
    LeaveCriticalSection(HolderLock());
}

} // namespace lqa
