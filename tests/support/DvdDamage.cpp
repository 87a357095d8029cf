/*
 * Turns intact DVD IFO images into specific broken ones and lists the message expected for each.
 * The files are read whole into memory, changed at a few bytes found through the big-endian block
 * pointers in their first 2048 bytes, and written back. Each table is checked to lie inside its
 * buffer before it is touched, so an unsuitable input gives false and stays unchanged.
 */
#include "tests/support/DvdDamage.h"

#include <fstream>
#include <iterator>

namespace kvtest {

namespace {

const size_t kBlock = 2048;

uint32_t Be32(const std::vector<uint8_t> &b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

void PutBe32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (24 - 8 * i));
}

// Subtracting after the first test avoids the wrap-around that at + bytes could suffer with a huge
// offset read from a file.
bool Holds(const std::vector<uint8_t> &b, size_t at, size_t bytes)
{
    return at <= b.size() && bytes <= b.size() - at;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so callers may keep
// references to its entries.
const std::vector<DvdDamageCase> &DvdDamageCases()
{
    static const std::vector<DvdDamageCase> cases = {
        {DvdDamage::ManagerCutToOneBlock, "ManagerCutToOneBlock", "VIDEO_TS.IFO",
         "VIDEO_TS.IFO is damaged: the title table lies outside the file"},
        {DvdDamage::TitleNamesTitleSetZero, "TitleNamesTitleSetZero", "VIDEO_TS.IFO",
         "VIDEO_TS.IFO is damaged: title 1 names title set 0"},
        {DvdDamage::ProgramChainOutsideFile, "ProgramChainOutsideFile", "VTS_01_0.IFO",
         "VTS_01_0.IFO is damaged: a program chain lies outside the file"},
        {DvdDamage::CellTableOfFourGigabytes, "CellTableOfFourGigabytes", "VTS_01_0.IFO",
         "VTS_01_0.IFO is damaged: a cell address table lies outside the file"},
        {DvdDamage::TitleSetMissing, "TitleSetMissing", "VTS_01_0.IFO", "VTS_01_0.IFO is missing"},
    };
    return cases;
}

bool DamageDvdFiles(DvdDamage damage, std::vector<uint8_t> *manager, std::vector<uint8_t> *titleSet)
{
    std::vector<uint8_t> &vmg = *manager, &vts = *titleSet;
    // Both buffers need a full first block whichever damage is asked for; this also covers the
    // pointer reads at 0xC4, 0xCC and 0xE0 below.
    if (!Holds(vmg, 0, kBlock) || !Holds(vts, 0, kBlock))
        return false;
    switch (damage) {
    case DvdDamage::ManagerCutToOneBlock:
        vmg.resize(kBlock);
        return true;
    case DvdDamage::TitleNamesTitleSetZero: {
        // The title search pointers: 8 bytes of header, then 12 per title; the title set
        // number is the entry's seventh byte.
        const size_t table = size_t(Be32(vmg, 0xC4)) * kBlock;
        // A pointer of 1 puts the table at byte 2048, its first entry at 2056 and the byte to
        // clear at 2062. The 12 bytes checked are that whole first entry.
        if (!Holds(vmg, table + 8, 12))
            return false;
        vmg[table + 8 + 6] = 0;
        return true;
    }
    case DvdDamage::ProgramChainOutsideFile: {
        // The title program chain table's first search pointer: its chain's start byte.
        const size_t table = size_t(Be32(vts, 0xCC)) * kBlock;
        if (!Holds(vts, table + 8, 8))
            return false;
        // Only the second half of the 8-byte search pointer changes. The new offset is 256 bytes
        // short of 4 GB, far past the end of an IFO file.
        PutBe32(vts, table + 8 + 4, 0xFFFFFF00u);
        return true;
    }
    case DvdDamage::CellTableOfFourGigabytes: {
        const size_t table = size_t(Be32(vts, 0xE0)) * kBlock;
        if (!Holds(vts, table, 8))
            return false;
        // The table's own contents stay as they were; just the 4 bytes at offset 4 of its header
        // now claim an enormous extent.
        PutBe32(vts, table + 4, 0xFFFFFFF0u);
        return true;
    }
    case DvdDamage::TitleSetMissing:
        // Emptying the buffer only signals the absence; removing the files on disk is left to the
        // caller.
        vts.clear();
        return true;
    }
    return false;
}

bool ReadDvdFile(const std::string &path, std::vector<uint8_t> *bytes)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

bool WriteDvdFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    // The stream's state covers both steps: a failed open makes the write fail too, so one test at
    // the end is enough.
    return bool(f);
}

}  // namespace kvtest
