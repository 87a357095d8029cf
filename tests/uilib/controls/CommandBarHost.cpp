/*
 * Builds a dialog with a menu, a toolbar and a command bar, then serves as the parent that
 * receives their messages. The constructor stops at the first failed step, which leaves the rebar
 * handle null and Ok() false. Messages reach the object through a pointer kept in the dialog's
 * user data, and OnMessage records them or runs the test's callbacks. Queued steps run from the
 * dialog's own messages, so whichever loop is dispatching at that moment, the bar's or
 * PumpUntil's, executes them.
 */
#include "tests/uilib/controls/CommandBarHost.h"

#include <cstdio>

#include "tests/support/DibCanvas.h"

namespace kvtest {

namespace {

// An in-memory dialog template: a popup with a caption, 600 x 200 dialog units, no controls.
struct DialogTemplate {
    DLGTEMPLATE head;
    // These must follow the header directly: a zero word each for no menu and the default dialog
    // class, then the title, "Bars" with its terminator.
    WORD menu, windowClass;
    wchar_t title[5];
};

// The strip is one row of images, so x / 16 is the image index: image 3 gets green 40 * 3 = 0x78,
// which makes 0xFF007830. The caller deletes the bitmap.
HBITMAP SolidImages(int count)
{
    // Image i is a 16x16 square of its own colour.
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 16 * count;
    info.bmiHeader.biHeight = 16;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto *pixels = static_cast<uint32_t *>(bits);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16 * count; ++x)
            pixels[y * 16 * count + x] = 0xFF000000u | uint32_t(40 * (x / 16)) << 8 | 0x30u;
    return bitmap;
}

} // namespace

CCommandBarHost::CCommandBarHost()
{
    INITCOMMONCONTROLSEX init = {sizeof init, ICC_BAR_CLASSES | ICC_COOL_CLASSES};
    // The toolbar and rebar classes must be registered before any of those windows is created.
    InitCommonControlsEx(&init);
    DialogTemplate t = {};
    t.head.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | WS_CLIPCHILDREN;
    t.head.cx = 400;
    t.head.cy = 120;
    t.head.x = 20;
    t.head.y = 20;
    wcscpy(t.title, L"Bars");
    // The object travels as the creation parameter and is stored at WM_INITDIALOG; m_dialog itself
    // is still null while messages arrive during this call.
    m_dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), &t.head, nullptr, DialogProc,
                                          reinterpret_cast<LPARAM>(this));
    if (!m_dialog)
        return;
    m_menu = CreateMenu();
    // Appending these with MF_POPUP hands them to m_menu, which destroys them with itself. The
    // lent menu hangs under no other menu and needs its own DestroyMenu.
    HMENU locked = CreatePopupMenu(), file = CreatePopupMenu(), view = CreatePopupMenu();
    AppendMenuW(locked, MF_STRING, 399, L"Nothing");
    AppendMenuW(file, MF_STRING, kCmdNew, L"&New\tCtrl+N");
    AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(file, MF_STRING, kCmdExit, L"E&xit");
    AppendMenuW(view, MF_STRING | MF_CHECKED, kCmdStatus, L"&Status bar");
    AppendMenuW(m_menu, MF_POPUP | MF_GRAYED, reinterpret_cast<UINT_PTR>(locked), L"&Locked");
    AppendMenuW(m_menu, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
    AppendMenuW(m_menu, MF_POPUP, reinterpret_cast<UINT_PTR>(view), L"&View");
    AppendMenuW(m_menu, MF_STRING, kCmdHelp, L"&Help");
    m_lent = CreatePopupMenu();
    AppendMenuW(m_lent, MF_STRING, 501, L"As AVI");
    AppendMenuW(m_lent, MF_STRING, 502, L"As FLV");
    BuildToolbar();
    m_bar = static_cast<ICommandBar *>(lqaCreateInstance(IID_ICommandBar));
    if (!m_bar || !m_bar->Create(0, m_dialog, 100, true))
        return;
    m_rebar = m_bar->GetHwnd();
    m_bar->SetMenu(m_menu);
    m_bar->SetToolBar(m_toolbar.m_hWnd);
    SetBarWidth(600);
    SetForegroundWindow(m_dialog);
    UpdateWindow(m_dialog);
}

