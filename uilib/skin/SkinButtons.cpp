// Mouse-driven button elements of a skinned frame: state, fading and image choice.
#include "uilib/skin/SkinElements.h"

#include "uilib/skin/SkinFrame.h"

namespace FWSkin {

// Turns mouse events into state bits and a repaint or a fade, and draws the image those bits
// select. OnMouseMove and OnMouseLeave return true when a fade has started; FadeStep must then be
// called until it returns false. OnLButtonDown returns true when it takes the press, OnLButtonUp
// when the press ends as a click. BTN_PRESSED lasts for the whole press, while BTN_PUSHED follows
// the pointer on and off the element.
void CSkinBtnBase::UpdateToolRect()
{
    if (!m_tips)
        return;
    const bool gone = (m_state & STATE_HIDDEN) || (m_btnState & BTN_DISABLED);
    const RECT r = gone ? RECT{0, 0, 0, 0} : Rect();
    m_tips->SetToolRect(UINT(m_id), &r);
}

void CSkinBtnBase::SetBtnState(DWORD bits)
{
    m_btnState |= bits;
    if (bits & BTN_DISABLED)
        UpdateToolRect();
}

void CSkinBtnBase::ClearBtnState(DWORD bits)
{
    m_btnState &= ~bits;
    if (bits & BTN_DISABLED)
        UpdateToolRect();
}

void CSkinBtnBase::Invalidate()
{
    if (m_state & STATE_HIDDEN || !m_owner)
        return;
    const RECT r = Rect();
    m_owner->Invalidate(&r);
}

void CSkinBtnBase::SetPushed(bool pushed)
{
    if (pushed == TestBtnState(BTN_PUSHED))
        return;
    if (pushed)
        m_btnState |= BTN_PUSHED;
    else
        m_btnState &= ~BTN_PUSHED;
    Invalidate();
}

// Without fading it repaints at once and returns false. Four steps give an increment of 64, eight
// give 32; above 256 steps the increment would be 0 and the fade would not advance.
bool CSkinBtnBase::StartFade(int steps)
{
    if (!(m_state & STATE_STYLE) || steps <= 0) {
        Invalidate();
        return false;
    }
    m_fade = 0;
    m_fadeStep = 256 / steps;
    return true;
}

bool CSkinBtnBase::FadeStep()
{
    // Capped at 255, which marks the end and still fits the BYTE opacity in Draw: 64, 128, 192,
    // then 255 instead of 256.
    m_fade = m_fade + m_fadeStep > 255 ? 255 : m_fade + m_fadeStep;
    Invalidate();
    return m_fade < 255;
}

bool CSkinBtnBase::OnMouseMove(int x, int y)
{
    const bool inside = HitTest(x, y);
    if (TestBtnState(BTN_PRESSED)) {
        SetPushed(inside);
        return false;
    }
    if (inside && !TestBtnState(BTN_HOT)) {
        m_btnState |= BTN_HOT;
        return StartFade(4);
    }
    if (!inside && TestBtnState(BTN_HOT)) {
        m_btnState &= ~BTN_HOT;
        return StartFade(8);
    }
    return false;
}

bool CSkinBtnBase::OnMouseLeave()
{
    if (!TestBtnState(BTN_HOT))
        return false;
    m_btnState &= ~BTN_HOT;
    if (TestBtnState(BTN_PRESSED)) {
        Invalidate();
        return false;
    }
    return StartFade(8);
}

bool CSkinBtnBase::OnLButtonDown(int x, int y)
{
    if (TestBtnState(BTN_DISABLED) || !HitTest(x, y))
        return false;
    // A running fade would mix the pushed image with a hot or normal one.
    StopFade();
    m_btnState |= BTN_PRESSED;
    SetPushed(true);
    return true;
}

bool CSkinBtnBase::OnLButtonUp(int, int)
{
    if (!TestBtnState(BTN_PRESSED))
        return false;
    m_btnState &= ~BTN_PRESSED;
    // Released after being dragged off: the press ends, but it is no click.
    if (!TestBtnState(BTN_PUSHED))
        return false;
    SetPushed(false);
    return true;
}

void CSkinBtnBase::OnCaptureChanged()
{
    m_btnState &= ~BTN_PRESSED;
    SetPushed(false);
}

bool CSkinBtnBase::OnSetCursor()
{
    if (!TestBtnState(BTN_HOT) || m_cursorKind != 1)
        return false;
    SetCursor(LoadCursor(nullptr, IDC_HAND));
    return true;
}

const SKINAREA &CSkinBtn::CurrentImage() const
{
    if (TestBtnState(BTN_DISABLED))
        return m_disabled;
    if (TestBtnState(BTN_PUSHED))
        return m_pushed;
    if (TestBtnState(BTN_HOT))
        return m_hot;
    return m_normal;
}

void CSkinBtn::Draw(HDC hdc, bool paintBackground)
{
    if (!IsVisibleIn(hdc) || !m_painter)
        return;
    const RECT r = Rect();
    if (paintBackground)
        m_painter->PaintBackground(hdc, &r);
    if (IsFading()) {
        // The hot bit already holds the new state, so the image being left is the opposite one. At
        // m_fade 64 it is drawn with opacity 191 and the new one with 64.
        const SKINAREA &other = TestBtnState(BTN_HOT) ? m_normal : m_hot;
        m_painter->DrawImage(hdc, &r, &other, BYTE(255 - m_fade));
        m_painter->DrawImage(hdc, &r, &CurrentImage(), BYTE(m_fade));
    } else {
        m_painter->DrawImage(hdc, &r, &CurrentImage(), 255);
    }
}

} // namespace FWSkin
