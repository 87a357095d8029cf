// The ten dbghelp entry points the crash reporter binds by name. The 32-bit build binds the
// classic names; the 64-bit build binds their 64-bit forms, which the header's macros select.
#pragma once

#include <windows.h>
#include <dbghelp.h>

struct CDbgHelpApi {
    HMODULE module = nullptr;
    decltype(&::SymCleanup) SymCleanup = nullptr;
    decltype(&::SymInitialize) SymInitialize = nullptr;
    decltype(&::SymGetOptions) SymGetOptions = nullptr;
    decltype(&::SymSetOptions) SymSetOptions = nullptr;
    decltype(&::SymGetLineFromAddr) SymGetLineFromAddr = nullptr;
    decltype(&::SymFromAddr) SymFromAddr = nullptr;
    decltype(&::StackWalk) StackWalk = nullptr;
    decltype(&::SymFunctionTableAccess) SymFunctionTableAccess = nullptr;
    decltype(&::SymGetModuleBase) SymGetModuleBase = nullptr;
    decltype(&::MiniDumpWriteDump) MiniDumpWriteDump = nullptr;

    // Loads "dbghelp.dll" and binds all ten; false (and nothing held) when any is missing.
    bool Load();
    void Free();
};
