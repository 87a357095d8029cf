// Top-down and 32-bit source pictures brought into the picture path's bottom-up 24-bit rows.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "filters/video/picture/PictureGeometry.h"
#include "filters/video/picture/PictureUnpack.h"

namespace {

// The colour of pixel (x, y) as seen, y counted from the top: every byte tells where it is.
uint8_t Blue(int x, int y) { return uint8_t(10 * y + x); }
// The three channels use separate ranges: with the sizes tested here, 10 * y + x is at most 32,
// giving 0 to 32, 100 to 132 and 200 to 232. A swapped channel, row or column therefore changes
// the value, provided x stays below 10.
uint8_t Green(int x, int y) { return uint8_t(100 + 10 * y + x); }
uint8_t Red(int x, int y) { return uint8_t(200 + 10 * y + x); }

// A source picture stored the way its layout says, padding bytes 0xEE.
std::vector<uint8_t> StoredPicture(int width, int height, int bits, bool topDown)
{
    const int bytes = bits / 8;
    // Rows are rounded up to whole 32-bit units: 3 pixels of 24 bits are 72 bits, which take 3
    // units or 12 bytes, 3 of them padding.
    const int stride = ((width * bits + 31) / 32) * 4;
    std::vector<uint8_t> data(size_t(stride) * height, 0xEE);
    for (int y = 0; y < height; ++y) {
        // For bottom-up storage the top line, y = 0, goes into the last row in memory.
        const int row = topDown ? y : height - 1 - y;
        for (int x = 0; x < width; ++x) {
            uint8_t *p = &data[size_t(row) * stride + size_t(x) * bytes];
            p[0] = Blue(x, y);
            p[1] = Green(x, y);
            p[2] = Red(x, y);
            // The fourth byte has to disappear in the 24-bit result; if it were copied, the
            // following pixels would be shifted.
            if (bytes == 4)
                p[3] = 0x77;
        }
    }
    return data;
}

TEST(PictureUnpack, EveryLayoutGivesTheBottomUpPictureAsSeen)
{
    struct Case {
        const char *name;
        int width, height, bits;
        bool topDown;
    } cases[] = {
        {"24-bit top-down, padded rows", 3, 4, 24, true},
        {"32-bit bottom-up", 3, 2, 32, false},
        {"32-bit top-down", 5, 3, 32, true},
        {"24-bit bottom-up", 2, 2, 24, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The sign of the stored height carries the row order: negative means top-down, and the
        // layout reports the positive height.
        const int32_t storedHeight = c.topDown ? -c.height : c.height;
        kv::SourceLayout layout;
        ASSERT_TRUE(kv::SourceLayoutOf(c.width, storedHeight, c.bits, &layout));
        EXPECT_EQ(c.height, layout.height);
        EXPECT_EQ(c.topDown, layout.topDown);
        EXPECT_EQ(c.bits == 24 && !c.topDown, kv::IsPictureLayout(layout));
        const std::vector<uint8_t> src = StoredPicture(c.width, c.height, c.bits, c.topDown);
        // This has to hold before unpacking, since UnpackToPicture gets no source size.
        ASSERT_EQ(src.size(), kv::SourceImageSize(layout));

        const int stride = kv::PictureStride(c.width);
        // The 0x55 fill proves that padding is written as zero rather than skipped. Width 3 has 3
        // padding bytes per row, width 2 has 2 and width 5 has 1.
        std::vector<uint8_t> out(kv::PictureImageSize(c.width, c.height), 0x55);
        kv::UnpackToPicture(src.data(), layout, out.data());
        for (int row = 0; row < c.height; ++row) {
            const int y = c.height - 1 - row;  // the first row in memory is the bottom one
            for (int x = 0; x < c.width; ++x) {
                const uint8_t *p = &out[size_t(row) * stride + size_t(x) * 3];
                EXPECT_EQ(Blue(x, y), p[0]);
                EXPECT_EQ(Green(x, y), p[1]);
                EXPECT_EQ(Red(x, y), p[2]);
            }
            for (int pad = c.width * 3; pad < stride; ++pad)
                EXPECT_EQ(0, out[size_t(row) * stride + pad]) << "padding of row " << row;
        }
    }
}

TEST(PictureUnpack, LayoutsTheResizerCannotTakeAreRefused)
{
    // Covers zero sides, depths other than 24 and 32, sides one past 16384 in either row order,
    // and a negative width. INT32_MIN is listed because its negation does not fit in 32 bits.
    struct Case {
        int32_t width, height;
        int bits;
    } refused[] = {{0, 10, 24},  {10, 0, 24},          {10, 10, 16},   {10, 10, 8},
                   {16385, 2, 24}, {2, -16385, 32}, {2, INT32_MIN, 24}, {-4, 4, 32}};
    for (const Case &c : refused) {
        // The sevens are a marker: a refused call must leave the caller's width as it was.
        kv::SourceLayout layout{7, 7, 24, false};
        EXPECT_FALSE(kv::SourceLayoutOf(c.width, c.height, c.bits, &layout)) << c.width << "x" << c.height;
        EXPECT_EQ(7, layout.width);
    }
    kv::SourceLayout largest;
    // Exactly 16384 on both sides is still accepted, top-down included.
    ASSERT_TRUE(kv::SourceLayoutOf(16384, -16384, 32, &largest));
    EXPECT_EQ(16384 * 4, kv::SourceStride(largest));
}

}  // namespace
