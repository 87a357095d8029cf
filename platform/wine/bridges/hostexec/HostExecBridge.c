/* kvhostexec.dll for Wine: runs Linux programs through kvhostexec.so; converts paths itself. */
#include <windows.h>
#include <string.h>

#include "KvHostExec.h"
#include "KvUnixCall.h"
#include "HostExecCalls.h"

static KvUnixLib g_unix;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    KvUnixLibAttach(&g_unix, instance, reason, "kvhostexec");
    return TRUE;
}

int KvHostRun(const char *const *argv, char *out, int outCap, int *exitCode)
{
    KvHostRunCall call;

    if (!argv || !argv[0] || !out || outCap < 1)
        return -1;
    /* Emptied before the readiness test, so the caller holds a valid string even when the Unix
       half is not loaded. */
    out[0] = '\0';
    if (!KvUnixLibReady(&g_unix))
        return -1;
    call.argv = argv;
    call.out = out;
    call.out_cap = outCap;
    call.exit_code = -1;
    call.result = -1;
    /* The call's own status and the result stored by the Unix half must both be 0; a program that
       ran and returned an error code still counts as success. */
    if (KvUnixLibCall(&g_unix, KV_HOSTEXEC_CALL_RUN, &call) != 0 || call.result != 0)
        return -1;
    if (exitCode)
        *exitCode = call.exit_code;
    return 0;
}

/* kernel32's Wine extension: returns a HeapAlloc'd (process heap) UTF-8 Unix path or NULL. */
typedef char *(CDECL *WineGetUnixFileNameFn)(LPCWSTR dosPath);

int KvHostUnixPath(const char *winPath, char *out, int outCap)
{
    WineGetUnixFileNameFn toUnix;
    WCHAR *wide;
    char *unixPath;
    int wideLength;
    size_t length;
    int result = -1;

    /* Readiness of g_unix is not tested, since the conversion goes through kernel32 and not
       through kvhostexec.so. */
    if (!winPath || !out || outCap < 1)
        return -1;
    out[0] = '\0';
    toUnix = (WineGetUnixFileNameFn)(void (*)(void))GetProcAddress(GetModuleHandleA("kernel32.dll"),
                                                                   "wine_get_unix_file_name");
    if (!toUnix)
        return -1;
    /* With a length of -1 and no buffer this returns the size in wide characters including the
       terminator, so the second call fills the allocation exactly. */
    wideLength = MultiByteToWideChar(CP_ACP, 0, winPath, -1, NULL, 0);
    if (wideLength <= 0)
        return -1;
    wide = (WCHAR *)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)wideLength * sizeof(WCHAR));
    if (!wide)
        return -1;
    MultiByteToWideChar(CP_ACP, 0, winPath, -1, wide, wideLength);
    unixPath = toUnix(wide);
    HeapFree(GetProcessHeap(), 0, wide);
    if (!unixPath)
        return -1;
    length = strlen(unixPath);
    /* The length leaves out the terminator, hence the strict comparison: with outCap 10 a 9-byte
       path fits, and a 10-byte path is refused rather than cut short. */
    if (length < (size_t)outCap) {
        memcpy(out, unixPath, length + 1);
        result = 0;
    }
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result;
}
