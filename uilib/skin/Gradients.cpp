// Gradient fills: bands through GradientFill, row by row against a reference rectangle, and
// the rounded rectangle of buttons.
#include "uilib/include/Lacquera.h"

namespace {

TRIVERTEX Vertex(LONG x, LONG y, LQACOLOR c)
{
    TRIVERTEX v;
    v.x = x;
    v.y = y;
    // GradientFill takes 16-bit channels, so each 8-bit value moves to the high byte: 0xFF becomes
    // 0xFF00. Red is the lowest byte of the colour.
    v.Red = COLOR16((c & 0xFF) << 8);
    v.Green = COLOR16(((c >> 8) & 0xFF) << 8);
    v.Blue = COLOR16(((c >> 16) & 0xFF) << 8);
    v.Alpha = 0;
    return v;
}

void FillSolid(HDC hdc, const RECT *rect, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(hdc, rect, brush);
    DeleteObject(brush);
}

int Channel(LQACOLOR c, int shift)
{
    return int((c >> shift) & 0xFF);
}

// Per channel: from + (to - from) x step / steps.
COLORREF Between(LQACOLOR from, LQACOLOR to, int step, int steps)
{
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        const int a = Channel(from, 8 * i), b = Channel(to, 8 * i);
        // Going from 200 to 100, step 1 of 4 gives 200 - 25 = 175. The caller must keep steps
        // above zero.
        rgb[i] = a + (b - a) * step / steps;
    }
    return RGB(rgb[0], rgb[1], rgb[2]);
}

} // namespace

BOOL DrawGradient(HDC hdc, const GRADIENT *g, const RECT *rect)
{
    if (!hdc || !g || !rect)
        return FALSE;
    // The solid shortcut needs both middle colours absent, since equal ends may still have a
    // different colour between them.
    if (g->start == g->end && g->middle1 == kLqaNoColor && g->middle2 == kLqaNoColor) {
        FillSolid(hdc, rect, g->start & 0xFFFFFF);
        return TRUE;
    }
    TRIVERTEX v[6];
    int n = 0;
    v[n++] = Vertex(rect->left, rect->top, g->start);
    // A middle colour adds two vertices at the same height, the end of one band and the start of
    // the next. The first position counts down from the top, the second up from the bottom.
    if (g->middle1Pos >= 1) {
        v[n++] = Vertex(rect->right, rect->top + g->middle1Pos, g->middle1);
        v[n++] = Vertex(rect->left, rect->top + g->middle1Pos, g->middle1);
    }
    if (g->middle2Pos >= 1) {
        v[n++] = Vertex(rect->right, rect->bottom - g->middle2Pos, g->middle2);
        v[n++] = Vertex(rect->left, rect->bottom - g->middle2Pos, g->middle2);
    }
    v[n++] = Vertex(rect->right, rect->bottom, g->end);
    GRADIENT_RECT bands[3];
    const int count = n / 2;
    // Vertices alternate between left and right, so each consecutive pair spans one band from top
    // left to bottom right. With a first middle at 5 in a rectangle 20 high, the bands cover rows
    // 0 to 5 and 5 to 20.
    for (int i = 0; i < count; ++i)
        bands[i] = GRADIENT_RECT{ULONG(2 * i), ULONG(2 * i + 1)};
    return GradientFill(hdc, v, ULONG(n), bands, ULONG(count),
                        g->horizontal ? GRADIENT_FILL_RECT_H : GRADIENT_FILL_RECT_V);
}

void DrawColorPairGradient(HDC hdc, const LQACOLOR pair[2], const RECT *rect, BOOL horizontal)
{
    const GRADIENT g = {pair[0], pair[1], horizontal ? 1u : 0u, kLqaNoColor, 0, kLqaNoColor, 0};
    DrawGradient(hdc, &g, rect);
}

// A row's colour depends on its distance from the top of the reference, not of the area, so pieces
// painted separately join without a step.
int DrawGradientByLines(HDC hdc, const GRADIENT *g, const RECT *area, const RECT *reference)
{
    const int height = reference->bottom - reference->top;
    // Without reference rows there is nothing to scale by; this also keeps the divisor below from
    // being zero.
    if (height <= 0)
        return 1;
    if (g->start == g->end && g->middle1 == kLqaNoColor && g->middle2 == kLqaNoColor) {
        FillSolid(hdc, area, g->start & 0xFFFFFF);
        return 1;
    }
    const int p = g->middle1Pos;
    for (int y = area->top; y < area->bottom; ++y) {
        const int offset = y - reference->top;
        COLORREF colour;
        // With a reference height of 20 and p = 5, offset 2 is 2/5 of the way from start to
        // middle1, and offset 10 is 5/15 of the way from middle1 to end. When p reaches the full
        // height, the end colour is used instead of dividing by zero.
        if (p >= 1 && offset < p)
            colour = Between(g->start, g->middle1, offset, p);
        else if (p >= 1)
            colour = height - p > 0 ? Between(g->middle1, g->end, offset - p, height - p) : g->end & 0xFFFFFF;
        else
            colour = Between(g->start, g->end, offset, height);
        const RECT row = {area->left, y, area->right, y + 1};
        FillSolid(hdc, &row, colour);
    }
    return 1;
}

void DrawRoundRectGradient(HDC hdc, const RECT *rect, int radius, COLORREF outline, const LQACOLOR pair[2])
{
    if (pair[0] != kLqaNoColor) {
        // The corner arguments are the full width and height of an ellipse, hence twice the
        // radius, here and in RoundRect.
        HRGN clip = CreateRoundRectRgn(rect->left, rect->top, rect->right + 1, rect->bottom + 1, 2 * radius, 2 * radius);
        const int saved = SaveDC(hdc);
        // The region is intersected with the caller's clipping, and RestoreDC brings that clipping
        // back afterwards.
        ExtSelectClipRgn(hdc, clip, RGN_AND);
        const RECT inner = {rect->left, rect->top + 1, rect->right, rect->bottom - 1};
        DrawColorPairGradient(hdc, pair, &inner, FALSE);
        RestoreDC(hdc, saved);
        DeleteObject(clip);
    }
    if (outline != CLR_INVALID && outline != COLORREF(kLqaNoColor)) {
        HPEN pen = CreatePen(PS_SOLID, 1, outline);
        HGDIOBJ oldPen = SelectObject(hdc, pen);
        // The hollow brush keeps RoundRect from painting over the gradient inside.
        HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(HOLLOW_BRUSH));
        RoundRect(hdc, rect->left, rect->top, rect->right, rect->bottom, 2 * radius, 2 * radius);
        // The pen must be out of the DC before it is deleted.
        SelectObject(hdc, oldBrush);
        SelectObject(hdc, oldPen);
        DeleteObject(pen);
    }
}
