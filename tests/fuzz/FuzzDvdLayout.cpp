// A DVD folder of fuzzed IFO files through the layout and cell readers: the input's first four
// bytes (little-endian) give the length of VIDEO_TS.IFO, the rest is VTS_01_0.IFO. The
// checks must refuse whatever libdvdread cannot read, so nothing inside libdvdread may fault,
// free twice or allocate more than the files hold (the run's memory limit stops it).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "DvdLayout.h"
#include "DvdTitleCells.h"
#include "IfoCheck.h"

// libdvdread keeps a small allocation of a DVDOpen that fails.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libdvdread.so\n";
}

namespace {

const std::string &Folder()
{
    static const std::string folder = [] {
        char name[] = "/tmp/kv-dvd-layout-fuzz-XXXXXX";
        if (!mkdtemp(name))
            std::abort();
        const std::string videoTs = std::string(name) + "/VIDEO_TS";
        mkdir(videoTs.c_str(), 0755);
        return videoTs;
    }();
    return folder;
}

void Write(const std::string &name, const uint8_t *data, size_t size)
{
    const std::string path = Folder() + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    uint32_t managerSize;
    std::memcpy(&managerSize, data, 4);
    data += 4;
    size -= 4;
    managerSize = uint32_t(managerSize % (size + 1));
    Write("VIDEO_TS.IFO", data, managerSize);
    Write("VTS_01_0.IFO", data + managerSize, size - managerSize);

    KvCheckIfo(data, managerSize, KV_IFO_VIDEO_MANAGER);
    KvCheckIfo(data + managerSize, size - managerSize, KV_IFO_TITLE_SET);
    static KvDvdLayout layout;
    const int read = KvReadDvdLayout(Folder().c_str(), &layout);
    if (read != 0 && read != -1 && read != KV_DVD_DAMAGED)
        std::abort();
    if (read == 0 && layout.titles > KV_DVD_MAX_TITLES)
        std::abort();
    static KvDvdTitleCells cells;
    for (uint32_t title = 1; title <= 2; ++title) {
        if (KvReadDvdTitleCells(Folder().c_str(), title, &cells) == 0 && cells.cells > KV_DVD_MAX_CELLS)
            std::abort();
    }
    return 0;
}
