/*
 * Gives a dialog's controls tooltips through one tip window. Init must run first: it stores the
 * dialog, creates the tip and adds a tool for direct children that have a string resource under
 * their id. Later calls add tools or change texts, using FillTool so that a control is described
 * the same way each time.
 */
#include "platform/atl/ToolTipDialog.h"

#include "platform/atl/AppModule.h"

namespace {

struct InitContext {
    CToolTipDialog* self;
    HWND hDlg;
};

// A direct child with a string-table text under its id becomes a tool with that text.
BOOL CALLBACK AddToolForChild(HWND child, LPARAM lParam)
{
    auto* c = reinterpret_cast<InitContext*>(lParam);
    // EnumChildWindows also visits nested children; these are skipped, and TRUE keeps the
    // enumeration going.
    if (GetParent(child) != c->hDlg)
        return TRUE;
    char text[256] = {};
    const int id = GetDlgCtrlID(child);
    if (id > 0 && LoadStringA(g_Module.GetResourceInstance(), static_cast<UINT>(id), text, sizeof text) > 0)
        c->self->TTAddTool(child, text);
    return TRUE;
}

} // namespace

void CToolTipDialog::FillTool(TTTOOLINFOA& info, HWND control, const char* text) const
{
    ZeroMemory(&info, sizeof info);
    // The pre-6.0 size: it is understood by every comctl32.
    info.cbSize = TTTOOLINFOA_V2_SIZE;
    info.uFlags = m_toolFlags;
    info.hwnd = m_hDlg;
    // The tip looks a tool up by hwnd and uId together, so both must match the values it was added
    // with.
    info.uId = reinterpret_cast<UINT_PTR>(control);
    info.hinst = nullptr;
    info.lpszText = const_cast<char*>(text);
}

bool CToolTipDialog::Init(HWND hDlg)
{
    m_hDlg = hDlg;
    m_hTip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | m_tipStyle, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hDlg, nullptr,
                             g_Module.GetModuleInstance(), nullptr);
    if (!m_hTip)
        return false;
    // Setting a maximum width, here 400 pixels, also makes long texts wrap.
    SendMessageA(m_hTip, TTM_SETMAXTIPWIDTH, 0, 400);
    InitContext context{this, hDlg};
    EnumChildWindows(hDlg, AddToolForChild, reinterpret_cast<LPARAM>(&context));
    return true;
}

bool CToolTipDialog::TTAddTool(HWND control, const char* text)
{
    if (!m_hTip || !control)
        return false;
    TTTOOLINFOA info;
    FillTool(info, control, text);
    return SendMessageA(m_hTip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)) != FALSE;
}

bool CToolTipDialog::TTSetText(int controlId, const char* text)
{
    HWND control = GetDlgItem(m_hDlg, controlId);
    if (!m_hTip || !control)
        return false;
    TTTOOLINFOA info;
    FillTool(info, control, nullptr);
    // Only asks whether the tool exists; a control that has none yet gets one. Null text means no
    // text is copied back.
    if (!SendMessageA(m_hTip, TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&info)))
        return TTAddTool(control, text);
    // Filled again because the query wrote its own data into info.
    FillTool(info, control, text);
    SendMessageA(m_hTip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&info));
    return true;
}

int CToolTipDialog::TTGetToolCount() const
{
    return m_hTip ? static_cast<int>(SendMessageA(m_hTip, TTM_GETTOOLCOUNT, 0, 0)) : 0;
}

void CToolTipDialog::Destroy()
{
    if (m_hTip)
        DestroyWindow(m_hTip);
    // Cleared so that a second call does nothing and the other methods see that there is no tip.
    m_hTip = nullptr;
}
