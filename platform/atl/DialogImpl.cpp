/*
 * Routes window messages to the object bound to the window. For dialogs, the create calls leave
 * the object in a thread-local slot, DialogProc claims it on the first message and stores it in
 * DWLP_USER, and later messages find it there. Subclassed controls carry their object as the
 * reference data of a comctl32 subclass instead. Both paths offer each message to the message map
 * first and, at WM_NCDESTROY, unbind the object before calling OnFinalMessage as the last step.
 */
#include "platform/atl/DialogImpl.h"

#include <commctrl.h>

namespace {

// The dialog being made on this thread: its first messages (WM_SETFONT, WM_INITDIALOG)
// arrive before the object can be found through the window.
thread_local CDialogImplBase* t_creating = nullptr;

// Messages whose answer a dialog procedure returns directly instead of through DWLP_MSGRESULT.
bool ReturnsDirectly(UINT uMsg)
{
    switch (uMsg) {
    case WM_INITDIALOG:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
        return true;
    default:
        return false;
    }
}

constexpr UINT_PTR kSubclassId = 0x4B56;  // one subclass of ours per window
// Marks a window taken over by an object, so a second object cannot take it too.
const char kSubclassProp[] = "KvSubclassObject";

} // namespace

CDialogImplBase::~CDialogImplBase()
{
    // Clearing DWLP_USER first keeps the messages sent by DestroyWindow away from a half-destroyed
    // object, so OnFinalMessage does not run on this path. A modal window is only detached, not
    // destroyed.
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        SetWindowLongPtrA(m_hWnd, DWLP_USER, 0);
        if (!m_bModal)
            ::DestroyWindow(m_hWnd);
    }
}

void CDialogImplBase::CenterWindow(HWND hCenter)
{
    if (!hCenter)
        hCenter = GetWindow(m_hWnd, GW_OWNER);
    RECT area;
    // A minimized window's rectangle lies off the screen, so the work area is used then too.
    if (hCenter && !IsIconic(hCenter))
        GetWindowRect(hCenter, &area);
    else
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    RECT rc;
    GetWindowRect(m_hWnd, &rc);
    // For an area from 0 to 1000 and a dialog 400 wide, x is (0 + 1000 - 400) / 2 = 300.
    const int x = (area.left + area.right - (rc.right - rc.left)) / 2;
    const int y = (area.top + area.bottom - (rc.bottom - rc.top)) / 2;
    SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND CDialogImplBase::CreateFromTemplate(UINT templateId, HWND hParent, LPARAM initParam)
{
    if (m_hWnd)
        return nullptr;
    m_bModal = false;
    t_creating = this;
    HWND hWnd = CreateDialogParamA(g_Module.GetResourceInstance(), MAKEINTRESOURCEA(templateId), hParent,
                                   DialogProc, initParam);
    // DialogProc normally empties the slot itself; this covers a creation that failed before its
    // first message, which would otherwise leave this object to be bound to the next dialog
    // window.
    t_creating = nullptr;
    if (!hWnd)
        m_hWnd = nullptr;
    return hWnd;
}

BOOL CDialogImplBase::DestroyWindow()
{
    return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE;
}

INT_PTR CDialogImplBase::DoModalFromTemplate(UINT templateId, HWND hParent, LPARAM initParam)
{
    if (m_hWnd)
        return -1;
    m_bModal = true;
    t_creating = this;
    const INT_PTR result = DialogBoxParamA(g_Module.GetResourceInstance(), MAKEINTRESOURCEA(templateId), hParent,
                                           DialogProc, initParam);
    t_creating = nullptr;
    return result;
}

BOOL CDialogImplBase::EndDialog(INT_PTR result)
{
    // A modeless dialog has no modal loop to end, so it gets FALSE here and is closed through
    // DestroyWindow.
    return m_bModal ? ::EndDialog(m_hWnd, result) : FALSE;
}

INT_PTR CALLBACK CDialogImplBase::DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<CDialogImplBase*>(GetWindowLongPtrA(hWnd, DWLP_USER));
    if (!self) {
        self = t_creating;
        if (!self)
            return FALSE;
        // Emptied before the message is handled, so that a dialog created from within a handler
        // can use the slot for itself.
        t_creating = nullptr;
        self->m_hWnd = hWnd;
        SetWindowLongPtrA(hWnd, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
    }
    LRESULT lResult = 0;
    const BOOL handled = self->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0);
    if (uMsg == WM_NCDESTROY) {
        SetWindowLongPtrA(hWnd, DWLP_USER, 0);
        self->m_hWnd = nullptr;
        // Nothing touches self after this call, so an override may delete a heap-allocated object
        // here.
        self->OnFinalMessage(hWnd);
        return FALSE;
    }
    if (!handled)
        return FALSE;
    if (ReturnsDirectly(uMsg))
        return static_cast<INT_PTR>(lResult);
    SetWindowLongPtrA(hWnd, DWLP_MSGRESULT, lResult);
    return TRUE;
}

CSubclassedWindow::~CSubclassedWindow()
{
    Unsubclass();
}

bool CSubclassedWindow::Subclass(HWND hWnd)
{
    if (m_hWnd || !hWnd || !::IsWindow(hWnd))
        return false;
    // SetWindowSubclass with the same procedure and id would succeed and merely replace the
    // reference data, silently cutting off the first object; the property test prevents that.
    if (GetPropA(hWnd, kSubclassProp))
        return false;
    if (!SetWindowSubclass(hWnd, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this)))
        return false;
    SetPropA(hWnd, kSubclassProp, reinterpret_cast<HANDLE>(this));
    m_hWnd = hWnd;
    return true;
}

HWND CSubclassedWindow::Unsubclass()
{
    HWND hWnd = m_hWnd;
    if (hWnd) {
        RemoveWindowSubclass(hWnd, SubclassProc, kSubclassId);
        RemovePropA(hWnd, kSubclassProp);
        m_hWnd = nullptr;
    }
    return hWnd;
}

LRESULT CSubclassedWindow::DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return DefSubclassProc(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CALLBACK CSubclassedWindow::SubclassProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                 DWORD_PTR refData)
{
    auto* self = reinterpret_cast<CSubclassedWindow*>(refData);
    LRESULT lResult = 0;
    if (uMsg == WM_NCDESTROY) {
        // The map sees this message but cannot stop it: its answer is ignored and the control's
        // own procedure still runs.
        self->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0);
        RemoveWindowSubclass(hWnd, SubclassProc, kSubclassId);
        RemovePropA(hWnd, kSubclassProp);
        self->m_hWnd = nullptr;
        lResult = DefSubclassProc(hWnd, uMsg, wParam, lParam);
        self->OnFinalMessage(hWnd);
        return lResult;
    }
    if (self->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0))
        return lResult;
    return DefSubclassProc(hWnd, uMsg, wParam, lParam);
}
