/*
 * Draws image-list images and icons, either as they are or greyed and faded. The mask decides the
 * route: a 32-bit image whose mask is empty relies on its alpha channel and goes to
 * DrawAlphaBitmap, while other images go through ImageList_Draw or, when disabled, through a
 * temporary grey icon. CreateDisabledIcon makes the same distinction for each icon before it
 * rewrites the pixels. Masks are read as 1-bit rows by one shared helper.
 */
#include "uilib/skin/DisabledImages.h"

#include <vector>

#include "uilib/include/Lacquera.h"
#include "uilib/skin/Dib.h"
#include "uilib/skin/PlatformQueries.h"

namespace {

// The image list's own creation flags, asked of the common controls where they answer.
bool IsImageListMirrored(HIMAGELIST list)
{
    // The function is looked up at run time; when it is not there, the list counts as not
    // mirrored.
    typedef UINT(WINAPI * GetFlagsFn)(HIMAGELIST);
    HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
    auto getFlags = comctl ? reinterpret_cast<GetFlagsFn>(
                                 reinterpret_cast<void *>(GetProcAddress(comctl, "ImageList_GetFlags")))
                           : nullptr;
    return getFlags && (getFlags(list) & ILC_MIRROR) != 0;
}

// The mask's rows as a top-down 1-bit DIB, one 32-bit aligned row each.
bool ReadMask(HBITMAP mask, int width, int height, std::vector<BYTE> &bits, int &stride)
{
    // GetDIBits also writes the two-entry colour table of a 1-bit image, so the header needs room
    // for it behind it.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colours[2];
    } bmi = {};
    bmi.h.biSize = sizeof bmi.h;
    bmi.h.biWidth = width;
    // A negative height asks for top-down rows, so row y starts at y * stride.
    bmi.h.biHeight = -height;
    bmi.h.biPlanes = 1;
    bmi.h.biBitCount = 1;
    // Rows are padded to 32 bits: a width of 33 gives 64 / 32 * 4 = 8 bytes.
    stride = (width + 31) / 32 * 4;
    bits.assign(size_t(stride) * size_t(height), 0);
    HDC dc = GetDC(nullptr);
    const int rows = GetDIBits(dc, mask, 0, UINT(height), bits.data(), reinterpret_cast<BITMAPINFO *>(&bmi),
                               DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    return rows == height;
}

bool MaskIsBlack(const std::vector<BYTE> &bits, int stride, int x, int y)
{
    // The leftmost pixel is the highest bit: x = 10 tests 0x20 in byte 1. A clear bit marks a
    // pixel the icon paints.
    return !(bits[size_t(y) * size_t(stride) + size_t(x / 8)] & (0x80 >> (x % 8)));
}

} // namespace

bool IsMaskEmpty(HBITMAP mask, const RECT *rect)
{
    if (!mask)
        return true;
    BITMAP bm;
    if (!GetObjectW(mask, sizeof bm, &bm))
        return true;
    std::vector<BYTE> bits;
    int stride = 0;
    // A mask that cannot be read counts as not empty, so the caller does not treat the image as an
    // alpha image.
    if (!ReadMask(mask, bm.bmWidth, bm.bmHeight, bits, stride))
        return false;
    RECT area = rect ? *rect : RECT{0, 0, bm.bmWidth, bm.bmHeight};
    if (area.top < 0)
        area.top = 0;
    if (area.bottom > bm.bmHeight)
        area.bottom = bm.bmHeight;
    const int firstByte = area.left > 0 ? area.left / 8 : 0;
    // The right edge is rounded up to a whole byte: columns 16 to 32 check bytes 2 and 3. The
    // clamp below keeps the index inside the row.
    int lastByte = (area.right + 7) / 8;
    if (lastByte > stride)
        lastByte = stride;
    for (int y = area.top; y < area.bottom; ++y)
        for (int b = firstByte; b < lastByte; ++b)
            if (bits[size_t(y) * size_t(stride) + size_t(b)])
                return false;
    return true;
}

