/*
 * Shows a registered tool's text in a popup window that never takes the focus. RelayEvent turns
 * mouse moves into a pending tool and a timer; when the timer fires, WindowProc calls Show, which
 * lays out the text, sizes the window and records the shown tool. Hide cancels the timer and
 * clears both states. Create must come before relaying or showing, while tools can be added at any
 * time.
 */
#include "platform/widgets/HtmlToolTip.h"

#include "platform/widgets/WidgetPaint.h"

const char CHtmlToolTip::kClassName[] = "KvHtmlToolTip";

namespace {

constexpr UINT_PTR kShowTimer = 1;
constexpr int kMarginX = 5;
constexpr int kMarginY = 4;
constexpr int kMaxWidth = 320;
constexpr int kGradientSteps = 32;
constexpr int kCursorGap = 20;  // below the cursor's hot spot

} // namespace

CHtmlToolTip::~CHtmlToolTip()
{
    if (m_hWnd && IsWindow(m_hWnd)) {
        // With the pointer cleared, messages sent during destruction go to DefWindowProc and do
        // not touch this object.
        SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hWnd);
    }
}

bool CHtmlToolTip::Create(HWND owner)
{
    if (m_hWnd)
        return false;
    HINSTANCE hInst = GetModuleHandleA(nullptr);
    WNDCLASSEXA existing = {};
    existing.cbSize = sizeof existing;
    if (!GetClassInfoExA(hInst, kClassName, &existing)) {
        WNDCLASSEXA wc = {};
        wc.cbSize = sizeof wc;
        wc.style = CS_SAVEBITS | CS_DROPSHADOW;
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = hInst;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        if (!RegisterClassExA(&wc))
            return false;
    }
    m_owner = owner;
    // Passing this lets WindowProc store the object at WM_NCCREATE. The window starts hidden, and
    // its 10 by 10 size is replaced in Show.
    m_hWnd = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, kClassName, nullptr,
                             WS_POPUP | WS_BORDER, 0, 0, 10, 10, owner, nullptr, hInst, this);
    return m_hWnd != nullptr;
}

void CHtmlToolTip::SetGradient(COLORREF top, COLORREF middle, COLORREF bottom)
{
    m_top = top;
    m_middle = middle;
    m_bottom = bottom;
    if (m_hWnd)
        InvalidateRect(m_hWnd, nullptr, FALSE);
}

bool CHtmlToolTip::AddTool(HWND tool, const char* html)
{
    // A tool is registered once; SetToolText changes its text. An entry with empty text counts as
    // registered, because TextOf returns null only for an unknown window.
    if (!tool || TextOf(tool))
        return false;
    m_tools.emplace_back(tool, html ? html : "");
    return true;
}

bool CHtmlToolTip::SetToolText(HWND tool, const char* html)
{
    for (auto& entry : m_tools)
        if (entry.first == tool) {
            // The drawer reads the text in Show, so a tip already on screen keeps its old text
            // until it is shown again.
            entry.second = html ? html : "";
            return true;
        }
    return false;
}

const std::string* CHtmlToolTip::TextOf(HWND tool) const
{
    for (const auto& entry : m_tools)
        if (entry.first == tool)
            return &entry.second;
    // The non-null result points into m_tools, so it must not be kept across AddTool, which may
    // move the entries.
    return nullptr;
}

HWND CHtmlToolTip::ToolUnder(HWND hWnd) const
{
    // IsChild accepts descendants at any depth. When tools are nested, the one added first wins.
    for (const auto& entry : m_tools)
        if (entry.first == hWnd || IsChild(entry.first, hWnd))
            return entry.first;
    return nullptr;
}

