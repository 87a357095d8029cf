/*
 * Walks the tables of an IFO file in a raw byte buffer and returns NULL or a constant text for the
 * first fault met. KvCheckIfo cuts the size to whole blocks and picks CheckVideoManager or
 * CheckTitleSet, which read the table pointers in the first block and pass each to the checker for
 * its table. Be16 and Be32 do not check bounds, so a range has to pass Fits before anything in it
 * is read. Most header pointers count 2048-byte sectors from the file's start, while offsets
 * inside a table count bytes from the start of that table or chain. Positions are kept in 64 bits
 * so that adding 32-bit fields cannot wrap.
 */
#include "IfoCheck.h"

#include <string.h>

enum {
    kBlock = 2048,
    kPgcBytes = 236,         /* program chain header */
    kCommandBytes = 8,
    kMaxCommands = 255,
    kCellPlaybackBytes = 24,
    kCellPositionBytes = 4,
    kTitleInfoBytes = 12,    /* title search pointer */
    kCellAddressBytes = 12,
    kAttributesBytes = 542,  /* title set attributes as libdvdread reads them */
    kTextDataBytes = 20,
};

typedef struct {
    const uint8_t *data;
    uint64_t size; /* whole blocks only: libdvdread reads by block */
} Ifo;

/* Reads a big-endian value; the caller must already know that both bytes lie inside the file. */
static uint32_t Be16(const Ifo *f, uint64_t at)
{
    return (uint32_t)f->data[at] << 8 | f->data[at + 1];
}

static uint32_t Be32(const Ifo *f, uint64_t at)
{
    return Be16(f, at) << 16 | Be16(f, at + 2);
}

/* [at, at + bytes) lies inside the file. */
static int Fits(const Ifo *f, uint64_t at, uint64_t bytes)
{
    /* Comparing with the space left avoids the sum at + bytes, which could overflow, and the first
       test keeps the subtraction from wrapping. In a file of 4096 bytes, 8 bytes at 4090 fail
       because only 6 are left. */
    return at <= f->size && bytes <= f->size - at;
}

/* A table's "last byte" field (at `at` + 4) read as its length, or 0 when the table does
 * not fit. */
static uint64_t TableLength(const Ifo *f, uint64_t at, uint64_t header)
{
    if (!Fits(f, at, 8))
        return 0;
    /* The field holds the index of the last byte, so the length is one more. Widening first turns
       0xFFFFFFFF into 4294967296, which does not fit, instead of 0. */
    const uint64_t length = (uint64_t)Be32(f, at + 4) + 1;
    return length >= header && Fits(f, at, length) ? length : 0;
}

/* A program chain at byte `at`: its header and each of its command, program map and cell
 * tables. */
static const char *CheckPgc(const Ifo *f, uint64_t at)
{
    if (!Fits(f, at, kPgcBytes))
        return "a program chain lies outside the file";
    const uint32_t programs = f->data[at + 2], cells = f->data[at + 3];
    /* These four offsets count from the start of the chain, and 0 means that the table is absent. */
    const uint32_t commands = Be16(f, at + 0xE4), programMap = Be16(f, at + 0xE6);
    const uint32_t cellPlayback = Be16(f, at + 0xE8), cellPosition = Be16(f, at + 0xEA);
    if (programs > cells)
        return "a program chain has more programs than cells";
    if (commands) {
        if (!Fits(f, at + commands, 8))
            return "a command table lies outside the file";
        /* Three 16-bit counts add up to at most 196605, so the sum cannot wrap before it is
           compared with 255. The commands follow an 8-byte header; 255 of them take 2040 bytes. */
        const uint32_t count = Be16(f, at + commands) + Be16(f, at + commands + 2) + Be16(f, at + commands + 4);
        if (count > kMaxCommands || !Fits(f, at + commands + 8, (uint64_t)count * kCommandBytes))
            return "a command table lies outside the file";
    }
    if (programMap && programs && !Fits(f, at + programMap, programs))
        return "a program map lies outside the file";
    /* Ten cells need 240 bytes here and 40 in the position table below. A chain without cells
       skips both tests. */
    if (cellPlayback && cells && !Fits(f, at + cellPlayback, (uint64_t)cells * kCellPlaybackBytes))
        return "a cell table lies outside the file";
    if (cellPosition && cells && !Fits(f, at + cellPosition, (uint64_t)cells * kCellPositionBytes))
        return "a cell position table lies outside the file";
    return NULL;
}

