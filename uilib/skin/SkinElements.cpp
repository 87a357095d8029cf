// The element base and the image elements of a skinned frame.
#include "uilib/skin/SkinElements.h"

#include <algorithm>

#include "uilib/skin/AlphaChannel.h"
#include "uilib/skin/SkinFrame.h"

namespace FWSkin {

// Places the elements of a frame, draws their images and builds their regions. Positions alternate
// between two forms: MakeRelative turns them into offsets from the anchor elements, and Layout
// turns them back after the anchors have moved. An anchor must therefore hold absolute coordinates
// whenever an element tied to it is converted. The image classes differ in how the source fills
// the rectangle (drawn once, tiled, or cut into nine pieces), and GetRegion follows the same
// geometry. The painter and tooltip interfaces are held as references until destruction.
CSkinBase::CSkinBase(CSkinFrame *owner, int id) : m_owner(owner), m_id(id)
{
    if (owner)
        owner->QueryInterface(IID_ISkinPainter, reinterpret_cast<void **>(&m_painter));
}

CSkinBase::~CSkinBase()
{
    // The element owns its region, so code that replaces m_region must delete the old one.
    if (m_region)
        DeleteObject(m_region);
    if (m_painter)
        m_painter->Release();
    if (m_tips) {
        // The tool is removed while the provider is still held.
        m_tips->DelTool(UINT(m_id));
        m_tips->Release();
    }
}

void CSkinBase::Draw(HDC, bool) {}

bool CSkinBase::IsVisibleIn(HDC hdc) const
{
    if (m_state & STATE_HIDDEN)
        return false;
    const RECT r = Rect();
    // RectVisible also fails when the rectangle lies wholly outside the DC's clipping region,
    // which saves drawing that could not show.
    return !IsRectEmpty(&r) && RectVisible(hdc, &r);
}

// leftSrc must be valid when there is a left anchor, and rightSrc when there is a different right
// anchor.
void CSkinBase::PlaceFromSkin(const LQARECT &window, CSkinBase *left, CSkinBase *right, const RECT *leftSrc,
                              const RECT *rightSrc)
{
    // LQARECT holds x, y, w, h here.
    m_x = window.left;
    m_y = window.top;
    m_cx = window.right;
    m_cy = window.bottom;
    m_leftAnchor = left;
    // One tile as both anchors means a fixed width, so the right one is dropped.
    m_rightAnchor = right != left ? right : nullptr;
    if (!m_leftAnchor)
        return;
    // The relative form: the top-left corner from the left anchor, the right end from the
    // right anchor; Layout makes it absolute with the anchors' places.
    m_x = window.left - leftSrc->left;
    m_y = window.top - leftSrc->top;
    // With a right anchor, m_cx holds the right end's offset and not a width: left 12, width 80
    // and a right tile at 90 give 2. If that tile moves to 190 and the element stays at 12, Layout
    // computes 190 + 2 - 12 = 180.
    if (m_rightAnchor)
        m_cx = window.left + window.right - rightSrc->left;
    m_relative = true;
}

void CSkinBase::MakeRelative()
{
    if (m_relative || !m_leftAnchor)
        return;
    // Computed first, because it needs m_x while that is still absolute.
    if (m_rightAnchor)
        m_cx = m_x + m_cx - m_rightAnchor->m_x;
    m_x -= m_leftAnchor->m_x;
    m_y -= m_leftAnchor->m_y;
    m_relative = true;
}

void CSkinBase::Layout(int frameWidth, int frameHeight)
{
    if (m_relative && m_leftAnchor) {
        // The new m_x must be known before the width is derived from it. A frame too narrow for
        // the element gives width 0, not a negative one.
        m_x += m_leftAnchor->m_x;
        m_y += m_leftAnchor->m_y;
        if (m_rightAnchor)
            m_cx = std::max(0, m_rightAnchor->m_x + m_cx - m_x);
    }
    // Cleared so that a second Layout does not add the anchors again.
    m_relative = false;
    // Centring replaces the anchored coordinate: width 50 in a frame of 200 gives x = 75. With
    // both bits set, the horizontal one wins.
    if (m_state & STATE_XCENTER)
        m_x = (frameWidth - m_cx) / 2;
    else if (m_state & STATE_YCENTER)
        m_y = (frameHeight - m_cy) / 2;
    UpdateToolRect();
}

bool CSkinBase::HitTest(int x, int y)
{
    if (m_state & STATE_HIDDEN)
        return false;
    // The region is relative to the element's corner, so it stays valid when Layout moves the
    // element.
    if (m_region)
        return PtInRegion(m_region, x - m_x, y - m_y) != FALSE;
    const RECT r = Rect();
    const POINT pt = {x, y};
    return PtInRect(&r, pt) != FALSE;
}

void CSkinBase::SetState(DWORD bits)
{
    m_state |= bits;
    if (bits & STATE_HIDDEN)
        UpdateToolRect();
}

void CSkinBase::ClearState(DWORD bits)
{
    m_state &= ~bits;
    if (bits & STATE_HIDDEN)
        UpdateToolRect();
}

void CSkinBase::UpdateToolRect()
{
    if (!m_tips)
        return;
    // An empty rectangle silences the tip but keeps the tool and its text for when the element is
    // shown again.
    const RECT r = (m_state & STATE_HIDDEN) ? RECT{0, 0, 0, 0} : Rect();
    m_tips->SetToolRect(UINT(m_id), &r);
}

bool CSkinBase::SetToolTip(const wchar_t *text)
{
    if (!text) {
        if (!m_tips)
            return false;
        m_tips->DelTool(UINT(m_id));
        m_tips->Release();
        m_tips = nullptr;
        return true;
    }
    if (m_tips) {
        m_tips->UpdateTipText(UINT(m_id), text);
        return true;
    }
    // The provider is fetched with the first text. If the tool cannot be added it is dropped
    // again, so a non-null m_tips means that a tool exists.
    if (!m_owner || FAILED(m_owner->QueryInterface(IID_ISkinToolTipProvider, reinterpret_cast<void **>(&m_tips))))
        return false;
    const RECT r = Rect();
    if (!m_tips->AddTool(UINT(m_id), &r, text)) {
        m_tips->Release();
        m_tips = nullptr;
        return false;
    }
    // The virtual call empties the rectangle again for a hidden element or a disabled button.
    UpdateToolRect();
    return true;
}

int CSkinBase::GetToolTip(wchar_t *buffer, int size)
{
    return m_tips ? m_tips->GetToolText(UINT(m_id), buffer, size) : 0;
}

// ---- Images -----------------------------------------------------------------------------

void CSkinImg::Draw(HDC hdc, bool)
{
    if (m_src.cx <= 0 || m_src.cy <= 0 || !IsVisibleIn(hdc) || !m_painter)
        return;
    const DWORD layout = GetLayout(hdc);
    // On a right-to-left DC, STATE_STYLE keeps the picture itself from being mirrored; the old
    // layout is restored afterwards.
    const bool keep = (layout & LAYOUT_RTL) && (m_state & STATE_STYLE);
    if (keep)
        SetLayout(hdc, layout | LAYOUT_BITMAPORIENTATIONPRESERVED);
    const RECT r = Rect();
    m_painter->DrawImage(hdc, &r, &m_src, 255);
    if (keep)
        SetLayout(hdc, layout);
}

HRGN CSkinImg::GetRegion()
{
    if (!m_region)
        return nullptr;
    // Returns a copy, since the caller deletes the result and m_region must stay with the element.
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(r, m_region, nullptr, RGN_COPY);
    OffsetRgn(r, m_x, m_y);
    return r;
}

void CSkinImgTile::Draw(HDC hdc, bool)
{
    if (m_src.cx <= 0 || m_src.cy <= 0 || !IsVisibleIn(hdc) || !m_painter)
        return;
    for (int y = m_y; y < m_y + m_cy; y += m_src.cy) {
        for (int x = m_x; x < m_x + m_cx; x += m_src.cx) {
            // The last column and row are cut in source and destination alike, so nothing is
            // scaled: 25 pixels from a 10 pixel tile are drawn as 10, 10 and 5.
            const int w = std::min(m_src.cx, m_x + m_cx - x), h = std::min(m_src.cy, m_y + m_cy - y);
            const RECT dst = {x, y, x + w, y + h};
            const SKINAREA src = {m_src.x, m_src.y, w, h};
            m_painter->DrawImage(hdc, &dst, &src, 255);
        }
    }
}

HRGN CSkinImgTile::GetRegion()
{
    if (!m_region || m_src.cx <= 0 || m_src.cy <= 0)
        return nullptr;
    // The source's region repeated over the rectangle, cut at its edges.
    HRGN all = CreateRectRgn(0, 0, 0, 0), piece = CreateRectRgn(0, 0, 0, 0);
    for (int y = 0; y < m_cy; y += m_src.cy) {
        for (int x = 0; x < m_cx; x += m_src.cx) {
            // Copied afresh for each tile, because OffsetRgn moves a region in place.
            CombineRgn(piece, m_region, nullptr, RGN_COPY);
            OffsetRgn(piece, x, y);
            CombineRgn(all, all, piece, RGN_OR);
        }
    }
    // Tiles at the right and bottom edges may reach past the rectangle.
    HRGN clip = CreateRectRgn(0, 0, m_cx, m_cy);
    CombineRgn(all, all, clip, RGN_AND);
    DeleteObject(clip);
    DeleteObject(piece);
    OffsetRgn(all, m_x, m_y);
    return all;
}

void CSkinImgTileGradient::Draw(HDC hdc, bool paintBackground)
{
    if (!IsVisibleIn(hdc))
        return;
    const RECT r = Rect();
    // The gradient goes down first and is made opaque, then the tiles are drawn over it.
    DrawColorPairGradient(hdc, m_colors, &r, FALSE);
    FillAlphaChannel(hdc, &r, 255);
    CSkinImgTile::Draw(hdc, paintBackground);
}

HRGN CSkinImgTileGradient::GetRegion()
{
    // The gradient fills the whole rectangle, so the tile's own shape does not matter.
    return CreateRectRgn(m_x, m_y, m_x + m_cx, m_y + m_cy);
}

bool CSkinImgStrech::HasMargins() const
{
    return m_margins[0] || m_margins[1] || m_margins[2] || m_margins[3];
}

// Pieces are stored row by row, so index 4 is the centre. With side margins of 10, a width of 100
// gives columns of 10, 80 and 10; a width of 15 gives 10, 0 and 5.
void CSkinImgStrech::GetNineGrid(SKINAREA src[9], SKINAREA dst[9], int x, int y) const
{
    // Corners keep their size (cut when the destination is smaller than they are).
    const int l = std::min(m_margins[0], m_cx), r = std::min(m_margins[1], std::max(0, m_cx - l));
    const int t = std::min(m_margins[2], m_cy), b = std::min(m_margins[3], std::max(0, m_cy - t));
    const int sl = m_margins[0], sr = m_margins[1], st = m_margins[2], sb = m_margins[3];
    const int scx = std::max(0, m_src.cx - sl - sr), scy = std::max(0, m_src.cy - st - sb);
    const int dcx = m_cx - l - r, dcy = m_cy - t - b;
    const int sxs[3] = {m_src.x, m_src.x + sl, m_src.x + m_src.cx - sr};
    // The side columns use the cut widths in source and destination alike, so corners are cropped
    // rather than squeezed.
    const int sws[3] = {l, scx, r};
    const int sys[3] = {m_src.y, m_src.y + st, m_src.y + m_src.cy - sb};
    const int shs[3] = {t, scy, b};
    const int dxs[3] = {x, x + l, x + m_cx - r}, dws[3] = {l, dcx, r};
    const int dys[3] = {y, y + t, y + m_cy - b}, dhs[3] = {t, dcy, b};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            src[row * 3 + col] = {sxs[col], sys[row], sws[col], shs[row]};
            dst[row * 3 + col] = {dxs[col], dys[row], dws[col], dhs[row]};
        }
    }
}

