// Prints the titles page of a test disc for the page-script test: "one" (one title, two
// audio streams, a German sub-picture, 4 chapters) or "three" (three titles that differ in
// every list).
#include <cstdio>
#include <cstring>

#include "app/engine/dvd/DvdTitlesPage.h"

int main(int argc, char** argv)
{
    std::vector<DvdPageTitle> titles;
    if (argc > 1 && std::strcmp(argv[1], "one") == 0) {
        DvdPageTitle t;
        t.duration = 90LL * 10000000;
        t.audioLanguages = {0x0407, 0x0409};
        t.subpictures = {{1, 0x0407}};
        t.numChapters = 4;
        titles.push_back(t);
    } else if (argc > 1 && std::strcmp(argv[1], "three") == 0) {
        for (uint32_t n = 1; n <= 3; ++n) {
            DvdPageTitle t;
            t.audioLanguages = {0x0409 + 0x400 * (n - 1), 0x040C};
            t.subpictures = {{1, 0x0410 + n}};
            t.numChapters = 2 + n;
            titles.push_back(t);
        }
    } else {
        std::fprintf(stderr, "usage: dvd_page_writer one|three\n");
        return 2;
    }
    std::string page;
    BuildDvdTitlesPage(page, titles);
    std::fwrite(page.data(), 1, page.size(), stdout);
    return 0;
}