/* A program chain table at byte `at`: search pointers, then the chains they point at
 * (relative to the table). */
static const char *CheckPgcTable(const Ifo *f, uint64_t at)
{
    if (!Fits(f, at, 8))
        return "a program chain table lies outside the file";
    const uint32_t count = Be16(f, at);
    if (count == 0)
        return "a program chain table is empty";
    if (!Fits(f, at + 8, (uint64_t)count * 8))
        return "a program chain table lies outside the file";
    for (uint32_t i = 0; i < count; ++i) {
        /* A search pointer takes 8 bytes, with the chain's offset in its last four. For a table at
           4096, the offset of the second chain is read at 4096 + 8 + 8 + 4 = 4116. */
        const char *fault = CheckPgc(f, at + Be32(f, at + 8 + 8ull * i + 4));
        if (fault)
            return fault;
    }
    return NULL;
}

/* The menus' table of program chain tables, one per language, at `sector`. */
static const char *CheckMenuTable(const Ifo *f, uint32_t sector)
{
    /* The product needs 64 bits: sector 0x200000 starts at byte 4294967296, which would wrap to 0
       in 32 bits and pass as the start of the file. */
    const uint64_t at = (uint64_t)sector * kBlock;
    if (!Fits(f, at, 8))
        return "the menu table lies outside the file";
    const uint32_t units = Be16(f, at);
    if (units == 0 || !Fits(f, at + 8, (uint64_t)units * 8))
        return "the menu table lies outside the file";
    for (uint32_t i = 0; i < units; ++i) {
        /* Offsets nest here: the language unit's offset counts from the menu table, and the chain
           offsets inside that unit count from the unit itself. */
        const char *fault = CheckPgcTable(f, at + Be32(f, at + 8 + 8ull * i + 4));
        if (fault)
            return fault;
    }
    return NULL;
}

static const char *CheckCellAddresses(const Ifo *f, uint32_t sector)
{
    const uint64_t length = TableLength(f, (uint64_t)sector * kBlock, 8);
    /* At least one 12-byte entry must follow the 8-byte header, so 20 bytes is the minimum. The 0
       that TableLength returns for a table that does not fit fails the same test. */
    return length >= 8 + kCellAddressBytes ? NULL : "a cell address table lies outside the file";
}

static const char *CheckVobuMap(const Ifo *f, uint32_t sector)
{
    const uint64_t at = (uint64_t)sector * kBlock;
    if (!Fits(f, at, 4))
        return "a VOBU address map lies outside the file";
    /* This table begins directly with its last-byte field, whereas TableLength expects that field
       at byte 4. The minimum of 8 is the field plus one 4-byte entry. */
    const uint64_t length = (uint64_t)Be32(f, at) + 1;
    return length >= 8 && Fits(f, at, length) ? NULL : "a VOBU address map lies outside the file";
}

static const char *CheckTitleTable(const Ifo *f, uint32_t sector)
{
    const uint64_t at = (uint64_t)sector * kBlock;
    /* Sector 0 is the file's own header, so as a pointer it means there is no table, and a video
       manager must have this one. */
    if (!sector || !Fits(f, at, 8))
        return "the title table lies outside the file";
    const uint32_t titles = Be16(f, at);
    const uint64_t length = (uint64_t)Be32(f, at + 4) + 1;
    if (titles == 0)
        return "the title table is empty";
    /* The title count and the length are separate fields and have to agree: three titles need 8 +
       36 = 44 bytes, so a last-byte value of at least 43. */
    if (length < 8 + (uint64_t)titles * kTitleInfoBytes || !Fits(f, at, length))
        return "the title table lies outside the file";
    return NULL;
}

