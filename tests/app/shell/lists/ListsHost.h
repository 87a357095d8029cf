// A modeless dialog hosting the task list and the parameter list as the main window does:
// it reflects the children's notifications, records what reaches it, writes parameter edits
// through CParamListCtrl::ApplyItem into the block it is told, and keeps the dropped-files
// messages the task list hands on.
#pragma once

#include "ListsTestIds.h"
#include "app/shell/TaskListCtrl.h"
#include "app/shell/dialogs/ParamListCtrl.h"
#include "platform/atl/DialogImpl.h"

#include <vector>

struct CListsNotice {
    int code;
    int row;
    DWORD_PTR data;
    CPropertyItem* prop;
};

class CListsHost : public CDialogImpl<CListsHost> {
public:
    enum { IDD = IDD_LISTS_HOST };

    CTaskListCtrl tasks;
    CParamListCtrl params;
    CCnvProfile* editTarget = nullptr;  // where parameter edits go
    std::vector<CListsNotice> notices;
    std::vector<std::pair<WPARAM, LPARAM>> drops;

    BEGIN_MSG_MAP(CListsHost)
        MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
        MESSAGE_HANDLER(WM_DROPFILES, OnDropFiles)
        COMMAND_ID_HANDLER(IDOK, OnEnd)
        COMMAND_ID_HANDLER(IDCANCEL, OnEnd)
        REFLECT_NOTIFICATIONS()
    END_MSG_MAP()

    // Creates the window and attaches both controls (the task list without its columns).
    bool Open()
    {
        if (!CListCtrl::RegisterWindowClass() || !Create(nullptr))
            return false;
        SetWindowPos(m_hWnd, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        return tasks.Attach(GetDlgItem(IDC_LISTS_TASKS)) && params.Attach(GetDlgItem(IDC_LISTS_PARAMS));
    }

    LRESULT OnNotify(UINT, WPARAM, LPARAM lParam, BOOL& bHandled)
    {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        const int code = static_cast<int>(hdr->code);
        if (hdr->idFrom == IDC_LISTS_TASKS && code <= -1501 && code >= -1508) {
            auto* nm = reinterpret_cast<NMLISTCTRL*>(lParam);
            notices.push_back({code, nm->iItem, nm->itemData, nullptr});
            return 0;
        }
        if (hdr->idFrom == IDC_LISTS_PARAMS && code <= -3001 && code >= -3003) {
            auto* nm = reinterpret_cast<NMPROPERTYITEM*>(lParam);
            notices.push_back({code, -1, 0, nm->prop});
            if (code == PIN_ITEMCHANGED)
                params.ApplyItem(editTarget, nm->prop);
            return 0;
        }
        bHandled = FALSE;
        return 0;
    }
    LRESULT OnDropFiles(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
    {
        drops.emplace_back(wParam, lParam);
        return 0;
    }
    LRESULT OnEnd(WORD, WORD, HWND, BOOL&) { return 0; }

    // Delivers a key as the main loop would: the dialog manager first.
    void Key(HWND target, WPARAM key)
    {
        MSG msg = {target, WM_KEYDOWN, key, 0, 0, {0, 0}};
        if (!IsDialogMessageA(m_hWnd, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Pump();
    }
    static void Pump()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    void Repaint()
    {
        RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Pump();
    }
    int Count(int code) const
    {
        int n = 0;
        for (const auto& r : notices)
            n += r.code == code;
        return n;
    }
};
