// PNG files and "PNG" resources decoded by GDI+ into 32-bit bottom-up DIB sections.
#include "uilib/include/Lacquera.h"

#include <gdiplus.h>
#include <objidl.h>

#include <cstring>

#include "uilib/skin/Dib.h"
#include "uilib/skin/GdiplusHolder.h"

namespace {

const DWORD kPremultiplied = 1;

// Both types hold 16-bit units on Windows, so the pointer is only reinterpreted. Null and integer
// resource names pass through unchanged.
const wchar_t *Wide(const unsigned short *text)
{
    return reinterpret_cast<const wchar_t *>(text);
}

// The GDI+ bitmap's pixels into a new DIB: the lock writes through a buffer that starts at
// the DIB's last row with a negative stride, so the image's top row lands in the DIB's top.
HBITMAP ToDib(Gdiplus::Bitmap &image, DWORD flags)
{
    // GDI+ constructors do not throw; a missing or undecodable image shows only in the status.
    if (image.GetLastStatus() != Gdiplus::Ok)
        return nullptr;
    const int width = int(image.GetWidth()), height = int(image.GetHeight());
    void *bits = nullptr;
    HBITMAP dib = lqa::CreateDib32(width, height, &bits);
    if (!dib)
        return nullptr;
    Gdiplus::BitmapData data = {};
    data.Width = UINT(width);
    data.Height = UINT(height);
    data.Stride = -4 * width;
    // For an image 3 wide and 2 high the stride is -12 and Scan0 is bits + 12: the top row is
    // written at byte 12, the second at byte 0. Rows of 4-byte pixels need no padding.
    data.Scan0 = static_cast<BYTE *>(bits) + size_t(height - 1) * size_t(4 * width);
    data.PixelFormat = (flags & kPremultiplied) ? PixelFormat32bppPARGB : PixelFormat32bppARGB;
    Gdiplus::Rect all(0, 0, width, height);
    // With ImageLockModeUserInputBuf GDI+ converts the pixels straight into the DIB's memory. The
    // lock is for reading, so unlocking writes nothing back to the image.
    if (image.LockBits(&all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf, data.PixelFormat,
                       &data) != Gdiplus::Ok) {
        DeleteObject(dib);
        return nullptr;
    }
    image.UnlockBits(&data);
    return dib;
}

HBITMAP LoadFromStreamOfResource(HINSTANCE module, const wchar_t *name, DWORD flags)
{
    HRSRC found = FindResourceW(module, name, L"PNG");
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void *bytes = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = found ? SizeofResource(module, found) : 0;
    if (!bytes || !size)
        return nullptr;
    // CreateStreamOnHGlobal needs a movable global block, which resource memory is not, so the
    // bytes are copied.
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!copy)
        return nullptr;
    std::memcpy(GlobalLock(copy), bytes, size);
    GlobalUnlock(copy);
    IStream *stream = nullptr;
    // TRUE hands the block to the stream, whose last Release frees it. Only when the stream could
    // not be made is it freed here.
    if (FAILED(CreateStreamOnHGlobal(copy, TRUE, &stream))) {
        GlobalFree(copy);
        return nullptr;
    }
    HBITMAP dib = nullptr;
    {
        // The inner block destroys the image before the stream it reads from is released.
        Gdiplus::Bitmap image(stream, FALSE);
        dib = ToDib(image, flags);
    }
    stream->Release();
    return dib;
}

} // namespace

HBITMAP LoadPNG(const wchar_t *path, DWORD flags)
{
    if (!path)
        return nullptr;
    lqa::CGdiplusScope gdiplus;
    HBITMAP dib = nullptr;
    {
        // The image lives in a block of its own so that it is gone before the GDI+ scope ends.
        Gdiplus::Bitmap image(path, FALSE);
        dib = ToDib(image, flags);
    }
    return dib;
}

HBITMAP LoadPNG(const unsigned short *path, DWORD flags)
{
    return LoadPNG(Wide(path), flags);
}

HBITMAP LoadPNG(const wchar_t *path)
{
    return LoadPNG(path, kPremultiplied);
}

HBITMAP LoadPNG(const unsigned short *path)
{
    return LoadPNG(Wide(path), kPremultiplied);
}

HBITMAP LoadPNG(const char *path)
{
    if (!path)
        return nullptr;
    // A name that does not fit the buffer would load a different, cut-off file.
    wchar_t wide[MAX_PATH];
    // The length -1 converts the terminator as well, so at most 259 characters fit. Bytes invalid
    // in the ANSI code page fail the load.
    if (!MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, wide, MAX_PATH))
        return nullptr;
    return LoadPNG(wide, kPremultiplied);
}

HBITMAP LoadPNGFromResource(HINSTANCE module, const wchar_t *name, DWORD flags)
{
    if (!name)
        return nullptr;
    lqa::CGdiplusScope gdiplus;
    return LoadFromStreamOfResource(module, name, flags);
}

HBITMAP LoadPNGFromResource(HINSTANCE module, const unsigned short *name, DWORD flags)
{
    return LoadPNGFromResource(module, Wide(name), flags);
}

HBITMAP LoadPNGFromResource(HINSTANCE module, const wchar_t *name)
{
    return LoadPNGFromResource(module, name, kPremultiplied);
}

HBITMAP LoadPNGFromResource(HINSTANCE module, const unsigned short *name)
{
    return LoadPNGFromResource(module, Wide(name), kPremultiplied);
}

HICON LoadIconFromPNGResource(HINSTANCE module, const wchar_t *name)
{
    // Flags of 0 ask for straight alpha, the form in which icons expect their colour bitmap.
    HBITMAP colour = LoadPNGFromResource(module, name, 0);
    if (!colour)
        return nullptr;
    BITMAP bm;
    GetObjectW(colour, sizeof bm, &bm);
    HBITMAP mask = CreateBitmap(bm.bmWidth, bm.bmHeight, 1, 1, nullptr);
    HICON icon = nullptr;
    if (mask) {
        // A fresh monochrome bitmap is not guaranteed to be clear.
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, mask);
        // An all-zero mask marks every pixel as opaque, which leaves transparency to the colour
        // bitmap's alpha.
        PatBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, BLACKNESS);
        SelectObject(dc, old);
        DeleteDC(dc);
        ICONINFO info = {TRUE, 0, 0, mask, colour};
        icon = CreateIconIndirect(&info);
        // CreateIconIndirect copies both bitmaps, so they are deleted here whether or not an icon
        // was made; the caller owns just the icon.
        DeleteObject(mask);
    }
    DeleteObject(colour);
    return icon;
}

HICON LoadIconFromPNGResource(HINSTANCE module, const unsigned short *name)
{
    return LoadIconFromPNGResource(module, Wide(name));
}
