/* kvdvdread.so: the Unix half of kvdvdread.dll. */
#include "KvUnixSide.h"
#include "DvdReadCalls.h"

#include "../../dvdlayout/IfoCheck.c"
#include "../../dvdlayout/DvdFolderCheck.c"
#include "../../dvdlayout/DvdLayout.c"
#include "../../dvdlayout/DvdTitleCells.c"

/* As in the other entries, the outcome travels in the call struct; the returned status says only
   that the entry ran. */
static KvNtStatus ReadLayout(void *args)
{
    KvDvdLayoutCall *call = (KvDvdLayoutCall *)args;
    call->result = KvReadDvdLayout(call->unix_path, call->layout);
    return KV_STATUS_SUCCESS;
}

static KvNtStatus ReadTitleCells(void *args)
{
    KvDvdTitleCellsCall *call = (KvDvdTitleCellsCall *)args;
    call->result = KvReadDvdTitleCells(call->unix_path, call->title, call->cells);
    return KV_STATUS_SUCCESS;
}

static KvNtStatus OpenVobs(void *args)
{
    KvDvdOpenVobsCall *call = (KvDvdOpenVobsCall *)args;
    /* The pointer crosses as a 64-bit integer that the PE half just stores and passes back; NULL
       becomes 0, its mark for failure. */
    call->handle = (uint64_t)(uintptr_t)KvOpenDvdVobs(call->unix_path, call->title_set);
    return KV_STATUS_SUCCESS;
}

static KvNtStatus ReadBlocks(void *args)
{
    KvDvdReadBlocksCall *call = (KvDvdReadBlocksCall *)args;
    call->result = KvReadDvdVobBlocks((KvDvdVobs *)(uintptr_t)call->handle, call->sector, call->count, call->buffer);
    return KV_STATUS_SUCCESS;
}

static KvNtStatus CloseVobs(void *args)
{
    /* Here args points straight at the 64-bit handle, with no struct around it. */
    KvCloseDvdVobs((KvDvdVobs *)(uintptr_t)*(uint64_t *)args);
    return KV_STATUS_SUCCESS;
}

/* Filled by position, so the order must follow the enum in DvdReadCalls.h: ReadBlocks stands at
   index 3, the value of KV_DVDREAD_CALL_READ_BLOCKS. */
KV_UNIX_CALL_TABLE = {
    (const void *)ReadLayout,
    (const void *)ReadTitleCells,
    (const void *)OpenVobs,
    (const void *)ReadBlocks,
    (const void *)CloseVobs,
};
