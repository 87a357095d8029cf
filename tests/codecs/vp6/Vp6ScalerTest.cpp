// The frame scaler's band kernels and general path, and the noise reduction, on small
// planes held in exactly sized buffers (reads or writes past them are caught by the
// sanitisers).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codecs/vp6/Vp6Encoder.h"
#include "codecs/vp6/kernels/Vp6Denoise.h"
#include "codecs/vp6/kernels/Vp6Scaler.h"

namespace {

struct Plane {
    int width, height;
    std::vector<uint8_t> data;
    Plane(int w, int h) : width(w), height(h), data(size_t(w) * h) {}
    uint8_t &at(int x, int y) { return data[size_t(y) * width + x]; }
};

Plane Random(int w, int h, uint32_t seed)
{
    Plane p(w, h);
    std::mt19937 random(seed);
    for (uint8_t &s : p.data)
        s = uint8_t(random());
    return p;
}

class Vp6Scaler : public ::testing::Test {
protected:
    void SetUp() override { Vp6GlobalInit(); }
    Plane Scale(const Plane &src, int dw, int dh, uint32_t hs, uint32_t hr, uint32_t vs, uint32_t vr, int workRows = 11)
    {
        Plane dst(dw, dh);
        std::vector<uint8_t> work(Vp6ScaleWorkSize(dw, workRows));
        Vp6Scale2D(src.data.data(), src.width, uint32_t(src.width), uint32_t(src.height), dst.data.data(), dw,
                   uint32_t(dw), uint32_t(dh), work.data(), workRows, hs, hr, vs, vr, 0);
        return dst;
    }
};

// Five samples a..e make a; (3b+c+2)>>2; (c+d+1)>>1; (d+3e+2)>>2 across and down alike.
TEST_F(Vp6Scaler, FourFifthsKernelsWeighNeighbours)
{
    const uint8_t row[5] = {10, 20, 60, 100, 201};
    uint8_t out[4];
    Vp6HorizontalLine5to4C(row, 5, out, 4);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{10, 30, 80, 176}));
    uint8_t down[4];
    Vp6VerticalBand5to4C(row, 1, down, 1, 1);
    EXPECT_EQ(std::vector<uint8_t>(down, down + 4), std::vector<uint8_t>(out, out + 4));
    Vp6HorizontalLine5to3C(row, 5, out, 3);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], (85 * 20 + 171 * 60 + 128) >> 8);
    EXPECT_EQ(out[2], (171 * 100 + 85 * 201 + 128) >> 8);
}

// 176 samples at 4/5 give 141 columns; the destination of 144 repeats column 139 from 140 on,
// as the last column comes from a group that reaches past the row.
TEST_F(Vp6Scaler, LevelTwoRowPadsFromColumn139)
{
    const Plane src = Random(176, 16, 1);
    std::vector<uint8_t> y(144 * 16), u(72 * 8), v(72 * 8);
    Vp6FrameBuffer dst = {144, 16, 144, 72, 8, 72, y.data(), u.data(), v.data(), nullptr, 0, 0};
    const Plane cu = Random(88, 8, 2), cv = Random(88, 8, 3);
    const Vp6ScaleSource s = {176, 16, 176, 88, 8, 88, src.data.data(), cu.data.data(), cv.data.data()};
    std::vector<uint8_t> work(Vp6ScaleWorkSize(144, 11));
    Vp6ScaleFrame(&s, &dst, work.data(), 11, 5, 4, 1, 1, 0);
    for (int r = 0; r < 16; ++r) {
        const uint8_t *row = &y[size_t(r) * 144];
        uint8_t expected[4];
        Vp6HorizontalLine5to4C(&src.data[size_t(r) * 176], 176, expected, 4);
        EXPECT_EQ(row[0], expected[0]);
        for (int x = 140; x < 144; ++x)
            EXPECT_EQ(row[x], row[139]) << r << "," << x;
    }
}

// 1/1 both ways takes the general path and reproduces the plane; a zero scale does too.
TEST_F(Vp6Scaler, UnitRatioAndZeroScaleReproduceThePlane)
{
    const Plane src = Random(37, 23, 4);
    EXPECT_EQ(Scale(src, 37, 23, 1, 1, 1, 1).data, src.data);
    EXPECT_EQ(Scale(src, 37, 23, 0, 3, 7, 0).data, src.data);
}

