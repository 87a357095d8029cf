// Damaged copies of a DVD folder's IFO files, as a disc that was partly copied or written
// wrong gives them: each kind is an input that once crashed or exhausted the DVD layout
// reader inside libdvdread, kept for the regression tests and as a fuzzing seed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

enum class DvdDamage {
    ManagerCutToOneBlock,      // VIDEO_TS.IFO ends after its first 2048 bytes (double free)
    TitleNamesTitleSetZero,    // the first title's entry names title set 0 (null title set tables)
    ProgramChainOutsideFile,   // the title set's first program chain points past the file (0x10c)
    CellTableOfFourGigabytes,  // the title set's cell address table claims 4 GB (allocation)
    TitleSetMissing,           // VTS_01_0.IFO and .BUP were never copied
};

struct DvdDamageCase {
    DvdDamage damage;
    const char *name;
    const char *file;    // the file the damage lies in
    const char *reason;  // what the layout reader says of it
};

const std::vector<DvdDamageCase> &DvdDamageCases();

// The bytes of VIDEO_TS.IFO (`manager`) and VTS_01_0.IFO (`titleSet`) with the damage done;
// TitleSetMissing empties `titleSet`. False when the files are not the authored kind.
bool DamageDvdFiles(DvdDamage damage, std::vector<uint8_t> *manager, std::vector<uint8_t> *titleSet);

// Reads and writes whole files.
bool ReadDvdFile(const std::string &path, std::vector<uint8_t> *bytes);
bool WriteDvdFile(const std::string &path, const std::vector<uint8_t> &bytes);

}  // namespace kvtest
