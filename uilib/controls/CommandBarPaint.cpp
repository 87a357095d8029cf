// The command bar's painting: the background gradient, rounded toolbar groups, grippers and
// the chevron arrows over the platform's rebar drawing.
#include "uilib/controls/CommandBar.h"

#include "uilib/controls/Subclass.h"
#include "uilib/skin/ParentBackground.h"

namespace {

// Paints the bar in two stages around the platform's drawing. EraseBackground lays down the
// background, then the toolbar groups, then the gripper dots. PaintRebar lets the previous
// procedure draw with the gripper strips clipped out and adds the chevron arrows afterwards. Both
// read band positions afresh through ReadBand, so moved or resized bands need no cached geometry
// here.
const int kGripperArea = 6;   // pixels at the left of a band kept for our gripper
const int kGroupSlack = 14;   // a group reaches this far past its band's ideal width

void FillSolid(HDC hdc, const RECT &r, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(hdc, &r, brush);
    DeleteObject(brush);
}

struct BandView {
    RECT rect;
    UINT id;
    UINT ideal;
    bool visible;
};

BandView ReadBand(HWND rebar, int index)
{
    REBARBANDINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = RBBIM_STYLE | RBBIM_ID | RBBIM_IDEALSIZE;
    SendMessageW(rebar, RB_GETBANDINFOW, WPARAM(index), reinterpret_cast<LPARAM>(&info));
    BandView band = {{0, 0, 0, 0}, info.wID, info.cxIdeal, !(info.fStyle & RBBS_HIDDEN)};
    SendMessageW(rebar, RB_GETRECT, WPARAM(index), reinterpret_cast<LPARAM>(&band.rect));
    return band;
}

// The corner pixel and its neighbours along both edges stay outside the group.
void ExcludeCorners(HDC hdc, const RECT &r)
{
    // Right and bottom are exclusive, hence the -1. For a rectangle 0,0,100,30 the lower right
    // corner loses pixels (99,29), (98,29) and (99,28).
    const int xs[2] = {r.left, r.right - 1}, ys[2] = {r.top, r.bottom - 1};
    for (int cx = 0; cx < 2; ++cx)
        for (int cy = 0; cy < 2; ++cy) {
            const int x = xs[cx], y = ys[cy], dx = cx ? -1 : 1, dy = cy ? -1 : 1;
            ExcludeClipRect(hdc, x, y, x + 1, y + 1);
            ExcludeClipRect(hdc, x + dx, y, x + dx + 1, y + 1);
            ExcludeClipRect(hdc, x, y + dy, x + 1, y + dy + 1);
        }
}

} // namespace

