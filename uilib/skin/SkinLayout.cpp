/*
 * Turns one frame section of a skin profile into eight border tiles and their geometry. Load reads
 * the source rectangles and derives thicknesses, inner corner parts and regions from them. Arrange
 * then places the tiles for a window size; ArrangeInnerCorners and CreateWindowRegion read those
 * positions, so it must run before them after each size change. Tiles are in window coordinates,
 * inner parts in client coordinates.
 */
#include "uilib/skin/SkinLayout.h"

#include <algorithm>
#include <cstdio>

#include "uilib/skin/ProfileText.h"
#include "uilib/skin/SkinFrame.h"
#include "uilib/skin/SkinProfile.h"

namespace {

// Indexed by the tile enum, so both orders must match. Each name is the profile key of a source
// rectangle and the prefix of its margins key, as in TopLeft.SizingMargins.
const char *const kTileNames[8] = {"TopLeft",     "TopMiddle",    "TopRight",   "MiddleRight",
                                   "BottomRight", "BottomMiddle", "BottomLeft", "MiddleLeft"};

bool IsCorner(int tile)
{
    return tile == CSkinLayout::TopLeft || tile == CSkinLayout::TopRight || tile == CSkinLayout::BottomRight ||
           tile == CSkinLayout::BottomLeft;
}

// Leaves out untouched when the key is missing or empty, so callers store their defaults there
// first.
void ReadQuad(CSkinProfile &profile, const char *key, int out[4])
{
    LQARECT r;
    if (profile.GetRect(key, &r)) {
        out[0] = r.left;
        out[1] = r.top;
        out[2] = r.right;
        out[3] = r.bottom;
    }
}

// The smallest of the two corners and, when it is there, the edge.
int Thickness(int cornerA, int cornerB, int edge)
{
    int t = std::min(cornerA, cornerB);
    // An edge of 0 is left out, or it would force the border to 0. Corners of 30 and 28 give 4
    // with an edge of 4, and 28 without one.
    if (edge > 0)
        t = std::min(t, edge);
    return std::max(0, t);
}

} // namespace

CSkinLayout::~CSkinLayout()
{
    for (auto *tile : m_tiles)
        delete tile;
    for (auto *part : m_inner)
        delete part;
}

