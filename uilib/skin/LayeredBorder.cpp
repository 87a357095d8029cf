/*
 * Puts a skin frame's border on screen in a layered popup owned by the frame window. Show creates
 * or destroys the popup, Paint draws the border into a 32-bit picture and hands it to
 * UpdateLayeredWindow, and BorderProc forwards hit tests and mouse input so that the frame window
 * decides what they mean. Invalidate posts a message that BorderProc turns into a Paint at the
 * current place and size. MoveLoop runs a message loop of its own while the caption is dragged.
 * Messages reach the frame through m_frame, so the CSkinFrame must outlive the popup.
 */
#include "uilib/skin/LayeredBorder.h"

#include <windowsx.h>

#include "uilib/skin/Dib.h"
#include "uilib/skin/LibraryState.h"
#include "uilib/skin/WindowClass.h"
#include "uilib/skin/PlatformQueries.h"
#include "uilib/skin/SkinFrame.h"

namespace {

const wchar_t kBorderClass[] = L"Lacquera::LayeredBorder";
const UINT WM_BORDER_REPAINT = WM_USER + 1;

// The class is registered with DefWindowProcW; Show installs BorderProc on the window afterwards.
bool RegisterBorderClass()
{
    static ATOM s_atom = 0;
    return lqa::RegisterClassOnce(s_atom, kBorderClass, CS_HREDRAW | CS_VREDRAW, DefWindowProcW, 0, lqa::LibraryModule());
}

} // namespace

CLayeredBorder::~CLayeredBorder()
{
    // DestroyWindow still sends messages to BorderProc, which uses this object, so the window goes
    // before the picture.
    Show(false);
    if (m_picture)
        DeleteObject(m_picture);
}

void CLayeredBorder::Show(bool show)
{
    if (!show) {
        if (m_hWnd)
            DestroyWindow(m_hWnd);
        m_hWnd = nullptr;
        return;
    }
    HWND frame = m_frame->m_hWnd;
    // A second Show(true) changes nothing, and no popup is made before the frame has a live window
    // to own it.
    if (m_hWnd || !frame || !IsWindow(frame) || !RegisterBorderClass())
        return;
    const DWORD frameStyle = DWORD(GetWindowLongW(frame, GWL_STYLE));
    const DWORD frameEx = DWORD(GetWindowLongW(frame, GWL_EXSTYLE));
    // The popup takes over the frame's sizing and caption-button styles and, below, its
    // right-to-left layout.
    const DWORD style = WS_POPUP | (frameStyle & (WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    const DWORD ex = WS_EX_LAYERED | (frameEx & WS_EX_LAYOUTRTL);
    m_hWnd = CreateWindowExW(ex, kBorderClass, L"", style, 0, 0, 0, 0, frame, nullptr, lqa::LibraryModule(), this);
    if (!m_hWnd)
        return;
    // The object pointer is stored before the procedure is swapped, so BorderProc finds it from
    // its first message on. Messages sent during creation go to DefWindowProcW.
    SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BorderProc));
    // 0x60000 is version 6.0, the first with dwmapi.dll. The function is looked up at run time, so
    // older systems need no such import, and an unknown version (0) skips the step.
    if (lqa::GetOsVersion() >= 0x60000) {
        typedef HRESULT(WINAPI * SetFn)(HWND, DWORD, LPCVOID, DWORD);
        if (HMODULE dwm = LoadLibraryW(L"dwmapi.dll")) {
            if (auto set = reinterpret_cast<SetFn>(reinterpret_cast<void *>(GetProcAddress(dwm, "DwmSetWindowAttribute")))) {
                const DWORD disabled = 1;  // DWMNCRP_DISABLED
                set(m_hWnd, 2 /* DWMWA_NCRENDERING_POLICY */, &disabled, sizeof disabled);
            }
            FreeLibrary(dwm);
        }
    }
    // SW_SHOWNA shows the popup without taking activation from the frame. If the frame is hidden,
    // the popup stays hidden too.
    if (IsWindowVisible(frame))
        ShowWindow(m_hWnd, SW_SHOWNA);
}

void CLayeredBorder::Paint(int x, int y, int width, int height, DWORD flags)
{
    if (!m_hWnd)
        return;
    if (flags & kWindowSize) {
        RECT r;
        GetWindowRect(m_hWnd, &r);
        width = r.right - r.left;
        height = r.bottom - r.top;
        // Show creates the popup with size 0 by 0, so until a first paint has given it a size the
        // frame's own dimensions are used.
        if (width <= 0 || height <= 0) {
            width = m_frame->m_width;
            height = m_frame->m_height;
        }
    }
    if (width <= 0 || height <= 0)
        return;
    void *bits = nullptr;
    HBITMAP picture = lqa::CreateDib32(width, height, &bits, true);
    if (!picture)
        return;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    if (GetWindowLongW(m_hWnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL)
        SetLayout(dc, LAYOUT_RTL);
    HGDIOBJ old = SelectObject(dc, picture);
    // Clips the client area out, so PaintFrame reaches only the border. With a 200 by 100 window
    // and borders of 4 left, 24 top, 4 right and 4 bottom, the excluded rectangle runs from (4,
    // 24) to (196, 96).
    ExcludeClipRect(dc, m_frame->LeftBorder(), m_frame->TopBorder(), width - m_frame->RightBorder(),
                    height - m_frame->BottomBorder());
    m_frame->PaintFrame(dc, 255);
    SelectClipRgn(dc, nullptr);
    POINT src = {0, 0}, at = {x, y};
    SIZE size = {width, height};
    // A constant alpha of 255 leaves the transparency to the picture's own alpha channel, whose
    // colours must be premultiplied for AC_SRC_ALPHA.
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // A null position leaves the popup where it is, so x and y are ignored with kKeepPosition; the
    // size is applied in either case.
    UpdateLayeredWindow(m_hWnd, screen, (flags & kKeepPosition) ? nullptr : &at, &size, dc, &src, 0, &blend,
                        ULW_ALPHA);
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    // The previous picture is released only once the new one has been applied, and an early return
    // keeps it. A handle taken from Picture() is dead after the next successful paint.
    if (m_picture)
        DeleteObject(m_picture);
    m_picture = picture;
}

void CLayeredBorder::Invalidate()
{
    if (!m_hWnd || m_repaintPosted)
        return;
    // The flag is set only if the message was really posted, so a failed post can be tried again
    // by the next call.
    m_repaintPosted = PostMessageW(m_hWnd, WM_BORDER_REPAINT, 0, 0) != FALSE;
}

void CLayeredBorder::TrackLeave()
{
    if (!m_hWnd || m_tracking)
        return;
    // TrackMouseEvent reports one leave and then stops. BorderProc clears m_tracking at that
    // leave, and the next WM_NCMOUSEMOVE asks again.
    TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE | TME_NONCLIENT, m_hWnd, 0};
    m_tracking = TrackMouseEvent(&tme) != FALSE;
}

