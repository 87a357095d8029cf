/*
 * Creates a real top-level window that plays the owner of a bar and keeps what the bar reports.
 * The constructor hands the object to CreateWindowExW, WM_NCCREATE stores it in the window's user
 * data, and later messages find it there to read the test's flags and append to its lists. Sent
 * messages are recorded at once, posted ones when Pump dispatches them. The flag that answers
 * WM_NOTIFYFORMAT also decides whether an explorer bar's record is read as wide or narrow, so the
 * two must agree.
 */
#include "tests/uilib/navbar/RecordingParent.h"

#include <commctrl.h>

#include "uilib/include/Lacquera.h"

namespace kvtest {

namespace {

const wchar_t kClass[] = L"lqa.RecordingParent";

// Turns each byte into the character of the same value. The cast to unsigned char keeps bytes from
// 0x80 up from being sign-extended; a null pointer gives an empty string.
std::wstring Widen(const char *text)
{
    std::wstring wide;
    for (; text && *text; ++text)
        wide += wchar_t(static_cast<unsigned char>(*text));
    return wide;
}

bool IsExplorerBar(HWND hwnd)
{
    wchar_t name[32] = {};
    // A longer class name is cut to 31 characters and still cannot match; if the call fails, the
    // zeroed buffer compares as an empty name.
    GetClassNameW(hwnd, name, 32);
    return lstrcmpW(name, L"ExplorerBar") == 0;
}

} // namespace

CRecordingParent::CRecordingParent(bool unicode) : m_unicode(unicode)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    // The class is not unregistered here, so for a second parent in the same process this call
    // fails and the first registration serves.
    RegisterClassW(&wc);
    // Messages reach Proc while this call is still running, when the flags and lists are ready but
    // m_hwnd is still null.
    m_hwnd = CreateWindowExW(0, kClass, L"parent", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 400, 700, nullptr,
                             nullptr, wc.hInstance, this);
}

CRecordingParent::~CRecordingParent()
{
    if (m_hwnd)
        DestroyWindow(m_hwnd);
}

void CRecordingParent::Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

LRESULT CALLBACK CRecordingParent::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_NCCREATE)
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW *>(lp)->lpCreateParams));
    // Messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO, find no object yet and get
    // default handling.
    auto *self = reinterpret_cast<CRecordingParent *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
    case WM_NOTIFYFORMAT:
        return self->m_unicode ? NFR_UNICODE : NFR_ANSI;
    case WM_COMMAND:
        self->m_commands.push_back(LOWORD(wp));
        return 0;
    case WM_NOTIFY: {
        const NMHDR *hdr = reinterpret_cast<const NMHDR *>(lp);
        RecordedNotify r;
        r.code = hdr->code;
        r.id = hdr->idFrom;
        r.from = hdr->hwndFrom;
        if (IsExplorerBar(hdr->hwndFrom) && self->m_unicode) {
            auto *n = reinterpret_cast<NMEXPLORERBARW *>(lp);
            r.size = n->group.size;
            r.index = n->group.index;
            // A null text is stored as a visible marker, so a test can tell it from an empty one.
            r.text = n->group.text ? n->group.text : L"(null)";
            r.groupId = n->group.id;
            r.expanded = n->group.expanded;
            r.data = n->group.data;
            // The veto is written into the sender's own structure, where the bar can read it once
            // this message returns.
            if (hdr->code == EBN_GROUPTOGGLING && self->m_cancelToggle)
                n->cancel = 1;
        } else if (IsExplorerBar(hdr->hwndFrom)) {
            auto *n = reinterpret_cast<NMEXPLORERBARA *>(lp);
            r.size = n->group.size;
            r.index = n->group.index;
            r.text = n->group.text ? Widen(n->group.text) : L"(null)";
            r.groupId = n->group.id;
            r.expanded = n->group.expanded;
            r.data = n->group.data;
            if (hdr->code == EBN_GROUPTOGGLING && self->m_cancelToggle)
                n->cancel = 1;
        } else if (hdr->code == LVN_ITEMCHANGED) {
            auto *n = reinterpret_cast<const NMLISTVIEW *>(lp);
            r.index = n->iItem;
            r.newState = n->uNewState;
            r.data = n->lParam;
        }
        // Other notifications are recorded too, with code, id and sender filled in and the
        // remaining fields at their defaults, such as index -1.
        self->m_notifies.push_back(r);
        return 0;
    }
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

} // namespace kvtest
