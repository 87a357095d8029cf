/* Where a DVD-Video title's chapters lie in its title set's VOB files, and reading those
 * blocks, through Debian's libdvdread. Linux code: the Unix half of the DVD navigator
 * stand-in and native tests use it. */
#ifndef KV_DVD_TITLE_CELLS_H
#define KV_DVD_TITLE_CELLS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { KV_DVD_MAX_CELLS = 255, KV_DVD_BLOCK_BYTES = 2048 };

typedef struct {
    uint32_t firstSector;  /* in the title set's VOB files, first and last included */
    uint32_t lastSector;
    uint32_t chapter;      /* 1-based part of the title the cell belongs to */
    uint32_t reserved;
    int64_t duration;      /* 100-ns units, from the cell's playback time */
} KvDvdCell;

typedef struct {
    uint32_t titleSet;
    uint32_t cells;
    KvDvdCell cell[KV_DVD_MAX_CELLS];
} KvDvdTitleCells;

/* The cells of title <title> (1-based) in playback order; 0 on success, -1 when the folder
 * or the title cannot be read. */
int KvReadDvdTitleCells(const char *folder, uint32_t title, KvDvdTitleCells *out);

typedef struct KvDvdVobs KvDvdVobs;

/* The VOB files of title set <titleSet>, read by 2048-byte blocks; NULL when they cannot be
 * opened. */
KvDvdVobs *KvOpenDvdVobs(const char *folder, uint32_t titleSet);
/* Reads <count> blocks from <sector> into <buffer>; the number read, -1 on a read error. */
int KvReadDvdVobBlocks(KvDvdVobs *vobs, uint32_t sector, uint32_t count, uint8_t *buffer);
void KvCloseDvdVobs(KvDvdVobs *vobs);

#ifdef __cplusplus
}
#endif

#endif