static const char *CheckParentalTable(const Ifo *f, uint32_t sector)
{
    const uint64_t at = (uint64_t)sector * kBlock;
    if (!Fits(f, at, 8))
        return "the parental table lies outside the file";
    const uint32_t countries = Be16(f, at), titleSets = Be16(f, at + 2);
    if (countries == 0 || !Fits(f, at + 8, (uint64_t)countries * 8))
        return "the parental table lies outside the file";
    for (uint32_t i = 0; i < countries; ++i) {
        /* Unlike the 32-bit offsets of the other tables, a country's offset is 16 bits wide, at
           byte 4 of its 8-byte entry. */
        const uint64_t levels = at + Be16(f, at + 8 + 8ull * i + 4);
        /* Eight rows of titleSets + 1 two-byte words: ten title sets need 8 * 2 * 11 = 176 bytes
           for each country. */
        if (!Fits(f, levels, 8ull * 2 * (titleSets + 1)))
            return "the parental table lies outside the file";
    }
    return NULL;
}

static const char *CheckAttributeTable(const Ifo *f, uint32_t sector)
{
    const uint64_t at = (uint64_t)sector * kBlock;
    if (!sector || !Fits(f, at, 8))
        return "the title set attribute table lies outside the file";
    const uint32_t titleSets = Be16(f, at);
    if (titleSets == 0 || !Fits(f, at + 8, (uint64_t)titleSets * 4))
        return "the title set attribute table lies outside the file";
    for (uint32_t i = 0; i < titleSets; ++i) {
        /* The fixed size libdvdread reads decides here, not a length stored in the record, so a
           record near the end of the file needs all 542 bytes behind its start. */
        if (!Fits(f, at + Be32(f, at + 8 + 4ull * i), kAttributesBytes))
            return "the title set attribute table lies outside the file";
    }
    return NULL;
}

static const char *CheckPartTable(const Ifo *f, uint32_t sector)
{
    const uint64_t at = (uint64_t)sector * kBlock;
    if (!sector || !Fits(f, at, 8))
        return "the chapter table lies outside the file";
    const uint64_t titles = Be16(f, at);
    const uint64_t length = (uint64_t)Be32(f, at + 4) + 1;
    if (titles == 0 || length < 8 + titles * 4 || !Fits(f, at, length))
        return "the chapter table lies outside the file";
    /* Each title's chapters run from its offset to the next title's (or the table's end). */
    uint64_t previous = 8 + titles * 4;
    for (uint64_t i = 0; i < titles; ++i) {
        const uint64_t start = Be32(f, at + 8 + 4 * i);
        /* Offsets may not go backwards, because a title's chapter count follows from the distance
           to the next offset. With two titles the first offset is at least 16; offsets 16 and 24
           in a table of 32 bytes give each title two 4-byte chapters. */
        if (start < previous || start + 4 > length)
            return "the chapter table's entries lie outside it";
        previous = start;
    }
    return NULL;
}

static const char *CheckTimeMaps(const Ifo *f, uint32_t sector)
{
    const uint64_t at = (uint64_t)sector * kBlock;
    if (!Fits(f, at, 8))
        return "the time map table lies outside the file";
    const uint32_t maps = Be16(f, at);
    if (maps == 0 || !Fits(f, at + 8, (uint64_t)maps * 4))
        return "the time map table lies outside the file";
    for (uint32_t i = 0; i < maps; ++i) {
        const uint64_t map = at + Be32(f, at + 8 + 4ull * i);
        /* The first test must come first, since the entry count read in the second lies at byte 2
           of the map's 4-byte head. */
        if (!Fits(f, map, 4) || !Fits(f, map + 4, (uint64_t)Be16(f, map + 2) * 4))
            return "a time map lies outside the file";
    }
    return NULL;
}

