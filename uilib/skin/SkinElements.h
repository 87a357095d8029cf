// Elements of a skinned frame: border tiles, caption and program images, buttons, texts and
// the status bar. Each keeps its place relative to the border tile it was drawn on in the skin
// image, so it follows the frame when the window is resized.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "uilib/include/Lacquera.h"
#include "uilib/skin/FontSet.h"
#include "uilib/skin/SkinInterfaces.h"

class CSkinFrame;
class CSkinProfile;

namespace FWSkin {

enum : DWORD {
    STATE_HIDDEN = 1,
    STATE_XCENTER = 2,
    STATE_YCENTER = 4,
    STATE_STYLE = 0x10000,  // images "NoMirror", buttons "FxFading", texts "MultiLine"
    STATE_TEXT_CENTER = 0x20000,
};

enum : DWORD {
    BTN_HOT = 1,
    BTN_PUSHED = 2,
    BTN_PRESSED = 8,
    BTN_DISABLED = 16,
};

class CSkinBase {
public:
    CSkinBase(CSkinFrame *owner, int id);
    virtual ~CSkinBase();
    CSkinBase(const CSkinBase &) = delete;
    CSkinBase &operator=(const CSkinBase &) = delete;

    virtual void Draw(HDC hdc, bool paintBackground);
    virtual void MakeRelative();
    virtual void Layout(int frameWidth, int frameHeight);
    virtual bool HitTest(int x, int y);
    virtual bool TestState(DWORD bits) { return (m_state & bits) != 0; }
    virtual void SetState(DWORD bits);
    virtual void ClearState(DWORD bits);

    RECT Rect() const { return {m_x, m_y, m_x + m_cx, m_y + m_cy}; }
    // Anchors from the skin image: "Window" x, y, w, h against the normal layout's tiles.
    void PlaceFromSkin(const LQARECT &window, CSkinBase *left, CSkinBase *right, const RECT *leftSrc,
                       const RECT *rightSrc);
    bool IsVisibleIn(HDC hdc) const;

    // Tooltip under the element's id; null removes it.
    bool SetToolTip(const wchar_t *text);
    int GetToolTip(wchar_t *buffer, int size);
    bool HasToolTip() const { return m_tips != nullptr; }
    // The tool's rectangle follows the element (empty while hidden or disabled).
    virtual void UpdateToolRect();

    CSkinFrame *m_owner;
    int m_id;
    int m_x = 0, m_y = 0, m_cx = 0, m_cy = 0;
    HRGN m_region = nullptr;  // relative to (m_x, m_y)
    DWORD m_state = 0;
    CSkinBase *m_leftAnchor = nullptr;
    CSkinBase *m_rightAnchor = nullptr;
    ISkinPainter *m_painter = nullptr;
    ISkinToolTipProvider *m_tips = nullptr;

protected:
    bool m_relative = false;
};

class CSkinImg : public CSkinBase {
public:
    CSkinImg(CSkinFrame *owner, int id) : CSkinBase(owner, id) {}
    void Draw(HDC hdc, bool paintBackground) override;
    // The hit shape in window coordinates (caller deletes it), or null.
    virtual HRGN GetRegion();
    SKINAREA m_src = {};
};

class CSkinImgTile : public CSkinImg {
public:
    using CSkinImg::CSkinImg;
    void Draw(HDC hdc, bool paintBackground) override;
    HRGN GetRegion() override;
};

class CSkinImgTileGradient : public CSkinImgTile {
public:
    using CSkinImgTile::CSkinImgTile;
    void Draw(HDC hdc, bool paintBackground) override;
    HRGN GetRegion() override;
    LQACOLOR m_colors[2] = {0, 0};
};

class CSkinImgStrech : public CSkinImg {
public:
    using CSkinImg::CSkinImg;
    void Draw(HDC hdc, bool paintBackground) override;
    HRGN GetRegion() override;
    virtual bool HasMargins() const;
    // The nine source and destination pieces for a destination at (x, y) of the element's size.
    virtual void GetNineGrid(SKINAREA src[9], SKINAREA dst[9], int x, int y) const;
    int m_margins[4] = {0, 0, 0, 0};  // left, right, top, bottom
    BYTE m_regionThreshold = 255;     // alpha a pixel needs to belong to the region
};

class CSkinBtnBase : public CSkinBase {
public:
    CSkinBtnBase(CSkinFrame *owner, int id) : CSkinBase(owner, id) {}
    void UpdateToolRect() override;
    bool TestBtnState(DWORD bits) const { return (m_btnState & bits) != 0; }
    void SetBtnState(DWORD bits);
    void ClearBtnState(DWORD bits);
    virtual void Invalidate();
    void SetPushed(bool pushed);
    bool StartFade(int steps);
    bool IsFading() const { return m_fade < 255; }
    void StopFade() { m_fade = 255; }
    bool OnMouseMove(int x, int y);
    bool OnMouseLeave();
    bool OnLButtonDown(int x, int y);
    bool OnLButtonUp(int x, int y);
    void OnCaptureChanged();
    bool OnSetCursor();
    bool FadeStep();

