/* xvidcore.dll for Wine: each export forwards to the Linux xvidcore through xvidcore.so. */
#include <windows.h>
#include <stdint.h>
#include <string.h>
#include <xvid.h>

#include "KvUnixCall.h"
#include "XvidBridgeCalls.h"

/* Passes xvidcore's functions on to the Linux library, with one KvXvidCall per call and the
   library's int as the return value. Handles and parameter records cross as plain pointers.
   Creating an encoder is the exception, since its plug-in list holds Windows function addresses:
   EncoderCreate has PluginId turn each one into an id, and sends the ids along. All calls share
   g_unix, which DllMain attaches. */
static KvUnixLib g_unix;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    KvUnixLibAttach(&g_unix, instance, reason, "xvidcore");
    return TRUE;
}

static int Forward(unsigned int code, void *handle, int opt, void *param1, void *param2, const int *pluginIds)
{
    KvXvidCall call;

    if (!KvUnixLibReady(&g_unix))
        return XVID_ERR_FAIL;
    /* The record is not zeroed, so every field has to be set here, and one added to KvXvidCall
       needs a line too. */
    call.handle = handle;
    call.opt = opt;
    call.param1 = param1;
    call.param2 = param2;
    call.plugin_ids = pluginIds;
    call.result = XVID_ERR_FAIL;
    if (KvUnixLibCall(&g_unix, code, &call) != 0)
        return XVID_ERR_FAIL;
    return call.result;
}

/* Asks VirtualQuery about the region instead of trying a read. A range that runs on into the next
   region counts as unreadable, even if that region could be read. */
static BOOL IsReadable(const void *address, SIZE_T size)
{
    MEMORY_BASIC_INFORMATION info;
    const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ
                         | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    uintptr_t begin = (uintptr_t)address;

    if (!address || VirtualQuery(address, &info, sizeof(info)) != sizeof(info))
        return FALSE;
    /* Reserved or free memory has nothing behind it, and touching a guard page raises an
       exception, so both are refused. */
    if (info.State != MEM_COMMIT || !(info.Protect & readable) || (info.Protect & PAGE_GUARD))
        return FALSE;
    /* With a region of 0x1000 bytes at 0x10000, six bytes from 0x10FFC would end at 0x11002, past
       0x11000, and give FALSE. */
    return begin + size <= (uintptr_t)info.BaseAddress + info.RegionSize;
}

/* A module that takes the address of an imported function without dllimport gets its own
 * import stub, "jmp [slot]", whose slot holds the export's address: follow such stubs. */
static const void *FollowImportStubs(const void *function)
{
    int hop;

    /* Six bytes hold one such jump: two of opcode and four of operand. The limit of four hops ends
       the walk even if stubs lead to each other. */
    for (hop = 0; hop < 4 && IsReadable(function, 6); ++hop) {
        const unsigned char *code = (const unsigned char *)function;
        int32_t operand;
        const void *const *slot;

        if (code[0] != 0xFF || code[1] != 0x25)
            break;
        /* The operand starts two bytes into the instruction and may be unaligned, hence memcpy. */
        memcpy(&operand, code + 2, sizeof(operand));
#ifdef _WIN64
        /* The operand counts from the end of the instruction: a stub at 0x1000 with operand 0x2FFA
           has its slot at 0x1006 + 0x2FFA = 0x4000. */
        slot = (const void *const *)(code + 6 + operand);  /* rip-relative */
#else
        slot = (const void *const *)(uintptr_t)(uint32_t)operand;
#endif
        if (!IsReadable(slot, sizeof(*slot)))
            break;
        function = *slot;
    }
    return function;
}

static int PluginId(xvid_plugin_func *function)
{
    const void *target = FollowImportStubs((const void *)function);

    /* Both sides of the comparison are Windows addresses, this DLL's own export being the one
       looked for. For any other function the Unix half fails the create. */
    if (target == (const void *)xvid_plugin_single)
        return KV_XVID_PLUGIN_SINGLE;
    return KV_XVID_PLUGIN_UNKNOWN;
}

static int EncoderCreate(void *handle, void *param1, void *param2)
{
    xvid_enc_create_t *create = (xvid_enc_create_t *)param1;
    int stackIds[16];
    int *ids = stackIds;
    int count, i, result;

    if (!create)
        return XVID_ERR_FAIL;
    /* A negative count becomes 0, as in the Unix half, so both sides agree on the number of ids. */
    count = create->num_plugins > 0 ? create->num_plugins : 0;
    if (count > 0 && !create->plugins)
        return XVID_ERR_FAIL;
    /* Up to 16 ids fit on the stack; from 17 on they go to the heap. */
    if (count > (int)(sizeof(stackIds) / sizeof(stackIds[0]))) {
        ids = (int *)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)count * sizeof(int));
        if (!ids)
            return XVID_ERR_MEMORY;
    }
    for (i = 0; i < count; ++i)
        ids[i] = PluginId(create->plugins[i].func);
    result = Forward(KV_XVID_CALL_ENCORE, handle, XVID_ENC_CREATE, param1, param2, ids);
    /* Not before Forward has returned, because the Unix half reads the ids during the call. */
    if (ids != stackIds)
        HeapFree(GetProcessHeap(), 0, ids);
    return result;
}

int xvid_global(void *handle, int opt, void *param1, void *param2)
{
    return Forward(KV_XVID_CALL_GLOBAL, handle, opt, param1, param2, NULL);
}

int xvid_encore(void *handle, int opt, void *param1, void *param2)
{
    if (opt == XVID_ENC_CREATE)
        return EncoderCreate(handle, param1, param2);
    return Forward(KV_XVID_CALL_ENCORE, handle, opt, param1, param2, NULL);
}

int xvid_decore(void *handle, int opt, void *param1, void *param2)
{
    return Forward(KV_XVID_CALL_DECORE, handle, opt, param1, param2, NULL);
}

/* Callers hand this address to XVID_ENC_CREATE as a token; called directly, it runs the
 * Linux single-pass plug-in. */
int xvid_plugin_single(void *handle, int opt, void *param1, void *param2)
{
    return Forward(KV_XVID_CALL_PLUGIN_SINGLE, handle, opt, param1, param2, NULL);
}
