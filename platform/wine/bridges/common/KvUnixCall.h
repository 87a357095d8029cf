/* PE half of a Wine bridge: finds the module's Unix half and calls into it. */
#ifndef KV_UNIX_CALL_H
#define KV_UNIX_CALL_H

#include <windows.h>

/* Wine's private memory information class that returns a builtin module's unix-call handle. */
#define KV_MEMORY_WINE_UNIX_FUNCS 1000

typedef LONG (NTAPI *KvNtQueryVirtualMemoryFn)(HANDLE, PVOID, int, PVOID, SIZE_T, SIZE_T *);
typedef LONG (WINAPI *KvWineUnixCallFn)(UINT64 handle, unsigned int code, void *args);

typedef struct {
    UINT64 handle;
    KvWineUnixCallFn call;
} KvUnixLib;

/* Returns FALSE when the process does not run under Wine or the Unix half did not load. */
static inline BOOL KvUnixLibOpen(KvUnixLib *lib, HINSTANCE module)
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    KvNtQueryVirtualMemoryFn query;
    KvWineUnixCallFn call;
    UINT64 handle = 0;

    lib->handle = 0;
    lib->call = NULL;
    if (!ntdll)
        return FALSE;
    query = (KvNtQueryVirtualMemoryFn)(void (*)(void))GetProcAddress(ntdll, "NtQueryVirtualMemory");
    call = (KvWineUnixCallFn)(void (*)(void))GetProcAddress(ntdll, "__wine_unix_call");
    if (!query || !call)
        return FALSE;
    if (query(GetCurrentProcess(), module, KV_MEMORY_WINE_UNIX_FUNCS, &handle, sizeof(handle), NULL) != 0
        || !handle)
        return FALSE;
    lib->handle = handle;
    lib->call = call;
    return TRUE;
}

/* DllMain's part for a bridge: on process attach, opens the Unix half <name>.so, or says in
 * the debug output that every call will fail. */
static inline void KvUnixLibAttach(KvUnixLib *lib, HINSTANCE module, DWORD reason, const char *name)
{
    if (reason != DLL_PROCESS_ATTACH)
        return;
    DisableThreadLibraryCalls(module);
    if (!KvUnixLibOpen(lib, module)) {
        OutputDebugStringA(name);
        OutputDebugStringA(": the Unix half is not loaded; every call fails\n");
    }
}

static inline BOOL KvUnixLibReady(const KvUnixLib *lib)
{
    return lib->call != NULL;
}

/* Runs entry <code> of the Unix half's __wine_unix_call_funcs[] with <args>. */
static inline LONG KvUnixLibCall(const KvUnixLib *lib, unsigned int code, void *args)
{
    return lib->call(lib->handle, code, args);
}

#endif
