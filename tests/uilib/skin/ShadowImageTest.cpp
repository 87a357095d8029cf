// The drop shadow's picture against a reference built straight from its definition: the
// kernel stamped pixel by pixel at every edge pixel of the (eroded) shape, with floating
// distances, then the window's own pixels cleared.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "uilib/skin/ShadowImage.h"

namespace {

using lqa::ShadowParams;
using lqa::ShadowSpan;

// A window 30 x 26 with rounded-off top corners and a notch in its left edge.
std::vector<ShadowSpan> TestWindow()
{
    std::vector<ShadowSpan> rows;
    for (int y = 0; y < 26; ++y) {
        // Rows 0, 1 and 2 lose 3, 2 and 1 pixels at each end, so row 0 runs from 3 to 26 and row 3
        // from 0 to 29. Both ends of a span are inclusive.
        const int cut = y < 3 ? 3 - y : 0;
        rows.push_back({(y >= 10 && y < 14) ? 5 : cut, 29 - cut});
    }
    return rows;
}

// Row-major alpha values. At does no range check, so callers test the coordinates first; an empty
// alpha vector stands for a picture that must be refused.
struct Picture {
    int w = 0, h = 0;
    std::vector<int> alpha;
    int &At(int x, int y) { return alpha[size_t(y) * size_t(w) + size_t(x)]; }
};

// The alpha picture before the window's own pixels are cleared.
Picture ReferenceShadow(const std::vector<ShadowSpan> &spans, int width, const ShadowParams &p)
{
    Picture pic;
    // A negative size shrinks the picture: 26 rows at size -12 leave 2, and at size -13 none.
    pic.w = width + 2 * p.size;
    pic.h = int(spans.size()) + 2 * p.size;
    if (pic.w <= 0 || pic.h <= 0)
        return Picture{};
    pic.alpha.assign(size_t(pic.w) * size_t(pic.h), 0);
    // The shape as a pixel grid in picture coordinates.
    std::vector<ShadowSpan> rows(size_t(pic.h), ShadowSpan{INT_MAX, INT_MIN});
    // Rows the window doesn't reach keep the INT_MAX to INT_MIN span that marks them empty. With a
    // negative size the outer window rows fall off the picture and are dropped.
    for (size_t y = 0; y < spans.size(); ++y) {
        const int py = int(y) + p.size;
        if (py >= 0 && py < pic.h)
            rows[size_t(py)] = {spans[y].left + p.size, spans[y].right + p.size};
    }
    // One pixel comes off every side per pass: size 5 with sharpness 8 takes three passes, and a
    // size at or above the sharpness takes none.
    for (int e = 0; e < p.sharpness - p.size; ++e) {
        // Each pass writes to a fresh vector, because changing rows in place would let a row see
        // its already eroded neighbour.
        std::vector<ShadowSpan> out(rows.size(), ShadowSpan{INT_MAX, INT_MIN});
        for (size_t y = 0; y < rows.size(); ++y) {
            if (y == 0 || y + 1 == rows.size())
                continue;
            const ShadowSpan &a = rows[y - 1], &b = rows[y], &c = rows[y + 1];
            // Also keeps the arithmetic below away from the INT_MAX and INT_MIN markers, where
            // adding or subtracting 1 would overflow.
            if (a.Empty() || b.Empty() || c.Empty())
                continue;
            out[y] = {1 + std::max({a.left, b.left, c.left}), std::min({a.right, b.right, c.right}) - 1};
        }
        rows = out;
    }
    // The range of y is tested first because the rows are indexed right after it. Anything off the
    // picture counts as outside the shape.
    auto inShape = [&](int x, int y) {
        return y >= 0 && y < pic.h && !rows[size_t(y)].Empty() && x >= rows[size_t(y)].left &&
               x <= rows[size_t(y)].right;
    };
    // k is the kernel's reach and inner the radius that stays at full darkness. Size 5, sharpness
    // 3 and darkness 150 give k = 5 and inner = 2, so distance 3 yields 0.75 x 150 = 112 and
    // distance 5 yields 37.
    const int k = std::max(p.sharpness, p.size);
    const int inner = p.size > p.sharpness ? p.size - p.sharpness : 0;
    for (int y = 0; y < pic.h; ++y) {
        for (int x = 0; x < pic.w; ++x) {
            if (!inShape(x, y))
                continue;
            // The body of the shape is filled directly, so the costly stamp is needed at edge
            // pixels alone. Taking the maximum keeps overlapping stamps from adding up.
            pic.At(x, y) = std::max(pic.At(x, y), p.darkness);
            const bool edge = !inShape(x - 1, y) || !inShape(x + 1, y) || !inShape(x, y - 1) || !inShape(x, y + 1);
            if (!edge)
                continue;
            for (int dy = -k; dy <= k; ++dy) {
                for (int dx = -k; dx <= k; ++dx) {
                    const int tx = x + dx, ty = y + dy;
                    if (tx < 0 || ty < 0 || tx >= pic.w || ty >= pic.h)
                        continue;
                    const double d = std::sqrt(double(dx * dx + dy * dy));
                    int a = 0;
                    // Beyond k the value stays 0, which rounds off the square's corners. Dividing
                    // by sharpness + 1 avoids a division by zero at sharpness 0.
                    if (d < inner)
                        a = p.darkness;
                    else if (d <= k)
                        a = int((1.0 - (d - inner) / (p.sharpness + 1)) * p.darkness);
                    pic.At(tx, ty) = std::max(pic.At(tx, ty), a);
                }
            }
        }
    }
    return pic;
}

void ClearCovered(Picture &pic, const std::vector<ShadowSpan> &spans, const ShadowParams &p)
{
    for (size_t y = 0; y < spans.size(); ++y) {
        // The picture starts size pixels outside the window and is then moved by the offset, so
        // size 5 with offset 5 puts the window's corner at 0, 0.
        const int py = int(y) + p.size - p.yOffset;
        for (int x = spans[y].left; x <= spans[y].right; ++x) {
            const int px = x + p.size - p.xOffset;
            if (px >= 0 && py >= 0 && px < pic.w && py < pic.h)
                pic.At(px, py) = 0;
        }
    }
}

// Every pixel of the built picture against the reference; the colour premultiplied.
void ExpectPicture(const std::vector<uint32_t> &pixels, int w, int h, Picture &ref, const ShadowParams &p)
{
    ASSERT_EQ(w, ref.w);
    ASSERT_EQ(h, ref.h);
    // The colour carries red in its low byte while the pixels are 0xAARRGGBB. For 0x203040 at
    // alpha 150, red is 64 x 150 / 255 = 37; the division truncates, and the match must be exact.
    const uint32_t r = p.colour & 0xFF, g = (p.colour >> 8) & 0xFF, b = (p.colour >> 16) & 0xFF;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t a = uint32_t(ref.At(x, y));
            const uint32_t expect = a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
            ASSERT_EQ(pixels[size_t(y) * size_t(w) + size_t(x)], expect)
                << "pixel (" << x << ", " << y << ") size " << p.size << " sharpness " << p.sharpness << " offset "
                << p.xOffset << ", " << p.yOffset;
        }
    }
}

