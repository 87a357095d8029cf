// Lays out and draws the HTML text subset (HtmlMarkup.h) with GDI: wrapping at blanks,
// baseline-aligned runs of mixed fonts, line alignment, simple tables, link hit-testing.
// One drawer serves the message box, the HTML static control and tooltips.
#pragma once

#include <windows.h>

#include "platform/widgets/HtmlMarkup.h"

#include <deque>
#include <string>
#include <vector>

// One laid-out run of text with one style, on one line.
struct HtmlFragment {
    RECT rc = {};        // after Draw: in the DC's coordinates; after Layout: from (0, 0)
    int ascent = 0;
    std::string text;    // may end in blanks that wrapping left on the line
    size_t item = 0;     // index into the document's items
    int link = -1;
};

class CHtmlDrawer {
public:
    CHtmlDrawer();
    ~CHtmlDrawer();
    CHtmlDrawer(const CHtmlDrawer&) = delete;
    CHtmlDrawer& operator=(const CHtmlDrawer&) = delete;

    void SetText(const char* html);
    const HtmlDocument& GetDocument() const { return m_doc; }

    // The font of text without font tags; by default the DC's selected font.
    void SetDefaultFont(const LOGFONTA& font);
    void SetDefaultTextColor(COLORREF color) { m_textColor = color; }
    // Colour of links that set no colour of their own; CLR_INVALID keeps the text colour.
    void SetLinkColor(COLORREF color) { m_linkColor = color; }

    // Every font of the text at this percentage of its size (100 by default).
    void SetScale(int percent);
    int GetScale() const { return m_scale; }

    // Lays the text out for a width (0 or less: no wrapping); returns the extent.
    SIZE Layout(HDC hdc, int maxWidth);
    // Lays the text out for the rectangle's width and draws it there, transparently.
    void Draw(HDC hdc, const RECT& rc);

    // After Draw: the link under a point of the DC's coordinates, or -1.
    int HitTestLink(POINT pt) const;
    const HtmlLink* GetLink(int index) const;
    const std::vector<HtmlFragment>& GetFragments() const { return m_fragments; }
    // The colour a fragment is drawn with.
    COLORREF GetFragmentColor(const HtmlFragment& fragment) const;

private:
    struct FontEntry {
        std::string face;
        LONG height;
        LONG weight;
        BYTE italic;
        BYTE underline;
        HFONT font;
        int ascent;
        int descent;
    };

    const FontEntry& GetFont(HDC hdc, const HtmlStyle& style);
    SIZE LayoutRange(HDC hdc, size_t begin, size_t end, int maxWidth, std::vector<HtmlFragment>& out);
    size_t LayoutTable(HDC hdc, size_t begin, size_t end, int top, std::vector<HtmlFragment>& out, SIZE& size);
    void ClearFonts();
    void PrepareFonts(HDC hdc);

    HtmlDocument m_doc;
    std::vector<HtmlFragment> m_fragments;
    std::deque<FontEntry> m_fonts;  // stable addresses: entries are handed out by reference
    LOGFONTA m_baseFont = {};
    bool m_hasBaseFont = false;
    LOGFONTA m_cacheBase = {};  // the base the cached fonts were made from
    int m_cacheDpi = 0;
    COLORREF m_textColor = RGB(0, 0, 0);
    COLORREF m_linkColor = RGB(0, 0, 255);
    int m_scale = 100;
};