bool CSkinLayout::Load(CSkinFrame *owner, CSkinProfile &profile, ISkin *image)
{
    profile.SelectSection(m_kind == kNormal ? "Framework" : "Framework.FullScreen");
    if (!profile.IsSectionSelected())
        return false;
    const char *style = profile.GetValue("Style");
    auto has = [style](const char *word) { return style && lqa::ContainsNoCase(style, word); };
    m_translucent = has("Translucent");
    const bool stretchMiddle = has("StretchMiddle");
    profile.GetGradient("Background", &m_background);
    // System metrics are the defaults, horizontal ones in the first two slots and vertical ones in
    // the last two. They must be stored before ReadQuad, which replaces them only for keys that
    // have a value.
    const int frame = GetSystemMetrics(SM_CXFRAME), frameY = GetSystemMetrics(SM_CYFRAME);
    const int size = GetSystemMetrics(SM_CXSIZE), sizeY = GetSystemMetrics(SM_CYSIZE);
    int defSizing[4] = {frame, frame, frameY, frameY}, defCorners[4] = {size, size, sizeY, sizeY};
    std::copy(defSizing, defSizing + 4, m_sizingThickness);
    std::copy(defCorners, defCorners + 4, m_sizingCorners);
    ReadQuad(profile, "Shadow.Thickness", m_shadowThickness);
    ReadQuad(profile, "ThickFrame.SizingThickness", m_sizingThickness);
    ReadQuad(profile, "ThickFrame.SizingCorners", m_sizingCorners);

    for (int i = 0; i < 8; ++i) {
        const int id = -2 - i;
        FWSkin::CSkinImg *tile;
        int margins[4] = {0, 0, 0, 0};
        char key[64];
        snprintf(key, sizeof key, "%s.SizingMargins", kTileNames[i]);
        // Corners must be stretch tiles because the inner corner step below casts them to that
        // type. StretchMiddle is tested first and so wins over the gradient words.
        if (IsCorner(i) || stretchMiddle) {
            auto *s = new FWSkin::CSkinImgStrech(owner, id);
            ReadQuad(profile, key, margins);
            std::copy(margins, margins + 4, s->m_margins);
            tile = s;
        } else if ((i == MiddleLeft && has("VGradientMiddleLeft")) || (i == MiddleRight && has("VGradientMiddleRight"))) {
            auto *g = new FWSkin::CSkinImgTileGradient(owner, id);
            profile.GetColorPair(i == MiddleLeft ? "MiddleLeft.Background" : "MiddleRight.Background", g->m_colors);
            tile = g;
        } else {
            tile = new FWSkin::CSkinImgTile(owner, id);
        }
        LQARECT r = {0, 0, 0, 0};
        profile.GetRect(kTileNames[i], &r);
        // The last two numbers of the key are used as width and height, despite the field names.
        // For 10, 20, 30, 40 the tile is 30 by 40 and m_tileSources holds the edges 10, 20, 40,
        // 60. A missing key gives an empty tile.
        tile->m_src = {r.left, r.top, std::max(0, r.right), std::max(0, r.bottom)};
        tile->m_cx = tile->m_src.cx;
        tile->m_cy = tile->m_src.cy;
        m_tileSources[i] = {r.left, r.top, r.left + tile->m_src.cx, r.top + tile->m_src.cy};
        m_tiles[i] = tile;
    }

    auto w = [this](int t) { return m_tiles[t]->m_src.cx; };
    auto h = [this](int t) { return m_tiles[t]->m_src.cy; };
    m_thickness[kLeft] = Thickness(w(TopLeft), w(BottomLeft), w(MiddleLeft));
    m_thickness[kRight] = Thickness(w(TopRight), w(BottomRight), w(MiddleRight));
    m_thickness[kTop] = Thickness(h(TopLeft), h(TopRight), h(TopMiddle));
    m_thickness[kBottom] = Thickness(h(BottomLeft), h(BottomRight), h(BottomMiddle));

    // Corners reaching past both thicknesses give inner parts drawn inside the client area.
    const struct {
        int tile, vertical, horizontal;
        bool right, bottom;
    } corners[4] = {{TopLeft, kLeft, kTop, false, false},
                    {TopRight, kRight, kTop, true, false},
                    {BottomRight, kRight, kBottom, true, true},
                    {BottomLeft, kLeft, kBottom, false, true}};
    for (int c = 0; c < 4; ++c) {
        auto *tile = static_cast<FWSkin::CSkinImgStrech *>(m_tiles[corners[c].tile]);
        const int tv = m_thickness[corners[c].vertical], th = m_thickness[corners[c].horizontal];
        // A 30 by 30 corner with borders of 4 and 25 leaves a part of 26 by 5. If either side ends
        // within its border, the slot stays null.
        if (tile->m_src.cx <= tv || tile->m_src.cy <= th)
            continue;
        auto *part = new FWSkin::CSkinImgStrech(owner, 0);
        const int cx = tile->m_src.cx - tv, cy = tile->m_src.cy - th;
        // The strip under the border is left out. With a border of 4, a left corner at x 10 starts
        // at 14, while a right corner keeps its x and loses its last 4 columns through cx.
        part->m_src = {tile->m_src.x + (corners[c].right ? 0 : tv), tile->m_src.y + (corners[c].bottom ? 0 : th), cx,
                       cy};
        // Only the margins on the outer sides shrink. With a border of 4, a margin of 10 becomes 6
        // and one of 3 becomes 0; none may exceed the part's size.
        auto cut = [](int m, int by, int limit) { return std::min(std::max(0, m - by), limit); };
        part->m_margins[0] = cut(tile->m_margins[0], corners[c].right ? 0 : tv, cx);
        part->m_margins[1] = cut(tile->m_margins[1], corners[c].right ? tv : 0, cx);
        part->m_margins[2] = cut(tile->m_margins[2], corners[c].bottom ? 0 : th, cy);
        part->m_margins[3] = cut(tile->m_margins[3], corners[c].bottom ? th : 0, cy);
        part->m_cx = cx;
        part->m_cy = cy;
        part->m_region = image->CreateRegion(&part->m_src, 255);
        m_inner[c] = part;
        m_hasInnerCorners = true;
    }

    // A translucent layout needs no tile regions, since CreateWindowRegion uses the tiles' plain
    // rectangles for it.
    if (!m_translucent) {
        for (auto *tile : m_tiles) {
            if (tile->m_src.cx > 0 && tile->m_src.cy > 0 && !dynamic_cast<FWSkin::CSkinImgTileGradient *>(tile))
                tile->m_region = image->CreateRegion(&tile->m_src, 255);
        }
    }
    return true;
}