CCommandBarHost::~CCommandBarHost()
{
    // The bar goes first, while its parent dialog and the menu it was given still exist.
    // Destroying the dialog takes the remaining child windows with it, and only then are the menus
    // and the image list, which a toolbar does not own, freed.
    ReleaseBar();
    if (IsWindow(m_dialog))
        DestroyWindow(m_dialog);
    DestroyMenu(m_menu);
    DestroyMenu(m_lent);
    ImageList_Destroy(m_images);
}

void CCommandBarHost::ReleaseBar()
{
    if (m_bar)
        m_bar->Release();
    // Clearing the pointer makes a second call, such as the destructor's, do nothing.
    m_bar = nullptr;
}

void CCommandBarHost::BuildToolbar()
{
    // As the program builds its toolbar: Create, SetImageList, AddButtons, SetButtonInfo.
    const RECT rect = {0, 0, 300, 24};
    m_toolbar.Create(WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_TOOLTIPS | CCS_NORESIZE |
                         CCS_NODIVIDER | CCS_NOPARENTALIGN,
                     rect, m_dialog, 200);
    m_images = ImageList_Create(16, 16, ILC_COLOR32, 7, 0);
    HBITMAP strip = SolidImages(7);
    // The image list keeps its own copy of the pixels, so the strip can be deleted straight away.
    ImageList_Add(m_images, strip, nullptr);
    DeleteObject(strip);
    m_toolbar.SetImageList(m_images);
    struct Spec {
        UINT id;
        BYTE style, state;
        // For a separator this number is its width, not an image index; 0 asks for the default
        // width.
        int image;
    } specs[9] = {
        {kCmdOpen, 0, TBSTATE_ENABLED, 0},
        {kCmdSave, 0, TBSTATE_ENABLED, 1},
        {0, BTNS_SEP, 0, 0},
        {kCmdCut, 0, TBSTATE_ENABLED, 2},
        {kCmdCopy, 0, TBSTATE_ENABLED | TBSTATE_CHECKED, 3},
        {0, BTNS_SEP, 0, 24},
        {kCmdPaste, 0, 0, 4},
        {kCmdExport, BTNS_WHOLEDROPDOWN, TBSTATE_ENABLED, 5},
        {kCmdOptions, 0, TBSTATE_ENABLED, 6},
    };
    TBBUTTON buttons[9] = {};
    for (int i = 0; i < 9; ++i) {
        buttons[i].iBitmap = specs[i].image;
        buttons[i].idCommand = int(specs[i].id);
        buttons[i].fsState = specs[i].state;
        buttons[i].fsStyle = specs[i].style;
        // -1 means no text; 0 would refer to the first entry of the toolbar's string list.
        buttons[i].iString = -1;
    }
    m_toolbar.AddButtons(9, buttons);
    // The structure takes a writable char pointer, hence arrays instead of literals.
    char open[] = "Open", save[] = "Save";
    TBBUTTONINFOA info = {};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_TEXT;
    info.pszText = open;
    m_toolbar.SetButtonInfo(kCmdOpen, &info);
    info.pszText = save;
    m_toolbar.SetButtonInfo(kCmdSave, &info);
}

HWND CCommandBarHost::MakeSecondToolbar()
{
    const RECT rect = {0, 0, 200, 24};
    m_second.Create(WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST | CCS_NORESIZE | CCS_NODIVIDER |
                        CCS_NOPARENTALIGN,
                    rect, m_dialog, 201);
    // Both toolbars share one image list, so it must outlive them both.
    m_second.SetImageList(m_images);
    TBBUTTON buttons[3] = {};
    for (int i = 0; i < 3; ++i) {
        buttons[i].iBitmap = i;
        buttons[i].idCommand = 601 + i;
        buttons[i].fsState = TBSTATE_ENABLED;
        buttons[i].iString = -1;
    }
    m_second.AddButtons(3, buttons);
    return m_second.m_hWnd;
}

