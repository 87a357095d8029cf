#include "uilib/skin/LibraryState.h"

namespace lqa {
namespace {

HINSTANCE g_hLibraryModule;

// Constructed before and destroyed after every ordinary static object of the library, so
// the image cache's list may still lock while it is destroyed at exit.
struct CLockHolder {
    CRITICAL_SECTION cs;
    CLockHolder() { InitializeCriticalSection(&cs); }
    ~CLockHolder() { DeleteCriticalSection(&cs); }
};
CLockHolder g_lock __attribute__((init_priority(101)));

} // namespace

HINSTANCE LibraryModule()
{
    return g_hLibraryModule ? g_hLibraryModule : GetModuleHandleW(nullptr);
}

void SetLibraryModule(HINSTANCE module)
{
    g_hLibraryModule = module;
}

CRITICAL_SECTION *LibraryLock()
{
    return &g_lock.cs;
}

} // namespace lqa
