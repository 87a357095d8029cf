// Spatial resampling, explicit scaling, the reference-frame control and the noise reduction
// through the whole encoder, each stream decoded by ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

#include "codecs/vp6/Vp6EncoderLife.h"
#include "codecs/vp6/Vp6FrameLevel.h"
#include "codecs/vp6/Vp6Settings.h"
#include "codecs/vp6/Vp6SourceFrame.h"
#include "tests/codecs/vp6/Vp6TestEncoder.h"
#include "tests/codecs/vp6/Vp6TestPicture.h"
#include "tests/support/TestScratch.h"

namespace kvtest {
namespace {

const int kW = 320, kH = 240, kRate = 30;

struct Coded {
    std::vector<Vp6FlvFrame> frames;
    std::vector<Vp6Picture> reconstructions;
    std::vector<std::pair<int, int>> sizes;
    std::vector<size_t> sourceIndex;
};

class Vp6Resample : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scratch.Ok()) << m_scratch.Error();
        Vp6TestSettings(&m_settings, m_scratch.Path(), kW, kH, kRate);
        m_pictures = MakeFfmpegPictures(kW, kH, 30, m_scratch.Path());
        ASSERT_EQ(m_pictures.size(), 30u);
    }
    void TearDown() override { Vp6ReleaseStatisticsPath(&m_settings); }

    // Codes the pictures; `before` may send controls ahead of picture i.
    void Run(Coded *c, const std::function<void(Vp6Encoder *, size_t)> &before = nullptr)
    {
        Vp6Encoder *e = nullptr;
        ASSERT_EQ(Vp6EncoderCreate(&e, &m_settings), 0);
        std::vector<uint8_t> out(1 << 20);
        for (size_t i = 0; i < m_pictures.size(); ++i) {
            if (before)
                before(e, i);
            const Vp6InputPlanes in = Vp6PlanesOf(m_pictures[i]);
            int key = 0;
            const uint32_t n = Vp6EncoderCompressFrame(e, &in, out.data(), uint32_t(out.size()), &key);
            if (n == 0)
                continue;
            Vp6FlvFrame frame;
            frame.key = key != 0;
            frame.bytes.assign(out.begin(), out.begin() + n);
            if (!c->sizes.empty() && c->sizes.back() != std::make_pair(e->width, e->height)) {
                EXPECT_TRUE(frame.key) << "coded size changed on inter frame " << c->frames.size();
            }
            c->frames.push_back(frame);
            c->sizes.emplace_back(e->width, e->height);
            c->reconstructions.push_back(Vp6PictureOf(e->lastFrame));
            c->sourceIndex.push_back(i);
        }
        Vp6EncoderDestroy(&e);
    }

    // ffmpeg decodes every frame at its coded size to the encoder's reconstruction, and the
    // stream scaled back to the picture size stays close to the source.
    void ExpectDecodes(const Coded &c, const std::string &name, double minPsnr)
    {
        const std::string flv = m_scratch.File(name);
        ASSERT_TRUE(WriteVp6Flv(flv, c.frames, kW, kH));
        std::vector<Vp6Picture> decoded;
        std::string error;
        ASSERT_TRUE(DecodeVp6FlvSized(flv, c.sizes, &decoded, &error)) << error;
        for (size_t i = 0; i < decoded.size(); ++i)
            ASSERT_EQ(DescribeDifference(decoded[i], c.reconstructions[i]), "") << name << " frame " << i;
        ASSERT_TRUE(DecodeVp6FlvSized(flv, c.sizes, &decoded, &error, {kW, kH})) << error;
        for (size_t i = 0; i < decoded.size(); ++i)
            EXPECT_GT(LumaPsnr(decoded[i], m_pictures[c.sourceIndex[i]]), minPsnr) << name << " frame " << i;
    }

    const CScratchDir m_scratch = ScratchForCurrentTest();
    Vp6Settings m_settings;
    std::vector<Vp6Picture> m_pictures;
};

