// Keeps a dialog's controls in place as it is resized: each control moves with the right
// or bottom edge, or grows with the window, by its rule; the first size is the smallest.
#pragma once

#include <windows.h>

#include "platform/atl/MessageMap.h"

#include <vector>

enum : DWORD {
    DLSZ_SIZE_X = 0x1,  // width grows with the window
    DLSZ_SIZE_Y = 0x2,  // height grows with the window
    DLSZ_MOVE_X = 0x4,  // keeps its distance to the right edge
    DLSZ_MOVE_Y = 0x8,  // keeps its distance to the bottom edge
};

struct CResizeRule {
    int id;
    DWORD flags;
};

class CDialogResize : public CMessageMap {
public:
    // Takes the dialog's current client size and control rectangles as the base layout.
    // forceStyle is added to the dialog's style (clip children stops the controls flickering).
    void DlgResize_Init(HWND hDlg, const CResizeRule* rules, size_t count, bool addGripper = false,
                        bool useMinTrackSize = true, DWORD forceStyle = WS_CLIPCHILDREN);
    // Lays the controls out for a client size.
    void DlgResize_UpdateLayout(int cx, int cy);
    HWND GetGripper() const { return m_hGripper; }
    SIZE GetMinTrackSize() const { return m_minTrack; }

    BEGIN_MSG_MAP(CDialogResize)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_GETMINMAXINFO, OnGetMinMaxInfo)
    END_MSG_MAP()

private:
    struct Item {
        int id;
        DWORD flags;
        RECT base;
    };

    LRESULT OnSize(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL& bHandled);

    HWND m_hDlg = nullptr;
    HWND m_hGripper = nullptr;
    std::vector<Item> m_items;
    SIZE m_baseClient = {};
    SIZE m_minTrack = {};
    bool m_useMinTrack = false;
};
