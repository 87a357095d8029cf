/* kvdvdread.dll: a DVD-Video folder read by Debian's libdvdread under Wine: its layout, where
 * a title's chapters lie, and the blocks of a title set's VOB files. */
#ifndef KV_DVD_READ_H
#define KV_DVD_READ_H

#include <stddef.h>
#include <stdint.h>

#include "../../dvdlayout/DvdLayout.h"
#include "../../dvdlayout/DvdTitleCells.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the layout of the folder given as a Windows path; 0 on success, -1 otherwise. */
int KvDvdReadLayout(const wchar_t *folder, KvDvdLayout *layout);

/* The cells of a title (1-based) of the folder; 0 on success, -1 otherwise. */
int KvDvdReadTitleCells(const wchar_t *folder, uint32_t title, KvDvdTitleCells *cells);

/* Opens the VOB files of a title set; 0 when they cannot be opened, else a handle for the
 * two calls below. */
uint64_t KvDvdOpenVobs(const wchar_t *folder, uint32_t titleSet);
/* Reads <count> 2048-byte blocks from <sector>; the number read, -1 on a read error. */
int KvDvdReadVobBlocks(uint64_t vobs, uint32_t sector, uint32_t count, void *buffer);
void KvDvdCloseVobs(uint64_t vobs);

#ifdef __cplusplus
}
#endif

#endif
