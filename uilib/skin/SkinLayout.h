// One frame layout of a skin file ([Framework] or [Framework.FullScreen]): the eight border
// tiles, the inner corner parts that reach into the client area, the window region and the
// border thicknesses.
#pragma once

#include <windows.h>

#include "uilib/include/Lacquera.h"
#include "uilib/skin/SkinElements.h"

class CSkinProfile;

class CSkinLayout {
public:
    enum { kNormal = 1, kFullScreen = 2 };
    enum { kLeft = 0, kRight = 1, kTop = 2, kBottom = 3 };
    enum { TopLeft, TopMiddle, TopRight, MiddleRight, BottomRight, BottomMiddle, BottomLeft, MiddleLeft };

    explicit CSkinLayout(int kind) : m_kind(kind) {}
    virtual ~CSkinLayout();
    CSkinLayout(const CSkinLayout &) = delete;
    CSkinLayout &operator=(const CSkinLayout &) = delete;

    // False when the layout's section is missing.
    bool Load(CSkinFrame *owner, CSkinProfile &profile, ISkin *image);
    void Arrange(int width, int height);
    void ArrangeInnerCorners();
    // Client coordinates; the parts' regions are added to `region` when it is not null.
    void DrawInnerCorners(HDC hdc, HRGN region);
    HRGN CreateWindowRegion(int width, int height);
    SIZE MinSize() const;
    // The tile whose source rectangle holds the skin-image point, or null.
    FWSkin::CSkinImg *TileAt(int x, int y) const;

    int m_kind;
    FWSkin::CSkinImg *m_tiles[8] = {};
    RECT m_tileSources[8] = {};  // source rectangles (left, top, right, bottom)
    bool m_hasInnerCorners = false;
    FWSkin::CSkinImgStrech *m_inner[8] = {};  // top-left, top-right, bottom-right, bottom-left used
    bool m_translucent = false;
    GRADIENT m_background = {0, 0, 0, kLqaNoColor, 0, kLqaNoColor, 0};
    int m_shadowThickness[4] = {};
    int m_sizingThickness[4] = {};
    int m_sizingCorners[4] = {};
    int m_thickness[4] = {};  // left, right, top, bottom
};