bool CLayeredBorder::MoveLoop(HWND frame, UINT, int x, int y)
{
    RECT start;
    GetWindowRect(frame, &start);
    RECT now = start;
    POINT last = {x, y};
    if (x == 0 && y == 0)
        GetCursorPos(&last);
    SendMessageW(frame, WM_ENTERSIZEMOVE, 0, 0);
    SetCapture(frame);
    bool moved = true;
    bool running = true;
    auto moveTo = [this, frame](const RECT &r) {
        // Both windows move in one batch, so the border does not trail behind the frame. A failed
        // DeferWindowPos returns null and the batch must then not be ended.
        HDWP batch = BeginDeferWindowPos(2);
        const UINT flags = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
        if (batch)
            batch = DeferWindowPos(batch, frame, nullptr, r.left, r.top, 0, 0, flags);
        if (batch && m_hWnd)
            batch = DeferWindowPos(batch, m_hWnd, nullptr, r.left, r.top, 0, 0, flags);
        if (batch)
            EndDeferWindowPos(batch);
    };
    while (running) {
        MSG msg;
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            // The outer loop must see the quit request too.
            PostQuitMessage(int(msg.wParam));
            break;
        }
        if (got < 0)
            break;
        if (GetCapture() != frame) {
            // Capture went elsewhere: the drag is over where it stands.
            DispatchMessageW(&msg);
            break;
        }
        switch (msg.message) {
        case WM_MOUSEMOVE: {
            // The message's own point: posted moves count as much as the real cursor.
            POINT pt = {GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            ClientToScreen(frame, &pt);
            // Moves add up from point to point: from (100, 100) to (110, 105) shifts the rectangle
            // by 10 and 5, whatever spot of the caption was grabbed.
            OffsetRect(&now, pt.x - last.x, pt.y - last.y);
            last = pt;
            moveTo(now);
            break;
        }
        case WM_LBUTTONUP:
            running = false;
            break;
        case WM_CANCELMODE:
            moveTo(start);
            moved = false;
            running = false;
            break;
        case WM_KEYDOWN:
            if (msg.wParam == VK_ESCAPE) {
                moveTo(start);
                moved = false;
                running = false;
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            break;
        default:
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            break;
        }
        if (running && GetCapture() != frame)
            break;  // a handler took the capture: the drag is over where it stands
    }
    // Capture is released only if the frame still holds it, since another window may have taken it
    // meanwhile.
    if (GetCapture() == frame)
        ReleaseCapture();
    SendMessageW(frame, WM_EXITSIZEMOVE, 0, 0);
    return moved;
}

LRESULT CALLBACK CLayeredBorder::BorderProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto *self = reinterpret_cast<CLayeredBorder *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    HWND frame = self ? self->m_frame->m_hWnd : nullptr;
    if (!self || !frame)
        return DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_NCHITTEST:
    case WM_SETCURSOR:
    case WM_NCMOUSEMOVE:
    case WM_SYSCOMMAND:
        if (msg == WM_NCMOUSEMOVE)
            self->TrackLeave();
        // WM_SETCURSOR carries the window under the cursor in wp, so the popup's handle is
        // replaced by the frame's.
        return SendMessageW(frame, msg, msg == WM_SETCURSOR ? WPARAM(frame) : wp, lp);
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
        return SendMessageW(frame, msg, wp, lp);
    case WM_BORDER_REPAINT:
        // Cleared before painting, so an Invalidate during the paint posts a new message.
        self->m_repaintPosted = false;
        self->Paint(0, 0, 0, 0, kKeepPosition | kWindowSize);
        return 0;
    case WM_NCPAINT:
        self->Paint(0, 0, 0, 0, kKeepPosition | kWindowSize);
        return DefWindowProcW(hwnd, msg, wp, lp);
    case WM_NCMOUSELEAVE:
        self->m_tracking = false;
        SendMessageW(frame, WM_NCMOUSELEAVE, 0, 0);
        return 0;
    case WM_NCDESTROY:
        // A popup destroyed under the mouse gets no leave message any more, so the frame is told
        // here.
        if (self->m_tracking)
            SendMessageW(frame, WM_NCMOUSELEAVE, 0, 0);
        self->m_tracking = false;
        return DefWindowProcW(hwnd, msg, wp, lp);
    default:
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
}