    DWORD m_btnState = 0;
    int m_cursorKind = 0;  // 1: hand
    int m_fade = 255;
    int m_fadeStep = 0;
};

class CSkinBtn : public CSkinBtnBase {
public:
    using CSkinBtnBase::CSkinBtnBase;
    void Draw(HDC hdc, bool paintBackground) override;
    const SKINAREA &CurrentImage() const;
    SKINAREA m_normal = {}, m_hot = {}, m_pushed = {}, m_disabled = {};
};

class CSkinTxt : public CSkinBase {
public:
    CSkinTxt(CSkinFrame *owner, int id) : CSkinBase(owner, id) {}
    void Draw(HDC hdc, bool paintBackground) override;
    void SetText(const wchar_t *text);
    // Text keys of a section: colours, attributes, size and face.
    void LoadTextKeys(CSkinProfile &profile);
    SIZE Measure();
    void DrawTextIn(HDC hdc, RECT rect, COLORREF colour, COLORREF shadow, DWORD fontStyle);

    std::wstring m_text;
    CFontSet m_fonts;
    COLORREF m_color = 0x010101;
    COLORREF m_shadow = CLR_INVALID;
    DWORD m_fontStyle = 0;
};

class CSkinTxtHtml : public CSkinTxt {
public:
    using CSkinTxt::CSkinTxt;
    void Draw(HDC hdc, bool paintBackground) override;
};

class CSkinTxtBtn : public CSkinBtnBase {
public:
    CSkinTxtBtn(CSkinFrame *owner, int id);
    ~CSkinTxtBtn() override;
    void Draw(HDC hdc, bool paintBackground) override;
    void SetText(const wchar_t *text);
    struct StateImages {
        SKINAREA left, middle, right;
        COLORREF color, shadow;
        DWORD fontStyle;
        int points;
    };
    StateImages m_states[4] = {};  // Normal, Hot, Pushed, Disabled
    CSkinTxt *m_text;
};

class CSkinSbPart : public CSkinBase {
public:
    CSkinSbPart(CSkinFrame *owner, int id);
    ~CSkinSbPart() override;
    void Draw(HDC hdc, bool paintBackground) override;
    bool SetImage(CSkinProfile &profile, const char *section);
    bool SetText(const wchar_t *text);
    // Places the icon and the text inside the part's rectangle.
    void PlaceContents();
    int ContentWidth();

    CSkinImg *m_icon;
    CSkinTxt *m_text;
    bool m_stretch = false;
    bool m_autoWidth = false;
    int m_fixedWidth = 0;
    std::string m_iconSection;
};

class CSkinSb : public CSkinBase {
public:
    CSkinSb(CSkinFrame *owner, int id) : CSkinBase(owner, id) {}
    ~CSkinSb() override;
    void Draw(HDC hdc, bool paintBackground) override;
    void MakeRelative() override;
    void Layout(int frameWidth, int frameHeight) override;
    bool HitTest(int, int) override { return false; }
    int AddPart(CSkinProfile &profile, int id, int width, const wchar_t *text, const char *textSection,
                const char *imageSection);
    bool RemovePart(int index);
    CSkinSbPart *GetPart(int index);
    int FindPart(int id);
    int PartCount() const { return m_partCount; }
    // Places the parts and separators inside the bar.
    void LayoutParts();

    CSkinImg *m_images[3] = {};  // left, middle, right
    int m_margins[4] = {2, 2, 0, 0};
    int m_partCount = 0;
    std::vector<CSkinBase *> m_items;  // parts and separators in order
};

// DrawHTML of the outside HTML library, drawn from the library's own folder; false when the
// library or its function is missing.
bool DrawHtmlText(HDC hdc, const char *text, RECT *rect, UINT format);

} // namespace FWSkin
