// The animation control ("SysAnimate32") of skinned processes: silent AVI clips from a
// resource or a file, played frame by frame on a timer, optionally over the dialog's
// background. The clip is read whole into memory and checked before anything plays.
#include "base/Lock.h"
#include "base/TextConvert.h"
#include "uilib/controls/AviClip.h"
#include "uilib/controls/GlobalSubclass.h"

#include <commctrl.h>
#include <vfw.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace lqa {
namespace {

const UINT_PTR kPlayTimer = 1;
// ReadFile refuses anything larger: 64u << 20 is 67,108,864 bytes.
const DWORD kMaxClipFileBytes = 64u << 20;

// State of one control, made in WM_NCCREATE and deleted in WM_NCDESTROY. The offsets in clip point
// into bytes, so the two are filled and cleared together under lock.
struct CAnimate {
    HWND hwnd;
    HWND parent;
    DWORD flags;  // ACS_CENTER, ACS_TRANSPARENT, ACS_AUTOPLAY
    std::vector<uint8_t> bytes;
    AviClip clip;
    bool open = false;
    HIC decompressor = nullptr;
    std::vector<uint8_t> outFormat;
    std::vector<uint8_t> outBuffer;
    std::vector<uint8_t> frameBuffer;
    bool playing = false;
    // Frame numbers, with last inclusive. repeat counts the passes still to play, and -1 loops
    // until the clip is stopped.
    int first = 0, last = 0, repeat = 0, current = 0;
    COLORREF transparent = CLR_INVALID;
    // The last frame drawn, kept for PaintCurrent. With ACS_TRANSPARENT it already includes the
    // background.
    HBITMAP frameBitmap = nullptr;
    CRITICAL_SECTION lock;
};

// The pointer sits at offset 0 of the window's extra bytes, so the window class must reserve room
// for it.
CAnimate *Data(HWND hwnd)
{
    return reinterpret_cast<CAnimate *>(GetWindowLongPtrW(hwnd, 0));
}

// Notifications go to the creation parent, even after the control is given another.
void Notify(CAnimate *a, UINT code)
{
    SendMessageW(a->parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(a->hwnd), code), reinterpret_cast<LPARAM>(a->hwnd));
}

bool ReadResource(HINSTANCE instance, const wchar_t *name, std::vector<uint8_t> *out)
{
    HRSRC info = FindResourceW(instance, name, L"AVI");
    if (!info)
        return false;
    HGLOBAL loaded = LoadResource(instance, info);
    const void *data = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(instance, info);
    if (!data || !size)
        return false;
    out->assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + size);
    return true;
}

// Succeeds only if the whole file arrives in one read. The :: below picks the Win32 function, as
// the bare name would find this one.
bool ReadFile(const wchar_t *path, std::vector<uint8_t> *out)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size = {};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart <= kMaxClipFileBytes;
    if (ok) {
        out->resize(size_t(size.QuadPart));
        DWORD read = 0;
        ok = ::ReadFile(file, out->data(), DWORD(size.QuadPart), &read, nullptr) && read == DWORD(size.QuadPart);
    }
    CloseHandle(file);
    return ok;
}

// ACN_STOP goes out even when nothing was playing, and only after the lock is released, since
// SendMessageW waits for the parent's handler.
void Stop(CAnimate *a)
{
    {
        CLockGuard lock(a->lock);
        if (a->playing) {
            KillTimer(a->hwnd, kPlayTimer);
            a->playing = false;
        }
    }
    Notify(a, ACN_STOP);
}

// Returns the control to its empty state. On an open clip the parent gets ACN_STOP first, while
// the clip is still there.
void Close(CAnimate *a)
{
    if (a->open) {
        Stop(a);
        CLockGuard lock(a->lock);
        if (a->decompressor) {
            ICDecompressEnd(a->decompressor);
            ICClose(a->decompressor);
            a->decompressor = nullptr;
        }
        a->bytes.clear();
        a->clip = AviClip();
        a->outFormat.clear();
        a->outBuffer.clear();
        a->frameBuffer.clear();
        if (a->frameBitmap)
            DeleteObject(a->frameBitmap);
        a->frameBitmap = nullptr;
        a->open = false;
    }
    a->transparent = CLR_INVALID;
}

