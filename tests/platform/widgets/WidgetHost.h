// A modeless dialog that hosts the widget kits as the main window does: it reflects its
// children's notifications and records what reaches it.
#pragma once

#include "WidgetsTestIds.h"
#include "platform/atl/DialogImpl.h"
#include "platform/widgets/ListCtrl.h"
#include "platform/widgets/PropertyList.h"

#include <cstdlib>
#include <string>
#include <vector>

// Whether two colours differ by at most the tolerance in each channel (anti-aliased text).
inline bool NearColour(COLORREF a, COLORREF b, int tolerance)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// The text a tooltip holds for a window tool.
inline std::string ToolText(HWND tip, HWND owner, HWND tool)
{
    char text[128] = {};
    TTTOOLINFOA ti = {};
    ti.cbSize = TTTOOLINFOA_V2_SIZE;
    ti.hwnd = owner;
    ti.uId = reinterpret_cast<UINT_PTR>(tool);
    ti.lpszText = text;
    SendMessageA(tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&ti));
    return text;
}

// Dispatches every queued message of the thread.
inline void PumpMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Delivers a key to a dialog's control as the main loop would: the dialog manager first.
inline void DeliverKey(HWND dialog, HWND target, WPARAM key)
{
    MSG msg = {target, WM_KEYDOWN, key, 0, 0, {0, 0}};
    if (!IsDialogMessageA(dialog, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    PumpMessages();
}

struct CNoticeRecord {
    int id;
    int code;
    int row;
    int column;
    DWORD_PTR data;
    std::string text;
    CPropertyItem* prop;
};

class CWidgetHost : public CDialogImpl<CWidgetHost> {
public:
    enum { IDD = IDD_WIDGET_HOST };

    std::vector<CNoticeRecord> notices;
    std::vector<int> commands;  // IDOK / IDCANCEL that reached the dialog

    BEGIN_MSG_MAP(CWidgetHost)
        MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
        COMMAND_ID_HANDLER(IDOK, OnEnd)
        COMMAND_ID_HANDLER(IDCANCEL, OnEnd)
        REFLECT_NOTIFICATIONS()
    END_MSG_MAP()

    LRESULT OnNotify(UINT, WPARAM, LPARAM lParam, BOOL& bHandled)
    {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        const int code = static_cast<int>(hdr->code);
        if (hdr->idFrom == IDC_LIST && code <= -1501 && code >= -1508) {
            auto* nm = reinterpret_cast<NMLISTCTRL*>(lParam);
            notices.push_back({IDC_LIST, code, nm->iItem, nm->iSubItem, nm->itemData, nm->text ? nm->text : "", nullptr});
            return 0;
        }
        if (hdr->idFrom == IDC_PROPS && code <= -3001 && code >= -3003) {
            auto* nm = reinterpret_cast<NMPROPERTYITEM*>(lParam);
            notices.push_back({IDC_PROPS, code, -1, -1, 0, "", nm->prop});
            return 0;
        }
        bHandled = FALSE;
        return 0;
    }
    LRESULT OnEnd(WORD, WORD id, HWND, BOOL&)
    {
        commands.push_back(id);
        return 0;
    }

    void Key(HWND target, WPARAM key) { DeliverKey(m_hWnd, target, key); }
    static void Pump() { PumpMessages(); }
    int Count(int code) const
    {
        int n = 0;
        for (const auto& r : notices)
            n += r.code == code;
        return n;
    }
    const CNoticeRecord* Last(int code) const
    {
        for (auto it = notices.rbegin(); it != notices.rend(); ++it)
            if (it->code == code)
                return &*it;
        return nullptr;
    }
};
