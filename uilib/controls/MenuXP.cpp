// The exported menu class: a thin owner of one menu painter.
#include "uilib/controls/Menu.h"

#include <new>

// Static, so one handle serves all instances; each construction writes it again from its own
// painter.
HFONT CMenuXP::m_hfontMenu;
LONG CMenuXP::m_cRef;

// The allocation can fail without throwing, so m_pMenu may be null for the object's whole life;
// the forwarding methods test it, and tracking then returns FALSE.
CMenuXP::CMenuXP() : m_hMenu(nullptr), m_pMenu(new (std::nothrow) CMenu)
{
    m_hfontMenu = m_pMenu ? m_pMenu->GetMenuFont() : nullptr;
}

// A copy paints with a painter of its own: two objects never free one painter.
CMenuXP::CMenuXP(const CMenuXP &other) : CMenuXP()
{
    m_hMenu = other.m_hMenu;
}

CMenuXP::~CMenuXP()
{
    delete m_pMenu;
}

CMenuXP &CMenuXP::operator=(const CMenuXP &other)
{
    // Just the menu handle is taken over. The painter stays with its object, so self-assignment
    // does no harm and the destructor frees each painter once.
    m_hMenu = other.m_hMenu;
    return *this;
}

void CMenuXP::PrepareMenu(HMENU menu, HWND owner)
{
    m_hMenu = menu;
    if (m_pMenu)
        m_pMenu->PrepareMenu(menu, owner);
}

void CMenuXP::DrawItem(DRAWITEMSTRUCT *draw)
{
    if (m_pMenu)
        m_pMenu->DrawItem(draw);
}

void CMenuXP::MeasureItem(MEASUREITEMSTRUCT *measure)
{
    if (m_pMenu)
        m_pMenu->MeasureItem(measure);
}

BOOL CMenuXP::TrackPopupMenu(HMENU menu, int x, int y, HWND owner, HWND align)
{
    return m_pMenu ? m_pMenu->TrackPopupMenu(menu, x, y, owner, align) : FALSE;
}

HFONT CMenuXP::GetMenuFont()
{
    return m_hfontMenu;
}

// Empty bodies: calling these paints nothing. Drawing goes through DrawItem to the painter.
void CMenuXP::DrawBackGround(HDC, RECT, BOOL, BOOL) {}
void CMenuXP::DrawIcon(HDC, RECT, UINT, BOOL, BOOL) {}
void CMenuXP::DrawTextA(HDC, RECT, const wchar_t *, BOOL, BOOL, BOOL) {}
void CMenuXP::DrawCheckMark(HDC, RECT, BOOL, BOOL, BOOL) {}
void CMenuXP::DrawMenuText(HDC, RECT, const wchar_t *, COLORREF) {}
void CMenuXP::DrawIconArea(HDC, RECT, BOOL, BOOL, BOOL) {}