void CCommandBar::EraseBackground(HDC hdc)
{
    RECT client;
    GetClientRect(m_hWnd, &client);
    const lqa::BARSCHEME &scheme = *m_scheme;
    if (m_gradient) {
        if (scheme.flags & lqa::kSchemeTransparent) {
            lqa::AskParent(m_hWnd, hdc, client, 0);
        } else {
            RECT area = client;
            // A horizontal gradient is laid over at least the full screen width, so colours stay
            // in place when the bar is resized. With a client width of 800 on a 1920 screen, the
            // bar shows the first 800 pixels of the run.
            const int full = GetSystemMetrics(SM_CXFULLSCREEN);
            if (scheme.background.horizontal && full >= area.right)
                area.right = full;
            DrawGradient(hdc, &scheme.background, &area);
        }
    } else {
        FillSolid(hdc, client, g_Colors.rgb[m_group ? 13 : LQA_CLR_COMMANDBAR_PLAIN]);
    }
    const int count = BandCount();
    for (int i = 0; i < count; ++i) {
        const BandView band = ReadBand(m_hWnd, i);
        if (!band.visible || band.id == lqa::kMenuBandId)
            continue;
        RECT r = band.rect;
        // With left 10 and ideal width 200 the group ends at 224, even if the band reaches 500. A
        // narrower band keeps its own right edge.
        const int limit = r.left + int(band.ideal) + kGroupSlack;
        if (limit < r.right)
            r.right = limit;
        // The corners must be clipped before the gradient is drawn, so that the background shows
        // through there. The clip is cleared at the end of each pass, or it would carry over to
        // the next band.
        ExcludeCorners(hdc, r);
        const LQACOLOR pair[2] = {scheme.barStart, scheme.barEnd};
        DrawColorPairGradient(hdc, pair, &r, FALSE);
        // For a group 0,0,100,30 the bottom line covers x 2 to 97, the right line ends at y 27,
        // and the dot at (98,28) joins them diagonally inside the clipped corner.
        const RECT bottom = {r.left + 2, r.bottom - 1, r.right - 2, r.bottom};
        const RECT right = {r.right - 1, r.top + 1, r.right, r.bottom - 2};
        const RECT dot = {r.right - 2, r.bottom - 2, r.right - 1, r.bottom - 1};
        FillSolid(hdc, bottom, scheme.barLine);
        FillSolid(hdc, right, scheme.barLine);
        FillSolid(hdc, dot, scheme.barLine);
        SelectClipRgn(hdc, nullptr);
    }
    if (!m_gripper)
        return;
    for (int i = 0; i < count; ++i) {
        const BandView band = ReadBand(m_hWnd, i);
        if (!band.visible)
            continue;
        const int x = band.rect.left + 5;
        // Four dots at steps of 4 take up 15 rows, starting one row above y. In a band 25 high, y
        // is 6 and the dots fill rows 5 to 19, leaving 5 rows free on either side.
        int y = band.rect.top + (band.rect.bottom - band.rect.top - 15) / 2 + 1;
        for (int dot = 0; dot < 4; ++dot, y += 4) {
            const RECT light = {x, y, x + 2, y + 2};
            // Drawn second, the dark square covers one pixel of the light one, which remains as an
            // edge at the lower right.
            const RECT dark = {x - 1, y - 1, x + 1, y + 1};
            FillSolid(hdc, light, scheme.gripperLight);
            FillSolid(hdc, dark, scheme.gripperDark);
        }
    }
}

void CCommandBar::PaintRebar()
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(m_hWnd, &ps);
    const int count = BandCount();
    for (int i = 0; i < count; ++i) {
        const BandView band = ReadBand(m_hWnd, i);
        // Keeps the platform's own gripper from being drawn over the dots that EraseBackground
        // left here.
        ExcludeClipRect(hdc, band.rect.left, band.rect.top, band.rect.left + kGripperArea, band.rect.bottom);
    }
    // The DC goes along as wParam so that the control paints into it; a DC of its own would not
    // have the clipping set above.
    lqa::CallPrevious(m_oldProc, m_hWnd, WM_PAINT, reinterpret_cast<WPARAM>(hdc), 0);
    SelectClipRgn(hdc, nullptr);
    if (m_chevrons) {
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
        HGDIOBJ old = SelectObject(hdc, pen);
        for (int i = 0; i < count; ++i) {
            const BandView band = ReadBand(m_hWnd, i);
            // A point just inside the band's upper right corner is tested; the control reports a
            // chevron there only if the band has one showing.
            RBHITTESTINFO hit = {{band.rect.right - 1, band.rect.top + 1}, 0, -1};
            SendMessageW(m_hWnd, RB_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
            if (hit.flags != RBHT_CHEVRON || hit.iBand != i)
                continue;
            // LineTo leaves out its end point, so the rows are 5, 3 and 1 pixels wide and form an
            // arrow pointing down.
            for (int j = 0; j < 3; ++j) {
                MoveToEx(hdc, band.rect.right - 11 + j, band.rect.top + 16 + j, nullptr);
                LineTo(hdc, band.rect.right - 6 - j, band.rect.top + 16 + j);
            }
        }
        SelectObject(hdc, old);
        DeleteObject(pen);
    }
    EndPaint(m_hWnd, &ps);
}
