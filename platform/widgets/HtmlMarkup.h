// The HTML text subset of tooltips, message boxes and information panels, parsed into a
// flat list of styled items. Portable: no Windows headers.
//
// Tags: font (color, face, size), b/strong, i/em, u, br, a (href, msg, tooltip),
// left/center/right (line alignment), table/tr/td/th; unknown tags are skipped.
// Entities: &lt; &gt; &amp; &quot; &apos; &nbsp; &#N; &#xN;. Raw line breaks break lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Colours are COLORREF values (0x00BBGGRR); this one means "the drawer's default".
constexpr uint32_t kHtmlDefaultColor = 0xFFFFFFFFu;

enum class HtmlAlign { Left, Center, Right };

struct HtmlStyle {
    uint32_t color = kHtmlDefaultColor;
    std::string face;      // empty: the drawer's default face
    int size = 0;          // 0: default; > 0 points; < 0 pixels (as a LOGFONT height)
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int link = -1;         // index into HtmlDocument::links, -1 outside links
    HtmlAlign align = HtmlAlign::Left;

    bool SameFont(const HtmlStyle& other) const
    {
        return face == other.face && size == other.size && bold == other.bold && italic == other.italic &&
               underline == other.underline;
    }
};

struct HtmlItem {
    enum class Kind { Text, Break, TableBegin, RowBegin, CellBegin, CellEnd, RowEnd, TableEnd };
    Kind kind = Kind::Text;
    std::string text;  // Text only
    HtmlStyle style;
};

struct HtmlLink {
    std::string href;
    std::string msg;
    std::string tooltip;
};

struct HtmlDocument {
    std::vector<HtmlItem> items;
    std::vector<HtmlLink> links;
};

HtmlDocument ParseHtml(const char* text);

// "red", "darkblue", "#RRGGBB", "#RGB"; false for anything else.
bool ParseHtmlColor(const std::string& value, uint32_t& colorref);

// "10pt" -> 10, "12px" -> -12, "10" -> 10; 0 when unreadable.
int ParseHtmlFontSize(const std::string& value);
