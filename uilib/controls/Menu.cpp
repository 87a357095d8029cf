/*
 * Draws menu items itself, in a plain or an XP-like style, with colours from the shared scheme.
 * PrepareMenu stores the menu and its owner and has the items made owner-drawn; MeasureItem and
 * DrawItem then serve the owner's WM_MEASUREITEM and WM_DRAWITEM data. SetXPStyle sets the metrics
 * both of them use, so the style has to stay the same between measuring and drawing. DrawItem
 * layers background, icon strip, picture and text in that order.
 */
#include "uilib/controls/Menu.h"

#include <new>

#include "uilib/controls/MenuFonts.h"
#include "uilib/skin/ColorScheme.h"
#include "uilib/skin/DisabledImages.h"
#include "uilib/skin/PlatformQueries.h"

namespace {

const int kTextChars = 256;

COLORREF Word(int index)
{
    return g_Colors.rgb[index];
}

// Indexes into the scheme's colour table. The side bar is a gradient and uses two slots, 26 and
// 27, the second one reached as kMenuSideBar + 1.
enum {
    kMenuBackground = 19,
    kMenuSelectedBar = 20,
    kMenuSelectedText = 21,
    kMenuText = 22,
    kMenuFrame = 23,
    kMenuDisabledText = 24,
    kMenuSeparator = 25,
    kMenuSideBar = 26,
    kMenuCheckMark = 28,
    kMenuSelectedMark = 29,
};

// `info` points into `text` once ReadItem has run, so a copy of this struct would still refer to
// the buffer of the first one.
struct ItemText {
    MENUITEMINFOW info;
    wchar_t text[kTextChars + 1];
};

// Type, state, submenu and text of the item with command id `id`; an unreadable item is empty.
void ReadItem(HMENU menu, UINT id, ItemText &item)
{
    item = ItemText();
    item.info.cbSize = sizeof item.info;
    item.info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_SUBMENU | MIIM_STRING;
    item.info.dwTypeData = item.text;
    // The count includes the terminator, so at most 255 characters arrive and longer text is cut.
    item.info.cch = kTextChars;
    // After a failure the item passes as an ordinary one with empty text, so measuring and drawing
    // go on without a special case.
    if (!menu || !GetMenuItemInfoW(menu, id, FALSE, &item.info)) {
        item.info.fType = 0;
        item.text[0] = L'\0';
    }
}

void FillSolid(HDC hdc, const RECT &rect, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(hdc, &rect, brush);
    DeleteObject(brush);
}

void Line(HDC hdc, int x0, int y0, int x1, int y1)
{
    MoveToEx(hdc, x0, y0, nullptr);
    LineTo(hdc, x1, y1);
}

} // namespace

// The font acquisition here is paired with the release in the destructor, so each object must be
// destroyed exactly once.
CMenu::CMenu() : CRefCounted(IID_IMenu)
{
    lqa::EnsureColorScheme();
    lqa::AcquireMenuFonts();
    m_showAccel = KeyboardCues();
}

CMenu::~CMenu()
{
    lqa::ReleaseMenuFonts();
}

// `cues` starts as FALSE, so a failed query counts as cues switched off.
bool CMenu::KeyboardCues()
{
    BOOL cues = FALSE;
    SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &cues, 0);
    return cues != FALSE;
}

HFONT CMenu::BoldFont()
{
    return lqa::MenuFont(true);
}

HFONT CMenu::GetMenuFont()
{
    return lqa::MenuFont(false);
}

// Bit 0 decides about the memory: when set, the object is destroyed and freed; when clear, only
// the destructor runs and the storage stays with the caller.
void CMenu::Destroy(UINT flags)
{
    if (flags & 1)
        delete this;
    else
        this->~CMenu();
}

// Only the low byte of `style` counts, so 0x100 selects the plain style. The icon column becomes
// 16 + 2 * 4 = 24 pixels wide in XP style and 13 in the plain one.
int CMenu::SetXPStyle(DWORD style)
{
    m_xpStyle = (style & 0xFF) != 0;
    m_iconWidth = m_xpStyle ? 16 : 13;
    m_iconMargin = m_xpStyle ? 4 : 0;
    m_iconHeight = m_iconWidth;
    m_textMargin = m_xpStyle ? 8 : 4;
    m_vertMargin = 2;
    return m_iconWidth;
}

