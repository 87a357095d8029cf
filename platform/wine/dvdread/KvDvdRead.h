/* kvdvdread.dll: a DVD-Video folder's layout read by Debian's libdvdread under Wine. */
#ifndef KV_DVD_READ_H
#define KV_DVD_READ_H

#include <stddef.h>

#include "../../dvdread/DvdLayout.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the layout of the folder given as a Windows path; 0 on success, -1 otherwise. */
int KvDvdReadLayout(const wchar_t *folder, KvDvdLayout *layout);

#ifdef __cplusplus
}
#endif

#endif
