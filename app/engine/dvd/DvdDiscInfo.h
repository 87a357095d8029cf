// What the DVD analysis learned about a disc: its folder, identifier, titles and the titles
// page. Owned by the task; written on its parse thread, read after the task is ready.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <cstdint>
#include <string>
#include <vector>

struct DvdTitleInfo {
    ULONG numChapters;             // 0 = none reported
    DVD_MenuAttributes menuAttr;
    DVD_TitleAttributes titleAttr;
    REFERENCE_TIME duration;       // 0 = not learned
    BYTE parsed;                   // learned while playing
};

struct DvdDiscInfo {
    WCHAR dvdDirectory[MAX_PATH] = {};
    ULONGLONG discId = 0;
    std::vector<DvdTitleInfo> titles;  // index 0 = title 1
    std::string titlesPage;
};

// A record of zeros, as a title starts before the analysis fills it.
DvdTitleInfo MakeEmptyTitleInfo();
