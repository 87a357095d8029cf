/* kvdvdread.dll for Wine: the folder's Unix path, then libdvdread through kvdvdread.so. */
#include <windows.h>
#include <string.h>

#include "KvDvdRead.h"
#include "KvUnixCall.h"
#include "DvdReadCalls.h"

/* Filled by DllMain on process attach. It stays zero when the Unix half did not load, which is
   what KvUnixLibReady tests. */
static KvUnixLib g_unix;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    KvUnixLibAttach(&g_unix, instance, reason, "kvdvdread");
    return TRUE;
}

/* kernel32's Wine extension: a HeapAlloc'd (process heap) UTF-8 Unix path or NULL. */
typedef char *(CDECL *WineGetUnixFileNameFn)(LPCWSTR dosPath);

/* The folder's Unix path (free with HeapFree), or NULL. */
static char *UnixPathOf(const wchar_t *folder)
{
    WineGetUnixFileNameFn toUnix;

    /* Testing readiness here spares the callers that take a folder their own test: a NULL path
       also tells them that the Unix half is absent. */
    if (!folder || !KvUnixLibReady(&g_unix))
        return NULL;
    /* Looked up at run time because only Wine's kernel32 exports it; a direct import would keep
       the DLL from loading elsewhere. */
    toUnix = (WineGetUnixFileNameFn)(void (*)(void))GetProcAddress(GetModuleHandleA("kernel32.dll"),
                                                                   "wine_get_unix_file_name");
    return toUnix ? toUnix(folder) : NULL;
}

int KvDvdReadLayout(const wchar_t *folder, KvDvdLayout *layout)
{
    KvDvdLayoutCall call;
    char *unixPath;

    if (!layout)
        return -1;
    /* Cleared before the first step that can fail, so a caller that gets -1 for a bad folder finds
       zeros, not old data. */
    memset(layout, 0, sizeof(*layout));
    if (!(unixPath = UnixPathOf(folder)))
        return -1;
    call.unix_path = unixPath;
    call.layout = layout;
    call.result = -1;
    /* Two failures meet here: a nonzero status of the call itself, and the result that the Unix
       entry stored. Either gives -1. */
    if (KvUnixLibCall(&g_unix, KV_DVDREAD_CALL_LAYOUT, &call) != 0)
        call.result = -1;
    /* Freed only now, because call.unix_path points at this string during the call. */
    HeapFree(GetProcessHeap(), 0, unixPath);
    return call.result;
}

int KvDvdReadTitleCells(const wchar_t *folder, uint32_t title, KvDvdTitleCells *cells)
{
    KvDvdTitleCellsCall call;
    char *unixPath;

    if (!cells)
        return -1;
    memset(cells, 0, sizeof(*cells));
    if (!(unixPath = UnixPathOf(folder)))
        return -1;
    call.unix_path = unixPath;
    call.title = title;
    call.cells = cells;
    call.result = -1;
    if (KvUnixLibCall(&g_unix, KV_DVDREAD_CALL_TITLE_CELLS, &call) != 0)
        call.result = -1;
    HeapFree(GetProcessHeap(), 0, unixPath);
    return call.result;
}

uint64_t KvDvdOpenVobs(const wchar_t *folder, uint32_t titleSet)
{
    KvDvdOpenVobsCall call;
    char *unixPath;

    if (!(unixPath = UnixPathOf(folder)))
        return 0;
    call.unix_path = unixPath;
    call.title_set = titleSet;
    call.handle = 0;
    /* Failure is 0 here, not -1: the handle is a pointer value widened to 64 bits, and 0 stands
       for NULL. */
    if (KvUnixLibCall(&g_unix, KV_DVDREAD_CALL_OPEN_VOBS, &call) != 0)
        call.handle = 0;
    HeapFree(GetProcessHeap(), 0, unixPath);
    return call.handle;
}

int KvDvdReadVobBlocks(uint64_t vobs, uint32_t sector, uint32_t count, void *buffer)
{
    KvDvdReadBlocksCall call;

    /* No path is converted on this route, so readiness has to be tested here. */
    if (!vobs || !buffer || !KvUnixLibReady(&g_unix))
        return -1;
    call.handle = vobs;
    call.sector = sector;
    call.count = count;
    call.buffer = (uint8_t *)buffer;
    call.result = -1;
    if (KvUnixLibCall(&g_unix, KV_DVDREAD_CALL_READ_BLOCKS, &call) != 0)
        return -1;
    return call.result;
}

void KvDvdCloseVobs(uint64_t vobs)
{
    /* The argument is the address of the handle itself, not of a call struct; CloseVobs reads it
       as a uint64_t. */
    if (vobs && KvUnixLibReady(&g_unix))
        KvUnixLibCall(&g_unix, KV_DVDREAD_CALL_CLOSE_VOBS, &vobs);
}
