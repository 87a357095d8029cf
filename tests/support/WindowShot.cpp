/*
 * Takes pictures of windows, screen areas, DIB sections and PNG files into one form, CPixelImage:
 * 32-bit ARGB pixels, top row first, without padding between rows. Failure to read is reported as
 * an empty image, which SavePng refuses. CaptureWindow raises and repaints the window, then reads
 * it off the screen through CaptureScreen; SaveWindowShot adds the PNG step. Smaller helpers
 * compare and print colours, locate the client area inside a window picture and make a
 * single-colour icon.
 */
#include "tests/support/WindowShot.h"

#include <gdiplus.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace kvtest {
namespace {

// GDI+ for the length of one call, independent of any session of the code under test.
class CGdiplusSession {
public:
    CGdiplusSession()
    {
        Gdiplus::GdiplusStartupInput input;
        m_ok = Gdiplus::GdiplusStartup(&m_token, &input, nullptr) == Gdiplus::Ok;
    }
    ~CGdiplusSession()
    {
        if (m_ok)
            Gdiplus::GdiplusShutdown(m_token);
    }
    bool Ok() const { return m_ok; }

private:
    ULONG_PTR m_token = 0;
    bool m_ok = false;
};

bool FindPngEncoder(CLSID *clsid)
{
    UINT count = 0, bytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0)
        return false;
    // GetImageEncoders puts the strings behind the structures in the same block, so the size is
    // the byte count it asked for, not count * sizeof.
    std::unique_ptr<BYTE[]> block(new BYTE[bytes]);
    auto *codecs = reinterpret_cast<Gdiplus::ImageCodecInfo *>(block.get());
    if (Gdiplus::GetImageEncoders(count, bytes, codecs) != Gdiplus::Ok)
        return false;
    for (UINT i = 0; i < count; ++i) {
        if (codecs[i].MimeType && wcscmp(codecs[i].MimeType, L"image/png") == 0) {
            *clsid = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

// n counts the terminator, which the last resize drops: "a.png" gives n = 6 and a string of 5. A
// failed conversion gives n = 0 and an empty string.
std::wstring Wide(const std::string &text)
{
    const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &out[0], n);
    out.resize(out.size() - 1);
    return out;
}

// GetObject reports a positive height for both row orders: draw one pixel at the top-left
// through a DC and see which memory row takes it.
bool IsTopDown(HBITMAP dib, const DIBSECTION &ds)
{
    if (ds.dsBm.bmHeight < 2)
        return false;
    uint32_t *first = static_cast<uint32_t *>(ds.dsBm.bmBits);
    uint32_t *last = reinterpret_cast<uint32_t *>(static_cast<BYTE *>(ds.dsBm.bmBits) +
                                                  ptrdiff_t(ds.dsBm.bmHeight - 1) * ds.dsBm.bmWidthBytes);
    const uint32_t savedFirst = *first, savedLast = *last;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    // The probe must differ from the colour already there, or a match would prove nothing.
    const COLORREF probe = (savedFirst & 0xFFFFFF) == 0x5AA511 ? RGB(0x11, 0x5A, 0xA5) : RGB(0x5A, 0xA5, 0x11);
    SetPixelV(dc, 0, 0, probe);
    // GDI batches drawing; without the flush the memory could be read before the pixel lands.
    GdiFlush();
    // A DIB pixel is 0xRRGGBB while COLORREF is 0xBBGGRR, so the probe RGB(0x5A, 0xA5, 0x11) is
    // looked for as 0x5AA511.
    const bool topDown = (*first & 0xFFFFFF) == ((DWORD(GetRValue(probe)) << 16) | (DWORD(GetGValue(probe)) << 8) | GetBValue(probe));
    SelectObject(dc, old);
    DeleteDC(dc);
    *first = savedFirst;
    *last = savedLast;
    return topDown;
}

} // namespace

COLORREF CPixelImage::Color(int x, int y) const
{
    const uint32_t c = Argb(x, y);
    return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

CPixelImage CaptureWindow(HWND hwnd)
{
    CPixelImage image;
    RECT rc;
    if (!IsWindow(hwnd) || !GetWindowRect(hwnd, &rc))
        return image;
    // Windows of other programs on the same display must not cover it: bring it to the top,
    // then paint everything now, frame included, so the screen holds the finished picture.
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    GdiFlush();
    return CaptureScreen(rc);
}

CPixelImage CaptureScreen(const RECT &rc)
{
    CPixelImage image;
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (w <= 0 || h <= 0)
        return image;
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = w;
    // Negative height asks for top-down rows; at 32 bits they have no padding, so the copy below
    // is one straight run.
    bmi.bmiHeader.biHeight = -h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP dib = CreateDIBSection(screen, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib && bits) {
        HDC mem = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(mem, dib);
        // Size and pixels are set only after a successful copy, so failure leaves the image empty.
        if (BitBlt(mem, 0, 0, w, h, screen, rc.left, rc.top, SRCCOPY)) {
            GdiFlush();
            image.width = w;
            image.height = h;
            const uint32_t *p = static_cast<const uint32_t *>(bits);
            image.argb.assign(p, p + size_t(w) * size_t(h));
            for (uint32_t &px : image.argb)
                px |= 0xFF000000u;  // the screen has no alpha
        }
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    if (dib)
        DeleteObject(dib);
    ReleaseDC(nullptr, screen);
    return image;
}

// Where the client area begins inside a CaptureWindow picture, which includes the frame: a window
// at x = 100 whose client area starts at screen x = 108 gives 8.
POINT ClientOrigin(HWND hwnd)
{
    RECT rc;
    GetWindowRect(hwnd, &rc);
    POINT origin = {0, 0};
    ClientToScreen(hwnd, &origin);
    return POINT{origin.x - rc.left, origin.y - rc.top};
}

CPixelImage ReadDib(HBITMAP dib)
{
    CPixelImage image;
    DIBSECTION ds;
    // GetObject fills a whole DIBSECTION for DIB sections alone; for other bitmaps it returns the
    // smaller BITMAP size and the image stays empty.
    if (!dib || GetObjectW(dib, sizeof ds, &ds) != int(sizeof ds) || ds.dsBm.bmBitsPixel != 32 || !ds.dsBm.bmBits)
        return image;
    GdiFlush();
    image.width = ds.dsBm.bmWidth;
    image.height = ds.dsBm.bmHeight;
    image.argb.resize(size_t(image.width) * size_t(image.height));
    // A negative biHeight settles the order; a positive one does not, so the bitmap is probed.
    // Bottom-up with height 3, y = 0 reads memory row 2.
    const bool bottomUp = ds.dsBmih.biHeight > 0 && !IsTopDown(dib, ds);
    for (int y = 0; y < image.height; ++y) {
        const int row = bottomUp ? image.height - 1 - y : y;
        const uint32_t *src = reinterpret_cast<const uint32_t *>(static_cast<const BYTE *>(ds.dsBm.bmBits) +
                                                                 ptrdiff_t(row) * ds.dsBm.bmWidthBytes);
        std::copy(src, src + image.width, image.argb.begin() + ptrdiff_t(y) * image.width);
    }
    return image;
}

CPixelImage ReadPng(const std::string &path)
{
    CPixelImage image;
    CGdiplusSession gdiplus;
    if (!gdiplus.Ok())
        return image;
    // Declared after gdiplus, so it is destroyed before GDI+ shuts down, on the early returns too.
    Gdiplus::Bitmap bitmap(Wide(path).c_str(), FALSE);
    if (bitmap.GetLastStatus() != Gdiplus::Ok)
        return image;
    const int w = int(bitmap.GetWidth()), h = int(bitmap.GetHeight());
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    Gdiplus::BitmapData data = {};
    data.Width = UINT(w);
    data.Height = UINT(h);
    data.Stride = 4 * w;
    data.PixelFormat = PixelFormat32bppARGB;
    data.Scan0 = pixels.data();
    Gdiplus::Rect all(0, 0, w, h);
    // With UserInputBuf, GDI+ converts the file's pixels to ARGB straight into our buffer, so
    // there is no second copy.
    if (bitmap.LockBits(&all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                        PixelFormat32bppARGB, &data) != Gdiplus::Ok)
        return image;
    bitmap.UnlockBits(&data);
    image.width = w;
    image.height = h;
    image.argb.swap(pixels);
    return image;
}

bool SavePng(const CPixelImage &image, const std::string &path)
{
    if (image.Empty())
        return false;
    CGdiplusSession gdiplus;
    CLSID png;
    if (!gdiplus.Ok() || !FindPngEncoder(&png))
        return false;
    // The Bitmap built on this buffer does not copy it, so the buffer has to outlive the bitmap;
    // declaring it first ensures that.
    std::vector<uint32_t> pixels = image.argb;
    Gdiplus::Bitmap bitmap(image.width, image.height, 4 * image.width, PixelFormat32bppARGB,
                           reinterpret_cast<BYTE *>(pixels.data()));
    return bitmap.GetLastStatus() == Gdiplus::Ok && bitmap.Save(Wide(path).c_str(), &png, nullptr) == Gdiplus::Ok;
}

bool SaveWindowShot(HWND hwnd, const std::string &path)
{
    return SavePng(CaptureWindow(hwnd), path);
}

// Compares each channel by itself, limit included: with tolerance 2, 0x10 and 0x12 are near, 0x10
// and 0x13 are not.
bool ColorNear(COLORREF a, COLORREF b, int tolerance)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

std::string ColorText(COLORREF c)
{
    char text[16];
    // Red comes first, unlike in the COLORREF value: RGB(255, 0, 16) prints as #FF0010.
    std::snprintf(text, sizeof text, "#%02X%02X%02X", unsigned(GetRValue(c)), unsigned(GetGValue(c)),
                  unsigned(GetBValue(c)));
    return text;
}

// The caller owns the icon and frees it with DestroyIcon.
HICON SolidIcon(int side, uint32_t argb)
{
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), side, -side, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    HBITMAP colour = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!colour)
        return nullptr;
    std::fill(static_cast<uint32_t *>(bits), static_cast<uint32_t *>(bits) + size_t(side) * size_t(side), argb);
    // CreateBitmap wants mask rows in whole 16-bit words: side 17 needs (17 + 15) / 16 * 2 = 4
    // bytes a row. Zero bits mask nothing out.
    const std::vector<BYTE> zeros(size_t((side + 15) / 16 * 2) * size_t(side), 0);
    HBITMAP mask = CreateBitmap(side, side, 1, 1, zeros.data());
    ICONINFO info = {TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect made its own copies, so both bitmaps are freed here.
    DeleteObject(mask);
    DeleteObject(colour);
    return icon;
}

} // namespace kvtest
