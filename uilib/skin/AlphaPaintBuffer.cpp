/*
 * Gives the caller a memory DC to paint on and puts the result on the target in one step. Begin
 * sets up the bitmap, clip and optional gradient; End copies or blends, frees everything and
 * resets the target's origin. End does nothing without an open buffer, so it can be called twice,
 * and both the destructor and a second Begin use it to finish. The target DC must stay valid until
 * then.
 */
#include "uilib/skin/AlphaPaintBuffer.h"

#include "uilib/include/Lacquera.h"
#include "uilib/skin/Dib.h"

CAlphaPaintBuffer::~CAlphaPaintBuffer()
{
    End();
}

HDC CAlphaPaintBuffer::Begin(HDC target, const RECT &rect, int offset, const LQACOLOR *pair, BOOL horizontal,
                             BYTE opacity)
{
    End();
    m_target = target;
    m_rect = rect;
    // The buffer grows by the offset that the target's origin is moved. With a height of 30 and an
    // offset of 5 it has 35 rows, and row 5 lands on row 0 of an otherwise unshifted target.
    m_rect.bottom += offset;
    m_opacity = opacity;
    SetWindowOrgEx(target, 0, offset, nullptr);
    m_bitmap = lqa::CreateDib32(m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, &m_bits);
    m_hDC = m_bitmap ? CreateCompatibleDC(target) : nullptr;
    if (!m_hDC) {
        if (m_bitmap)
            DeleteObject(m_bitmap);
        m_bitmap = nullptr;
        SetWindowOrgEx(target, 0, 0, nullptr);
        m_target = nullptr;
        return nullptr;
    }
    m_oldBitmap = SelectObject(m_hDC, m_bitmap);
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn returns 1 when the target has a clip region; otherwise the buffer stays
    // unclipped. SelectClipRgn works with a copy, so the region can be deleted at once.
    if (GetClipRgn(target, clip) == 1)
        SelectClipRgn(m_hDC, clip);
    DeleteObject(clip);
    if (pair)
        DrawColorPairGradient(m_hDC, pair, &m_rect, horizontal);
    return m_hDC;
}

void CAlphaPaintBuffer::End()
{
    if (!m_hDC)
        return;
    const int w = m_rect.right - m_rect.left, h = m_rect.bottom - m_rect.top;
    if (m_opacity == 255) {
        BitBlt(m_target, m_rect.left, m_rect.top, w, h, m_hDC, m_rect.left, m_rect.top, SRCCOPY);
    } else {
        // The last 0 leaves per-pixel alpha out of the blend, so alpha bytes cleared by plain GDI
        // drawing don't matter.
        const BLENDFUNCTION blend = {AC_SRC_OVER, 0, m_opacity, 0};
        AlphaBlendLayout(m_target, 0, 0, w, h, m_hDC, 0, 0, w, h, blend);
    }
    SelectObject(m_hDC, m_oldBitmap);
    DeleteDC(m_hDC);
    DeleteObject(m_bitmap);
    SetWindowOrgEx(m_target, 0, 0, nullptr);
    m_hDC = nullptr;
    m_bitmap = nullptr;
    m_bits = nullptr;
    m_target = nullptr;
}
