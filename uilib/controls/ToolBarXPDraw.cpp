// The XP toolbar's painting through custom draw: flat gradient buttons in the ToolBar colours,
// etched separators, images and texts.
#include "uilib/include/Lacquera.h"

#include "uilib/controls/Subclass.h"
#include "uilib/skin/DisabledImages.h"
#include "uilib/skin/PlatformQueries.h"

namespace {

// Indices into g_Colors.rgb. Checked, hot and selected each open a pair of gradient colours, read
// as n and n + 1, which is why they are two apart.
enum {
    kTbChecked = 30,
    kTbHot = 32,
    kTbSelected = 34,
    kTbFrame = 36,
    kTbSeparatorLight = 37,
    kTbSeparatorDark = 38,
    kTbText = 39,
    kTbSelectedText = 40,
    kTbHotText = 41,
    kTbDisabledText = 42,
};

void VerticalLine(HDC hdc, int x, int y, int length, COLORREF colour)
{
    // PreDrawItem subtracts 4 from the button height, so a very low button yields a length of zero
    // or less.
    if (length <= 0)
        return;
    const RECT r = {x, y, x + 1, y + length};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(hdc, &r, brush);
    DeleteObject(brush);
}

void HorizontalLine(HDC hdc, int x0, int x1, int y, COLORREF colour)
{
    const RECT r = {x0, y, x1, y + 1};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(hdc, &r, brush);
    DeleteObject(brush);
}

void FrameSolid(HDC hdc, const RECT &r, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FrameRect(hdc, &r, brush);
    DeleteObject(brush);
}

// Windows 9x and 2000 draw 32-bit images through our alpha-aware path.
bool OldImageLists()
{
    // The major version sits in the high word: 0x50000 is 5.0 and 0x40000 is 4.0, both true here,
    // while 0x50001 is false.
    const DWORD os = lqa::GetOsVersion();
    return os == 0x50000 || HIWORD(os) < 5;
}

} // namespace

LRESULT CToolBarXP::OnCustomDraw(NMHDR *header)
{
    // An application may forward the notification itself without having called AutoCustomDraw; the
    // toolbar is then subclassed on first use and the parent left alone.
    if (!m_pfnOldTbProc)
        AutoCustomDraw(false);
    auto *draw = reinterpret_cast<NMTBCUSTOMDRAW *>(header);
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        // Without this answer the control sends no notifications for single buttons, and
        // PreDrawItem would not be reached.
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        return PreDrawItem(draw);
    default:
        return 0;
    }
}

LRESULT CToolBarXP::PreDrawItem(NMTBCUSTOMDRAW *draw)
{
    HDC hdc = draw->nmcd.hdc;
    const RECT r = draw->nmcd.rc;
    const UINT state = draw->nmcd.uItemState;
    const TBBUTTONLAYOUT *layout = FindLayout(LPARAM(draw->nmcd.lItemlParam));
    if (layout && (layout->flags & TBBL_SEPARATOR)) {
        // Two lines side by side, the light one a pixel lower, give the etched look. In a button
        // from y 0 to 24 the length is 20: dark covers 1 to 21, light 2 to 22.
        const int length = r.bottom - r.top - 4;
        VerticalLine(hdc, r.left + 3, r.top + 1, length, g_Colors.rgb[kTbSeparatorDark]);
        VerticalLine(hdc, r.left + 4, r.top + 2, length, g_Colors.rgb[kTbSeparatorLight]);
        return CDRF_SKIPDEFAULT;
    }
    const bool selected = (state & CDIS_SELECTED) != 0;
    const bool checked = (state & CDIS_CHECKED) != 0;
    const bool hot = (state & CDIS_HOT) != 0;
    if (!(GetWindowLongPtrW(m_hWnd, GWL_STYLE) & TBSTYLE_FLAT)) {
        // DFCS_ADJUSTRECT shrinks the rectangle it is given, so a copy is passed.
        RECT frame = r;
        DrawFrameControl(hdc, &frame, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | (selected ? DFCS_PUSHED : 0));
    } else if (selected || checked || hot) {
        // Pressed, or checked under the mouse, takes the selected pair; checked alone takes the
        // checked pair, and what remains is hot.
        const int pair = (selected || (checked && hot)) ? kTbSelected : checked ? kTbChecked : kTbHot;
        const LQACOLOR colours[2] = {LQACOLOR(g_Colors.rgb[pair]), LQACOLOR(g_Colors.rgb[pair + 1])};
        DrawColorPairGradient(hdc, colours, &r, FALSE);
        FrameSolid(hdc, r, g_Colors.rgb[kTbFrame]);
    }
    DrawButton(draw);
    return CDRF_SKIPDEFAULT;
}

