// The DVD titles page: the HTML page from which the DVD-titles dialog lets the user choose a
// title, its audio and sub-picture languages and a chapter, and the language-name table it
// shows. Portable; the analyser (DVDParser.h) fills the records from the navigator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the page shows of one title.
struct DvdPageTitle {
    struct Subpicture {
        uint32_t type;      // DVD_SUBPICTURE_TYPE: 1 = language
        uint32_t language;  // LCID, 0 = none given
    };
    int64_t duration = 0;  // 100-ns units; 0 or less = not learned
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> audioLanguages;  // stream order
    std::vector<Subpicture> subpictures;   // stream order
    uint32_t numChapters = 0;
};

// Replaces page with the titles page of the titles, title 1 first.
void BuildDvdTitlesPage(std::string& page, const std::vector<DvdPageTitle>& titles);

// The display name of a language identifier, or null for a code the table does not hold.
const char* GetLanguageName(uint32_t code);

// Whether a choice handed back by the page's script names what the page offered: a title
// among the titles, an audio code of one of its streams (0 when it has none), a sub-picture
// code of a listed stream or 0, and a chapter up to its count (0 = the whole title).
bool IsOfferedDvdChoice(const std::vector<DvdPageTitle>& titles, long title, long audio, long subpicture,
                        long chapter);
