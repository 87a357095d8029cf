/*
 * Carries the graph's notification message to the object that owns the window. The constructor
 * sees to the window class, CreateMsgWindow makes the window and stores the object's address in
 * its user data, and WindowProc reads that address back for each notification.
 */
#include "app/engine/graph/DSMsgWindow.h"

namespace {

const char kClassName[] = "DsMsgWindow";

HINSTANCE ModuleInstance()
{
    // Looked up by an address in this code, so the class belongs to the module that holds
    // WindowProc, be it the program or a DLL.
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ModuleInstance), &module);
    return module;
}

} // namespace

CDSMsgWindow::CDSMsgWindow()
{
    // Function-local static: one attempt per process, safe when parse threads race here.
    static const bool registered = [] {
        WNDCLASSA wc = {};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = &CDSMsgWindow::WindowProc;
        wc.hInstance = ModuleInstance();
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        RegisterClassA(&wc);
        return true;
    }();
    (void)registered;
}

CDSMsgWindow::~CDSMsgWindow()
{
    if (m_hMsgWnd) {
        // Cleared first: the derived part is already destroyed here, so a notification arriving
        // during DestroyWindow must not reach the pure virtual OnGraphNotify.
        SetWindowLongPtrA(m_hMsgWnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hMsgWnd);
        m_hMsgWnd = nullptr;
    }
}

bool CDSMsgWindow::CreateMsgWindow()
{
    if (m_hMsgWnd)
        return true;
    m_hMsgWnd = CreateWindowExA(0, kClassName, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ModuleInstance(), nullptr);
    if (!m_hMsgWnd)
        return false;
    SetWindowLongPtrA(m_hMsgWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return true;
}

LRESULT CALLBACK CDSMsgWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_GRAPHNOTIFY) {
        CDSMsgWindow* self = reinterpret_cast<CDSMsgWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (self)
            self->OnGraphNotify();
        // The handler may have destroyed this window with its object; hwnd is then stale and
        // DefWindowProc merely fails.
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
