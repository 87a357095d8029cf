// The drop shadow of a skinned frame: a click-through layered popup "~.~.~.~" behind the
// frame holding a soft shadow of the window's shape.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "uilib/skin/Dib.h"
#include "uilib/skin/LibraryState.h"
#include "uilib/skin/WindowClass.h"
#include "uilib/skin/SkinFrame.h"

namespace {

const wchar_t kShadowClass[] = L"~.~.~.~";

bool RegisterShadowClass()
{
    static ATOM s_atom = 0;
    return lqa::RegisterClassOnce(s_atom, kShadowClass, CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS, DefWindowProcW, 0,
                                 lqa::LibraryModule());
}

// Leftmost and rightmost pixel of each window row inside the window's region (the whole
// window without one).
std::vector<lqa::ShadowSpan> WindowSpans(HWND hwnd, int width, int height)
{
    // Starts with every row spanning the full width, the result for a window without a region,
    // where GetWindowRgn returns ERROR.
    std::vector<lqa::ShadowSpan> spans(size_t(std::max(0, height)), lqa::ShadowSpan{0, width - 1});
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    if (GetWindowRgn(hwnd, region) != ERROR) {
        // With a region, rows start inverted so that min and max can widen them. Rows that no
        // rectangle touches stay empty.
        for (auto &s : spans)
            s = {INT_MAX, INT_MIN};
        // The first call only asks for the size of the data; the second fills the buffer.
        const DWORD bytes = GetRegionData(region, 0, nullptr);
        std::vector<BYTE> data(bytes);
        if (bytes && GetRegionData(region, bytes, reinterpret_cast<RGNDATA *>(data.data()))) {
            const auto *rd = reinterpret_cast<const RGNDATA *>(data.data());
            const RECT *rects = reinterpret_cast<const RECT *>(rd->Buffer);
            for (DWORD i = 0; i < rd->rdh.nCount; ++i) {
                const RECT &r = rects[i];
                // Rectangles are clipped to the window, and their exclusive right edge becomes the
                // last pixel inside. Two rectangles 10..20 and 40..50 on one row give the span
                // 10..49, gap included.
                for (int y = std::max(0L, r.top); y < std::min(LONG(height), r.bottom); ++y) {
                    spans[size_t(y)].left = std::min(spans[size_t(y)].left, int(std::max(0L, r.left)));
                    spans[size_t(y)].right = std::max(spans[size_t(y)].right, int(std::min(LONG(width), r.right)) - 1);
                }
            }
        }
    }
    DeleteObject(region);
    return spans;
}

} // namespace

// Does nothing harmful without a shadow window; the cleared handle makes the next
// UpdateShadowWindow create a new one.
void CSkinFrame::DestroyShadowWindow()
{
    if (m_shadow)
        DestroyWindow(m_shadow);
    m_shadow = nullptr;
}

// Brings existence, place, visibility and picture of the shadow in line with the frame. Switching
// the option off only hides the window, so it can be reused. False means that the frame has no
// window or the shadow window could not be created.
bool CSkinFrame::UpdateShadowWindow()
{
    if (!m_hWnd)
        return false;
    if (!(m_options & SKIN_OPT_SHADOW)) {
        if (m_shadow)
            ShowWindow(m_shadow, SW_HIDE);
        return true;
    }
    if (!m_shadow) {
        if (!RegisterShadowClass())
            return false;
        m_shadow = CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT, kShadowClass, L"", WS_POPUP, 0, 0, 0, 0,
                                   m_hWnd, nullptr, lqa::LibraryModule(), nullptr);
        if (!m_shadow)
            return false;
    }
    RECT r;
    GetWindowRect(m_hWnd, &r);
    const int size = m_shadowParams.size;
    // Frame left 100, xOffset 2 and size 5 put the shadow at 97. BuildShadowImage places frame
    // column 0 at image column 3, so the cleared pixels lie exactly behind the frame. Passing
    // m_hWnd as the insert-after window puts the shadow beneath it.
    SetWindowPos(m_shadow, m_hWnd, r.left + m_shadowParams.xOffset - size, r.top + m_shadowParams.yOffset - size,
                 m_width + 2 * size, m_height + 2 * size, SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    // A hidden, minimised or maximised frame shows no shadow. SW_SHOWNA keeps the frame from
    // losing activation.
    if (IsWindowVisible(m_hWnd) && !IsIconic(m_hWnd) && !IsZoomed(m_hWnd))
        ShowWindow(m_shadow, SW_SHOWNA);
    else
        ShowWindow(m_shadow, SW_HIDE);
    RenderShadow();
    return true;
}

void CSkinFrame::RenderShadow()
{
    if (!m_shadow || m_width <= 0 || m_height <= 0)
        return;
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    // When the size leaves no pixels, the layered window simply keeps its previous picture.
    if (!lqa::BuildShadowImage(WindowSpans(m_hWnd, m_width, m_height), m_width, m_shadowParams, pixels, w, h))
        return;
    void *bits = nullptr;
    HBITMAP dib = lqa::CreateDib32(w, h, &bits, true);
    if (!dib)
        return;
    // Rows of 32-bit pixels need no padding, so the picture can be copied as one block.
    std::memcpy(bits, pixels.data(), pixels.size() * sizeof pixels[0]);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, dib);
    RECT r;
    GetWindowRect(m_hWnd, &r);
    POINT at = {r.left + m_shadowParams.xOffset - m_shadowParams.size, r.top + m_shadowParams.yOffset - m_shadowParams.size};
    POINT src = {0, 0};
    SIZE size = {w, h};
    // AC_SRC_ALPHA expects premultiplied colours, as BuildShadowImage delivers them; the constant
    // 255 adds no further fading.
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UpdateLayeredWindow(m_shadow, screen, &at, &size, dc, &src, 0, &blend, ULW_ALPHA);
    // The system keeps its own copy of a layered window's picture, so the DIB can go now, after
    // being deselected from the DC.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    DeleteObject(dib);
}

void CSkinFrame::SetShadowParameters(int darkness, int sharpness, int size, int xOffset, int yOffset,
                                     COLORREF colour)
{
    // Stored even while the shadow is off, ready for the UpdateShadowWindow call that follows
    // switching it on.
    m_shadowParams = lqa::ClampShadowParams(darkness, sharpness, size, xOffset, yOffset, colour);
    if (m_options & SKIN_OPT_SHADOW)
        UpdateShadowWindow();
}

// Callers pass null for values they do not want. The values are the clamped ones: a darkness set
// as 300 reads back as 255.
void CSkinFrame::GetShadowParameters(int *darkness, int *sharpness, int *size, int *xOffset, int *yOffset,
                                     COLORREF *colour) const
{
    if (darkness)
        *darkness = m_shadowParams.darkness;
    if (sharpness)
        *sharpness = m_shadowParams.sharpness;
    if (size)
        *size = m_shadowParams.size;
    if (xOffset)
        *xOffset = m_shadowParams.xOffset;
    if (yOffset)
        *yOffset = m_shadowParams.yOffset;
    if (colour)
        *colour = m_shadowParams.colour;
}
