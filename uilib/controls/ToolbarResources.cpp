// Toolbars from resources: the button list of a toolbar resource (type 241), its bitmap as an
// image list, and button texts from string resources.
#include "uilib/include/Lacquera.h"

#include <cstring>

#include "uilib/skin/PlatformQueries.h"

namespace {

// Pixels of this colour become transparent in strips that are not 32 bits deep.
const COLORREF kMaskGrey = RGB(192, 192, 192);

// The toolbar resource header: version, image width, image height, count, then the ids.
struct ToolbarResource {
    // Four words, 8 bytes in all; LoadToolBar finds the ids directly behind them.
    WORD version;
    WORD width;
    WORD height;
    WORD count;
};

// Windows 2000's LoadImage maps 32-bit resources to the display; read the bits ourselves.
HBITMAP LoadDibSectionDirect(HINSTANCE instance, LPCSTR name)
{
    // Type 2 is RT_BITMAP, whose data starts at the BITMAPINFOHEADER with no file header in front.
    HRSRC found = FindResourceA(instance, name, MAKEINTRESOURCEA(2));
    HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
    const auto *info = loaded ? static_cast<const BITMAPINFO *>(LockResource(loaded)) : nullptr;
    if (!info || SizeofResource(instance, found) < sizeof(BITMAPINFOHEADER))
        return nullptr;
    const BITMAPINFOHEADER &h = info->bmiHeader;
    // Only 4-bit and 8-bit images are taken to have a colour table, with its full 16 or 256
    // entries of four bytes.
    const int colours = h.biBitCount == 4 ? 16 : h.biBitCount == 8 ? 256 : 0;
    const size_t header = 40 + size_t(colours) * 4;
    // Rows are padded to whole 32-bit units: 17 pixels at 24 bits are 408 bits, which rounds up to
    // 13 units or 52 bytes.
    const size_t stride = ((size_t(h.biBitCount) * size_t(h.biWidth) + 31) / 32) * 4;
    // A negative height marks a top-down image; the row count is its absolute value.
    const size_t rows = size_t(h.biHeight < 0 ? -h.biHeight : h.biHeight);
    // The resource must hold the header and all rows, since the copy below reads exactly that many
    // bytes.
    if (h.biWidth <= 0 || SizeofResource(instance, found) < header + stride * rows)
        return nullptr;
    void *bits = nullptr;
    HDC screen = GetDC(nullptr);
    // The section is created from the same header, so its rows have the resource's layout and one
    // flat copy fills it.
    HBITMAP bitmap = CreateDIBSection(screen, info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (bitmap)
        memcpy(bits, reinterpret_cast<const BYTE *>(info) + header, stride * rows);
    return bitmap;
}

} // namespace

// Replaces all buttons. An id of 0 makes a separator and uses up no image: ids 101, 0, 102 give
// image 0, a gap and image 1. On a failed add, the buttons added so far remain.
BOOL CToolbarWindow32::SetButtons(const WORD *ids, int count)
{
    if (count <= 0 || !ids)
        return FALSE;
    // Deleting index 0 moves the rest down, so the loop runs until the toolbar is empty and the
    // message fails.
    while (SendMessageA(m_hWnd, TB_DELETEBUTTON, 0, 0)) {
    }
    int image = 0;
    for (int i = 0; i < count; ++i) {
        TBBUTTON button = {};
        if (ids[i] == 0) {
            // For a separator this field is its width in pixels, not an image index.
            button.iBitmap = 8;
            button.fsStyle = BTNS_SEP;
        } else {
            button.iBitmap = image++;
            button.idCommand = ids[i];
            button.fsState = TBSTATE_ENABLED;
            button.iString = -1;
        }
        if (!SendMessageA(m_hWnd, TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&button)))
            return FALSE;
    }
    return TRUE;
}

