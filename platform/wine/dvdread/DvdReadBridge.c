/* kvdvdread.dll for Wine: the folder's Unix path, then libdvdread through kvdvdread.so. */
#include <windows.h>
#include <string.h>

#include "KvDvdRead.h"
#include "KvUnixCall.h"
#include "DvdReadCalls.h"

static KvUnixLib g_unix;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    KvUnixLibAttach(&g_unix, instance, reason, "kvdvdread");
    return TRUE;
}

/* kernel32's Wine extension: a HeapAlloc'd (process heap) UTF-8 Unix path or NULL. */
typedef char *(CDECL *WineGetUnixFileNameFn)(LPCWSTR dosPath);

/* The Unix side cannot open a Windows path, so the folder is translated first; each failure on the
   way gives -1. */
int KvDvdReadLayout(const wchar_t *folder, KvDvdLayout *layout)
{
    WineGetUnixFileNameFn toUnix;
    KvDvdLayoutCall call;
    char *unixPath;

    if (!folder || !layout)
        return -1;
    /* Cleared before the first step that can fail, so an early failure leaves an empty layout, not
       stale data. */
    memset(layout, 0, sizeof(*layout));
    if (!KvUnixLibReady(&g_unix))
        return -1;
    /* Looked up at run time because only Wine's kernel32 exports it; elsewhere the pointer is null
       and the read fails. */
    toUnix = (WineGetUnixFileNameFn)(void (*)(void))GetProcAddress(GetModuleHandleA("kernel32.dll"),
                                                                   "wine_get_unix_file_name");
    if (!toUnix || !(unixPath = toUnix(folder)))
        return -1;
    call.unix_path = unixPath;
    call.layout = layout;
    call.result = -1;
    if (KvUnixLibCall(&g_unix, KV_DVDREAD_CALL_LAYOUT, &call) != 0)
        call.result = -1;
    /* The path is freed only after the call, which still reads it. */
    HeapFree(GetProcessHeap(), 0, unixPath);
    return call.result;
}
