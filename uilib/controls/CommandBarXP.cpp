// The exported command bar class: a wrapper over one reference of the command bar object.
// Copies share the object and hold a reference each, so the last one frees it.
#include "uilib/controls/CommandBar.h"

#include <new>

// The bar is allocated without exceptions, so a failed allocation leaves m_pBar null; the
// forwarding methods test for that. The reference added here is the one the destructor releases.
CCommandBarXP::CCommandBarXP()
    : m_hWnd(nullptr), m_bGradient(true), m_bGripper(true), m_bGroup(false), m_pBar(new (std::nothrow) CCommandBar)
{
    if (m_pBar)
        m_pBar->AddRef();
}

// The window handle and the three flags are copied as they stand now. Only the bar object is
// shared, so a later change to one wrapper's flags or handle does not show in the other.
CCommandBarXP::CCommandBarXP(const CCommandBarXP &other)
    : m_hWnd(other.m_hWnd), m_bGradient(other.m_bGradient), m_bGripper(other.m_bGripper),
      m_bGroup(other.m_bGroup), m_pBar(other.m_pBar)
{
    if (m_pBar)
        m_pBar->AddRef();
}

CCommandBarXP::~CCommandBarXP()
{
    if (m_pBar)
        m_pBar->Release();
}

CCommandBarXP &CCommandBarXP::operator=(const CCommandBarXP &other)
{
    // The new reference is taken before the old one is dropped. With self-assignment, or two
    // wrappers over one bar, releasing first could free the object that is about to be kept.
    if (other.m_pBar)
        other.m_pBar->AddRef();
    if (m_pBar)
        m_pBar->Release();
    m_hWnd = other.m_hWnd;
    m_bGradient = other.m_bGradient;
    m_bGripper = other.m_bGripper;
    m_bGroup = other.m_bGroup;
    m_pBar = other.m_pBar;
    return *this;
}

CCommandBarXP::operator HWND() const
{
    return m_hWnd;
}

// Hands the stored flags to the bar. The setters below only record a value, so a change made after
// a menu or toolbar was attached reaches the bar with the next SetMenu, SetToolBar or AddToolBar.
// A set group flag wins, and the gradient flag is then not passed on.
void CCommandBarXP::ApplyStyles()
{
    if (!m_pBar)
        return;
    if (m_bGroup)
        m_pBar->GroupBackground(true);
    else
        m_pBar->GradientBackground(m_bGradient);
    m_pBar->DrawGripper(m_bGripper);
}

BOOL CCommandBarXP::Create(DWORD style, HWND parent, UINT id, bool useChevrons)
{
    const BOOL ok = m_pBar ? m_pBar->Create(style, parent, id, useChevrons) : FALSE;
    // The handle is read back whatever Create returned, so it follows the bar's own state. Copies
    // made before this call keep the handle they had.
    m_hWnd = m_pBar ? m_pBar->GetHwnd() : nullptr;
    return ok;
}

BOOL CCommandBarXP::SetMenu(HMENU menu)
{
    ApplyStyles();
    return m_pBar ? m_pBar->SetMenu(menu) : FALSE;
}

BOOL CCommandBarXP::SetToolBar(HWND toolbar)
{
    ApplyStyles();
    return m_pBar ? m_pBar->SetToolBar(toolbar) : FALSE;
}

BOOL CCommandBarXP::AddToolBar(HWND toolbar, bool newRow, UINT id)
{
    ApplyStyles();
    return m_pBar ? m_pBar->AddToolBar(toolbar, newRow, id) : FALSE;
}

BOOL CCommandBarXP::AddToolBar(HWND toolbar, CToolBarXP *object, int index, UINT id, bool newRow)
{
    ApplyStyles();
    return m_pBar ? m_pBar->AddToolBarObject(toolbar, object, index, id, newRow) : FALSE;
}

BOOL CCommandBarXP::ShowToolBar(HWND toolbar, bool show)
{
    // Without a bar the requested state is returned, so hiding gives FALSE and showing gives TRUE,
    // where the neighbouring methods give FALSE.
    return m_pBar ? m_pBar->ShowToolBar(toolbar, show) : show;
}

BOOL CCommandBarXP::RemoveToolBar(HWND toolbar)
{
    return m_pBar ? m_pBar->RemoveToolBar(toolbar) : FALSE;
}

void CCommandBarXP::AutoSize(HWND toolbar)
{
    if (m_pBar)
        m_pBar->AutoSize(toolbar);
}

void CCommandBarXP::Show(UINT id, bool show)
{
    if (m_pBar)
        m_pBar->Show(id, show);
}

void CCommandBarXP::ShowBand(int index, bool show)
{
    if (m_pBar)
        m_pBar->ShowBand(index, show);
}

LRESULT CCommandBarXP::OnMenuChar(UINT ch)
{
    return m_pBar ? m_pBar->OnMenuChar(ch) : 0;
}

LRESULT CCommandBarXP::OnSysCommand(UINT command, LPARAM param)
{
    return m_pBar ? m_pBar->OnSysCommand(command, param) : 0;
}

LRESULT CCommandBarXP::OnSysCommand(UINT command)
{
    // The short form passes 0 as the message's LPARAM.
    return OnSysCommand(command, 0);
}

BOOL CCommandBarXP::SaveState(LPCSTR subKey, LPCSTR name)
{
    return m_pBar ? m_pBar->SaveState(subKey, name) : FALSE;
}

BOOL CCommandBarXP::LoadState(LPCSTR subKey, LPCSTR name)
{
    return m_pBar ? m_pBar->LoadState(subKey, name) : FALSE;
}

void CCommandBarXP::SetColorScheme(int scheme)
{
    if (m_pBar)
        m_pBar->SetColorScheme(scheme);
}

void CCommandBarXP::GradientBackground(bool on)
{
    // Stored only; ApplyStyles passes it on while the group flag is clear.
    m_bGradient = on;
}

void CCommandBarXP::GroupBackground(bool on)
{
    m_bGroup = on;
}

void CCommandBarXP::DrawGripper(bool on)
{
    m_bGripper = on;
}

void CCommandBarXP::Draw(HDC) {}
void CCommandBarXP::OnChevronPushed() {}

LRESULT CALLBACK CCommandBarXP::WndProc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

LRESULT CALLBACK CCommandBarXP::ParentWndProc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}