// The system chooses the decompressor by the picture's own compression among the installed
// ones; the handler the file names picks nothing.
bool StartDecompression(CAnimate *a)
{
    if (AviClipIsPlain(a->clip))
        return true;
    auto *in = reinterpret_cast<BITMAPINFOHEADER *>(a->clip.format.data());
    a->decompressor = ICLocate(ICTYPE_VIDEO, 0, in, nullptr, ICMODE_DECOMPRESS);
    if (!a->decompressor)
        return false;
    const LRESULT bytes = ICDecompressGetFormatSize(a->decompressor, in);
    if (bytes <= 0) {
        ICClose(a->decompressor);
        a->decompressor = nullptr;
        return true;
    }
    a->outFormat.assign(size_t(bytes), 0);
    auto *out = reinterpret_cast<BITMAPINFOHEADER *>(a->outFormat.data());
    if (size_t(bytes) < sizeof(BITMAPINFOHEADER) || ICDecompressGetFormat(a->decompressor, in, out) != ICERR_OK)
        return false;
    // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so
    // 16 bytes.
    const uint64_t rowBytes = (uint64_t(out->biBitCount) * uint64_t(std::abs(out->biWidth)) + 31) / 32 * 4;
    const uint64_t need = rowBytes * uint64_t(std::abs(out->biHeight));
    if (out->biWidth <= 0 || need == 0 || need > kAviClipMaxImageBytes)
        return false;
    out->biSizeImage = DWORD(need);
    a->outBuffer.assign(size_t(need), 0);
    return ICDecompressBegin(a->decompressor, in, out) == ICERR_OK;
}

// Only sets the range and starts the timer; Step draws, so the first frame appears with the first
// WM_TIMER. While a clip plays, another call changes nothing and still returns true. A last of -1
// or 0xFFFF means the final frame, 9 in a clip of 10.
bool Play(CAnimate *a, int repeat, int first, int last)
{
    if (!a->open)
        return false;
    if (a->playing)
        return true;
    const int count = int(a->clip.frameOffsets.size());
    if (last == 0xFFFF || last == -1)
        last = count - 1;
    // Step indexes the frame tables with current and does not check it, so a range outside them
    // must be refused here.
    if (first < 0 || last < first || last >= count)
        return false;
    {
        CLockGuard lock(a->lock);
        a->first = first;
        a->last = last;
        a->repeat = repeat;
        a->current = first;
        a->playing = true;
        // Whole milliseconds: 66667 microseconds give 66. Under 1000 the division gives 0, which
        // is raised to 1.
        SetTimer(a->hwnd, kPlayTimer, std::max<UINT>(1, a->clip.microSecPerFrame / 1000), nullptr);
    }
    Notify(a, ACN_START);
    return true;
}

bool Open(CAnimate *a, HINSTANCE instance, const wchar_t *name)
{
    // The old clip goes even if the new one then fails to load; a null name just closes.
    Close(a);
    if (!name)
        return false;
    if (!instance)
        instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(a->hwnd, GWLP_HINSTANCE));
    std::vector<uint8_t> bytes;
    // The name is tried as a resource first, then as a path. An integer id is not a string pointer
    // and must not reach CreateFileW.
    const bool found = ReadResource(instance, name, &bytes) || (!IS_INTRESOURCE(name) && ReadFile(name, &bytes));
    if (!found)
        return false;
    {
        CLockGuard lock(a->lock);
        a->bytes.swap(bytes);
        std::string why;
        if (!ParseAviClip(a->bytes.data(), a->bytes.size(), &a->clip, &why)) {
            a->bytes.clear();
            a->clip = AviClip();
            return false;
        }
        // Set before StartDecompression, because Close frees the decompressor and the buffers only
        // for an open clip.
        a->open = true;
        a->frameBuffer.assign(a->clip.frameBufferSize, 0);
    }
    if (!StartDecompression(a)) {
        Close(a);
        return false;
    }
    if (!(a->flags & ACS_CENTER))
        SetWindowPos(a->hwnd, nullptr, 0, 0, a->clip.width, std::abs(a->clip.height),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // With ACS_AUTOPLAY the whole clip loops. Otherwise frame 0 is played once, which leaves its
    // bitmap for PaintCurrent: Step moves current to 1, past last, repeat drops from 1 to 0 and
    // play stops. The parent gets ACN_START and ACN_STOP for this too.
    if (a->flags & ACS_AUTOPLAY)
        Play(a, -1, 0, -1);
    else
        Play(a, 1, 0, 0);
    return true;
}

bool SkinnedGrandparent(CAnimate *a)
{
    return IsSkinnedDialog(GetParent(a->parent));
}

