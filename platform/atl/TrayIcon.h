// The notification-area icon of a window. Its callback arrives as the registered message
// "WM_TRAYICON"; the right button opens the first popup of the icon's menu, a double click
// sends the menu's default command to the window.
#pragma once

#include <windows.h>

#include "platform/atl/MessageMap.h"

#include <string>

class CTrayIconImpl : public CMessageMap {
public:
    CTrayIconImpl() = default;
    CTrayIconImpl(const CTrayIconImpl&) = delete;
    CTrayIconImpl& operator=(const CTrayIconImpl&) = delete;
    ~CTrayIconImpl() override;  // removes the icon

    static UINT CallbackMessage();

    // The icon's id is also the id of its menu resource. False when the shell has no
    // notification area; the callback is still handled, so a sender can drive the icon.
    bool InstallIcon(HWND owner, UINT id, HICON icon, const char* tip);
    bool RemoveIcon();
    bool SetTooltipText(const char* tip);
    // The popup's default item; 0 takes its first item.
    void SetDefaultItem(UINT id) { m_defaultItem = id; }
    // The command a double click sends: the default item's, from the menu resource.
    UINT GetDefaultCommand() const;

    BEGIN_MSG_MAP(CTrayIconImpl)
        if (m_owner && uMsg == CallbackMessage() && wParam == m_id) {
            lResult = OnTrayIcon(lParam);
            return TRUE;
        }
    END_MSG_MAP()

private:
    LRESULT OnTrayIcon(LPARAM lParam);
    void FillData(NOTIFYICONDATAA& data) const;

    HWND m_owner = nullptr;
    UINT m_id = 0;
    HICON m_icon = nullptr;
    std::string m_tip;
    UINT m_defaultItem = 0;
    bool m_installed = false;
};