// The menu has to be remembered because MEASUREITEMSTRUCT carries no menu handle. The owner is the
// window DrawIcon asks for pictures.
void CMenu::PrepareMenu(HMENU menu, HWND owner)
{
    m_hMenu = menu;
    m_owner = owner;
    lqa::MakeOwnerDrawn(menu);
}

void CMenu::MeasureItem(MEASUREITEMSTRUCT *measure)
{
    if (!measure || measure->CtlType != ODT_MENU)
        return;
    ItemText item;
    ReadItem(m_hMenu, measure->itemID, item);
    if (item.info.fType & MFT_SEPARATOR) {
        measure->itemHeight = 5;
        measure->itemWidth = 0;
        return;
    }
    HDC screen = GetDC(nullptr);
    // Default items are measured in the bold font they are drawn with, or their text could outgrow
    // the item.
    HGDIOBJ old = SelectObject(screen, (item.info.fState & MFS_DEFAULT) ? BoldFont() : GetMenuFont());
    RECT text = {0, 0, 0, 0};
    ::DrawTextW(screen, item.text, -1, &text, DT_CALCRECT | DT_EXPANDTABS | DT_SINGLELINE | DT_VCENTER);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    const int textHeight = text.bottom - text.top;
    // The taller of text and icon decides. In XP style a 15 pixel text gives 16 + 2 * 2 = 20.
    measure->itemHeight = UINT((textHeight > m_iconHeight ? textHeight : m_iconHeight) + 2 * m_vertMargin);
    // In XP style a text 60 pixels wide needs 60 + 16 + 16 + 8 = 100 pixels, plus the arrow space.
    measure->itemWidth = UINT(text.right - text.left + 2 * m_textMargin + m_iconWidth + 2 * m_iconMargin +
                              lqa::kMenuArrowSpace);
}

void CMenu::DrawItem(DRAWITEMSTRUCT *draw)
{
    if (!draw || draw->CtlType != ODT_MENU)
        return;
    ItemText item;
    // For menus, `hwndItem` carries the handle of the menu that contains the item, so submenu
    // items are read from their own menu.
    ReadItem(reinterpret_cast<HMENU>(draw->hwndItem), draw->itemID, item);
    HDC hdc = draw->hDC;
    const RECT r = draw->rcItem;
    const int column = m_iconWidth + 2 * m_iconMargin;
    const RECT picture = {r.left, r.top, r.left + column, r.top + m_iconHeight + 2 * m_vertMargin};
    if (item.info.fType & MFT_SEPARATOR) {
        DrawBackGround(hdc, r, FALSE, FALSE);
        DrawIconArea(hdc, picture, FALSE, FALSE, FALSE);
        HPEN pen = CreatePen(PS_SOLID, 1, Word(kMenuSeparator));
        HGDIOBJ old = SelectObject(hdc, pen);
        const int y = r.top + (r.bottom - r.top) / 2;
        Line(hdc, r.left + column + m_textMargin, y, r.right, y);
        SelectObject(hdc, old);
        DeleteObject(pen);
        return;
    }
    // DrawMenuText reads this flag to hide or show the underlined letters, so it must be set
    // before the text is drawn.
    m_showAccel = !(draw->itemState & ODS_NOACCEL);
    const BOOL selected = (draw->itemState & ODS_SELECTED) != 0;
    const BOOL grayed = (draw->itemState & ODS_GRAYED) != 0;
    const BOOL checked = (draw->itemState & ODS_CHECKED) != 0;
    DrawBackGround(hdc, r, selected, grayed);
    DrawIconArea(hdc, picture, selected, grayed, checked);
    const RECT cell = {r.left + m_iconMargin, r.top + m_vertMargin, r.left + m_iconMargin + m_iconWidth,
                       r.top + m_vertMargin + m_iconHeight};
    // A checked item shows its mark in place of its picture, and the owner is not asked for an
    // image.
    if (checked)
        DrawCheckMark(hdc, cell, selected, grayed, TRUE);
    else
        DrawIcon(hdc, cell, draw->itemID, selected, grayed);
    const RECT text = {r.left + column + m_textMargin, r.top, r.right, r.bottom};
    DrawText(hdc, text, item.text, selected, grayed, (draw->itemState & ODS_DEFAULT) != 0);
    if (selected && item.info.hSubMenu) {
        // Our own arrow; the strip is clipped away so the system's arrow does not cover it.
        const int y0 = (r.top + r.bottom - 7) / 2 - 1;
        const int x0 = r.right - 10;
        // LineTo leaves out its end point, so the four columns are 7, 5, 3 and 1 pixels high and
        // form a triangle pointing right.
        for (int i = 0; i < 4; ++i)
            Line(hdc, x0 + i, y0 + i, x0 + i, y0 + 7 - i);
        ExcludeClipRect(hdc, r.right - 10, r.top, r.right, r.bottom);
    }
}

