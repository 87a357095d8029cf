/* The IFO files of a DVD-Video folder checked before libdvdread reads them (see IfoCheck.h):
 * the file of a title set and its backup, found where and as libdvdread finds them (the
 * folder itself, then its "VIDEO_TS" or "video_ts" folder, names in any case). Linux code. */
#ifndef KV_DVD_FOLDER_CHECK_H
#define KV_DVD_FOLDER_CHECK_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { KV_DVD_MAX_IFO_BYTES = 64 << 20, KV_DVD_FILES_MISSING = -1, KV_DVD_FILES_DAMAGED = -2 };

/* 0 when title set `titleSet` (0: the video manager) may be opened with libdvdread: its
 * IFO file, its BUP file, or both, are there and each one there passes the checks. Else
 * KV_DVD_FILES_MISSING (neither is there) or KV_DVD_FILES_DAMAGED, with a sentence naming
 * the file and the fault in `reason` (cut to `capacity`). */
int KvCheckDvdTitleSetFiles(const char *folder, unsigned titleSet, char *reason, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
