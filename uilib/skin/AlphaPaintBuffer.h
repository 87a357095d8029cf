// An off-screen 32-bit paint buffer copied or blended onto its target at the end.
#pragma once

#include <windows.h>

#include "uilib/include/LacqueraTypes.h"

class CAlphaPaintBuffer {
public:
    CAlphaPaintBuffer() = default;
    ~CAlphaPaintBuffer();
    CAlphaPaintBuffer(const CAlphaPaintBuffer &) = delete;
    CAlphaPaintBuffer &operator=(const CAlphaPaintBuffer &) = delete;

    // Moves the target's window origin to (0, offset) and returns the off-screen DC (null on
    // failure), filled with the colour pair's gradient when one is given. Rectangles start
    // at (0, 0).
    HDC Begin(HDC target, const RECT &rect, int offset, const LQACOLOR *pair, BOOL horizontal, BYTE opacity);
    // Opacity 255 copies, any other blends with that constant opacity; frees the buffer and
    // puts the target's origin back to (0, 0).
    void End();

    HDC m_target = nullptr;
    RECT m_rect = {};
    BYTE m_opacity = 255;
    HDC m_hDC = nullptr;
    HBITMAP m_bitmap = nullptr;
    void *m_bits = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
};