BOOL CToolbarWindow32::LoadToolBar(HINSTANCE instance, LPCSTR name, DWORD)
{
    HRSRC found = FindResourceA(instance, name, MAKEINTRESOURCEA(RT_LQA_TOOLBAR));
    HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
    const auto *resource = loaded ? static_cast<const ToolbarResource *>(LockResource(loaded)) : nullptr;
    if (!resource || SizeofResource(instance, found) < sizeof(ToolbarResource))
        return FALSE;
    const DWORD size = SizeofResource(instance, found);
    // The count in the header is capped by the data present: a 14-byte resource has room for (14 -
    // 8) / 2 = 3 ids, even if the header claims 5.
    const int count = int((size - sizeof(ToolbarResource)) / sizeof(WORD)) < resource->count
                          ? int((size - sizeof(ToolbarResource)) / sizeof(WORD))
                          : resource->count;
    const WORD *ids = reinterpret_cast<const WORD *>(resource + 1);
    BOOL ok = SetButtons(ids, count);
    if (ok) {
        SendMessageA(m_hWnd, TB_SETBITMAPSIZE, 0, MAKELONG(resource->width, resource->height));
        int images = 0;
        // Separators own no image. This count must agree with the numbering in SetButtons, because
        // LoadImageList divides the strip by it.
        for (int i = 0; i < count; ++i)
            images += ids[i] != 0;
        ok = LoadImageList(instance, name, images);
    }
    FreeResource(loaded);
    return ok;
}

BOOL CToolbarWindow32::LoadImageList(HINSTANCE instance, LPCSTR name, int count, DWORD)
{
    // No images means no image width to divide the bitmap into.
    if (count <= 0)
        return FALSE;
    HBITMAP bitmap = nullptr;
    if (lqa::GetOsVersion() == 0x50000)
        bitmap = LoadDibSectionDirect(instance, name);
    if (!bitmap)
        bitmap = static_cast<HBITMAP>(LoadImageA(instance, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!bitmap)
        return FALSE;
    DIBSECTION dib = {};
    GetObjectW(bitmap, sizeof dib, &dib);
    // The strip's own depth decides the kind of list: a reloaded device bitmap reports the
    // display's depth instead.
    const bool alpha = dib.dsBm.bmBitsPixel == 32;
    // Strips without 32-bit pixels are loaded again as a device bitmap to suit ILC_COLORDDB; if
    // that fails, the DIB section is used as it is.
    if (!alpha) {
        HBITMAP plain = static_cast<HBITMAP>(LoadImageA(instance, name, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
        if (plain) {
            DeleteObject(bitmap);
            bitmap = plain;
            GetObjectW(bitmap, sizeof dib.dsBm, &dib.dsBm);
        }
    }
    // All images share the strip equally: 96 pixels for 6 images give a width of 16. This size
    // replaces the one LoadToolBar set from the resource header.
    const int width = dib.dsBm.bmWidth / count;
    const int height = dib.dsBm.bmHeight;
    SendMessageA(m_hWnd, TB_SETBITMAPSIZE, 0, MAKELONG(width, height));
    HIMAGELIST list;
    if (alpha) {
        list = ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, count, 0);
        if (list)
            ImageList_Add(list, bitmap, nullptr);
    } else {
        list = ImageList_Create(width, height, ILC_COLORDDB | ILC_MASK, count, 0);
        if (list)
            ImageList_AddMasked(list, bitmap, kMaskGrey);
    }
    // The image list keeps its own copy of the pixels, so the bitmap is finished with whether or
    // not the list was created.
    DeleteObject(bitmap);
    if (!list)
        return FALSE;
    m_hImageList = list;
    SendMessageA(m_hWnd, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list));
    return TRUE;
}

// With show false, the texts are set to the empty string; with show true, they come from the
// string resource whose id equals the button's command id.
void CToolbarWindow32::ShowToolBarText(HINSTANCE instance, BOOL show)
{
    const int count = int(SendMessageA(m_hWnd, TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        TBBUTTON button = {};
        // Plain buttons have style 0, so separators and check or drop-down buttons are passed over
        // and keep their text.
        if (!SendMessageA(m_hWnd, TB_GETBUTTON, WPARAM(i), reinterpret_cast<LPARAM>(&button)) || button.fsStyle)
            continue;
        TBBUTTONINFOA info = {};
        info.cbSize = sizeof info;
        info.dwMask = TBIF_TEXT;
        char text[257] = "";
        info.pszText = text;
        if (show) {
            if (!LoadStringA(instance, UINT(button.idCommand), text, sizeof text))
                continue;
            // The label is what follows the last line break: "Opens a file\nOpen" gives "Open". A
            // string without a break leaves the button unchanged.
            char *line = strrchr(text, '\n');
            if (!line)
                continue;
            info.pszText = line + 1;
        }
        SendMessageA(m_hWnd, TB_SETBUTTONINFOA, WPARAM(button.idCommand), reinterpret_cast<LPARAM>(&info));
    }
}
