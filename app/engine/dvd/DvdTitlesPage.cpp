/*
 * Turns the titles of a disc into one HTML page with a row per title, and checks a choice made on
 * such a page against the same titles. BuildDvdTitlesPage puts head, rows and foot together; the
 * page's script then hands title, audio, sub-picture and chapter to its host through external.
 * IsOfferedDvdChoice accepts only values that the rows offered, so a change to what AppendTitleRow
 * lists must be matched there.
 */
#include "app/engine/dvd/DvdTitlesPage.h"

#include <cstdarg>
#include <cstdio>

#include "app/services/DurationText.h"

namespace {

// The script finds a title's lists by position: title 3 reads entry 2 among the lists of each
// name. So each row must hold exactly one list of each name, in title order. A page with one title
// has a single radio button rather than a collection, hence the test for a missing length.
const char kHead[] =
    "<HTML>\n"
    "<HEAD>\n"
    "<STYLE>\n"
    "    body { padding: 10; margin: 10; font: 11px Tahoma, sans-serif; line-height: 0.5em; background: BUTTONFACE; color: #454545; }\n"
    "    table { font: 11px Tahoma, sans-serif; }\n"
    "    button { padding: 2px 5px 2px 5px; height: 22px; border:solid 1px #7F9DB9; background-color: #ffffff; color: #E0691A; font-family: Arial, Helvetica, Sans Serif; text-align: center; font-size: 11px; font-weight: bold; }\n"
    "</STYLE>\n"
    "<script language=javascript>\n"
    "function whichTitle() {\n"
    "    var radios = document.forms[\"title_form\"].elements[\"dvdtitle\"];\n"
    "    if (!radios) return \"\";\n"
    "    if (radios.length === undefined) return radios.checked ? radios.value : \"\";\n"
    "    for (var i = 0; i < radios.length; i++) {\n"
    "        if (radios[i].checked) return radios[i].value;\n"
    "    }\n"
    "    return \"\";\n"
    "}\n"
    "function rowValue(name, row) {\n"
    "    var list = document.getElementsByName(name);\n"
    "    return row < list.length ? list[row].value : \"0\";\n"
    "}\n"
    "function UpdateSelectedTitle() {\n"
    "    var t = whichTitle();\n"
    "    if (t == \"\") return;\n"
    "    var row = parseInt(t, 10) - 1;\n"
    "    external.OnTitleSelChange(t, rowValue(\"audioSelect\", row), rowValue(\"subpicSelect\", row));\n"
    "    external.OnChapterSelChange(rowValue(\"chapterSelect\", row));\n"
    "}\n"
    "</script>\n"
    "</HEAD>\n"
    "<BODY max_width=620 max_height=500>";

const char kTableHead[] =
    "\n\t<h5><font color=\"blue\">Please select the video to be converted:</font></h5>"
    "\n\t<form name=\"title_form\">"
    "\n\t\t<table><tr>"
    "\n\t\t\t<th width=35>Title</th><th>Duration</th><th>Video size</th><th>Audio language</th><th>Subtitle language</th><th>Chapter</th>"
    "\n\t\t\t<tr><th colspan=6><hr></th></tr>";

const char kFoot[] =
    "\n\t\t</table>\n\t</form>\n\t<input type=hidden name=\"result\" value=\"0, 0, 0\" />\n\n"
    "\t<p align=center><BUTTON STYLE=\"WIDTH:80px\" ID=\"ButtonOK\" onclick=\"UpdateSelectedTitle()\">OK</BUTTON>"
    "\t&nbsp;<BUTTON STYLE=\"WIDTH:80px\" ID=\"ButtonCancel\">Cancel</BUTTON>\n\t</BODY>\n</HTML>";

const char kSelectStyle[] =
    " style=\"font-family:Verdana,Arial,Helvetica;font-size:0.8em; background-color: #FFFFF0; color:#000;\" >";

const char kNoneOption[] = "<option value=0 selected>None</option>";

const uint32_t kSubpictureTypeLanguage = 1;

const char* NameOrUnknown(uint32_t code)
{
    const char* name = GetLanguageName(code);
    return name ? name : "Unknown";
}

void Append(std::string& page, const char* format, ...) __attribute__((format(printf, 2, 3)));

// vsnprintf returns the length the text would have had. A text of 600 characters is therefore
// appended as the 511 that fit before the terminator; an error appends nothing.
void Append(std::string& page, const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (n > 0)
        page.append(buffer, static_cast<size_t>(n) < sizeof(buffer) ? static_cast<size_t>(n) : sizeof(buffer) - 1);
}

// One rule for both the row and the check. A stream that is not of the language type is still
// listed when it names a language.
bool IsListedSubpicture(const DvdPageTitle::Subpicture& sp)
{
    return sp.type == kSubpictureTypeLanguage || sp.language != 0;
}

void AppendTitleRow(std::string& page, const DvdPageTitle& title, int number)
{
    page += "\n\t\t\t<tr>";
    Append(page, "\n\t\t\t\t<td><input type=\"radio\" name=\"dvdtitle\" value=%d %s/><strong>%d</strong></td>", number,
           number == 1 ? "checked" : "", number);
    const std::string length = title.duration > 0 ? FormatDuration(title.duration) : std::string("Unknown");
    Append(page, "\n\t\t\t\t<td>%s</td>\n<td>%d x %d</td>", length.c_str(), static_cast<int>(title.width),
           static_cast<int>(title.height));

    page += "\n\t\t\t\t<td><select name=\"audioSelect\"";
    page += kSelectStyle;
    // A title without audio languages still gets its list, holding only None with value 0, which
    // keeps the rows aligned for the script.
    if (title.audioLanguages.empty())
        page += kNoneOption;
    for (size_t i = 0; i < title.audioLanguages.size(); ++i) {
        const uint32_t code = title.audioLanguages[i];
        Append(page, "<option value=%d%s>%s</option>", static_cast<int>(code), i == 0 ? " selected" : "",
               NameOrUnknown(code));
    }
    page += "</select></td>";

    page += "\n\t\t\t\t<td><select name=\"subpicSelect\" id=\"subpicSelect\"";
    page += kSelectStyle;
    page += kNoneOption;
    for (const DvdPageTitle::Subpicture& sp : title.subpictures) {
        if (IsListedSubpicture(sp))
            Append(page, "<option value=%d>%s</option>", static_cast<int>(sp.language), NameOrUnknown(sp.language));
    }
    page += "</select></td>";

    page += "\n\t\t\t\t<td><select name=\"chapterSelect\"";
    page += kSelectStyle;
    // Value 0 means the whole title where there are chapters and None where there are none; the
    // numbers 1 to numChapters follow.
    if (title.numChapters == 0) {
        page += kNoneOption;
    } else {
        page += "<option value=0 selected>All</option>";
        for (uint32_t c = 1; c <= title.numChapters; ++c)
            Append(page, "<option value=%d>%-2d</option>", static_cast<int>(c), static_cast<int>(c));
    }
    page += "</select></td>";
    page += "\n\t\t\t</tr>";
}

}  // namespace

