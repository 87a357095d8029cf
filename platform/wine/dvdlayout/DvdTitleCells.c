/*
 * Maps a title number to the sector ranges of its cells and reads blocks from the VOB files those
 * sectors refer to. KvReadDvdTitleCells finds the title in the video manager, checks and opens its
 * title set, and lets ReadCells turn chapters into cells. The block reader is separate:
 * KvOpenDvdVobs opens a reader of its own, which lives until KvCloseDvdVobs. The titleSet and
 * sectors from the first half are the arguments for the second.
 */
#include "DvdTitleCells.h"

#include <stdlib.h>
#include <string.h>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>

#include "DvdFolderCheck.h"

static unsigned CellBcd(uint8_t v)
{
    return (v >> 4) * 10u + (v & 0x0F);
}

/* A cell's playback time in 100-ns units; frames count at the rate the time code names. */
static int64_t CellDuration(const dvd_time_t *time)
{
    const unsigned rate = time->frame_u >> 6;
    /* Any rate other than 3 counts as 25, so the divisor below is never zero. */
    const int64_t fps = rate == 3 ? 30 : 25;
    const int64_t seconds = CellBcd(time->hour) * 3600 + CellBcd(time->minute) * 60 + CellBcd(time->second);
    /* Multiplying before dividing keeps the part of a second. One minute 30 seconds and 15 frames
       at rate 3 give 900000000 + 150000000 / 30 = 905000000. */
    return seconds * 10000000 + (int64_t)CellBcd(time->frame_u & 0x3F) * 10000000 / fps;
}

/* Appends to `out`, which the caller must have zeroed. A title that yields no cell at all counts
   as a failure. */
static int ReadCells(ifo_handle_t *vts, uint32_t titleInSet, KvDvdTitleCells *out)
{
    if (!vts->vts_ptt_srpt || !vts->vts_pgcit || titleInSet < 1 || titleInSet > vts->vts_ptt_srpt->nr_of_srpts)
        return -1;
    const ttu_t *ttu = &vts->vts_ptt_srpt->title[titleInSet - 1];
    if (ttu->nr_of_ptts < 1)
        return -1;
    /* Every part of the title is taken from the program chain of its first part. */
    const unsigned pgcn = ttu->ptt[0].pgcn;
    if (pgcn < 1 || pgcn > vts->vts_pgcit->nr_of_pgci_srp)
        return -1;
    const pgc_t *pgc = vts->vts_pgcit->pgci_srp[pgcn - 1].pgc;
    if (!pgc || !pgc->cell_playback || !pgc->program_map || pgc->nr_of_cells == 0)
        return -1;
    for (unsigned part = 0; part < ttu->nr_of_ptts; ++part) {
        const ptt_info_t *ptt = &ttu->ptt[part];
        /* Skipped parts still use up their number, because `chapter` is taken from the loop index
           and not from the count of parts accepted. */
        if (ptt->pgcn != pgcn || ptt->pgn < 1 || ptt->pgn > pgc->nr_of_programs)
            continue;
        const unsigned first = pgc->program_map[ptt->pgn - 1];
        unsigned last = pgc->nr_of_cells;
        /* A part ends just before the first cell of the next one. With a program map of 1, 4, 6
           and parts on programs 1 and 2, the first part gets cells 1 to 3. Without a usable next
           part it runs to the chain's last cell. */
        if (part + 1 < ttu->nr_of_ptts && ttu->ptt[part + 1].pgcn == pgcn && ttu->ptt[part + 1].pgn >= 1 &&
            ttu->ptt[part + 1].pgn <= pgc->nr_of_programs)
            last = pgc->program_map[ttu->ptt[part + 1].pgn - 1] - 1u;
        /* Cell numbers start at 1, so a map entry of 0 must not reach the index c - 1. If the next
           part's entry is 0, `last` wraps to a huge value and the test against nr_of_cells ends
           the loop. */
        for (unsigned c = first; c >= 1 && c <= last && c <= pgc->nr_of_cells && out->cells < KV_DVD_MAX_CELLS; ++c) {
            const cell_playback_t *cell = &pgc->cell_playback[c - 1];
            /* Of an angle block only its first angle plays. */
            if (cell->block_type == 1 && cell->block_mode > 1)
                continue;
            KvDvdCell *to = &out->cell[out->cells++];
            to->firstSector = cell->first_sector;
            to->lastSector = cell->last_sector;
            to->chapter = part + 1;
            to->reserved = 0;
            to->duration = CellDuration(&cell->playback_time);
        }
    }
    return out->cells > 0 ? 0 : -1;
}

int KvReadDvdTitleCells(const char *folder, uint32_t title, KvDvdTitleCells *out)
{
    char reason[160];
    memset(out, 0, sizeof *out);
    if (KvCheckDvdTitleSetFiles(folder, 0, reason, sizeof reason) != 0)
        return -1;
    dvd_reader_t *dvd = DVDOpen(folder);
    if (!dvd)
        return -1;
    int result = -1;
    ifo_handle_t *vmg = ifoOpen(dvd, 0);
    if (vmg && vmg->tt_srpt && title >= 1 && title <= vmg->tt_srpt->nr_of_srpts) {
        const title_info_t *info = &vmg->tt_srpt->title[title - 1];
        /* Title set 0 would open the video manager again, which has no title set tables. */
        ifo_handle_t *vts = info->title_set_nr >= 1 &&
                                    KvCheckDvdTitleSetFiles(folder, info->title_set_nr, reason, sizeof reason) == 0
                                ? ifoOpen(dvd, info->title_set_nr)
                                : NULL;
        if (vts) {
            out->titleSet = info->title_set_nr;
            if (vts->vtsi_mat)
                result = ReadCells(vts, info->vts_ttn, out);
            ifoClose(vts);
        }
    }
    /* `info` points into vmg, so vmg may be closed only after the title set has been dealt with. */
    if (vmg)
        ifoClose(vmg);
    DVDClose(dvd);
    return result;
}

struct KvDvdVobs {
    dvd_reader_t *dvd;
    dvd_file_t *file;
};

KvDvdVobs *KvOpenDvdVobs(const char *folder, uint32_t titleSet)
{
    /* Zeroed memory leaves both pointers null, which lets KvCloseDvdVobs clean up a handle whose
       opening failed halfway. */
    KvDvdVobs *vobs = (KvDvdVobs *)calloc(1, sizeof *vobs);
    if (!vobs)
        return NULL;
    vobs->dvd = DVDOpen(folder);
    if (vobs->dvd)
        vobs->file = DVDOpenFile(vobs->dvd, (int)titleSet, DVD_READ_TITLE_VOBS);
    if (!vobs->file) {
        KvCloseDvdVobs(vobs);
        return NULL;
    }
    return vobs;
}

int KvReadDvdVobBlocks(KvDvdVobs *vobs, uint32_t sector, uint32_t count, uint8_t *buffer)
{
    if (!vobs || !vobs->file)
        return -1;
    /* `buffer` must have room for count * 2048 bytes. The result may be smaller than `count`, so
       callers have to use the returned number. */
    const ssize_t read = DVDReadBlocks(vobs->file, (int)sector, count, buffer);
    return read < 0 ? -1 : (int)read;
}

void KvCloseDvdVobs(KvDvdVobs *vobs)
{
    if (!vobs)
        return;
    /* The file belongs to the reader and is closed before it. */
    if (vobs->file)
        DVDCloseFile(vobs->file);
    if (vobs->dvd)
        DVDClose(vobs->dvd);
    free(vobs);
}
