/* Calls from kvdvdread.dll (PE) to kvdvdread.so (Unix); fixed-size fields only, so the
 * layout is the same on both sides. */
#ifndef DVD_READ_CALLS_H
#define DVD_READ_CALLS_H

#include <stdint.h>

#include "../../dvdlayout/DvdLayout.h"
#include "../../dvdlayout/DvdTitleCells.h"

enum {
    KV_DVDREAD_CALL_LAYOUT,
    KV_DVDREAD_CALL_TITLE_CELLS,
    KV_DVDREAD_CALL_OPEN_VOBS,
    KV_DVDREAD_CALL_READ_BLOCKS,
    KV_DVDREAD_CALL_CLOSE_VOBS,
    KV_DVDREAD_CALL_COUNT
};

typedef struct {
    const char *unix_path;
    KvDvdLayout *layout;
    int result; /* out: 0 read, -1 no DVD-Video folder */
} KvDvdLayoutCall;

typedef struct {
    const char *unix_path;
    uint32_t title;
    KvDvdTitleCells *cells;
    int result; /* out: 0 read, -1 no such title */
} KvDvdTitleCellsCall;

typedef struct {
    const char *unix_path;
    uint32_t title_set;
    uint64_t handle; /* out: 0 when the VOB files cannot be opened */
} KvDvdOpenVobsCall;

typedef struct {
    uint64_t handle;
    uint32_t sector;
    uint32_t count;
    uint8_t *buffer;
    int result; /* out: blocks read, -1 on a read error */
} KvDvdReadBlocksCall;

#endif
