// The xvidcore session of the encoder filter against the real library (natively, and under
// wine64 through the xvidcore bridge): frame rates, buffer bounds, key frames, bit rate, and
// the calls xvidcore would crash on.
#include <gtest/gtest.h>

#include <xvid.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "filters/video/mp4enc/XvidSession.h"
#include "tests/support/MediaPattern.h"

using namespace kv;

namespace {

struct RateCase {
    // In units of 100 ns, so a rate is 10^7 divided by this value.
    int64_t avgTimePerFrame;
    int frameRate;
};

TEST(Mp4FrameRate, WholeFramesPerSecondFromThePictureDuration)
{
    // Zero and negative durations give the default of 25. The two ends are covered as well: a
    // duration of 1 gives 10^7 frames per second, and the largest 64-bit value still gives 1.
    const RateCase cases[] = {
        {400000, 25}, {333667, 30}, {417083, 24}, {0, 25}, {-400000, 25}, {1, 10000000},
        {20000000, 1},  // 0.5 frames per second rounds up to 1
        {20000001, 1},  // would round to 0, which xvidcore divides by
        {30000000, 1}, {INT64_MAX, 1},
    };
    for (const RateCase &c : cases)
        EXPECT_EQ(c.frameRate, Mp4FrameRateFromAvgTime(c.avgTimePerFrame)) << c.avgTimePerFrame;
}

// Expected row length and buffer bound for one picture size; a bound of 0 means the size is
// refused.
struct SizeCase {
    int width, height;
    uint32_t stride;
    uint32_t maxFrame;
};

TEST(Mp4FrameBytes, BufferHoldsEveryMacroblockEscapeCodedPlusHeaders)
{
    // Rows are padded to 4 bytes and pictures to whole 16x16 macroblocks: a width of 17 needs 51
    // bytes, padded to 52, and two macroblocks, so 2 x 1536 + 4096 = 7168. The row length ignores
    // the height, hence 1920 for 640x0. The 200000 square would need 12500 x 12500 macroblocks,
    // about 240 billion bytes, more than 32 bits can hold.
    const SizeCase cases[] = {
        {16, 16, 48, 1536 + 4096},
        {17, 16, 52, 2 * 1536 + 4096},
        {1, 1, 4, 1536 + 4096},
        {320, 240, 960, 300 * 1536 + 4096},
        {640, 480, 1920, 1200 * 1536 + 4096},
        {0, 480, 0, 0},
        {640, 0, 1920, 0},
        {-640, 480, 0, 0},
        {200000, 200000, 600000, 0},  // past 1 GiB
    };
    for (const SizeCase &c : cases) {
        EXPECT_EQ(c.stride, Mp4Bgr24Stride(c.width)) << c.width;
        EXPECT_EQ(c.maxFrame, Mp4MaxFrameBytes(c.width, c.height)) << c.width << "x" << c.height;
    }
    // Always above the raw picture: noisy pictures compress to more than they hold.
    EXPECT_GT(Mp4MaxFrameBytes(640, 480), Mp4Bgr24Stride(640) * 480u);
}

// The seed is advanced through the pointer, so successive calls give different pictures while the
// whole series stays repeatable.
std::vector<uint8_t> Noise(int width, int height, uint32_t *seed)
{
    std::vector<uint8_t> bits(size_t(Mp4Bgr24Stride(width)) * size_t(height));
    for (uint8_t &b : bits) {
        *seed = *seed * 1103515245u + 12345u;
        b = uint8_t(*seed >> 16);
    }
    return bits;
}

TEST(XvidSession, WithoutAnInstanceEncodeAndDestroyFailSafely)
{
    CXvidSession session;
    std::vector<uint8_t> picture(size_t(Mp4Bgr24Stride(16)) * 16, 128);
    std::vector<uint8_t> out(Mp4MaxFrameBytes(16, 16));
    Mp4EncodedFrame frame;
    EXPECT_FALSE(session.IsOpen());
    // Arguments are valid here, with a row length of 48 and a full-size buffer, so the missing
    // instance is the one reason left for the failure.
    EXPECT_EQ(XVID_ERR_FAIL, session.Encode(picture.data(), 48, out.data(), uint32_t(out.size()), &frame));
    // Called twice to show that destroying is harmless both without an instance and after an
    // earlier call.
    session.Destroy();
    session.Destroy();

    // A size xvidcore refuses leaves no instance behind, and encoding still fails cleanly.
    EXPECT_LT(session.Create(16, -16, kMp4DefaultBitrate, 25), 0);
    EXPECT_FALSE(session.IsOpen());
    EXPECT_EQ(XVID_ERR_FAIL, session.Encode(picture.data(), 48, out.data(), uint32_t(out.size()), &frame));
}

TEST(XvidSession, FrameRateBelowOneIsRefusedBeforeXvidcore)
{
    CXvidSession session;
    EXPECT_EQ(XVID_ERR_FAIL, session.Create(64, 64, kMp4DefaultBitrate, 0));
    EXPECT_EQ(XVID_ERR_FAIL, session.Create(64, 64, kMp4DefaultBitrate, -25));
    EXPECT_FALSE(session.IsOpen());
    // The same object can be opened after a refusal, and 1 is the lowest rate accepted.
    ASSERT_EQ(0, session.Create(64, 64, kMp4DefaultBitrate, 1));
    EXPECT_TRUE(session.IsOpen());
}

TEST(XvidSession, NoisyPicturesOutgrowTheRawSizeButNeverTheBuffer)
{
    const int w = 16, h = 16;
    const uint32_t raw = Mp4Bgr24Stride(w) * h;
    const uint32_t capacity = Mp4MaxFrameBytes(w, h);
    CXvidSession session;
    ASSERT_EQ(0, session.Create(w, h, kMp4DefaultBitrate, 25));

    // A buffer of the raw size is refused before xvidcore could write past it.
    std::vector<uint8_t> out(capacity + 64, 0xA5);
    uint32_t seed = 7;
    std::vector<uint8_t> picture = Noise(w, h, &seed);
    Mp4EncodedFrame frame;
    // The raw size is 768 bytes and the required bound 5632, so the call is refused by the
    // capacity given, although the vector itself is larger.
    EXPECT_EQ(XVID_ERR_FAIL, session.Encode(picture.data(), int(Mp4Bgr24Stride(w)), out.data(), raw, &frame));

    int largest = 0;
    for (int f = 0; f < 60; ++f) {
        // Fresh noise for each frame, so that prediction from the previous picture finds nothing
        // to save.
        picture = Noise(w, h, &seed);
        const int n = session.Encode(picture.data(), int(Mp4Bgr24Stride(w)), out.data(), capacity, &frame);
        ASSERT_GT(n, 0) << "frame " << f;
        // The length is reported twice, as the return value and in the frame, and the two must
        // agree.
        EXPECT_EQ(n, frame.length);
        EXPECT_LE(uint32_t(n), capacity);
        largest = std::max(largest, n);
    }
    EXPECT_GT(uint32_t(largest), raw) << "noise should compress to more than the raw picture";
    for (uint32_t i = capacity; i < out.size(); ++i)
        ASSERT_EQ(0xA5, out[i]) << "written past the buffer at " << i;
}

TEST(XvidSession, PatternKeyFramesAtStartAndEveryThirtyAtAboutTheBitRate)
{
    // 75 frames at 25 per second are three seconds, so key frames are due beyond the first one.
    const int w = 320, h = 240, frames = 75, rate = 25, bitrate = 400000;
    CXvidSession session;
    ASSERT_EQ(0, session.Create(w, h, bitrate, rate));
    std::vector<uint8_t> out(Mp4MaxFrameBytes(w, h));
    int64_t total = 0;
    // Starting at -1 keeps the distance check meaningful even if frame 0 were not a key frame.
    int lastKey = -1;
    for (int f = 0; f < frames; ++f) {
        std::vector<uint8_t> picture = kvtest::MakeBgr24Frame(f, w, h);
        Mp4EncodedFrame frame;
        const int n = session.Encode(picture.data(), int(Mp4Bgr24Stride(w)), out.data(), uint32_t(out.size()), &frame);
        ASSERT_GT(n, 0) << "frame " << f;
        if (f == 0) {
            EXPECT_TRUE(frame.keyFrame);
        }
        if (frame.keyFrame)
            lastKey = f;
        EXPECT_LE(f - lastKey, 30) << "no key frame for more than 30 frames at " << f;
        total += n;
    }
    // 150000 bytes over 75 frames are 150000 x 8 x 25 / 75 = 400000 bits per second, exactly the
    // target. The band below runs from 160000 to 800000.
    const double achieved = double(total) * 8.0 * rate / frames;
    EXPECT_GT(achieved, bitrate * 0.4);
    EXPECT_LT(achieved, bitrate * 2.0);
}

}  // namespace
