// A base font and its style variants (bold, italic, underline, antialiased), made on first use.
#pragma once

#include <windows.h>

class CFontSet {
public:
    // Null means the stock DEFAULT_GUI_FONT (never owned).
    explicit CFontSet(HFONT base = nullptr, bool owns = false);
    ~CFontSet();
    CFontSet(const CFontSet &) = delete;
    CFontSet &operator=(const CFontSet &) = delete;

    void SetFont(HFONT base, bool owns);
    // 0: the base; 1..15: the variant of that style word; above 15: null.
    HFONT GetFont(unsigned style);
    // The base with another installed face (case-insensitive) and, when nonzero, a size in
    // points; false and no change when the face is not installed.
    bool SetFace(const wchar_t *face, int points);
    int Height() const { return m_height; }

private:
    void DeleteVariants();

    bool m_ownsBase = false;
    HFONT m_base = nullptr;
    HFONT m_variants[15] = {};
    int m_height = 0;
};

// DrawShadowText of the common controls when it exists, else the text without a shadow.
int DrawShadowTextCompat(HDC hdc, const wchar_t *text, UINT length, RECT *rect, DWORD flags, COLORREF textColour,
                         COLORREF shadowColour, int dx, int dy);
// Size of a one-line text in `font` (the window's font, else the DC's) on the window's DC.
SIZE MeasureText(HWND hwnd, const wchar_t *text, HFONT font);