TEST(LacqueraShadowImage, EverySizeAndSharpnessMatchesTheStampedKernel)
{
    const std::vector<ShadowSpan> window = TestWindow();
    for (int size = -20; size <= 20; ++size) {
        for (int sharpness = 0; sharpness <= 20; ++sharpness) {
            const ShadowParams p = {150, sharpness, size, 5, 5, 0x203040};
            std::vector<uint32_t> pixels;
            int w = 0, h = 0;
            const bool built = lqa::BuildShadowImage(window, 30, p, pixels, w, h);
            Picture ref = ReferenceShadow(window, 30, p);
            // The reference decides which sizes must be refused, and a refused build has to leave
            // the pixel vector empty.
            if (ref.alpha.empty()) {
                EXPECT_FALSE(built) << "size " << size;
                EXPECT_TRUE(pixels.empty());
                continue;
            }
            ASSERT_TRUE(built) << "size " << size << " sharpness " << sharpness;
            ClearCovered(ref, window, p);
            ExpectPicture(pixels, w, h, ref, p);
            // A failed ASSERT inside ExpectPicture returns from that helper alone, so the loops
            // need this test to stop.
            if (HasFatalFailure())
                return;
        }
    }
}

TEST(LacqueraShadowImage, EveryOffsetClearsOnlyTheWindowsOwnPixels)
{
    const std::vector<ShadowSpan> window = TestWindow();
    // Size -10 gives a 10 x 6 picture whose sixteen erosion passes leave no shape: the result is
    // fully clear, yet the build must still succeed.
    for (int size : {-10, 0, 20}) {
        const ShadowParams base = {255, 6, size, 0, 0, 0xFFFFFF};
        // ReferenceShadow doesn't read the offsets, so one picture per size is built and then
        // copied for each of the 1681 offsets.
        const Picture shadow = ReferenceShadow(window, 30, base);
        for (int dy = -20; dy <= 20; ++dy) {
            for (int dx = -20; dx <= 20; ++dx) {
                ShadowParams p = base;
                p.xOffset = dx;
                p.yOffset = dy;
                std::vector<uint32_t> pixels;
                int w = 0, h = 0;
                ASSERT_TRUE(lqa::BuildShadowImage(window, 30, p, pixels, w, h));
                Picture ref = shadow;
                ClearCovered(ref, window, p);
                ExpectPicture(pixels, w, h, ref, p);
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

TEST(LacqueraShadowImage, HandWorkedSharpEdge)
{
    // Size 1, sharpness 0: the window grown by one pixel at full darkness (corners cut, as
    // they lie sqrt 2 away); the window itself, offset by -1, -1, stays clear.
    const std::vector<ShadowSpan> window(4, ShadowSpan{0, 3});
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(lqa::BuildShadowImage(window, 4, {100, 0, 1, -1, -1, 0}, pixels, w, h));
    // 4 + 2 x 1 pixels each way. The shape sits at 1 to 4, while the offset of -1 puts the cleared
    // window at 1 - (-1) = 2, so it covers 2 to 5.
    ASSERT_EQ(w, 6);
    ASSERT_EQ(h, 6);
    auto alpha = [&](int x, int y) { return int(pixels[size_t(y * w + x)] >> 24); };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(1, 0), 100);
    EXPECT_EQ(alpha(0, 1), 100);
    EXPECT_EQ(alpha(1, 1), 100);
    // One pixel right of the shape and one row above the cleared window, so the grown edge stays
    // visible here.
    EXPECT_EQ(alpha(5, 1), 100);
    EXPECT_EQ(alpha(0, 5), 0);
    EXPECT_EQ(alpha(2, 2), 0);
    EXPECT_EQ(alpha(5, 5), 0);
}

TEST(LacqueraShadowImage, ParametersAreClampedAndEmptyPicturesRefused)
{
    // Each argument lies outside its range and must come back at the nearest limit; the colour
    // passes through unchanged.
    const ShadowParams p = lqa::ClampShadowParams(300, 25, -30, 30, -30, 0x123456);
    EXPECT_EQ(p.darkness, 255);
    EXPECT_EQ(p.sharpness, 20);
    EXPECT_EQ(p.size, -20);
    EXPECT_EQ(p.xOffset, 20);
    EXPECT_EQ(p.yOffset, -20);
    EXPECT_EQ(p.colour, 0x123456u);
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    const std::vector<ShadowSpan> small(10, ShadowSpan{0, 9});
    EXPECT_FALSE(lqa::BuildShadowImage(small, 10, {150, 5, -5, 0, 0, 0}, pixels, w, h));  // 0 x 0
    EXPECT_FALSE(lqa::BuildShadowImage(small, 10, {150, 5, -20, 0, 0, 0}, pixels, w, h)); // negative
    // No rows at size 0 make a height of 0, refused even though the width is 10.
    EXPECT_FALSE(lqa::BuildShadowImage({}, 10, {150, 5, 0, 0, 0, 0}, pixels, w, h));
    EXPECT_TRUE(pixels.empty());
}

} // namespace