// Draws the frame Step has just prepared into frameBitmap, and from there to dc. It must run under
// the lock and before current moves on, because it reads frameSizes[current].
void DrawFrame(CAnimate *a, HDC dc)
{
    const BITMAPINFO *info;
    const void *bits;
    std::vector<uint8_t> plain;
    if (a->decompressor) {
        info = reinterpret_cast<const BITMAPINFO *>(a->outFormat.data());
        bits = a->outBuffer.data();
    } else {
        // RLE frames state their own length, so the platform reads no further.
        plain = a->clip.format;
        reinterpret_cast<BITMAPINFOHEADER *>(plain.data())->biSizeImage =
            a->clip.compression == BI_RGB || a->clip.compression == BI_BITFIELDS ? a->clip.imageSize
                                                                                 : a->clip.frameSizes[a->current];
        info = reinterpret_cast<const BITMAPINFO *>(plain.data());
        bits = a->frameBuffer.data();
    }
    const int w = info->bmiHeader.biWidth, h = std::abs(info->bmiHeader.biHeight);
    if (!a->frameBitmap)
        a->frameBitmap = CreateCompatibleBitmap(dc, w, h);
    if (!a->frameBitmap)
        return;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, a->frameBitmap);
    SetDIBitsToDevice(mem, 0, 0, w, h, 0, 0, 0, h, bits, info, DIB_RGB_COLORS);
    // The key colour is sampled once per clip, from the top left pixel of the first frame drawn.
    // Close resets it for the next clip.
    if (a->transparent == CLR_INVALID)
        a->transparent = GetPixel(mem, 0, 0);
    // The background brush fills a second bitmap and the frame goes over it without its key
    // colour, so the screen receives the finished picture in one BitBlt.
    if (a->flags & ACS_TRANSPARENT) {
        HBITMAP composed = CreateCompatibleBitmap(dc, w, h);
        HDC target = CreateCompatibleDC(dc);
        HGDIOBJ oldTarget = SelectObject(target, composed);
        auto brush = reinterpret_cast<HBRUSH>(SendMessageW(a->parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(target),
                                                           reinterpret_cast<LPARAM>(a->hwnd)));
        RECT all = {0, 0, w, h};
        // Under a skinned grandparent a brush is used only if IsOwnBrush accepts it; elsewhere any
        // brush the parent returns will do.
        if (brush && (!SkinnedGrandparent(a) || IsOwnBrush(brush)))
            FillRect(target, &all, brush);
        TransparentBlt(target, 0, 0, w, h, mem, 0, 0, w, h, a->transparent);
        SelectObject(target, oldTarget);
        DeleteDC(target);
        // A bitmap cannot be deleted while it is selected into a DC, so mem lets go of the old one
        // first.
        SelectObject(mem, old);
        DeleteObject(a->frameBitmap);
        a->frameBitmap = composed;
        old = SelectObject(mem, a->frameBitmap);
    }
    int x = 0, y = 0;
    if (a->flags & ACS_CENTER) {
        RECT client;
        GetClientRect(a->hwnd, &client);
        // Negative when the clip is wider than the window: a client width of 40 and a clip width
        // of 60 give -10, which trims both sides equally.
        x = (client.right - w) / 2;
        y = (client.bottom - h) / 2;
    }
    BitBlt(dc, x, y, w, h, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
}

// One timer tick: copy the frame, decompress it if needed, draw, advance. With first 3, last 5 and
// repeat 2 the frames run 3, 4, 5, 3, 4, 5 and then play stops. A repeat of 0 plays one pass, as 1
// does.
void Step(CAnimate *a)
{
    bool stop = false;
    {
        CLockGuard lock(a->lock);
        // KillTimer does not remove a WM_TIMER already queued, so a tick can still arrive after
        // Stop or Close.
        if (!a->playing || !a->open)
            return;
        const uint32_t offset = a->clip.frameOffsets[a->current];
        const uint32_t bytes = std::min<uint32_t>(a->clip.frameSizes[a->current], uint32_t(a->frameBuffer.size()));
        std::memcpy(a->frameBuffer.data(), a->bytes.data() + offset, bytes);
        if (a->decompressor) {
            auto *in = reinterpret_cast<BITMAPINFOHEADER *>(a->clip.format.data());
            in->biSizeImage = bytes;
            auto *out = reinterpret_cast<BITMAPINFOHEADER *>(a->outFormat.data());
            if (ICDecompress(a->decompressor, 0, in, a->frameBuffer.data(), out, a->outBuffer.data()) != ICERR_OK)
                return;
        }
        HDC dc = GetDC(a->hwnd);
        DrawFrame(a, dc);
        ReleaseDC(a->hwnd, dc);
        if (++a->current > a->last) {
            a->current = a->first;
            if (a->repeat != -1 && --a->repeat <= 0)
                stop = true;
        }
    }
    if (stop)
        Stop(a);
}

