/*
 * Fills a table of function pointers from the debugging library at run time, so the program starts
 * even where the library lacks an entry point. Load either binds the whole table or leaves it
 * empty through Free. The struct has no destructor, so a successful Load must be paired with Free.
 */
#include "app/services/crash/DbgHelpApi.h"

namespace {

#ifdef _WIN64
// The header's macros rename identifiers but not string literals, so the 64-bit export names have
// to be spelled out here.
const char kStackWalk[] = "StackWalk64";
const char kSymGetLineFromAddr[] = "SymGetLineFromAddr64";
const char kSymFunctionTableAccess[] = "SymFunctionTableAccess64";
const char kSymGetModuleBase[] = "SymGetModuleBase64";
#else
const char kStackWalk[] = "StackWalk";
const char kSymGetLineFromAddr[] = "SymGetLineFromAddr";
const char kSymFunctionTableAccess[] = "SymFunctionTableAccess";
const char kSymGetModuleBase[] = "SymGetModuleBase";
#endif

template <typename Fn>
bool Bind(HMODULE module, const char* name, Fn& fn)
{
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return fn != nullptr;
}

} // namespace

bool CDbgHelpApi::Load()
{
    module = LoadLibraryA("dbghelp.dll");
    if (!module)
        return false;
    // The single & evaluates every Bind, whereas && would stop at the first missing name.
    const bool all = Bind(module, "SymCleanup", SymCleanup) & Bind(module, "SymInitialize", SymInitialize) &
                     Bind(module, "SymGetOptions", SymGetOptions) & Bind(module, "SymSetOptions", SymSetOptions) &
                     Bind(module, kSymGetLineFromAddr, SymGetLineFromAddr) & Bind(module, "SymFromAddr", SymFromAddr) &
                     Bind(module, kStackWalk, StackWalk) &
                     Bind(module, kSymFunctionTableAccess, SymFunctionTableAccess) &
                     Bind(module, kSymGetModuleBase, SymGetModuleBase) &
                     Bind(module, "MiniDumpWriteDump", MiniDumpWriteDump);
    if (!all)
        Free();
    return all;
}

// Resetting the whole struct also clears the pointers into the unloaded library, so a second call
// finds no module and releases nothing.
void CDbgHelpApi::Free()
{
    if (module)
        FreeLibrary(module);
    *this = CDbgHelpApi();
}
