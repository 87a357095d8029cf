/* The layout of a DVD-Video folder as libdvdread reads it from the IFO files: titles,
 * chapters, length, picture, audio and sub-picture streams with their languages as Windows
 * language identifiers. Linux code: the Unix half of the DVD navigator stand-in and native
 * tests use it. */
#ifndef KV_DVD_LAYOUT_H
#define KV_DVD_LAYOUT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { KV_DVD_MAX_TITLES = 99, KV_DVD_MAX_AUDIO = 8, KV_DVD_MAX_SUBPICTURES = 32, KV_DVD_DAMAGE_TEXT = 160 };

/* The reader's answer for a folder whose IFO files are damaged or partly there. */
enum { KV_DVD_DAMAGED = -2 };

typedef struct {
    uint32_t chapters;
    uint32_t titleSet;       /* VTS number */
    uint32_t titleInSet;     /* VTS title number */
    uint8_t hours, minutes, seconds, frames;
    uint32_t framesPerSecond; /* 25 or 30; 0 when the disc does not say */
    uint32_t width, height;
    uint32_t fieldRate;      /* 50 (PAL) or 60 (NTSC) */
    uint32_t audioStreams;
    uint32_t audioLanguage[KV_DVD_MAX_AUDIO];  /* LCID, 0 = none given */
    uint32_t audioFormat[KV_DVD_MAX_AUDIO];    /* 0 AC3, 2 MPEG-1, 3 MPEG-2, 4 LPCM, 6 DTS */
    uint32_t audioChannels[KV_DVD_MAX_AUDIO];
    uint32_t audioFrequency[KV_DVD_MAX_AUDIO];
    uint32_t subpictures;
    uint32_t subpictureType[KV_DVD_MAX_SUBPICTURES];      /* 1 = language */
    uint32_t subpictureLanguage[KV_DVD_MAX_SUBPICTURES];  /* LCID */
} KvDvdTitle;

typedef struct {
    uint32_t titles;
    KvDvdTitle title[KV_DVD_MAX_TITLES];
    char damage[KV_DVD_DAMAGE_TEXT]; /* what is wrong with a damaged folder, "" otherwise */
} KvDvdLayout;

/* Reads the folder's layout; 0 on success, -1 when it is no DVD-Video folder (no video
 * manager file), KV_DVD_DAMAGED when its IFO files are damaged or partly copied (`damage`
 * says which file and what). Every IFO file is checked before libdvdread reads it. */
int KvReadDvdLayout(const char* folder, KvDvdLayout* layout);

/* The Windows language identifier of an ISO 639 two-letter code ("en" -> 0x0409), 0 for
 * codes the table does not hold. */
uint32_t KvDvdLanguageId(uint16_t isoCode);

#ifdef __cplusplus
}
#endif

#endif