// Corners keep their size and each edge fills the gap between two of them: width 200 with top
// corners of 30 and 20 puts TopMiddle at x 30, 150 wide. Only an edge's length is overwritten, and
// no placement reads it, so repeated calls do not build on earlier results.
void CSkinLayout::Arrange(int width, int height)
{
    auto place = [this](int t, int x, int y, int cx, int cy) {
        m_tiles[t]->m_x = x;
        m_tiles[t]->m_y = y;
        // In a window smaller than its corners the gap is negative; at 0 the edge is skipped by
        // CreateWindowRegion.
        m_tiles[t]->m_cx = std::max(0, cx);
        m_tiles[t]->m_cy = std::max(0, cy);
    };
    auto w = [this](int t) { return m_tiles[t]->m_cx; };
    auto h = [this](int t) { return m_tiles[t]->m_cy; };
    place(TopLeft, 0, 0, w(TopLeft), h(TopLeft));
    place(TopMiddle, w(TopLeft), 0, width - w(TopRight) - w(TopLeft), h(TopMiddle));
    place(TopRight, width - w(TopRight), 0, w(TopRight), h(TopRight));
    place(MiddleRight, width - w(MiddleRight), h(TopRight), w(MiddleRight), height - h(BottomRight) - h(TopRight));
    place(BottomRight, width - w(BottomRight), height - h(BottomRight), w(BottomRight), h(BottomRight));
    place(BottomMiddle, w(BottomLeft), height - h(BottomMiddle), width - w(BottomLeft) - w(BottomRight),
          h(BottomMiddle));
    place(BottomLeft, 0, height - h(BottomLeft), w(BottomLeft), h(BottomLeft));
    place(MiddleLeft, 0, h(TopLeft), w(MiddleLeft), height - h(BottomLeft) - h(TopLeft));
}

void CSkinLayout::ArrangeInnerCorners()
{
    // Subtracting the borders turns window coordinates into client ones: a right corner at x 170
    // with a left border of 4 goes to 166. Left parts start at 0 because their source already
    // omits the border strip.
    const int left = m_thickness[kLeft], top = m_thickness[kTop];
    const int xs[4] = {0, m_tiles[TopRight]->m_x - left, m_tiles[BottomRight]->m_x - left, 0};
    const int ys[4] = {0, 0, m_tiles[BottomRight]->m_y - top, m_tiles[BottomLeft]->m_y - top};
    for (int c = 0; c < 4; ++c) {
        if (m_inner[c]) {
            m_inner[c]->m_x = xs[c];
            m_inner[c]->m_y = ys[c];
        }
    }
}

void CSkinLayout::DrawInnerCorners(HDC hdc, HRGN region)
{
    for (auto *part : m_inner) {
        if (!part)
            continue;
        part->Draw(hdc, false);
        if (region) {
            if (HRGN r = part->GetRegion()) {
                CombineRgn(region, region, r, RGN_OR);
                DeleteObject(r);
            }
        }
    }
}

// The caller owns the returned region. Width and height must be those last given to Arrange,
// because the tiles bring their own positions.
HRGN CSkinLayout::CreateWindowRegion(int width, int height)
{
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    const RECT inner = {m_thickness[kLeft], m_thickness[kTop], width - m_thickness[kRight],
                        height - m_thickness[kBottom]};
    if (!IsRectEmpty(&inner)) {
        HRGN r = CreateRectRgnIndirect(&inner);
        CombineRgn(region, region, r, RGN_OR);
        DeleteObject(r);
    }
    for (auto *tile : m_tiles) {
        if (tile->m_cx <= 0 || tile->m_cy <= 0)
            continue;
        HRGN r = m_translucent ? CreateRectRgn(tile->m_x, tile->m_y, tile->m_x + tile->m_cx, tile->m_y + tile->m_cy)
                               : tile->GetRegion();
        if (r) {
            // CombineRgn copies the shape into region, so the tile's handle is deleted here and
            // GetRegion must return one that may be.
            CombineRgn(region, region, r, RGN_OR);
            DeleteObject(r);
        }
    }
    return region;
}

// Uses source sizes, so the result does not depend on Arrange. Top corners 30 and 20 wide over
// bottom ones of 25 and 30 need a width of 55.
SIZE CSkinLayout::MinSize() const
{
    auto w = [this](int t) { return m_tiles[t]->m_src.cx; };
    auto h = [this](int t) { return m_tiles[t]->m_src.cy; };
    return {std::max(w(TopLeft) + w(TopRight), w(BottomLeft) + w(BottomRight)),
            std::max(h(TopLeft) + h(BottomLeft), h(TopRight) + h(BottomRight))};
}

FWSkin::CSkinImg *CSkinLayout::TileAt(int x, int y) const
{
    const POINT pt = {x, y};
    for (int i = 0; i < 8; ++i) {
        // PtInRect excludes the right and bottom edges, so adjoining sources do not both match and
        // empty ones never do. Where sources overlap, the lower index wins.
        if (PtInRect(&m_tileSources[i], pt))
            return m_tiles[i];
    }
    return nullptr;
}
