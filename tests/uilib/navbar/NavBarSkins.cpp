/*
 * Builds small skins on disk for the navigation bar tests. An image skin is a PNG of stacked solid
 * bands plus a text description whose Left, Middle and Right rectangles cut pieces out of those
 * bands; the colour-scheme skin is text alone. The picture is written before its description, and
 * a failure in either step gives an empty string instead of the .inf path. Bands and rectangles
 * are computed from the same heights, so a change to one needs the matching change to the other.
 */
#include "tests/uilib/navbar/NavBarSkins.h"

#include <cstdio>
#include <sstream>
#include <vector>

#include "tests/support/PngFixture.h"

namespace kvtest {

namespace {

// Covers the rows from top up to but not including bottom, so one band's bottom can be the next
// one's top without overlap.
struct Band {
    int top, bottom;
    COLORREF colour;
};

// COLORREF keeps red in the low byte, while this pixel word has it in bits 16 to 23, so red and
// blue trade places: RGB(0x30, 0x60, 0xA0) becomes 0xFF3060A0, fully opaque.
uint32_t Argb(COLORREF c)
{
    return 0xFF000000u | uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
}

// A picture of horizontal solid bands.
bool WriteBands(const std::string &path, int width, const std::vector<Band> &bands)
{
    // The last band sets the picture's height, so the list must not be empty and its lowest band
    // must come last.
    const int height = bands.back().bottom;
    return WritePng(path, width, height, [&bands](int, int y) {
        for (const Band &b : bands)
            if (y >= b.top && y < b.bottom)
                return Argb(b.colour);
        // Reached by a row that no band covers, which becomes fully transparent.
        return 0u;
    });
}

std::string Hex(COLORREF c)
{
    // Seven characters of #RRGGBB and the terminating zero fill this exactly.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

// Left, Middle and Right keys of a band 12 pixels wide cut 4 + 4 + 4.
std::string Pieces(int top, int height, int leftWidth = 4, int middleWidth = 4, int rightWidth = 4)
{
    std::ostringstream s;
    // The default widths give edges at 0, 4, 8 and 12; widths 40, 4 and 4 give 0, 40, 44 and 48.
    // Neighbouring pieces share an edge, so no column is skipped or used twice.
    const int bottom = top + height, m = leftWidth, r = leftWidth + middleWidth, end = r + rightWidth;
    s << "Left = 0, " << top << ", " << m << ", " << bottom << "\n"
      << "Middle = " << m << ", " << top << ", " << r << ", " << bottom << "\n"
      << "Right = " << r << ", " << top << ", " << end << ", " << bottom << "\n";
    return s.str();
}

bool WriteText(const std::string &path, const std::string &text)
{
    // Binary mode keeps the line ends as a bare \n; text mode on Windows would expand them.
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands first so that the file is closed even after a short write. It also flushes, so
    // its result can reveal an error that fwrite did not.
    return std::fclose(f) == 0 && ok;
}

std::string SchemeGroup(const char *name, COLORREF header)
{
    std::ostringstream s;
    s << "{" << name << "}\n";
    // The same colour on both sides of the semicolon keeps the header solid instead of shaded.
    for (const char *section : {"Header.Collapsed", "Header.Collapsed.Hot", "Header.Expanded", "Header.Expanded.Hot"})
        s << "[" << section << "]\nBorder = #000040\nBackground = " << Hex(header) << "; " << Hex(header)
          << "\nText Color = #FFFFFF\nText Attributes = bold\n";
    // Hot entries repeat the colour of their plain state and Disabled repeats Normal, so the
    // background tells selected items from the rest and nothing more.
    const struct {
        const char *section;
        COLORREF colour;
    } items[] = {{"Item.Normal", kSchemeItem},
                 {"Item.Hot", kSchemeItem},
                 {"Item.Selected", kSchemeSelectedItem},
                 {"Item.Selected.Hot", kSchemeSelectedItem},
                 {"Item.Disabled", kSchemeItem}};
    for (const auto &item : items)
        s << "[" << item.section << "]\nBorder = #C0C0C0\nBackground = " << Hex(item.colour) << "; "
          << Hex(item.colour) << "\nText Color = #000000\n";
    return s.str();
}

} // namespace

std::string WriteExplorerImageSkin(const std::string &folder)
{
    const int h = kSkinHeaderHeight, i = kSkinItemHeight;
    // With heights 24 and 20 the bands start at rows 0, 24, 48, 72, 92 and 112, and the picture is
    // 132 rows high.
    const std::vector<Band> bands = {{0, h, kSkinCollapsedHeader},
                                     {h, 2 * h, kSkinExpandedHeader},
                                     {2 * h, 3 * h, kSkinHotHeader},
                                     {3 * h, 3 * h + i, kSkinItem},
                                     {3 * h + i, 3 * h + 2 * i, kSkinSelectedItem},
                                     {3 * h + 2 * i, 3 * h + 3 * i, kSkinHotItem}};
    if (!WriteBands(folder + "\\explorer_image.png", 12, bands))
        return "";
    std::ostringstream s;
    s << "[General]\nImage = explorer_image.png\nBackground Color = " << Hex(kSkinBackground) << "\n";
    // Both hot headers use the one hot band, so its colour does not tell a collapsed group from an
    // expanded one.
    const struct {
        const char *section;
        int top;
    } headers[] = {{"Collapsed Group", 0}, {"Expanded Group", h}, {"Hot Collapsed Group", 2 * h},
                   {"Hot Expanded Group", 2 * h}};
    for (const auto &header : headers)
        s << "[" << header.section << "]\n"
          << Pieces(header.top, h) << "Text Color = #FFFFFF\nText Attributes = bold\nText Left Margin = 8\n";
    // A section name is state, kind, then Item, as in [Hot Selected Last Item]. The three kinds
    // share the same bands, and a hot selected item takes the selected band, not the hot one.
    for (const char *kind : {"", "Last ", "Root "}) {
        const struct {
            const char *state;
            int top;
        } items[] = {{"", 3 * h}, {"Selected ", 3 * h + i}, {"Hot ", 3 * h + 2 * i}, {"Hot Selected ", 3 * h + i}};
        for (const auto &item : items)
            s << "[" << item.state << kind << "Item]\n" << Pieces(item.top, i) << "Text Color = #000000\n";
    }
    const std::string path = folder + "\\explorer_image.inf";
    return WriteText(path, s.str()) ? path : "";
}

std::string WriteExplorerSchemeSkin(const std::string &folder)
{
    const std::string text = "[General]\nStyle = ColorScheme\nBackground Color = " + Hex(kSchemeBackground) + "\n" +
                             SchemeGroup("Blue", kSchemeBlueHeader) + SchemeGroup("Green", kSchemeGreenHeader);
    const std::string path = folder + "\\explorer_scheme.inf";
    return WriteText(path, text) ? path : "";
}

std::string WriteShortcutSkin(const std::string &folder, const std::string &name, int buttonHeight, COLORREF colour,
                              COLORREF selected)
{
    // The width of 48 must equal the sum of the piece widths passed to Pieces below, 40 + 4 + 4.
    if (!WriteBands(folder + "\\" + name + ".png", 48,
                    {{0, buttonHeight, colour}, {buttonHeight, 2 * buttonHeight, selected}}))
        return "";
    std::ostringstream s;
    s << "[General]\nImage = " << name << ".png\nButton Gap = 0\n";
    const struct {
        const char *section;
        int top;
    } states[] = {{"Item", 0}, {"Hot Item", 0}, {"Selected Item", buttonHeight}, {"Hot Selected Item", buttonHeight}};
    for (const auto &state : states)
        s << "[" << state.section << "]\n" << Pieces(state.top, buttonHeight, 40, 4, 4) << "Text Color = #000000\n";
    const std::string path = folder + "\\" + name + ".inf";
    return WriteText(path, s.str()) ? path : "";
}

} // namespace kvtest
