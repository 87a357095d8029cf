/*
 * Keeps one icon in the shell's notification area for an owner window and answers the mouse
 * messages the shell sends back. Adding, changing and removing the icon rebuild the shell's data
 * block from the stored members, so the owner handle and id that identify the icon stay the same
 * from call to call. InstallIcon has to succeed first, because m_installed gates the tooltip
 * change and the removal.
 */
#include "platform/atl/TrayIcon.h"

#include "platform/atl/AppModule.h"

#include <shellapi.h>

#include <cstring>

UINT CTrayIconImpl::CallbackMessage()
{
    // Registered once, on the first call; later calls reuse the same number.
    static const UINT message = RegisterWindowMessageA("WM_TRAYICON");
    return message;
}

CTrayIconImpl::~CTrayIconImpl()
{
    RemoveIcon();
}

void CTrayIconImpl::FillData(NOTIFYICONDATAA& data) const
{
    std::memset(&data, 0, sizeof data);
    data.cbSize = sizeof data;
    data.hWnd = m_owner;
    data.uID = m_id;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = CallbackMessage();
    data.hIcon = m_icon;
    // Cuts a long tip to the size of szTip and still terminates it.
    lstrcpynA(data.szTip, m_tip.c_str(), sizeof data.szTip);
}

bool CTrayIconImpl::InstallIcon(HWND owner, UINT id, HICON icon, const char* tip)
{
    m_owner = owner;
    m_id = id;
    m_icon = icon;
    m_tip = tip ? tip : "";
    NOTIFYICONDATAA data;
    FillData(data);
    m_installed = Shell_NotifyIconA(NIM_ADD, &data) != FALSE;
    return m_installed;
}

bool CTrayIconImpl::RemoveIcon()
{
    if (!m_installed)
        return false;
    NOTIFYICONDATAA data;
    FillData(data);
    data.uFlags = 0;
    // Cleared before the shell call, so a failed delete is not tried again by the destructor.
    m_installed = false;
    return Shell_NotifyIconA(NIM_DELETE, &data) != FALSE;
}

bool CTrayIconImpl::SetTooltipText(const char* tip)
{
    m_tip = tip ? tip : "";
    if (!m_installed)
        return false;
    NOTIFYICONDATAA data;
    FillData(data);
    data.uFlags = NIF_TIP;
    return Shell_NotifyIconA(NIM_MODIFY, &data) != FALSE;
}

UINT CTrayIconImpl::GetDefaultCommand() const
{
    if (m_defaultItem)
        return m_defaultItem;
    HMENU menu = LoadMenuA(g_Module.GetResourceInstance(), MAKEINTRESOURCEA(m_id));
    if (!menu)
        return 0;
    UINT id = GetMenuItemID(GetSubMenu(menu, 0), 0);
    DestroyMenu(menu);
    // GetMenuItemID gives -1 when the first item opens a submenu or there is no popup; that
    // becomes 0, which the double click takes as nothing to send.
    return id == static_cast<UINT>(-1) ? 0 : id;
}

LRESULT CTrayIconImpl::OnTrayIcon(LPARAM lParam)
{
    switch (LOWORD(lParam)) {
    case WM_RBUTTONUP: {
        HMENU menu = LoadMenuA(g_Module.GetResourceInstance(), MAKEINTRESOURCEA(m_id));
        if (!menu)
            return 0;
        HMENU popup = GetSubMenu(menu, 0);
        POINT pt;
        GetCursorPos(&pt);
        // Without the foreground the popup would not close when the user clicks elsewhere,
        // and without the null message after it the next click on the icon would be lost.
        SetForegroundWindow(m_owner);
        // An id is looked up by command (FALSE), while the fallback 0 is a position (TRUE), the
        // first item.
        if (m_defaultItem)
            SetMenuDefaultItem(popup, m_defaultItem, FALSE);
        else
            SetMenuDefaultItem(popup, 0, TRUE);
        TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, 0, m_owner, nullptr);
        PostMessageA(m_owner, WM_NULL, 0, 0);
        DestroyMenu(menu);
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        SetForegroundWindow(m_owner);
        const UINT id = GetDefaultCommand();
        if (id)
            SendMessageA(m_owner, WM_COMMAND, id, 0);
        return 0;
    }
    default:
        return 0;
    }
}