void CHtmlToolTip::RelayEvent(const MSG* msg)
{
    if (!m_hWnd || !msg)
        return;
    switch (msg->message) {
    case WM_MOUSEMOVE: {
        HWND tool = ToolUnder(msg->hwnd);
        // Moves within the same tool neither restart the delay nor hide the tip. Moving to another
        // tool falls through, hides the old tip and starts a new delay; moving off all tools just
        // hides it.
        if (tool && (tool == m_shown || tool == m_pending))
            return;
        Hide();
        if (tool) {
            m_pending = tool;
            SetTimer(m_hWnd, kShowTimer, m_delay, nullptr);
        }
        return;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_MOUSEWHEEL:
    case WM_NCMOUSEMOVE:
        Hide();
        return;
    default:
        return;
    }
}

bool CHtmlToolTip::Show(HWND tool, POINT screen)
{
    const std::string* text = TextOf(tool);
    // On failure nothing changes: a tip already showing for another tool stays up.
    if (!m_hWnd || !text || text->empty())
        return false;
    KillTimer(m_hWnd, kShowTimer);
    m_pending = nullptr;
    m_drawer.SetText(text->c_str());
    HDC hdc = GetDC(m_hWnd);
    HGDIOBJ old = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
    const SIZE size = m_drawer.Layout(hdc, kMaxWidth);
    SelectObject(hdc, old);
    ReleaseDC(m_hWnd, hdc);
    // The text size plus margins is the client area, and AdjustWindowRectEx adds the border. Text
    // of 100 by 16 needs a client area of 110 by 24.
    RECT rc{0, 0, size.cx + 2 * kMarginX, size.cy + 2 * kMarginY};
    AdjustWindowRectEx(&rc, static_cast<DWORD>(GetWindowLongPtrA(m_hWnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrA(m_hWnd, GWL_EXSTYLE)));
    m_shown = tool;
    SetWindowPos(m_hWnd, HWND_TOPMOST, screen.x, screen.y, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // Needed when the new text gives the same window size, as the move alone might not repaint the
    // window.
    InvalidateRect(m_hWnd, nullptr, FALSE);
    return true;
}

void CHtmlToolTip::Hide()
{
    if (!m_hWnd)
        return;
    KillTimer(m_hWnd, kShowTimer);
    m_pending = nullptr;
    m_shown = nullptr;
    if (IsWindowVisible(m_hWnd))
        ShowWindow(m_hWnd, SW_HIDE);
}

void CHtmlToolTip::Paint(HDC target)
{
    RECT rc;
    GetClientRect(m_hWnd, &rc);
    HDC hdc = CreateCompatibleDC(target);
    HBITMAP buffer = CreateCompatibleBitmap(target, rc.right, rc.bottom);
    HGDIOBJ oldBitmap = SelectObject(hdc, buffer);
    FillVerticalGradient(hdc, rc, m_top, m_middle, m_bottom, kGradientSteps);
    // This must be the font Show measured with, and the margins must match too, or the text would
    // wrap differently from the size chosen for it.
    HGDIOBJ oldFont = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
    RECT text{kMarginX, kMarginY, rc.right - kMarginX, rc.bottom - kMarginY};
    m_drawer.Draw(hdc, text);
    BitBlt(target, 0, 0, rc.right, rc.bottom, hdc, 0, 0, SRCCOPY);
    SelectObject(hdc, oldFont);
    SelectObject(hdc, oldBitmap);
    DeleteObject(buffer);
    DeleteDC(hdc);
}

LRESULT CALLBACK CHtmlToolTip::WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The first message that carries the object's address; a message that finds no stored address
    // gets default handling.
    if (msg == WM_NCCREATE)
        SetWindowLongPtrA(hWnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
    auto* self = reinterpret_cast<CHtmlToolTip*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
    if (!self)
        return DefWindowProcA(hWnd, msg, wParam, lParam);
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hWnd, &ps);
        self->Paint(hdc);
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kShowTimer) {
            // Windows timers repeat, so this one is stopped to fire once for each wait.
            KillTimer(hWnd, kShowTimer);
            POINT pt;
            GetCursorPos(&pt);
            // The tip opens at the mouse's current position, not where it entered the tool: a
            // cursor at (300, 200) puts the top left corner at (300, 220).
            if (self->m_pending)
                self->Show(self->m_pending, POINT{pt.x, pt.y + kCursorGap});
        }
        return 0;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_NCHITTEST:
        // Lets the mouse through to the window of the same thread beneath, so a tip under the
        // cursor does not count as leaving the tool.
        return HTTRANSPARENT;
    case WM_NCDESTROY:
        // Destroying the owner also destroys this popup. Clearing the handle turns later calls
        // such as Hide into no-ops and leaves the destructor nothing to destroy.
        self->m_hWnd = nullptr;
        SetWindowLongPtrA(hWnd, GWLP_USERDATA, 0);
        break;
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}