// A starved rate starts at a reduced size (80 kbit/s at 320x240: 3/5 x 4/5, 192x192); key
// frames with the buffer well filled step back towards the full size, one level each.
TEST_F(Vp6Resample, StarvedRateCodesSmallerPicturesAndGrowsOnKeyFrames)
{
    m_settings.TargetBitRate = 80;
    m_settings.AllowSpatialResampling = 1;
    Coded c;
    Run(&c, [](Vp6Encoder *e, size_t i) {
        if (i == 10 || i == 20)
            Vp6EncoderControl(e, 0, 0);
    });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(c.frames.size(), 30u);
    EXPECT_EQ(c.sizes[0], std::make_pair(192, 192));
    EXPECT_EQ(c.sizes[10], std::make_pair(256, 192));  // 4/5 x 4/5
    EXPECT_EQ(c.sizes[20], std::make_pair(256, 240));  // 4/5 x 1
    std::set<std::pair<int, int>> distinct(c.sizes.begin(), c.sizes.end());
    EXPECT_EQ(distinct.size(), 3u);
    ExpectDecodes(c, "resampled.flv", 22.0);
}

// An explicit scaling of 1/2 x 3/5 takes effect at once on a key frame and stays.
TEST_F(Vp6Resample, ExplicitScalingStartsAKeyFrameAtTheScaledSize)
{
    m_settings.TargetBitRate = 400;
    Coded c;
    Run(&c, [](Vp6Encoder *e, size_t i) {
        if (i == 5) {
            EXPECT_EQ(Vp6EncoderSetScaling(e, "1 2 0 5"), -1);
            EXPECT_EQ(Vp6EncoderSetScaling(e, "1 2 3"), -1);
            EXPECT_EQ(Vp6EncoderSetScaling(e, "1 2 3 5"), 0);
        }
    });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(c.frames.size(), 30u);
    for (size_t i = 0; i < c.frames.size(); ++i) {
        EXPECT_EQ(c.frames[i].key, i == 0 || i == 5) << i;
        EXPECT_EQ(c.sizes[i], i < 5 ? std::make_pair(320, 240) : std::make_pair(160, 144)) << i;
    }
    ExpectDecodes(c, "explicit.flv", 22.0);
}

// A picture taken as the references (at the coded size, here scaled to it) makes the next
// inter frame of that picture nearly free.
TEST_F(Vp6Resample, ReferencePictureIsScaledToTheCodedSize)
{
    m_settings.TargetBitRate = 400;
    Vp6Encoder *e = nullptr;
    ASSERT_EQ(Vp6EncoderCreate(&e, &m_settings), 0);
    ASSERT_EQ(Vp6EncoderSetScaling(e, "4 5 4 5"), 0);
    std::vector<uint8_t> out(1 << 20);
    int key = 0;
    Vp6InputPlanes in = Vp6PlanesOf(m_pictures[0]);
    ASSERT_GT(Vp6EncoderCompressFrame(e, &in, out.data(), uint32_t(out.size()), &key), 0u);
    EXPECT_EQ(e->width, 256);
    EXPECT_EQ(e->height, 192);
    in = Vp6PlanesOf(m_pictures[29]);
    const uint32_t plain = Vp6EncoderCompressFrame(e, &in, out.data(), uint32_t(out.size()), &key);
    ASSERT_EQ(Vp6EncoderSetReferenceFrame(e, &in), 0);
    const uint32_t referenced = Vp6EncoderCompressFrame(e, &in, out.data(), uint32_t(out.size()), &key);
    EXPECT_EQ(key, 0);
    EXPECT_LT(referenced * 4, plain) << plain << " bytes without, " << referenced << " with the reference";
    Vp6EncoderDestroy(&e);
}

// Noise reduction on a noisy still scene: the coded frames come closer to the clean picture
// than without it, and the stream still decodes to the reconstruction.
TEST_F(Vp6Resample, NoiseReductionBringsANoisyStillSceneCloser)
{
    const Vp6Picture clean = m_pictures[0];
    uint32_t seed = 7;
    for (Vp6Picture &p : m_pictures) {
        p = clean;
        for (uint8_t &s : p.y) {
            seed = seed * 1103515245u + 12345u;
            const int noise = int((seed >> 16) % 9) - 4;
            s = uint8_t(std::min(255, std::max(0, s + noise)));
        }
    }
    m_settings.TargetBitRate = 2000;
    double psnr[2] = {0, 0};
    for (int level : {0, 3}) {
        m_settings.NoiseSensitivity = level;
        Coded c;
        Run(&c);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(c.frames.size(), 30u);
        for (size_t i = 10; i < c.frames.size(); ++i)
            psnr[level != 0] += LumaPsnr(c.reconstructions[i], clean) / 20.0;
        if (level)
            ExpectDecodes(c, "denoised.flv", 30.0);
    }
    EXPECT_GT(psnr[1], psnr[0] + 1.0) << "without " << psnr[0] << " dB, with " << psnr[1] << " dB";
}

}  // namespace
}  // namespace kvtest
