/* Whether an IFO file may be handed to libdvdread. libdvdread trusts the table offsets and
 * counts it reads: a table past the end of the file sends it down failure paths that free
 * twice or leave null program chains behind, and a count that was never checked becomes an
 * allocation of gigabytes. These checks follow every table libdvdread reads from a video
 * manager (VIDEO_TS) or title set (VTS_nn_0) file and accept a file only when every one of
 * those reads lies inside the file's whole 2048-byte blocks and none of them is empty (a read
 * of no bytes fails too), so libdvdread never takes a failure path and allocates at most
 * what the file holds. Portable code, no libdvdread. */
#ifndef KV_IFO_CHECK_H
#define KV_IFO_CHECK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum { KV_IFO_VIDEO_MANAGER = 0, KV_IFO_TITLE_SET = 1 } KvIfoKind;

/* NULL when the file's bytes may be read by libdvdread as the given kind, else a short text
 * naming what is wrong ("the program chain table lies outside the file"). */
const char *KvCheckIfo(const uint8_t *data, size_t size, KvIfoKind kind);

#ifdef __cplusplus
}
#endif

#endif