/* The title table and the attribute table are required: their checkers are called without a test
   for 0 and refuse it themselves. The other tables are optional and skipped when their pointer is
   0. KvCheckIfo has made sure of a full first block, so the header fields can be read without
   Fits. */
static const char *CheckVideoManager(const Ifo *f)
{
    if (memcmp(f->data, "DVDVIDEO-VMG", 12) != 0)
        return "it is no video manager file";
    const char *fault = NULL;
    /* This is a byte offset into the file, not a sector number, so it is passed on without
       multiplying. */
    const uint32_t firstPlay = Be32(f, 0x84);
    if (firstPlay && (fault = CheckPgc(f, firstPlay)))
        return fault;
    if ((fault = CheckTitleTable(f, Be32(f, 0xC4))))
        return fault;
    if (Be32(f, 0xC8) && (fault = CheckMenuTable(f, Be32(f, 0xC8))))
        return fault;
    if (Be32(f, 0xCC) && (fault = CheckParentalTable(f, Be32(f, 0xCC))))
        return fault;
    if ((fault = CheckAttributeTable(f, Be32(f, 0xD0))))
        return fault;
    if (Be32(f, 0xD4) && !Fits(f, (uint64_t)Be32(f, 0xD4) * kBlock, kTextDataBytes))
        return "the text data lies outside the file";
    if (Be32(f, 0xD8) && (fault = CheckCellAddresses(f, Be32(f, 0xD8))))
        return fault;
    if (Be32(f, 0xDC) && (fault = CheckVobuMap(f, Be32(f, 0xDC))))
        return fault;
    return NULL;
}

/* Chapters, program chains and the last two tables, at 0xE0 and 0xE4, are required in a title set.
   Menus, time maps and the tables at 0xD8 and 0xDC may be absent. */
static const char *CheckTitleSet(const Ifo *f)
{
    if (memcmp(f->data, "DVDVIDEO-VTS", 12) != 0)
        return "it is no title set file";
    const char *fault = NULL;
    if ((fault = CheckPartTable(f, Be32(f, 0xC8))))
        return fault;
    if (!Be32(f, 0xCC))
        return "the program chain table is missing";
    if ((fault = CheckPgcTable(f, (uint64_t)Be32(f, 0xCC) * kBlock)))
        return fault;
    if (Be32(f, 0xD0) && (fault = CheckMenuTable(f, Be32(f, 0xD0))))
        return fault;
    if (Be32(f, 0xD4) && (fault = CheckTimeMaps(f, Be32(f, 0xD4))))
        return fault;
    if (Be32(f, 0xD8) && (fault = CheckCellAddresses(f, Be32(f, 0xD8))))
        return fault;
    if (Be32(f, 0xDC) && (fault = CheckVobuMap(f, Be32(f, 0xDC))))
        return fault;
    /* `fault` is still NULL from the checks above when the pointer is 0, which is how a missing
       table gets its own text while a bad one keeps the checker's. */
    if (!Be32(f, 0xE0) || (fault = CheckCellAddresses(f, Be32(f, 0xE0))))
        return fault ? fault : "the cell address table is missing";
    if (!Be32(f, 0xE4) || (fault = CheckVobuMap(f, Be32(f, 0xE4))))
        return fault ? fault : "the VOBU address map is missing";
    return NULL;
}

const char *KvCheckIfo(const uint8_t *data, size_t size, KvIfoKind kind)
{
    /* A trailing partial block is ignored: 5000 bytes count as 4096, and 2047 count as 0 and are
       refused below. */
    Ifo f = {data, (uint64_t)size / kBlock * kBlock};
    if (!data || f.size < kBlock)
        return "the file is shorter than its header";
    return kind == KV_IFO_VIDEO_MANAGER ? CheckVideoManager(&f) : CheckTitleSet(&f);
}