// Repaints the last drawn frame. During play it draws nothing and leaves the window to the next
// tick; before the first tick of a clip there is no bitmap.
void PaintCurrent(CAnimate *a, HDC dc)
{
    CLockGuard lock(a->lock);
    if (!a->frameBitmap || a->playing)
        return;
    BITMAP bm = {};
    GetObjectW(a->frameBitmap, sizeof bm, &bm);
    int x = 0, y = 0;
    if (a->flags & ACS_CENTER) {
        RECT client;
        GetClientRect(a->hwnd, &client);
        x = (client.right - bm.bmWidth) / 2;
        y = (client.bottom - bm.bmHeight) / 2;
    }
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, a->frameBitmap);
    BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
}

} // namespace

LRESULT CALLBACK AnimateProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    CAnimate *a = Data(hwnd);
    // There is no return in this branch: WM_NCCREATE must still reach DefWindowProcW below, whose
    // result lets creation go on.
    if (msg == WM_NCCREATE) {
        const auto *cs = reinterpret_cast<const CREATESTRUCTW *>(lp);
        a = new CAnimate;
        a->hwnd = hwnd;
        a->parent = cs->hwndParent;
        a->flags = cs->style & (ACS_CENTER | ACS_TRANSPARENT | ACS_AUTOPLAY);
        InitializeCriticalSection(&a->lock);
        SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(a));
    }
    // Messages such as WM_GETMINMAXINFO can come before WM_NCCREATE, when there is no data yet.
    if (!a)
        return DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
    case ACM_OPENW:
    case ACM_OPENA: {
        const auto instance = reinterpret_cast<HINSTANCE>(wp);
        // Only a real ANSI string needs converting. A resource id is the same number in both
        // messages, and null just closes the clip.
        if (!lp || IS_INTRESOURCE(lp) || msg == ACM_OPENW)
            return Open(a, instance, reinterpret_cast<const wchar_t *>(lp));
        const std::wstring name = WideFromAnsi(reinterpret_cast<const char *>(lp));
        return Open(a, instance, name.c_str());
    }
    case ACM_PLAY:
        // The words are read as signed, so a high word of 0xFFFF arrives as -1, the final frame.
        return Play(a, int(wp), short(LOWORD(lp)), short(HIWORD(lp)));
    case ACM_STOP:
        if (!a->open)
            return 0;
        Stop(a);
        return 1;
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    case WM_SIZE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        PaintCurrent(a, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        PaintCurrent(a, reinterpret_cast<HDC>(wp));
        return 0;
    case WM_ERASEBKGND: {
        if (!SkinnedGrandparent(a))
            break;
        auto brush = reinterpret_cast<HBRUSH>(
            SendMessageW(a->parent, WM_CTLCOLORSTATIC, wp, reinterpret_cast<LPARAM>(hwnd)));
        if (IsOwnBrush(brush)) {
            RECT client;
            GetClientRect(hwnd, &client);
            FillRect(reinterpret_cast<HDC>(wp), &client, brush);
        }
        // Nonzero reports the background as erased, even when IsOwnBrush turned the brush down and
        // nothing was filled.
        return 1;
    }
    case WM_STYLECHANGED:
        if (wp == WPARAM(GWL_STYLE)) {
            a->flags = reinterpret_cast<const STYLESTRUCT *>(lp)->styleNew & (ACS_CENTER | ACS_TRANSPARENT | ACS_AUTOPLAY);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case WM_TIMER:
        if (wp == kPlayTimer)
            Step(a);
        return 0;
    case WM_DESTROY:
        // Closing belongs here, while the window still exists, because Close stops its timer and
        // notifies the parent with its control id.
        Close(a);
        return 0;
    case WM_NCDESTROY:
        // Cleared before the delete, so a later message finds null and not freed memory.
        SetWindowLongPtrW(hwnd, 0, 0);
        DeleteCriticalSection(&a->lock);
        delete a;
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

} // namespace lqa
