/* kvdvdread.so: the Unix half of kvdvdread.dll. */
#include "KvUnixSide.h"
#include "DvdReadCalls.h"

#include "../../dvdread/DvdLayout.c"

/* The status says only that the call ran; the read's own outcome travels back in result. */
static KvNtStatus ReadLayout(void *args)
{
    KvDvdLayoutCall *call = (KvDvdLayoutCall *)args;
    call->result = KvReadDvdLayout(call->unix_path, call->layout);
    return KV_STATUS_SUCCESS;
}

/* Entry 0 answers KV_DVDREAD_CALL_LAYOUT. */
KV_UNIX_CALL_TABLE = {
    (const void *)ReadLayout,
};
