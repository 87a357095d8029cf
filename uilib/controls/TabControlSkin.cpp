// CustomizeTabControl: a platform tab control painted completely from a skin file (tab
// images by state, strip and page colours, icons and text), its tab logic left as it is.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <cstdlib>
#include <cstring>

#include "uilib/controls/GlobalSubclass.h"
#include "uilib/controls/Subclass.h"
#include "uilib/skin/AlphaPaintBuffer.h"
#include "uilib/skin/ColorScheme.h"
#include "uilib/skin/FontSet.h"
#include "uilib/skin/PlatformQueries.h"
#include "uilib/skin/Skin.h"
#include "uilib/skin/SkinProfile.h"

namespace lqa {
namespace {

const wchar_t kTabProp[] = L"Lacquera::TabControl";
// Private query: wParam 0 returns the strip colour, 1 the page colour, anything else 0. The alpha
// stays in the high byte.
const UINT TCSM_GETCOLOR = WM_USER + 100;

// The values index CTabSkin::states; kStateCount gives that array its size.
enum TabState { kNormal, kHot, kSelected, kHotSelected, kStateCount };

// One look of a tab: three image pieces forming its row, text settings, and icons, a horizontal
// run of square cells whose side is the area's height.
struct CTabState {
    SKINAREA left, middle, right;
    int widen;
    LQACOLOR text;
    unsigned fontStyle;
    int offset[2];
    SKINAREA icons;
};

// The record behind one skinned tab control, reached through the window property. It owns the
// frame brush and one reference to image, both given up in FreeSkin, and keeps the procedure that
// was installed before the skin.
struct CTabSkin {
    WNDPROC previous = nullptr;
    LQACOLOR strip = 0, page = 0;  // alpha in the high byte
    HBRUSH frame = nullptr;
    bool border = true, divider = false;
    bool bottomText = false;
    int margins[4] = {};  // left, right, top, bottom
    CTabState states[kStateCount] = {};
    SKINAREA bkLeft = {}, bkMiddle = {}, bkRight = {};
    bool bkStretch = false;
    CSkin *image = nullptr;
    CFontSet fonts;
};

SKINAREA Area(CSkinProfile &p, const char *key)
{
    LQARECT r = {};
    p.GetRect(key, &r);
    // The four numbers in the file mean x, y, width and height, so r.right is a width and r.bottom
    // a height.
    return SKINAREA{r.left, r.top, r.right, r.bottom};
}

// A "#AARRGGBB" colour keeps its alpha; any other form is opaque.
LQACOLOR ColorWithAlpha(CSkinProfile &p, const char *key, LQACOLOR def)
{
    const char *text = p.GetValue(key);
    const LQACOLOR c = p.GetColor(key, def);
    if (text) {
        while (*text == ' ')
            ++text;
        size_t digits = 0;
        // Counts the hex digits after the '#'. "#80FF0000" has 8 and keeps its alpha of 0x80;
        // "#FF0000" has 6 and falls through to be made opaque, as does a default used for a
        // missing key.
        while (text[0] == '#' && std::isxdigit(static_cast<unsigned char>(text[1 + digits])))
            ++digits;
        if (text[0] == '#' && digits == 8)
            return c;
    }
    return (c & 0xFFFFFF) | 0xFF000000u;
}

// Looks for a word anywhere in the text without regard to case, so one value can carry several
// words: "topdivider noborder" matches both TopDivider and NoBorder. Null text matches nothing.
bool Contains(const char *text, const char *word)
{
    if (!text)
        return false;
    std::string t(text), w(word);
    std::transform(t.begin(), t.end(), t.begin(), ::tolower);
    std::transform(w.begin(), w.end(), w.begin(), ::tolower);
    return t.find(w) != std::string::npos;
}

// Leaves the given section selected in the profile and does not fill s.icons; ReadSkin reads those
// afterwards from a section of their own.
void ReadState(CSkinProfile &p, const char *section, CTabState &s, int widen, int offsetY)
{
    p.SelectSection(section);
    s.left = Area(p, "Left");
    s.middle = Area(p, "Middle");
    s.right = Area(p, "Right");
    s.widen = p.GetInt("Widen", widen);
    s.text = p.GetColor("Text Color", GetSysColor(COLOR_BTNTEXT));
    s.fontStyle = p.GetFontStyle("Text attributes");
    int32_t offset[2] = {0, offsetY};
    p.GetIntPair("Content Offset", offset);
    s.offset[0] = offset[0];
    s.offset[1] = offset[1];
}

// Reads the file into a new record; null when the file or its image cannot be loaded, or
// the tabs it describes would have no height.
CTabSkin *ReadSkin(const char *path)
{
    CSkinProfile p;
    if (!path || !p.Open(path, false))
        return nullptr;
    p.SelectSection("General");
    char *imagePath = p.GetPath(nullptr, "Image");
    auto *skin = new CTabSkin;
    skin->image = new CSkin;
    skin->image->AddRef();
    const bool loaded = imagePath && skin->image->Load(imagePath);
    std::free(imagePath);
    // The frame brush has not been created at this point, so just the image reference and the
    // record have to be given up.
    if (!loaded) {
        skin->image->Release();
        delete skin;
        return nullptr;
    }
    skin->strip = ColorWithAlpha(p, "Background Color", GetSysColor(COLOR_BTNFACE));
    skin->page = ColorWithAlpha(p, "Highlight Background Color", 0xFFFFFF);
    skin->frame = CreateSolidBrush(p.GetColor("Frame Color", GetSysColor(COLOR_3DSHADOW)) & 0xFFFFFF);
    const char *frameStyle = p.GetValue("Frame Style");
    skin->border = !Contains(frameStyle, "NoBorder");
    skin->divider = Contains(frameStyle, "TopDivider");
    skin->bottomText = Contains(p.GetValue("Text Alignment"), "Bottom");
    LQARECT m = {};
    if (p.GetRect("Text Margins", &m)) {
        // The margins are written left, right, top, bottom, so r.top carries the right margin and
        // r.right the top one: 8, 6, 3, 2 means 6 on the right and 3 on top.
        skin->margins[0] = m.left;
        skin->margins[1] = m.top;
        skin->margins[2] = m.right;
        skin->margins[3] = m.bottom;
    }
    ReadState(p, "Item", skin->states[kNormal], 0, 0);
    ReadState(p, "Hot Item", skin->states[kHot], 0, 0);
    // Unless the file says otherwise, both selected looks are widened and have their content
    // raised by 2 pixels.
    ReadState(p, "Selected Item", skin->states[kSelected], 1, -2);
    ReadState(p, "Hot Selected Item", skin->states[kHotSelected], 1, -2);
    p.SelectSection("Item Images");
    skin->states[kNormal].icons = Area(p, "Normal");
    skin->states[kHot].icons = Area(p, "Hot");
    skin->states[kSelected].icons = Area(p, "Selected");
    skin->states[kHotSelected].icons = Area(p, "Hot Selected");
    p.SelectSection("Background");
    skin->bkStretch = Contains(p.GetValue("Type"), "Stretch");
    skin->bkLeft = Area(p, "Left");
    skin->bkMiddle = Area(p, "Middle");
    skin->bkRight = Area(p, "Right");
    // A Left image 4 pixels high or less leaves the tabs no height at all.
    if (skin->states[kNormal].left.cy - 4 <= 0) {
        DeleteObject(skin->frame);
        skin->image->Release();
        delete skin;
        return nullptr;
    }
    return skin;
}

// Also used when a skin is replaced. The window must no longer lead to this record by then,
// because TabSkinProc uses whatever the property holds.
void FreeSkin(CTabSkin *skin)
{
    if (skin->frame)
        DeleteObject(skin->frame);
    skin->image->Release();
    delete skin;
}

// An image list set on the control takes precedence. Otherwise the skin's square icons count, with
// the largest side over the four states: heights 16, 16, 18, 16 give 18 by 18.
SIZE IconSize(HWND tab, const CTabSkin *skin)
{
    HIMAGELIST list = reinterpret_cast<HIMAGELIST>(SendMessageW(tab, TCM_GETIMAGELIST, 0, 0));
    int cx = 0, cy = 0;
    if (list && ImageList_GetIconSize(list, &cx, &cy))
        return SIZE{cx, cy};
    SIZE size = {0, 0};
    for (const CTabState &s : skin->states) {
        size.cx = std::max(int(size.cx), int(s.icons.cy));
        size.cy = std::max(int(size.cy), int(s.icons.cy));
    }
    return size;
}

// Measures the tabs in the normal state's font and sends the control one size based on the widest.
// With text 50 wide, side margins of 8 and 6 and a 16-pixel icon beside it, a tab needs 80.
void SizeTabs(HWND tab, CTabSkin *skin)
{
    HDC dc = GetDC(tab);
    HGDIOBJ old = SelectObject(dc, skin->fonts.GetFont(skin->states[kNormal].fontStyle));
    const SIZE icon = IconSize(tab, skin);
    int width = 0, height = 0;
    const int count = int(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[257] = {};
        TCITEMW item = {};
        item.mask = TCIF_TEXT | TCIF_IMAGE;
        item.pszText = text;
        // One less than the zeroed buffer, so the text stays terminated however long the caption
        // is.
        item.cchTextMax = 256;
        CallWindowProcW(skin->previous, tab, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
        SIZE extent = {};
        GetTextExtentPoint32W(dc, text, int(wcslen(text)), &extent);
        int w = extent.cx + skin->margins[0] + skin->margins[1];
        int h = extent.cy + skin->margins[2] + skin->margins[3];
        if (item.iImage >= 0 && (icon.cx > 0 || icon.cy > 0)) {
            if (skin->bottomText)
                h += icon.cy;
            else
                w += icon.cx;
        }
        width = std::max(width, w);
        height = std::max(height, h);
    }
    SelectObject(dc, old);
    ReleaseDC(tab, dc);
    RECT current = {};
    if (count > 0)
        CallWindowProcW(skin->previous, tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&current));
    // The first tab's present width is a lower limit, so applying a skin again does not narrow the
    // tabs.
    width = std::max(width, int(current.right - current.left));
    // The tab height comes from the image and not from the text: a Left piece 28 high gives 24.
    // ReadSkin has already refused images that would give 0 or less.
    CallWindowProcW(skin->previous, tab, TCM_SETITEMSIZE, 0, MAKELPARAM(width, skin->states[kNormal].left.cy - 4));
}

// Lets the platform's procedure adjust an empty rectangle; the top it returns is the height the
// tabs take. It must not be sent to the window itself, since the TCM_ADJUSTRECT branch of
// TabSkinProc calls this function and would recurse without end.
int StripHeight(HWND tab, const CTabSkin *skin)
{
    RECT r = {0, 0, 0, 0};
    CallWindowProcW(skin->previous, tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    return std::max(0, int(r.top));
}

void DrawRow(const CTabSkin *skin, HDC dc, const SKINAREA &left, const SKINAREA &middle, const SKINAREA &right,
             const RECT &r, bool stretch)
{
    // The end pieces keep their width and are stretched to the row's height; the middle fills what
    // remains between them, stretched or tiled. If the ends leave no room, it is left out.
    const int h = r.bottom - r.top;
    if (h <= 0)
        return;
    int x = r.left, end = r.right;
    if (left.cx > 0 && left.cy > 0) {
        const SKINAREA dst = {x, r.top, left.cx, h};
        skin->image->Draw(dc, &dst, &left, 255);
        x += left.cx;
    }
    if (right.cx > 0 && right.cy > 0) {
        end -= right.cx;
        const SKINAREA dst = {end, r.top, right.cx, h};
        skin->image->Draw(dc, &dst, &right, 255);
    }
    if (middle.cx <= 0 || middle.cy <= 0 || end <= x)
        return;
    if (stretch) {
        const SKINAREA dst = {x, r.top, end - x, h};
        skin->image->Draw(dc, &dst, &middle, 255);
        return;
    }
    // The last tile may run past the end, so it is clipped: from x 10 to 90, tiles 30 wide start
    // at 10, 40 and 70, and the third loses 10 pixels. Restoring the DC brings back the caller's
    // own clip.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, x, r.top, end, r.bottom);
    for (; x < end; x += middle.cx) {
        const SKINAREA dst = {x, r.top, middle.cx, h};
        skin->image->Draw(dc, &dst, &middle, 255);
    }
    RestoreDC(dc, saved);
}

void FillColor(HDC dc, const RECT &r, LQACOLOR c)
{
    // GDI brushes have no alpha, so the high byte is dropped and the fill is solid.
    HBRUSH brush = CreateSolidBrush(c & 0xFFFFFF);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

void DrawTab(HWND tab, CTabSkin *skin, HDC dc, int index, int strip, int hot, int selected)
{
    RECT r = {};
    if (!CallWindowProcW(skin->previous, tab, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)))
        return;
    const TabState state = index == selected ? (index == hot ? kHotSelected : kSelected) : (index == hot ? kHot : kNormal);
    const CTabState &s = skin->states[state];
    // The platform's rectangle begins lower in the strip; the tab image is drawn from the strip's
    // very top down to the item's bottom.
    r.top = 0;
    // A nonzero value, whatever its size, widens the tab by 2 pixels on each side. It then
    // overlaps its neighbours, which is one reason why Paint draws the selected tab last.
    if (s.widen)
        InflateRect(&r, 2, 0);
    // The first tab is extended to the window's left edge, closing the gap the platform leaves
    // there.
    if (index == 0)
        r.left = 0;
    RECT client;
    GetClientRect(tab, &client);
    if (r.right <= 0 || r.left >= client.right || strip <= 0)
        return;
    DrawRow(skin, dc, s.left, s.middle, s.right, r, false);

    wchar_t text[257] = {};
    TCITEMW item = {};
    item.mask = TCIF_TEXT | TCIF_IMAGE;
    item.pszText = text;
    item.cchTextMax = 256;
    CallWindowProcW(skin->previous, tab, TCM_GETITEMW, index, reinterpret_cast<LPARAM>(&item));
    // Moves just the icon and the text, because the tab's image has already been drawn from r.
    OffsetRect(&r, s.offset[0], s.offset[1]);
    HGDIOBJ oldFont = SelectObject(dc, skin->fonts.GetFont(s.fontStyle));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, s.text & 0xFFFFFF);
    const UINT flags = DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX | DT_VCENTER;
    HIMAGELIST list = reinterpret_cast<HIMAGELIST>(SendMessageW(tab, TCM_GETIMAGELIST, 0, 0));
    const SIZE icon = IconSize(tab, skin);
    if (item.iImage < 0 || (icon.cx <= 0 && icon.cy <= 0)) {
        DrawTextW(dc, text, -1, &r, flags | DT_CENTER);
    } else {
        SIZE extent = {};
        GetTextExtentPoint32W(dc, text, int(wcslen(text)), &extent);
        int ix, iy;
        RECT tr = r;
        if (skin->bottomText) {
            // Icon and text are centred as one block. A 16-pixel icon, a top margin of 2 and text
            // 13 high make 31; in a tab from 0 to 41 the icon starts at 5 and the text at 23.
            const int block = icon.cy + skin->margins[2] + extent.cy;
            ix = (r.left + r.right - icon.cx) / 2;
            iy = (r.top + r.bottom - block) / 2;
            tr.top = iy + icon.cy + skin->margins[2];
            tr.bottom = tr.top + extent.cy;
            DrawTextW(dc, text, -1, &tr, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX | DT_CENTER);
        } else {
            // The same along the row: icon 16, left margin 6 and text 58 make 80, so in a tab from
            // 0 to 100 the icon starts at 10 and the text at 32. Longer text ends in an ellipsis
            // at the tab's right edge.
            const int row = icon.cx + skin->margins[0] + extent.cx;
            ix = (r.left + r.right - row) / 2;
            iy = (r.top + r.bottom - icon.cy) / 2;
            tr.left = ix + icon.cx + skin->margins[0];
            DrawTextW(dc, text, -1, &tr, flags);
        }
        if (list) {
            ImageList_Draw(list, item.iImage, dc, ix, iy, ILD_TRANSPARENT);
        } else {
            const SKINAREA &strip = s.icons;
            // The item's image number picks a square cell from the run: with cells of 16, image 2
            // starts 32 pixels to the right of the area's x.
            const SKINAREA src = {strip.x + strip.cy * item.iImage, strip.y, strip.cy, strip.cy};
            const SKINAREA dst = {ix, iy, strip.cy, strip.cy};
            skin->image->Draw(dc, &dst, &src, 255);
        }
    }
    SelectObject(dc, oldFont);
}

void Paint(HWND tab, CTabSkin *skin, HDC target)
{
    RECT client;
    GetClientRect(tab, &client);
    if (client.right <= 0 || client.bottom <= 0)
        return;
    CAlphaPaintBuffer buffer;
    HDC dc = buffer.Begin(target, client, 0, nullptr, FALSE, 255);
    if (!dc)
        return;
    const int strip = std::min(int(client.bottom), StripHeight(tab, skin));
    const RECT stripRect = {0, 0, client.right, strip};
    // Child 1 is the pair of scroll arrows the platform adds when the tabs do not fit. It paints
    // itself, so its area is kept out of the tab drawing below.
    HWND updown = GetDlgItem(tab, 1);
    RECT updownRect = {};
    const bool arrows = updown && IsWindowVisible(updown);
    if (arrows) {
        GetWindowRect(updown, &updownRect);
        MapWindowPoints(nullptr, tab, reinterpret_cast<POINT *>(&updownRect), 2);
    }
    if ((skin->strip >> 24) < 255 || (skin->page >> 24) < 255)
        PrintParentBehind(tab, dc);
    else
        FillColor(dc, stripRect, skin->strip);
    const int count = int(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
    if (skin->bkLeft.cx > 0 && skin->bkLeft.cy > 0) {
        // Without tabs this stays zero and the background images cover the whole strip; otherwise
        // they start where the last tab ends, or at the arrows if those lie further left.
        RECT last = {};
        if (count > 0)
            CallWindowProcW(skin->previous, tab, TCM_GETITEMRECT, count - 1, reinterpret_cast<LPARAM>(&last));
        RECT rest = {last.right, 0, client.right, strip};
        if (arrows)
            rest.left = std::min(rest.left, updownRect.left);
        DrawRow(skin, dc, skin->bkLeft, skin->bkMiddle, skin->bkRight, rest, skin->bkStretch);
    }
    const RECT page = {0, strip, client.right, client.bottom};
    FillColor(dc, page, skin->page);
    if (skin->divider) {
        // One pixel wider than the window on both sides, so the vertical lines fall outside and
        // just the horizontal ones show.
        const RECT line = {-1, 0, client.right + 1, strip};
        FrameRect(dc, &line, skin->frame);
    }
    if (skin->border) {
        // Starts on the strip's last row. The tabs are painted afterwards and can therefore cover
        // the frame's top line where they reach it.
        const RECT frame = {0, strip - 1, client.right, client.bottom};
        FrameRect(dc, &frame, skin->frame);
    }
    // The hot tab is worked out anew at each paint and not stored. If another window covers the
    // cursor position, or no tab lies under it, the value stays or becomes -1, which matches no
    // index.
    int hot = -1;
    POINT cursor;
    GetCursorPos(&cursor);
    if (WindowFromPoint(cursor) == tab) {
        TCHITTESTINFO hit = {};
        hit.pt = cursor;
        ScreenToClient(tab, &hit.pt);
        hot = int(CallWindowProcW(skin->previous, tab, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    }
    const int selected = int(SendMessageW(tab, TCM_GETCURSEL, 0, 0));
    const int saved = SaveDC(dc);
    if (arrows)
        ExcludeClipRect(dc, updownRect.left, updownRect.top, updownRect.right, updownRect.bottom);
    // The selected tab is held back and drawn after the loop, so that its widened edges lie over
    // both neighbours.
    for (int i = 0; i < count; ++i)
        if (i != selected)
            DrawTab(tab, skin, dc, i, strip, hot, selected);
    if (selected >= 0 && selected < count)
        DrawTab(tab, skin, dc, selected, strip, hot, selected);
    RestoreDC(dc, saved);
    buffer.End();
}

LRESULT CALLBACK TabSkinProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto *skin = static_cast<CTabSkin *>(GetPropW(hwnd, kTabProp));
    if (!skin)
        return DefWindowProcW(hwnd, msg, wp, lp);
    WNDPROC previous = skin->previous;
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // A caller may pass its own DC in wParam; BeginPaint and EndPaint are then both left out,
        // as ps would never be filled.
        HDC dc = wp ? reinterpret_cast<HDC>(wp) : BeginPaint(hwnd, &ps);
        Paint(hwnd, skin, dc);
        if (!wp)
            EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        Paint(hwnd, skin, reinterpret_cast<HDC>(wp));
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case TCSM_GETCOLOR:
        return wp == 0 ? LRESULT(skin->strip) : wp == 1 ? LRESULT(skin->page) : 0;
    case WM_HSCROLL:
        // A strip with alpha shows the parent behind it, so moving its old pixels would move that
        // background too. The whole strip is marked for repainting, and the platform then does the
        // scrolling.
        if ((skin->strip >> 24) < 255) {
            RECT client;
            GetClientRect(hwnd, &client);
            client.bottom = StripHeight(hwnd, skin);
            InvalidateRect(hwnd, &client, TRUE);
        }
        break;
    case TCM_ADJUSTRECT: {
        const LRESULT result = CallPrevious(previous, hwnd, msg, wp, lp);
        auto *r = reinterpret_cast<RECT *>(lp);
        if (r) {
            const int strip = StripHeight(hwnd, skin);
            const int edge = skin->border ? 1 : 0;
            if (wp) {  // page to window
                r->top -= strip;
                r->left -= edge;
                r->right += edge;
                r->bottom += edge;
            } else {
                r->top += strip;
                r->left += edge;
                r->right -= edge;
                r->bottom -= edge;
            }
        }
        return result;
    }
    case WM_NCDESTROY: {
        // The platform's procedure runs while the record still exists, since messages it sends
        // meanwhile come back here and need it. Afterwards the property goes first, then the
        // record.
        const LRESULT result = CallPrevious(previous, hwnd, msg, wp, lp);
        RemovePropW(hwnd, kTabProp);
        FreeSkin(skin);
        return result;
    }
    }
    return CallPrevious(previous, hwnd, msg, wp, lp);
}

void Unskin(HWND tab, CTabSkin *skin)
{
    // The old procedure must be back before the property and the record go; otherwise TabSkinProc
    // could still run with no record and bypass the tab control's own procedure.
    SetWindowProc(tab, skin->previous);
    RemovePropW(tab, kTabProp);
    FreeSkin(skin);
    InvalidateRect(tab, nullptr, TRUE);
}

} // namespace
} // namespace lqa

// Skins the control, or changes the skin it has; a null path means the colour scheme's file.
// Returns 1 on success. If the file cannot be used, an existing skin is removed, the platform's
// look returns and the result is 0.
int CustomizeTabControl(HWND tab, const char *path)
{
    if (!tab)
        return 0;
    lqa::EnsureColorScheme();
    if (!path)
        path = lqa::g_SchemeFiles.tabControl;
    auto *current = static_cast<lqa::CTabSkin *>(GetPropW(tab, lqa::kTabProp));
    lqa::CTabSkin *skin = lqa::ReadSkin(path);
    if (!skin) {
        if (current)
            lqa::Unskin(tab, current);
        return 0;
    }
    if (current) {
        // The window is already subclassed, so the original procedure is handed on. Installing
        // TabSkinProc again would return TabSkinProc as the previous one, and it would call itself
        // forever. The old record is freed once the property points to the new one.
        skin->previous = current->previous;
        SetPropW(tab, lqa::kTabProp, skin);
        lqa::FreeSkin(current);
    } else {
        // The property comes first, because TabSkinProc without a record sends messages to
        // DefWindowProcW, past the tab control.
        SetPropW(tab, lqa::kTabProp, skin);
        skin->previous = lqa::SetWindowProc(tab, lqa::TabSkinProc);
    }
    lqa::SizeTabs(tab, skin);
    // The hot look appears just when something causes a paint. Before version 6 of the common
    // controls, TCS_HOTTRACK is what makes the control follow the cursor and repaint its tabs.
    if (GetComCtlVersion() < 0x60000)
        SetWindowLongW(tab, GWL_STYLE, GetWindowLongW(tab, GWL_STYLE) | TCS_HOTTRACK);
    InvalidateRect(tab, nullptr, TRUE);
    return 1;
}