// 1/2 down without the interlaced flag: row 0 filters row 0 with itself above, row n takes
// rows 2n-1, 2n and 2n+1.
TEST_F(Vp6Scaler, HalfHeightFiltersThreeRows)
{
    const Plane src = Random(20, 10, 5);
    Plane dst = Scale(src, 10, 5, 2, 1, 2, 1);
    Plane s = src;
    for (int n = 0; n < 5; ++n)
        for (int x = 0; x < 10; ++x) {
            const int above = n ? s.at(2 * x, 2 * n - 1) : s.at(2 * x, 0);
            const int expected = (3 * (above + s.at(2 * x, 2 * n + 1)) + 10 * s.at(2 * x, 2 * n) + 8) >> 4;
            ASSERT_EQ(dst.at(x, n), expected) << x << "," << n;
        }
}

// A bottom-up source (negative pitch) is read in picture order; the last band, reaching past
// the picture, repeats its last row.
TEST_F(Vp6Scaler, BottomUpSourceAndShortLastBand)
{
    const Plane top = Random(10, 7, 6);
    Plane bottomUp(10, 7);
    for (int r = 0; r < 7; ++r)
        std::copy(top.data.begin() + r * 10, top.data.begin() + r * 10 + 10, bottomUp.data.begin() + (6 - r) * 10);
    const Plane expected = Scale(top, 8, 6, 5, 4, 5, 4);
    Plane dst(8, 6);
    std::vector<uint8_t> work(Vp6ScaleWorkSize(8, 11));
    Vp6Scale2D(&bottomUp.data[6 * 10], -10, 10, 7, dst.data.data(), 8, 8, 6, work.data(), 11, 5, 4, 5, 4, 0);
    EXPECT_EQ(dst.data, expected.data);
    // Rows 5..9 of the second band are rows 5, 6, 6, 6, 6: destination row 5 = (3*r6 + r6 + 2) >> 2.
    Plane t = top;
    uint8_t row6[8];
    Vp6HorizontalLine5to4C(&t.data[60], 10, row6, 8);
    uint8_t row5[8];
    Vp6HorizontalLine5to4C(&t.data[50], 10, row5, 8);
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(dst.at(x, 4), row5[x]);
        EXPECT_EQ(dst.at(x, 5), (3 * row6[x] + row6[x] + 2) >> 2);
    }
}

// Any other ratio resamples linearly: a ramp stays a ramp at the new spacing.
TEST_F(Vp6Scaler, GeneralRatioResamplesARampLinearly)
{
    Plane ramp(70, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 70; ++x)
            ramp.at(x, y) = uint8_t(2 * x + 3 * y);
    Plane dst = Scale(ramp, 49, 21, 10, 7, 10, 7);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 48; ++x) {
            const double expected = 2.0 * x * 10 / 7 + 3.0 * y * 10 / 7;
            ASSERT_NEAR(dst.at(x, y), expected, 1.0) << x << "," << y;
        }
}

// The noise reduction leaves a still picture as it is, and its first frame after a reset
// passes unchanged; a sample that jumps far is kept, a small flicker is smoothed.
TEST(Vp6Denoise, StillPicturesPassAndFlickerIsSmoothed)
{
    Vp6Denoiser d = {};
    ASSERT_EQ(Vp6DenoiserInit(&d, 64), 1);
    const Plane still = Random(64, 1, 8);
    std::vector<uint8_t> out(64);
    for (int frame = 0; frame < 9; ++frame) {
        Vp6DenoiseRunC(&d, still.data.data(), out.data(), 0, 64, 3);
        ++d.frameCount;
        ASSERT_EQ(out, still.data) << frame;
    }
    d.frameCount = 0;
    const Plane other = Random(64, 1, 9);
    Vp6DenoiseRunC(&d, other.data.data(), out.data(), 0, 64, 3);
    EXPECT_EQ(out, other.data);
    ++d.frameCount;
    std::vector<uint8_t> flat(64, 100), in = flat;
    d.frameCount = 0;
    Vp6DenoiseRunC(&d, flat.data(), out.data(), 0, 64, 3);
    d.frameCount = 1;
    in[0] = 102;   // small: pulled towards 100
    in[1] = 200;   // far: kept
    Vp6DenoiseRunC(&d, in.data(), out.data(), 0, 64, 3);
    // 102 among six 100s of equal weight: the rounded mean 100.3 truncated by the reciprocal.
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[1], 200);
    Vp6DenoiserFree(&d);
}

}  // namespace
