// Tooltips for a dialog's controls: one tooltip window made when the dialog initialises,
// each control a tool identified by its window, with the tooltip watching the control's
// mouse messages itself. A control gets a tool at start when the string table has a text
// under the control's id.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "platform/atl/MessageMap.h"

class CToolTipDialog : public CMessageMap {
public:
    explicit CToolTipDialog(DWORD tipStyle = TTS_NOPREFIX | TTS_NOFADE,
                            UINT toolFlags = TTF_IDISHWND | TTF_TRANSPARENT | TTF_SUBCLASS)
        : m_tipStyle(tipStyle), m_toolFlags(toolFlags)
    {
    }
    CToolTipDialog(const CToolTipDialog&) = delete;
    CToolTipDialog& operator=(const CToolTipDialog&) = delete;

    HWND GetToolTip() const { return m_hTip; }
    // Adds the control as a tool, or changes its text when it is one already.
    bool TTSetText(int controlId, const char* text);
    bool TTAddTool(HWND control, const char* text);
    int TTGetToolCount() const;

    // Made on WM_INITDIALOG, which the dialog's own handler still sees.
    BEGIN_MSG_MAP(CToolTipDialog)
        if (uMsg == WM_INITDIALOG)
            Init(hWnd);
        if (uMsg == WM_DESTROY)
            Destroy();
    END_MSG_MAP()

private:
    bool Init(HWND hDlg);
    void Destroy();
    void FillTool(TTTOOLINFOA& info, HWND control, const char* text) const;

    DWORD m_tipStyle;
    UINT m_toolFlags;
    HWND m_hDlg = nullptr;
    HWND m_hTip = nullptr;
};
