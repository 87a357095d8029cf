/*
 * Builds a window with four explorer bars and a shortcut bar, all with fixed contents. Open writes
 * the skins first, because two bars load them from disk, then creates and fills the bars, and
 * shows the window only when everything is in place. A failing step returns false at once and
 * leaves what exists in the members, where Close, also run by the destructor, cleans it up.
 */
#include "tests/uilib/navbar/NavBarDemo.h"

#include "tests/uilib/navbar/NavBarSkins.h"

namespace kvtest {

namespace {

const wchar_t kDemoClass[] = L"lqa.NavBarDemo";

LRESULT CALLBACK DemoProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // The window class has no background brush, so without this the area between the bars would
    // stay unpainted. Returning 1 tells Windows that the erasing is done.
    if (msg == WM_ERASEBKGND) {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wp), &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        return 1;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void Fill(HWND bar)
{
    EBGROUPADDW tasks = {L"Tasks", 1}, places = {L"Places", 2};
    SendMessageW(bar, EBM_ADDGROUPW, WPARAM(-1), reinterpret_cast<LPARAM>(&tasks));
    SendMessageW(bar, EBM_ADDGROUPW, WPARAM(-1), reinterpret_cast<LPARAM>(&places));
    // `group` is the index from the order of adding, 0 or 1, not the group ids 1 and 2 given
    // above.
    const struct {
        int group;
        const wchar_t *text;
        UINT id;
    } items[] = {{0, L"New task", 101}, {0, L"Open", 102}, {0, L"Save all", 103}, {1, L"Home", 201},
                 {1, L"Media", 202}};
    for (const auto &item : items) {
        EBITEMADDW add = {-1, item.text, item.id, -1};
        SendMessageW(bar, EBM_ADDITEMW, WPARAM(item.group), reinterpret_cast<LPARAM>(&add));
    }
    SendMessageW(bar, EBM_EXPANDGROUP, 1, 0);
    SendMessageW(bar, EBM_SELECTITEM, 102, 1);
}

} // namespace

CNavBarDemo::~CNavBarDemo()
{
    Close();
}

bool CNavBarDemo::Open(const std::string &folder)
{
    const std::string imageSkin = WriteExplorerImageSkin(folder), schemeSkin = WriteExplorerSchemeSkin(folder);
    if (imageSkin.empty() || schemeSkin.empty())
        return false;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DemoProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.lpszClassName = kDemoClass;
    RegisterClassW(&wc);
    // Comes to 4 * 190 + 232 + 20 = 1012 by 420. The shortcut bar starts at 10 + 4 * 190 = 770, so
    // 232 pixels are left for it before the right margin.
    const int width = 4 * (kBarWidth + kMargin) + 232 + 2 * kMargin, height = kBarHeight + 2 * kMargin;
    RECT frame = {0, 0, width, height};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    m_window = CreateWindowExW(0, kDemoClass, L"Lacquera navigation bars", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40,
                               40, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, wc.hInstance,
                               nullptr);
    if (!m_window)
        return false;
    for (int style = 0; style < 4; ++style) {
        const POINT at = ExplorerBarOrigin(style);
        m_bars[style] = CreateExplorerBarWindow(m_window, UINT(100 + style), at.x, at.y, kBarWidth, kBarHeight);
        if (!m_bars[style])
            return false;
        Fill(m_bars[style]);
    }
    // Bar 0 keeps the style it was created with, and bars 2 and 3 get theirs by loading a skin.
    SendMessageW(m_bars[1], EBM_SETSTYLE, 0, EBS_STYLE_SCHEME);
    const std::wstring image(imageSkin.begin(), imageSkin.end()), scheme(schemeSkin.begin(), schemeSkin.end());
    if (!SendMessageW(m_bars[2], EBM_LOADSKINW, 0, reinterpret_cast<LPARAM>(image.c_str())) ||
        !SendMessageW(m_bars[3], EBM_LOADSKINW, 0, reinterpret_cast<LPARAM>(scheme.c_str())))
        return false;

    m_shortcut = static_cast<IShortcutBar *>(lqaCreateInstance(IID_IShortcutBar));
    if (!m_shortcut || !m_shortcut->Create(m_window, 200, false, nullptr, nullptr, nullptr, nullptr))
        return false;
    for (const wchar_t *text : {L"Inbox", L"Calendar", L"Contacts"})
        m_shortcut->AddItem(-1, text);
    const POINT at = ShortcutBarOrigin();
    // Placed only now because the ideal width is asked for once the buttons exist.
    SetWindowPos(m_shortcut->GetHwnd(), nullptr, at.x, at.y, m_shortcut->GetIdealWidth(), kBarHeight, SWP_NOZORDER);
    m_shortcut->SelectItem(1, true);
    ShowWindow(m_window, SW_SHOW);
    SetFocus(m_window);
    UpdateWindow(m_window);
    return true;
}

void CNavBarDemo::Close()
{
    // The shortcut bar is released while its parent window still exists. Clearing both members
    // lets Close run again, as it does when the destructor follows an explicit call.
    if (m_shortcut)
        m_shortcut->Release();
    m_shortcut = nullptr;
    if (m_window)
        DestroyWindow(m_window);
    m_window = nullptr;
}

} // namespace kvtest
