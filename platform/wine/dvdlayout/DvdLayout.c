/*
 * Builds a KvDvdLayout from a DVD folder, where no IFO file reaches ifoOpen before
 * KvCheckDvdTitleSetFiles has passed its title set. The video manager's title table gives the list
 * of titles. For each title its title set is opened, ReadTitleSet copies the stream attributes and
 * play time, and the set is closed again. The title's titleInSet must be stored before
 * ReadTitleSet runs, because the program chain is found through it. A failure in any title wipes
 * the whole layout, so a caller gets either every listed title or none.
 */
#include "DvdLayout.h"

#include <stdio.h>
#include <string.h>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>

#include "DvdFolderCheck.h"

/* Two decimal digits packed in one byte: 0x59 gives 5 * 10 + 9 = 59. Digits are not range-checked,
   but the largest result, 165 for 0xFF, still fits the uint8_t that callers cast it to. */
static unsigned FromBcd(uint8_t v)
{
    return (v >> 4) * 10u + (v & 0x0F);
}

/* The first letter goes in the high byte, so "en" becomes 0x656E, the form in which
   KvDvdLanguageId expects its argument. */
#define ISO(a, b) (uint16_t)(((a) << 8) | (b))

/* Primary language with its default sub-language. */
static const struct {
    uint16_t iso;
    uint32_t lcid;
} g_languages[] = {
    {ISO('a', 'r'), 0x0401}, {ISO('b', 'g'), 0x0402}, {ISO('c', 'a'), 0x0403}, {ISO('z', 'h'), 0x0404},
    {ISO('c', 's'), 0x0405}, {ISO('d', 'a'), 0x0406}, {ISO('d', 'e'), 0x0407}, {ISO('e', 'l'), 0x0408},
    {ISO('e', 'n'), 0x0409}, {ISO('e', 's'), 0x040A}, {ISO('f', 'i'), 0x040B}, {ISO('f', 'r'), 0x040C},
    {ISO('h', 'e'), 0x040D}, {ISO('h', 'u'), 0x040E}, {ISO('i', 's'), 0x040F}, {ISO('i', 't'), 0x0410},
    {ISO('j', 'a'), 0x0411}, {ISO('k', 'o'), 0x0412}, {ISO('n', 'l'), 0x0413}, {ISO('n', 'o'), 0x0414},
    {ISO('p', 'l'), 0x0415}, {ISO('p', 't'), 0x0416}, {ISO('r', 'o'), 0x0418}, {ISO('r', 'u'), 0x0419},
    {ISO('h', 'r'), 0x041A}, {ISO('s', 'k'), 0x041B}, {ISO('s', 'q'), 0x041C}, {ISO('s', 'v'), 0x041D},
    {ISO('t', 'h'), 0x041E}, {ISO('t', 'r'), 0x041F}, {ISO('u', 'k'), 0x0422}, {ISO('h', 'i'), 0x0439},
};

uint32_t KvDvdLanguageId(uint16_t isoCode)
{
    for (size_t i = 0; i < sizeof g_languages / sizeof g_languages[0]; ++i) {
        if (g_languages[i].iso == isoCode)
            return g_languages[i].lcid;
    }
    /* An unknown code gives the same 0 that ReadTitleSet stores for a stream without a language,
       so the two look alike to the user of the layout. */
    return 0;
}

/* Has no failure result. The stream attributes are filled in first; if the program chain cannot be
   reached afterwards, the function returns early and the time fields keep the zeros from the
   caller's memset. */
