/*
 * Computes the shadow picture in four steps: place the window's row spans in the image, erode them
 * if the soft band needs room, spread each span through a distance kernel into an alpha plane, and
 * colour that plane. Rows are handled as single spans from leftmost to rightmost pixel, so gaps
 * inside a row count as filled. The window's own pixels are cleared after the spreading, since the
 * kernel would otherwise darken them again.
 */
#include "uilib/skin/ShadowImage.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace lqa {
namespace {

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// Left above right marks a row without pixels; Erode also uses it as the neighbour beyond the
// first and last row.
const ShadowSpan kEmpty = {INT_MAX, INT_MIN};

// One erosion: each row keeps what it shares with both neighbours, one pixel in from each end.
std::vector<ShadowSpan> Erode(const std::vector<ShadowSpan> &rows)
{
    std::vector<ShadowSpan> out(rows.size(), kEmpty);
    for (size_t i = 0; i < rows.size(); ++i) {
        const ShadowSpan &above = i > 0 ? rows[i - 1] : kEmpty;
        const ShadowSpan &below = i + 1 < rows.size() ? rows[i + 1] : kEmpty;
        if (rows[i].Empty() || above.Empty() || below.Empty())
            continue;
        // Three equal rows 0..9 leave only the middle one, as 1..8; the outer two vanish because
        // they border on kEmpty.
        const int left = 1 + std::max({above.left, rows[i].left, below.left});
        const int right = std::min({above.right, rows[i].right, below.right}) - 1;
        if (left <= right)
            out[i] = {left, right};
    }
    return out;
}

} // namespace

ShadowParams ClampShadowParams(int darkness, int sharpness, int size, int xOffset, int yOffset, LQACOLOR colour)
{
    return {Clamp(darkness, 0, 255), Clamp(sharpness, 0, 20), Clamp(size, -20, 20), Clamp(xOffset, -20, 20),
            Clamp(yOffset, -20, 20), colour};
}

bool BuildShadowImage(const std::vector<ShadowSpan> &spans, int width, const ShadowParams &params,
                      std::vector<uint32_t> &pixels, int &imageWidth, int &imageHeight)
{
    const ShadowParams p = ClampShadowParams(params.darkness, params.sharpness, params.size, params.xOffset,
                                             params.yOffset, params.colour);
    const int rows = int(spans.size());
    imageWidth = width + 2 * p.size;
    imageHeight = rows + 2 * p.size;
    pixels.clear();
    // A negative size can use up the image: a width of 30 with size -20 gives 30 - 40 = -10.
    if (width <= 0 || rows <= 0 || imageWidth <= 0 || imageHeight <= 0)
        return false;
    pixels.assign(size_t(imageWidth) * size_t(imageHeight), 0);

    // The spans in image coordinates (one entry per image row), eroded when the soft band is
    // wider than the growth.
    std::vector<ShadowSpan> shape(size_t(imageHeight), kEmpty);
    for (int y = 0; y < rows; ++y) {
        // With a negative size the outer rows fall outside the image: at size -2, row 0 lands on
        // -2 and is skipped.
        const int iy = y + p.size;
        if (iy >= 0 && iy < imageHeight && !spans[y].Empty())
            shape[iy] = {spans[y].left + p.size, spans[y].right + p.size};
    }
    // The band reaches `sharpness` pixels but the image grows only by `size`, so the difference is
    // taken off the shape. Sharpness 5 with size 3 erodes twice, with size -2 seven times.
    for (int i = p.sharpness - p.size; i > 0; --i)
        shape = Erode(shape);

    // The kernel by squared distance: alpha = darkness inside the inner radius, falling off
    // linearly over sharpness + 1 pixels, 0 beyond the radius.
    const int k = std::max(p.sharpness, p.size);
    // With size 10, sharpness 4 and darkness 100 the radius k is 10 and the inner radius 6. A
    // pixel at distance 8 then gets (1 - 2/5) * 100 = 60.
    const int inner = p.size > p.sharpness ? p.size - p.sharpness : 0;
    // Computed once per picture for |dx|, |dy| up to k.
    std::vector<uint8_t> kernel(size_t(k + 1) * size_t(k + 1));
    for (int dy = 0; dy <= k; ++dy) {
        for (int dx = 0; dx <= k; ++dx) {
            const double d = std::sqrt(double(dx) * dx + double(dy) * dy);
            int a = 0;
            if (d < inner)
                a = p.darkness;
            else if (d <= k)
                a = int((1.0 - (d - inner) / (p.sharpness + 1)) * p.darkness);
            kernel[size_t(dy) * size_t(k + 1) + size_t(dx)] = uint8_t(Clamp(a, 0, 255));
        }
    }

    std::vector<uint8_t> alpha(pixels.size(), 0);
    for (int ty = 0; ty < imageHeight; ++ty) {
        uint8_t *row = &alpha[size_t(ty) * size_t(imageWidth)];
        // Source rows further than k away cannot reach this row, so they are left out; the bounds
        // also keep kernel indices within 0..k.
        for (int sy = std::max(0, ty - k); sy <= std::min(imageHeight - 1, ty + k); ++sy) {
            const ShadowSpan &s = shape[sy];
            if (s.Empty())
                continue;
            const int dy = ty > sy ? ty - sy : sy - ty;
            const int from = std::max(0, s.left - k), to = std::min(imageWidth - 1, s.right + k);
            for (int x = from; x <= to; ++x) {
                // Horizontal distance to the nearest pixel of the span, 0 above or below it. This
                // spares a loop over each source pixel.
                const int dx = x < s.left ? s.left - x : x > s.right ? x - s.right : 0;
                const int a = (dx == 0 && dy == 0) ? p.darkness : kernel[size_t(dy) * size_t(k + 1) + size_t(dx)];
                // The strongest contribution wins. Adding them up would make the shadow darker
                // wherever several rows overlap.
                if (a > row[x])
                    row[x] = uint8_t(a);
            }
        }
    }

    // The window's own pixels, where it sits over its shadow, stay clear.
    for (int y = 0; y < rows; ++y) {
        // The shadow window sits at offset minus size from the frame, so a frame pixel appears in
        // the image at its position plus size minus offset. With size 5 and offset 2, frame row 0
        // is image row 3.
        const int iy = y + p.size - p.yOffset;
        if (iy < 0 || iy >= imageHeight || spans[y].Empty())
            continue;
        const int from = std::max(0, spans[y].left + p.size - p.xOffset);
        const int to = std::min(imageWidth - 1, spans[y].right + p.size - p.xOffset);
        for (int x = from; x <= to; ++x)
            alpha[size_t(iy) * size_t(imageWidth) + size_t(x)] = 0;
    }

    const uint32_t r = p.colour & 0xFF, g = (p.colour >> 8) & 0xFF, b = (p.colour >> 16) & 0xFF;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t a = alpha[i];
        // The colour has red in its lowest byte while the pixel has blue there, so the channels
        // swap places. Each is scaled by alpha: red 255 at alpha 128 is stored as 128.
        pixels[i] = a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
    }
    return true;
}

} // namespace lqa
