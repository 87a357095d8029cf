// Tooltips of a skinned frame's elements: rectangle tools of the frame window keyed by id.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cwchar>

#include "uilib/skin/SkinFrame.h"

namespace {

// Window coordinates of the frame to the client coordinates tools are kept in.
RECT ToClient(const CSkinFrame &frame, const RECT *rect)
{
    RECT r = rect ? *rect : RECT{0, 0, 0, 0};
    if (!IsRectEmpty(&r))
        OffsetRect(&r, -frame.LeftBorder(), -frame.TopBorder());
    return r;
}

// The tool of an element of the frame window.
TTTOOLINFOW ToolInfo(HWND hwnd, UINT id)
{
    TTTOOLINFOW ti = {};
    ti.cbSize = sizeof ti;
    ti.hwnd = hwnd;
    ti.uId = id;
    return ti;
}

} // namespace

BOOL CSkinFrame::AddTool(UINT id, const RECT *rect, const wchar_t *text)
{
    if (!m_hWnd)
        return FALSE;
    if (!m_toolTip) {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES};
        InitCommonControlsEx(&icc);
        m_toolTip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr, nullptr, nullptr);
        if (!m_toolTip)
            return FALSE;
    }
    TTTOOLINFOW ti = ToolInfo(m_hWnd, id);
    ti.rect = ToClient(*this, rect);
    ti.lpszText = const_cast<wchar_t *>(text ? text : L"");
    return SendMessageW(m_toolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)) != 0;
}

void CSkinFrame::DelTool(UINT id)
{
    if (!m_toolTip)
        return;
    TTTOOLINFOW ti = ToolInfo(m_hWnd, id);
    SendMessageW(m_toolTip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

void CSkinFrame::SetToolRect(UINT id, const RECT *rect)
{
    if (!m_toolTip)
        return;
    TTTOOLINFOW ti = ToolInfo(m_hWnd, id);
    ti.rect = ToClient(*this, rect);
    SendMessageW(m_toolTip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&ti));
}

void CSkinFrame::UpdateTipText(UINT id, const wchar_t *text)
{
    if (!m_toolTip)
        return;
    TTTOOLINFOW ti = ToolInfo(m_hWnd, id);
    ti.lpszText = const_cast<wchar_t *>(text ? text : L"");
    SendMessageW(m_toolTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
}

int CSkinFrame::GetToolText(UINT id, wchar_t *buffer, int size)
{
    if (!m_toolTip || !buffer || size <= 0)
        return 0;
    // The control copies the whole text; a local buffer of its largest size takes it.
    wchar_t text[1024] = {};
    TTTOOLINFOW ti = ToolInfo(m_hWnd, id);
    ti.lpszText = text;
    SendMessageW(m_toolTip, TTM_GETTEXTW, WPARAM(sizeof text / sizeof text[0]), reinterpret_cast<LPARAM>(&ti));
    const int n = std::min(int(wcslen(text)), size - 1);
    wmemcpy(buffer, text, size_t(n));
    buffer[n] = L'\0';
    return n;
}
