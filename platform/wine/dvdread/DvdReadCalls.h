/* Calls from kvdvdread.dll (PE) to kvdvdread.so (Unix); fixed-size fields only, so the
 * layout is the same on both sides. */
#ifndef DVD_READ_CALLS_H
#define DVD_READ_CALLS_H

#include "../../dvdread/DvdLayout.h"

enum {
    KV_DVDREAD_CALL_LAYOUT,
    KV_DVDREAD_CALL_COUNT
};

typedef struct {
    const char *unix_path;
    KvDvdLayout *layout;
    int result; /* out: 0 read, -1 no DVD-Video folder */
} KvDvdLayoutCall;

#endif