static void ReadTitleSet(ifo_handle_t* vts, KvDvdTitle* t)
{
    const vtsi_mat_t* mat = vts->vtsi_mat;
    const video_attr_t* video = &mat->vts_video_attr;
    static const uint32_t widths[4] = {720, 704, 352, 352};
    t->fieldRate = video->video_format == 1 ? 50 : 60;
    t->width = widths[video->picture_size & 3];
    /* Only picture size 3 halves the height. With video format 1, size 2 gives 352 x 576 and size
       3 gives 352 x 288. */
    t->height = (video->video_format == 1 ? 576u : 480u) >> (video->picture_size == 3 ? 1 : 0);

    /* The count comes from the disc and bounds the loop below, so it is cut to the size of the
       arrays in KvDvdTitle. */
    t->audioStreams = mat->nr_of_vts_audio_streams > KV_DVD_MAX_AUDIO ? KV_DVD_MAX_AUDIO : mat->nr_of_vts_audio_streams;
    for (uint32_t i = 0; i < t->audioStreams; ++i) {
        const audio_attr_t* a = &mat->vts_audio_attr[i];
        t->audioLanguage[i] = a->lang_type == 1 ? KvDvdLanguageId(a->lang_code) : 0;
        t->audioFormat[i] = a->audio_format;
        /* The disc stores the channel count less one: 5 means six channels. */
        t->audioChannels[i] = a->channels + 1u;
        t->audioFrequency[i] = a->sample_frequency == 1 ? 96000 : 48000;
    }
    t->subpictures = mat->nr_of_vts_subp_streams > KV_DVD_MAX_SUBPICTURES ? KV_DVD_MAX_SUBPICTURES : mat->nr_of_vts_subp_streams;
    for (uint32_t i = 0; i < t->subpictures; ++i) {
        const subp_attr_t* s = &mat->vts_subp_attr[i];
        t->subpictureType[i] = s->type;
        t->subpictureLanguage[i] = s->type == 1 ? KvDvdLanguageId(s->lang_code) : 0;
    }

    if (!vts->vts_ptt_srpt || !vts->vts_pgcit || t->titleInSet < 1 || t->titleInSet > vts->vts_ptt_srpt->nr_of_srpts)
        return;
    const ttu_t* ttu = &vts->vts_ptt_srpt->title[t->titleInSet - 1];
    if (ttu->nr_of_ptts < 1)
        return;
    /* The title's length is that of the program chain holding its first chapter; times of other
       chains are not added. */
    const unsigned pgcn = ttu->ptt[0].pgcn;
    if (pgcn < 1 || pgcn > vts->vts_pgcit->nr_of_pgci_srp)
        return;
    const pgc_t* pgc = vts->vts_pgcit->pgci_srp[pgcn - 1].pgc;
    if (!pgc)
        return;
    const dvd_time_t* time = &pgc->playback_time;
    t->hours = (uint8_t)FromBcd(time->hour);
    t->minutes = (uint8_t)FromBcd(time->minute);
    t->seconds = (uint8_t)FromBcd(time->second);
    /* One byte holds both values: the low six bits are the BCD frame count, the top two the rate.
       0xE4 gives 24 frames at rate 3, which is 30 frames per second. */
    t->frames = (uint8_t)FromBcd(time->frame_u & 0x3F);
    const unsigned rate = time->frame_u >> 6;
    t->framesPerSecond = rate == 1 ? 25 : rate == 3 ? 30 : 0;
}

/* A folder without a video manager file is no DVD folder (-1); one whose files fail the
 * checks is damaged (-2, the reason in the layout). */
static int RefuseFolder(KvDvdLayout* layout, int result, const char* reason)
{
    /* This clears the titles read so far. It would also clear layout->damage before the copy, so
       `reason` must point to a buffer outside the layout. */
    memset(layout, 0, sizeof *layout);
    snprintf(layout->damage, sizeof layout->damage, "%s", reason);
    return result;
}

int KvReadDvdLayout(const char* folder, KvDvdLayout* layout)
{
    char reason[sizeof layout->damage];
    memset(layout, 0, sizeof *layout);
    const int manager = KvCheckDvdTitleSetFiles(folder, 0, reason, sizeof reason);
    if (manager != 0)
        return RefuseFolder(layout, manager == KV_DVD_FILES_MISSING ? -1 : KV_DVD_DAMAGED, reason);
    dvd_reader_t* dvd = DVDOpen(folder);
    if (!dvd)
        return -1;
    ifo_handle_t* vmg = ifoOpen(dvd, 0);
    if (!vmg || !vmg->tt_srpt) {
        if (vmg)
            ifoClose(vmg);
        DVDClose(dvd);
        return RefuseFolder(layout, KV_DVD_DAMAGED, "VIDEO_TS.IFO is damaged: its title table cannot be read");
    }
    const tt_srpt_t* titles = vmg->tt_srpt;
    layout->titles = titles->nr_of_srpts > KV_DVD_MAX_TITLES ? KV_DVD_MAX_TITLES : titles->nr_of_srpts;
    int result = 0;
    /* Indexed by title set number 1 to 99, hence 100 entries. Several titles may share a set,
       whose files are then checked once although the set is opened for each title. */
    uint8_t checked[100] = {0};
    for (uint32_t i = 0; i < layout->titles && result == 0; ++i) {
        KvDvdTitle* t = &layout->title[i];
        t->chapters = titles->title[i].nr_of_ptts;
        t->titleSet = titles->title[i].title_set_nr;
        t->titleInSet = titles->title[i].vts_ttn;
        /* Title set 0 would open the video manager again, which has no title set tables. */
        if (t->titleSet < 1 || t->titleSet > 99) {
            snprintf(reason, sizeof reason, "VIDEO_TS.IFO is damaged: title %u names title set %u", i + 1,
                     t->titleSet);
            result = RefuseFolder(layout, KV_DVD_DAMAGED, reason);
            break;
        }
        if (!checked[t->titleSet]) {
            if (KvCheckDvdTitleSetFiles(folder, t->titleSet, reason, sizeof reason) != 0) {
                result = RefuseFolder(layout, KV_DVD_DAMAGED, reason);
                break;
            }
            checked[t->titleSet] = 1;
        }
        ifo_handle_t* vts = ifoOpen(dvd, (int)t->titleSet);
        if (!vts || !vts->vtsi_mat) {
            if (vts)
                ifoClose(vts);
            snprintf(reason, sizeof reason, "VTS_%02u_0.IFO is damaged: it cannot be read", t->titleSet);
            result = RefuseFolder(layout, KV_DVD_DAMAGED, reason);
            break;
        }
        ReadTitleSet(vts, t);
        ifoClose(vts);
    }
    /* `titles` points into vmg, so vmg stays open until the loop ends; the reader is closed after
       the handles opened from it. */
    ifoClose(vmg);
    DVDClose(dvd);
    return result;
}