namespace {

// Returns 1 when something was drawn and 0 on failure. The style only reaches ImageList_Draw; the
// alpha route and the disabled icon ignore it.
int DrawFromImageList(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT style, bool disabled)
{
    IMAGEINFO info;
    if (!ImageList_GetImageInfo(list, index, &info))
        return 0;
    BITMAP bm;
    if (GetObjectW(info.hbmImage, sizeof bm, &bm) && bm.bmBitsPixel >= 32 &&
        IsMaskEmpty(info.hbmMask, &info.rcImage)) {
        DWORD flags = disabled ? LQA_DAB_DISABLED : 0;
        const DWORD layout = GetLayout(hdc);
        // GDI_ERROR has all bits set and would pass the RTL test, so it is ruled out first. The
        // mirrored flag needs both an RTL target and a mirrored list.
        if (layout != GDI_ERROR && (layout & LAYOUT_RTL) && IsImageListMirrored(list))
            flags |= LQA_DAB_MIRRORED;
        const int w = info.rcImage.right - info.rcImage.left, h = info.rcImage.bottom - info.rcImage.top;
        // The image bitmap belongs to the image list and is not deleted here.
        return DrawAlphaBitmap(hdc, x, y, w, h, info.hbmImage, flags, &info.rcImage) ? 1 : 0;
    }
    if (!disabled)
        return ImageList_Draw(list, index, hdc, x, y, style) ? 1 : 0;
    // ImageList_GetIcon makes a new icon and CreateDisabledIcon another one, so both are destroyed
    // after drawing.
    HICON icon = ImageList_GetIcon(list, index, ILD_NORMAL);
    if (!icon)
        return 0;
    HICON grey = CreateDisabledIcon(icon);
    const BOOL ok = grey && DrawIconEx(hdc, x, y, grey, 0, 0, 0, nullptr, DI_NORMAL);
    if (grey)
        DestroyIcon(grey);
    DestroyIcon(icon);
    return ok ? 1 : 0;
}

} // namespace

int DrawImageListImage(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT style)
{
    return DrawFromImageList(list, index, hdc, x, y, style, false);
}

int DrawImageListImageDisabled(HIMAGELIST list, int index, HDC hdc, int x, int y)
{
    return DrawFromImageList(list, index, hdc, x, y, ILD_NORMAL, true);
}

HICON CreateDisabledIcon(HICON icon)
{
    ICONINFO info;
    // GetIconInfo hands out copies of the bitmaps, which are deleted at the end on success and
    // failure alike.
    if (!icon || !GetIconInfo(icon, &info))
        return nullptr;
    BITMAP bm;
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
    // An icon without a colour bitmap keeps two masks stacked in one bitmap, hence half the
    // height. No colour section is made for it, so the result is null.
    const int width = bm.bmWidth, height = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
    HICON result = nullptr;
    std::vector<BYTE> mask;
    int stride = 0;
    void *bits = nullptr;
    HBITMAP colour = info.hbmColor ? lqa::CreateDib32(width, height, &bits) : nullptr;
    if (colour && ReadMask(info.hbmMask, width, height, mask, stride)) {
        DIBSECTION dib;
        lqa::GetDib32(colour, &dib);
        HDC screen = GetDC(nullptr);
        BITMAPINFO bmi = {};
        // Using the section's own header makes GetDIBits write the pixels in the row order that
        // DibPixel expects.
        bmi.bmiHeader = dib.dsBmih;
        GetDIBits(screen, info.hbmColor, 0, UINT(height), bits, &bmi, DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        const DWORD os = lqa::GetOsVersion();
        const bool oldSystem = HIWORD(os) < 5 || os == 0x50000;
        const bool alphaIcon = IsMaskEmpty(info.hbmMask, nullptr);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                lqa::Bgra &p = *lqa::DibPixel(dib, x, y);
                if (oldSystem) {
                    if (MaskIsBlack(mask, stride, x, y)) {
                        // On these systems the fading is blended into the colour itself and the
                        // pixel's alpha stays as it was.
                        const COLORREF c = BlendWithWhite(GreyColor(RGB(p.r, p.g, p.b)), 40);
                        p = lqa::Bgra{GetBValue(c), GetGValue(c), GetRValue(c), p.a};
                    }
                } else if (alphaIcon) {
                    const BYTE g = lqa::DisabledGreyLevel(p);
                    // Existing alpha is scaled to two fifths, so soft edges stay soft: 255 becomes
                    // 102 and 100 becomes 40.
                    p = lqa::Bgra{g, g, g, BYTE(p.a * 2 / 5)};
                } else if (MaskIsBlack(mask, stride, x, y)) {
                    const BYTE g = lqa::DisabledGreyLevel(p);
                    // Here the mask carries the shape, so painted pixels get the fixed alpha 102,
                    // the same two fifths of 255.
                    p = lqa::Bgra{g, g, g, 102};
                }
            }
        }
        ICONINFO made = {TRUE, 0, 0, info.hbmMask, colour};
        // CreateIconIndirect copies both bitmaps, so the originals can be deleted afterwards.
        result = CreateIconIndirect(&made);
    }
    if (colour)
        DeleteObject(colour);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return result;
}