void CSkinImgStrech::Draw(HDC hdc, bool paintBackground)
{
    if (m_src.cx <= 0 || m_src.cy <= 0 || !IsVisibleIn(hdc) || !m_painter)
        return;
    if (!HasMargins() || (m_cx == m_src.cx && m_cy == m_src.cy)) {
        CSkinImg::Draw(hdc, paintBackground);
        return;
    }
    SKINAREA src[9], dst[9];
    GetNineGrid(src, dst, m_x, m_y);
    for (int i = 0; i < 9; ++i) {
        // A margin of 0 or a small destination leaves empty pieces.
        if (src[i].cx <= 0 || src[i].cy <= 0 || dst[i].cx <= 0 || dst[i].cy <= 0)
            continue;
        const RECT d = {dst[i].x, dst[i].y, dst[i].x + dst[i].cx, dst[i].y + dst[i].cy};
        m_painter->DrawImage(hdc, &d, &src[i], 255);
    }
}

// At the source's own size the stored region is used. Otherwise a region is built from the image
// for each piece, stretched and joined.
HRGN CSkinImgStrech::GetRegion()
{
    if (m_src.cx <= 0 || m_src.cy <= 0 || !m_owner)
        return nullptr;
    if (m_cx == m_src.cx && m_cy == m_src.cy)
        return CSkinImg::GetRegion();
    ISkin *image = m_owner->Image();
    SKINAREA src[9], dst[9];
    if (HasMargins()) {
        // Built around (0, 0) and moved to the element's place at the end, after clipping.
        GetNineGrid(src, dst, 0, 0);
    } else {
        src[0] = m_src;
        dst[0] = {0, 0, m_cx, m_cy};
        for (int i = 1; i < 9; ++i)
            src[i] = dst[i] = {};
    }
    HRGN all = CreateRectRgn(0, 0, 0, 0);
    for (int i = 0; i < 9; ++i) {
        // Also keeps the scale factors below from dividing by zero.
        if (src[i].cx <= 0 || src[i].cy <= 0 || dst[i].cx <= 0 || dst[i].cy <= 0)
            continue;
        HRGN piece = image->CreateRegion(&src[i], m_regionThreshold);
        if (!piece)
            continue;
        // Stretched pieces are scaled by a transform on the way.
        const DWORD bytes = GetRegionData(piece, 0, nullptr);
        std::vector<BYTE> data(bytes);
        if (bytes && GetRegionData(piece, bytes, reinterpret_cast<RGNDATA *>(data.data()))) {
            // Scales, then shifts: a piece 10 wide stretched to 80 at x = 10 has factor 8, so a
            // run from 2 to 4 becomes 26 to 42.
            XFORM xf = {float(dst[i].cx) / float(src[i].cx), 0, 0, float(dst[i].cy) / float(src[i].cy),
                        float(dst[i].x), float(dst[i].y)};
            HRGN scaled = ExtCreateRegion(&xf, bytes, reinterpret_cast<RGNDATA *>(data.data()));
            if (scaled) {
                CombineRgn(all, all, scaled, RGN_OR);
                DeleteObject(scaled);
            }
        }
        // CombineRgn has copied the shape into the result, so the piece is still this function's
        // to delete.
        DeleteObject(piece);
    }
    HRGN clip = CreateRectRgn(0, 0, m_cx, m_cy);
    CombineRgn(all, all, clip, RGN_AND);
    DeleteObject(clip);
    OffsetRgn(all, m_x, m_y);
    return all;
}

} // namespace FWSkin