void CToolBarXP::DrawButton(NMTBCUSTOMDRAW *draw)
{
    HDC hdc = draw->nmcd.hdc;
    RECT r = draw->nmcd.rc;
    const UINT state = draw->nmcd.uItemState;
    const UINT id = UINT(draw->nmcd.dwItemSpec);
    TBBUTTONINFOW info = {};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_IMAGE | TBIF_STYLE;
    SendMessageW(m_hWnd, TB_GETBUTTONINFOW, id, reinterpret_cast<LPARAM>(&info));
    // A pressed button shifts its arrow and image by one pixel right and down.
    const int s = (state & CDIS_SELECTED) ? 1 : 0;
    if (info.fsStyle & BTNS_WHOLEDROPDOWN) {
        // Ten pixels are kept for the arrow, and image and text are laid out in the rest. For a
        // button 60 wide and 23 high, the right edge becomes 50 and y is 10; the rows run 50 to
        // 55, 51 to 54 and 52 to 53, a triangle 5, 3 and 1 pixels wide.
        r.right -= 10;
        const int y = (r.bottom + r.top - 3) / 2 + s;
        for (int i = 0; i < 3; ++i)
            HorizontalLine(hdc, r.right + s + i, r.right + s + 5 - i, y + i, g_Colors.rgb[kTbFrame]);
    }
    wchar_t text[256] = L"";
    const DWORD exStyle = DWORD(SendMessageW(m_hWnd, TB_GETEXTENDEDSTYLE, 0, 0));
    // In mixed mode only buttons marked BTNS_SHOWTEXT show their text beside the image; without
    // that style each button's text is wanted.
    if (!(exStyle & TBSTYLE_EX_MIXEDBUTTONS) || (info.fsStyle & BTNS_SHOWTEXT)) {
        // The message takes no buffer size, so the length is asked first. A text of 256 characters
        // or more does not fit with its terminator and is not drawn.
        const LRESULT length = SendMessageW(m_hWnd, TB_GETBUTTONTEXTW, id, 0);
        if (length > 0 && length < LRESULT(sizeof text / sizeof text[0]))
            SendMessageW(m_hWnd, TB_GETBUTTONTEXTW, id, reinterpret_cast<LPARAM>(text));
    }
    const bool hasText = text[0] != L'\0';
    HIMAGELIST list = reinterpret_cast<HIMAGELIST>(SendMessageW(m_hWnd, TB_GETIMAGELIST, 0, 0));
    int w = 0, h = 0;
    if (list)
        ImageList_GetIconSize(list, &w, &h);
    if (list && info.iImage >= 0) {
        int x = hasText ? r.left + 4 : (r.left + r.right - w) / 2;
        int y = (r.top + r.bottom - h) / 2;
        if (state & CDIS_DISABLED) {
            DrawImageListImageDisabled(list, info.iImage, hdc, x, y);
        } else {
            x += s;
            y += s;
            if (OldImageLists())
                DrawImageListImage(list, info.iImage, hdc, x, y, ILD_TRANSPARENT);
            else
                ImageList_Draw(list, info.iImage, hdc, x, y, ILD_TRANSPARENT);
        }
    }
    if (!hasText)
        return;
    // An image 16 wide drawn at left + 4 ends at left + 20, and the text starts at left + 23.
    // Without an image list w stays 0 and the text starts at left + 7.
    RECT textRect = {r.left + w + 7, r.top, r.right, r.bottom};
    // Text also shifts for a checked button, whereas the image moves only while pressed.
    if (state & (CDIS_SELECTED | CDIS_CHECKED))
        OffsetRect(&textRect, 1, 1);
    const int mode = SetBkMode(hdc, TRANSPARENT);
    HFONT own = reinterpret_cast<HFONT>(SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
    HGDIOBJ font = own ? SelectObject(hdc, own) : nullptr;
    // The first match wins: disabled beats hot, and hot beats selected, so a pressed button under
    // the mouse gets the hot text colour.
    const int colour = (state & CDIS_DISABLED) ? kTbDisabledText
                       : (state & CDIS_HOT)    ? kTbHotText
                       : (state & CDIS_SELECTED) ? kTbSelectedText
                                                 : kTbText;
    const COLORREF oldColour = SetTextColor(hdc, g_Colors.rgb[colour]);
    DrawTextW(hdc, text, -1, &textRect, DT_SINGLELINE | DT_VCENTER);
    SetTextColor(hdc, oldColour);
    // The toolbar still owns its font, so it is only taken out of the device context, along with
    // the other settings changed above.
    if (font)
        SelectObject(hdc, font);
    SetBkMode(hdc, mode);
}