// A disabled item keeps the plain background even when selected; only an enabled one gets the
// framed bar.
void CMenu::DrawBackGround(HDC hdc, RECT rect, BOOL selected, BOOL grayed)
{
    if (!selected || grayed) {
        FillSolid(hdc, rect, Word(kMenuBackground));
        return;
    }
    HBRUSH brush = CreateSolidBrush(Word(kMenuSelectedBar));
    HPEN pen = CreatePen(PS_SOLID, 1, Word(kMenuFrame));
    HGDIOBJ oldBrush = SelectObject(hdc, brush);
    HGDIOBJ oldPen = SelectObject(hdc, pen);
    Rectangle(hdc, rect.left, rect.top, rect.right, rect.bottom);
    SelectObject(hdc, oldPen);
    SelectObject(hdc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

// The strip is left out under an enabled selected item, where it would cover the left part of the
// selection bar.
void CMenu::DrawIconArea(HDC hdc, RECT rect, BOOL selected, BOOL grayed, BOOL)
{
    if (!m_xpStyle || (selected && !grayed))
        return;
    const LQACOLOR pair[2] = {LQACOLOR(Word(kMenuSideBar)), LQACOLOR(Word(kMenuSideBar + 1))};
    DrawColorPairGradient(hdc, pair, &rect, TRUE);
}

void CMenu::DrawIcon(HDC hdc, RECT rect, UINT id, BOOL, BOOL grayed)
{
    if (!m_xpStyle)
        return;
    // Starts as "no image", so an owner that does not handle the message leaves the cell empty.
    // SendMessageW returns only after the owner has answered, which makes passing a local struct
    // possible.
    MENUXPIMAGE image = {id, MENUXPIMAGE_NONE, nullptr, 0};
    SendMessageW(m_owner, WM_MENUXP_GETIMAGE, 0, reinterpret_cast<LPARAM>(&image));
    if (image.kind == MENUXPIMAGE_IMAGELIST && image.handle) {
        HIMAGELIST list = static_cast<HIMAGELIST>(image.handle);
        if (grayed) {
            DrawImageListImageDisabled(list, image.index, hdc, rect.left, rect.top);
        } else {
            const DWORD os = lqa::GetOsVersion();
            // Both tests together cover values up to 0x50000, which use the library's own drawing;
            // 0x50001 and above go to ImageList_Draw.
            if (os == 0x50000 || HIWORD(os) < 5)
                DrawImageListImage(list, image.index, hdc, rect.left, rect.top, ILD_TRANSPARENT);
            else
                ImageList_Draw(list, image.index, hdc, rect.left, rect.top, ILD_TRANSPARENT);
        }
    } else if (image.kind == MENUXPIMAGE_ICON && image.handle) {
        HICON icon = static_cast<HICON>(image.handle);
        if (grayed) {
            // The grey icon is made for this one draw and destroyed right after it, while the
            // owner's icon is left alone. If it cannot be made, nothing is drawn.
            HICON grey = CreateDisabledIcon(icon);
            if (grey) {
                DrawIconEx(hdc, rect.left, rect.top, grey, 0, 0, 0, nullptr, DI_NORMAL);
                DestroyIcon(grey);
            }
        } else {
            DrawIconEx(hdc, rect.left, rect.top, icon, 0, 0, 0, nullptr, DI_NORMAL);
        }
    }
}

// Disabled colours take precedence over selected ones. The brush colour shows only in XP style,
// where a box is filled; the tick itself consists of pen lines.
void CMenu::DrawCheckMark(HDC hdc, RECT rect, BOOL selected, BOOL grayed, BOOL draw)
{
    if (!draw)
        return;
    COLORREF penColour, brushColour;
    if (grayed) {
        penColour = Word(kMenuDisabledText);
        brushColour = Word(kMenuBackground);
    } else {
        penColour = m_xpStyle ? Word(kMenuFrame) : Word(selected ? kMenuSelectedText : kMenuText);
        brushColour = Word(selected ? kMenuSelectedMark : kMenuCheckMark);
    }
    HPEN pen = CreatePen(PS_SOLID, 1, penColour);
    HBRUSH brush = CreateSolidBrush(brushColour);
    HGDIOBJ oldPen = SelectObject(hdc, pen);
    HGDIOBJ oldBrush = SelectObject(hdc, brush);
    // `rect` is a copy, so growing it does not affect the caller. A 16 pixel cell becomes a 20
    // pixel box, and the tick's offsets count from the corner of that box.
    InflateRect(&rect, 2, 2);
    if (m_xpStyle)
        Rectangle(hdc, rect.left, rect.top, rect.right, rect.bottom);
    const int l = rect.left, t = rect.top;
    // The second pass draws the same tick one pixel lower, which makes the stroke two pixels
    // thick.
    for (int row = 0; row < 2; ++row) {
        MoveToEx(hdc, l + 6, t + 9 + row, nullptr);
        LineTo(hdc, l + 8, t + 11 + row);
        LineTo(hdc, l + 13, t + 6 + row);
    }
    SelectObject(hdc, oldBrush);
    SelectObject(hdc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}

// Picks font and colour and leaves the output to DrawMenuText. Disabled beats selected in the
// colour choice. As this member hides the API function of the same name, the drawing calls need
// the leading `::`.
void CMenu::DrawText(HDC hdc, RECT rect, const wchar_t *text, BOOL selected, BOOL grayed, BOOL isDefault)
{
    HGDIOBJ old = SelectObject(hdc, isDefault ? BoldFont() : GetMenuFont());
    const int oldMode = SetBkMode(hdc, TRANSPARENT);
    DrawMenuText(hdc, rect, text,
                 Word(grayed ? kMenuDisabledText : selected ? kMenuSelectedText : kMenuText));
    SetBkMode(hdc, oldMode);
    SelectObject(hdc, old);
}

// Splits the text at the first tab: "Open\tCtrl+O" draws the first 4 characters at the left and
// "Ctrl+O" aligned right. Without a tab only the left part is drawn.
void CMenu::DrawMenuText(HDC hdc, RECT rect, const wchar_t *text, COLORREF colour)
{
    if (!text)
        return;
    const COLORREF old = SetTextColor(hdc, colour);
    int length = 0;
    while (text[length] && text[length] != L'\t')
        ++length;
    ::DrawTextW(hdc, text, length, &rect, DT_SINGLELINE | DT_VCENTER | (m_showAccel ? 0 : DT_HIDEPREFIX));
    if (text[length] == L'\t') {
        // Keeps the shortcut clear of the space that MeasureItem reserved for the submenu arrow.
        rect.right -= lqa::kMenuArrowSpace;
        ::DrawTextW(hdc, text + length + 1, -1, &rect, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    }
    SetTextColor(hdc, old);
}

namespace lqa {

// Returns null when memory runs out. Otherwise a reference has been added for the caller, who has
// to release it.
IMenu *NewMenuObject()
{
    CMenu *menu = new (std::nothrow) CMenu;
    if (menu)
        menu->AddRef();
    return menu;
}

} // namespace lqa