HWND CCommandBarHost::MenuBar() const
{
    // The menu is looked up by band id 1, since a band's index changes when bands are moved.
    const int index = int(SendMessageW(m_rebar, RB_IDTOINDEX, 1, 0));
    REBARBANDINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = RBBIM_CHILD;
    SendMessageW(m_rebar, RB_GETBANDINFOW, WPARAM(index), reinterpret_cast<LPARAM>(&info));
    return info.hwndChild;
}

int CCommandBarHost::HotItem() const
{
    return int(SendMessageW(MenuBar(), TB_GETHOTITEM, 0, 0));
}

void CCommandBarHost::SetBarWidth(int width)
{
    // The rebar follows its parent's client width: narrow the dialog, then pass WM_SIZE on.
    RECT frame = {0, 0, width, 200};
    // Width is meant as client width, so the frame is added around it. FALSE says the window has
    // no menu of its own; the menu is shown by the bar.
    AdjustWindowRectEx(&frame, DWORD(GetWindowLongPtrW(m_dialog, GWL_STYLE)), FALSE,
                       DWORD(GetWindowLongPtrW(m_dialog, GWL_EXSTYLE)));
    SetWindowPos(m_dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOMOVE);
    RECT client;
    GetClientRect(m_dialog, &client);
    SendMessageW(m_rebar, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    UpdateWindow(m_dialog);
}

// The step is stored before its message is posted, and each message runs one step, so steps run in
// the order queued. A step may queue another.
void CCommandBarHost::Probe(std::function<void()> step)
{
    m_steps.push_back(std::move(step));
    PostMessageW(m_dialog, kProbe, 0, 0);
}

void CCommandBarHost::PumpUntil(const std::function<bool()> &done)
{
    MSG msg;
    // The condition is tested before each wait. WM_QUIT or an error also ends the loop, so
    // returning does not prove that the condition holds.
    while (!done() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

INT_PTR CALLBACK CCommandBarHost::DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_INITDIALOG)
        SetWindowLongPtrW(hwnd, DWLP_USER, lp);
    auto *self = reinterpret_cast<CCommandBarHost *>(GetWindowLongPtrW(hwnd, DWLP_USER));
    // Messages that arrive before WM_INITDIALOG find no object yet and get the default handling.
    return self ? self->OnMessage(msg, wp, lp) : FALSE;
}

INT_PTR CCommandBarHost::OnMessage(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        commands.push_back(LOWORD(wp));
        return TRUE;
    case WM_INITMENUPOPUP:
        popups.push_back(reinterpret_cast<HMENU>(wp));
        if (onPopup)
            onPopup(reinterpret_cast<HMENU>(wp));
        return TRUE;
    case WM_TIMER:
        // Killing the timer first makes it fire once, even if the callback runs a message loop.
        KillTimer(m_dialog, wp);
        if (onTimer)
            onTimer();
        return TRUE;
    case kProbe:
        if (!m_steps.empty()) {
            // The step leaves the queue before it runs, because it may add steps or enter a loop
            // that dispatches the next probe.
            std::function<void()> step = std::move(m_steps.front());
            m_steps.erase(m_steps.begin());
            step();
        }
        return TRUE;
    case WM_NOTIFY: {
        auto *header = reinterpret_cast<NMHDR *>(lp);
        if (header->code == TTN_GETDISPINFOA) {
            auto *info = reinterpret_cast<NMTTDISPINFOA *>(lp);
            // The tooltip reads the text after this handler returns, so it lives in a member.
            // Button 301 gives "Tip 301".
            snprintf(m_tip, sizeof m_tip, "Tip %u", UINT(info->hdr.idFrom));
            info->lpszText = m_tip;
            return TRUE;
        }
        if (header->code == UINT(TBN_DROPDOWN)) {
            // A dialog procedure's return value only says that the message was handled; the menu
            // handle must travel through DWLP_MSGRESULT.
            SetWindowLongPtrW(m_dialog, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(m_lent));
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

} // namespace kvtest