void BuildDvdTitlesPage(std::string& page, const std::vector<DvdPageTitle>& titles)
{
    // Whatever the string held before is replaced. Rows are numbered from 1, as the navigator
    // counts titles.
    page.assign(kHead);
    page += kTableHead;
    for (size_t i = 0; i < titles.size(); ++i)
        AppendTitleRow(page, titles[i], static_cast<int>(i + 1));
    page += kFoot;
}

bool IsOfferedDvdChoice(const std::vector<DvdPageTitle>& titles, long title, long audio, long subpicture, long chapter)
{
    // Zero must be refused by the first test: it would pass the second and then index before the
    // first title.
    if (title < 1 || static_cast<unsigned long>(title) > titles.size())
        return false;
    const DvdPageTitle& t = titles[static_cast<size_t>(title - 1)];
    // Languages are compared, not stream numbers. Audio 0 passes when the title lists no language,
    // matching the None entry of its row.
    bool audioOffered = t.audioLanguages.empty() && audio == 0;
    for (uint32_t code : t.audioLanguages)
        audioOffered = audioOffered || static_cast<long>(code) == audio;
    bool subpictureOffered = subpicture == 0;
    for (const DvdPageTitle::Subpicture& sp : t.subpictures)
        subpictureOffered = subpictureOffered || (IsListedSubpicture(sp) && static_cast<long>(sp.language) == subpicture);
    // With 12 chapters, 0 to 12 pass and 13 fails; without chapters only 0 passes.
    return audioOffered && subpictureOffered && chapter >= 0 && static_cast<unsigned long>(chapter) <= t.numChapters;
}
