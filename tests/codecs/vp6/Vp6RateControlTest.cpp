// The whole encoder from its settings record: one-pass and two-pass rate control on ffmpeg's
// test pattern, decimation, drops, requested key frames, and the statistics files, with every
// stream decoded by ffmpeg and compared with the encoder's reconstruction.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "codecs/vp6/Vp6EncoderLife.h"
#include "codecs/vp6/Vp6FrameLevel.h"
#include "codecs/vp6/Vp6Settings.h"
#include "codecs/vp6/Vp6StatisticsFolder.h"
#include "tests/codecs/vp6/Vp6TestEncoder.h"
#include "tests/codecs/vp6/Vp6TestPicture.h"
#include "tests/support/TestScratch.h"

namespace kvtest {
namespace {

// Pictures and rates: the sanitised tree codes 320x240 at half the rates of 640x480, where one
// pass keeps within 15% (the smaller picture's rate control is coarser; 10% at full size).
const int kScale = kVp6ShortStreams ? 2 : 1;
const int kW = 640 / kScale, kH = 480 / kScale, kRate = 30;
const int kFrames = 150;
const double kOnePassTolerance = kVp6ShortStreams ? 0.15 : 0.10;

int Kbits(int atFullSize)
{
    return atFullSize / kScale;
}

struct RunResult {
    std::vector<uint32_t> sizes;  // bytes per input picture (0: skipped)
    std::vector<int> keys;
    std::vector<Vp6FlvFrame> frames;
    std::vector<Vp6Picture> reconstructions;
    std::vector<size_t> sourceIndex;  // input picture of each coded frame
};

class Vp6RateControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scratch.Ok()) << m_scratch.Error();
        Vp6TestSettings(&m_settings, m_scratch.Path(), kW, kH, kRate);
    }
    void TearDown() override { Vp6ReleaseStatisticsPath(&m_settings); }

    const std::vector<Vp6Picture> &Pictures(int count)
    {
        if (int(m_pictures.size()) < count)
            m_pictures = MakeFfmpegPictures(kW, kH, count, m_scratch.Path());
        return m_pictures;
    }

    // Codes the pictures with one encoder made from the settings.
    void Run(const std::vector<Vp6Picture> &pictures, size_t count, RunResult *r,
             const std::function<void(Vp6Encoder *, size_t)> &before = nullptr)
    {
        Vp6Encoder *e = nullptr;
        ASSERT_EQ(Vp6EncoderCreate(&e, &m_settings), 0);
        std::vector<uint8_t> out(2 << 20);
        for (size_t i = 0; i < count; ++i) {
            if (before)
                before(e, i);
            const Vp6InputPlanes in = Vp6PlanesOf(pictures[i]);
            int key = 0;
            const uint32_t n = Vp6EncoderCompressFrame(e, &in, out.data(), uint32_t(out.size()), &key);
            r->sizes.push_back(n);
            r->keys.push_back(key);
            if (n == 0)
                continue;
            Vp6FlvFrame frame;
            frame.key = key != 0;
            frame.bytes.assign(out.begin(), out.begin() + n);
            r->frames.push_back(frame);
            r->reconstructions.push_back(Vp6PictureOf(e->lastFrame));
            r->sourceIndex.push_back(i);
        }
        Vp6EncoderDestroy(&e);
        EXPECT_EQ(e, nullptr);
    }

    // ffmpeg decodes every coded frame; with `exact`, each equals the reconstruction.
    void ExpectDecodes(const RunResult &r, const std::string &name, bool exact = true)
    {
        const std::string flv = m_scratch.File(name);
        ASSERT_TRUE(WriteVp6Flv(flv, r.frames, kW, kH));
        std::vector<Vp6Picture> decoded;
        std::string error;
        ASSERT_TRUE(DecodeVp6Flv(flv, kW, kH, &decoded, &error)) << error;
        ASSERT_EQ(decoded.size(), r.reconstructions.size());
        for (size_t i = 0; i < decoded.size(); ++i) {
            if (exact) {
                ASSERT_EQ(DescribeDifference(decoded[i], r.reconstructions[i]), "") << name << " frame " << i;
            } else {
                ASSERT_GT(LumaPsnr(decoded[i], r.reconstructions[i]), 45.0) << name << " frame " << i;
            }
        }
    }

    double Psnr(const RunResult &r, const std::vector<Vp6Picture> &pictures)
    {
        double sum = 0;
        for (size_t i = 0; i < r.reconstructions.size(); ++i)
            sum += LumaPsnr(r.reconstructions[i], pictures[r.sourceIndex[i]]);
        return r.reconstructions.empty() ? 0 : sum / double(r.reconstructions.size());
    }

    // 600 kbit/s from a buffer at its optimal level, aiming at the whole target.
    void TwoPassSettings()
    {
        m_settings.StartingBufferLevel = m_settings.OptimalBufferLevel;
        m_settings.UnderShootPct = 100;
        m_settings.TargetBitRate = Kbits(600);
    }

    // A first pass (Mode 3) and the second pass (Mode 4) that reads its statistics.
    void RunTwoPasses(const std::vector<Vp6Picture> &pictures, RunResult *second)
    {
        m_settings.Mode = 3;
        RunResult first;
        Run(pictures, pictures.size(), &first);
        m_settings.Mode = 4;
        Run(pictures, pictures.size(), second);
    }

    // Bits per second over the whole clip: what a second pass plans its sections for.
    static double ClipRate(const RunResult &r)
    {
        uint64_t bytes = 0;
        for (uint32_t n : r.sizes)
            bytes += n;
        return double(bytes) * 8.0 * kRate / double(r.sizes.size());
    }

    // Bits per second over the pictures after the first second.
    static double RateAfterFirstSecond(const RunResult &r)
    {
        uint64_t bytes = 0;
        for (size_t i = kRate; i < r.sizes.size(); ++i)
            bytes += r.sizes[i];
        return double(bytes) * 8.0 * kRate / double(r.sizes.size() - kRate);
    }

    // The encoder's own statistics folder below a local application data folder of the
    // test's own; empty when it cannot be made.
    std::string OwnFolder()
    {
        char folder[512];
        if (setenv("LOCALAPPDATA", m_scratch.File("local").c_str(), 1) != 0 ||
            !Vp6StatisticsFolder(folder, sizeof(folder)))
            return "";
        return folder;
    }

    const CScratchDir m_scratch = ScratchForCurrentTest();
    Vp6Settings m_settings;
    std::vector<Vp6Picture> m_pictures;
};

// One pass at 300 and 800 kbit/s stays within 10% of the target after the first second.
TEST_F(Vp6RateControl, OnePassMeetsTheTarget)
{
    const std::vector<Vp6Picture> &pictures = Pictures(kFrames);
    ASSERT_EQ(pictures.size(), size_t(kFrames));
    // The buffer starts at its optimal level: below it the model deliberately undershoots to
    // fill it.
    m_settings.StartingBufferLevel = m_settings.OptimalBufferLevel;
    for (int full : {300, 800}) {
        const int kbits = Kbits(full);
        m_settings.TargetBitRate = kbits;
        RunResult r;
        Run(pictures, pictures.size(), &r);
        ASSERT_FALSE(HasFatalFailure());
        const double rate = RateAfterFirstSecond(r);
        EXPECT_NEAR(rate, kbits * 1024.0, kbits * 1024.0 * kOnePassTolerance) << kbits << " kbit/s";
        EXPECT_EQ(r.keys[0], 1);
        EXPECT_GT(Psnr(r, pictures), full == 300 ? 28.0 : 32.0) << kbits;
        ExpectDecodes(r, "onepass-" + std::to_string(kbits) + ".flv");
    }
}

// Decimation 2 codes the first of every three pictures; a key request through control 0
// gives a key frame at once; a picture of a new size starts a key frame at that size.
TEST_F(Vp6RateControl, DecimationKeyRequestsAndSizeChanges)
{
    const std::vector<Vp6Picture> &pictures = Pictures(12);
    RunResult r;
    Run(pictures, 12, &r, [](Vp6Encoder *e, size_t i) {
        if (i == 0)
            e->decimation = 2;
        if (i == 6)
            Vp6EncoderControl(e, 0, 0);
    });
    ASSERT_FALSE(HasFatalFailure());
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(r.sizes[i] > 0, i % 3 == 0) << "picture " << i;
        EXPECT_EQ(r.keys[i], i == 0 || i == 6 ? 1 : 0) << "picture " << i;
    }
    ExpectDecodes(r, "decimated.flv");

    Vp6Encoder *e = nullptr;
    ASSERT_EQ(Vp6EncoderCreate(&e, &m_settings), 0);
    std::vector<uint8_t> out(1 << 20);
    int key = 0;
    Vp6InputPlanes in = Vp6PlanesOf(pictures[0]);
    EXPECT_GT(Vp6EncoderCompressFrame(e, &in, out.data(), uint32_t(out.size()), &key), 0u);
    EXPECT_GT(Vp6EncoderCompressFrame(e, &in, out.data(), uint32_t(out.size()), &key), 0u);
    EXPECT_EQ(key, 0);
    in.width = kW / 2;
    in.height = kH / 2;
    EXPECT_GT(Vp6EncoderCompressFrame(e, &in, out.data(), uint32_t(out.size()), &key), 0u);
    EXPECT_EQ(key, 1);
    EXPECT_EQ(e->width, (kW / 2 + 15) / 16 * 16);
    EXPECT_EQ(e->height, (kH / 2 + 15) / 16 * 16);
    Vp6EncoderDestroy(&e);
}

// A buffer that starts empty: after the key frame every frame drops (0 bytes) until the
// level is back above a frame's worth of bits; frames are coded again once it is.
TEST_F(Vp6RateControl, DropsWhileTheBufferIsEmpty)
{
    const std::vector<Vp6Picture> &pictures = Pictures(45);
    m_settings.AllowDF = 1;
    m_settings.StartingBufferLevel = 0;
    m_settings.TargetBitRate = Kbits(200);
    RunResult r;
    std::vector<int64_t> levels;
    Run(pictures, 45, &r, [&levels](Vp6Encoder *e, size_t) { levels.push_back(e->cappedBufferLevel); });
    ASSERT_FALSE(HasFatalFailure());
    const int64_t average = Kbits(200) * 1024 / kRate;
    EXPECT_GT(r.sizes[0], 0u);
    size_t dropped = 0, coded = 0;
    for (size_t i = 1; i < r.sizes.size(); ++i) {
        if (levels[i] < average) {
            EXPECT_EQ(r.sizes[i], 0u) << "picture " << i << " level " << levels[i];
        }
        dropped += r.sizes[i] == 0;
        coded += r.sizes[i] != 0;
    }
    EXPECT_GE(dropped, 4u);
    EXPECT_GE(coded, 3u);
    ExpectDecodes(r, "drops.flv");
}

// Two passes: the first writes its statistics, the second reads them and meets the target
// within 5% with the quality of one pass at the same rate (a rate lower by a factor f may
// cost up to 6.02 x log2(f) dB, the PSNR slope of halving the bits).
TEST_F(Vp6RateControl, TwoPassesMeetTheTargetAtLeastAsWell)
{
    const std::vector<Vp6Picture> &pictures = Pictures(kFrames);
    ASSERT_EQ(pictures.size(), size_t(kFrames));
    RunResult one, second;
    TwoPassSettings();
    Run(pictures, pictures.size(), &one);
    RunTwoPasses(pictures, &second);
    ASSERT_FALSE(HasFatalFailure());
    const double target = Kbits(600) * 1024.0;
    EXPECT_NEAR(RateAfterFirstSecond(second), target, target * 0.05);
    EXPECT_NEAR(ClipRate(second), target, target * 0.05);
    const double rateOne = RateAfterFirstSecond(one), rateTwo = RateAfterFirstSecond(second);
    const double allowance = rateOne > rateTwo ? 6.02 * std::log2(rateOne / rateTwo) : 0.0;
    EXPECT_GE(Psnr(second, pictures), Psnr(one, pictures) - allowance - 0.02)
        << "one pass " << RateAfterFirstSecond(one) << " bit/s " << Psnr(one, pictures) << " dB, two passes "
        << RateAfterFirstSecond(second) << " bit/s " << Psnr(second, pictures) << " dB";
    // The second pass decodes to the reconstruction sample for sample (at full size its
    // frame 120 ends with a carry still pending in the bool coder's flush).
    ExpectDecodes(second, "secondpass.flv");
}

// A clip with a cut halfway (ffmpeg's test pattern, then its Mandelbrot zoom): the first pass
// codes a key frame at the cut, the second starts a section there, gives each section its
// share of the clip's bits and meets the clip's target within 5%. A second pass plans the
// whole clip, so its rate is counted over the whole clip: counted after the first second, as
// for one pass, a clip whose sections differ leaves out a second of one section's rate.
TEST_F(Vp6RateControl, TwoPassesMeetTheTargetAcrossACut)
{
    const int cut = kFrames / 2;
    std::vector<Vp6Picture> pictures = Pictures(cut);
    const std::vector<Vp6Picture> after = MakeFfmpegPictures(kW, kH, cut, m_scratch.Path(), "mandelbrot");
    ASSERT_EQ(pictures.size(), size_t(cut));
    ASSERT_EQ(after.size(), size_t(cut));
    pictures.insert(pictures.end(), after.begin(), after.end());
    RunResult second;
    TwoPassSettings();
    RunTwoPasses(pictures, &second);
    ASSERT_FALSE(HasFatalFailure());
    const double target = Kbits(600) * 1024.0;
    EXPECT_NEAR(ClipRate(second), target, target * 0.05);
    for (size_t i = 1; i < second.keys.size(); ++i)
        EXPECT_EQ(second.keys[i], i == size_t(cut) ? 1 : 0) << "picture " << i;
    ExpectDecodes(second, "cut.flv");
}

// A slow pan, where most macroblocks follow their neighbours' vectors: the first pass marks
// the frames that refreshed the golden frame in its rows, and the second pass plans golden
// frames inside its section from the rows ahead.
TEST_F(Vp6RateControl, SecondPassPlansGoldenFramesInsideASection)
{
    std::vector<Vp6Picture> pictures;
    for (int i = 0; i < 30; ++i)
        pictures.push_back(MakePanPicture(kW, kH, 0.75 * i, 0.25 * i, 11));
    TwoPassSettings();
    m_settings.Mode = 3;
    RunResult first;
    Run(pictures, pictures.size(), &first);
    ASSERT_FALSE(HasFatalFailure());
    int markedRows = 0;
    {
        std::ifstream rows(m_settings.FirstPassFile);
        std::string line;
        std::getline(rows, line);
        for (int frame, count, key, golden; rows >> frame >> count >> key >> golden && std::getline(rows, line);)
            markedRows += golden && !key;
    }
    EXPECT_GT(markedRows, 0);
    m_settings.Mode = 4;
    RunResult second;
    std::vector<size_t> planned;
    Run(pictures, pictures.size(), &second, [&planned](Vp6Encoder *e, size_t i) {
        if (i > 0 && e->frameRefreshedGolden && !e->keyFrame)
            planned.push_back(i - 1);
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_GT(planned.size(), 0u);
    for (size_t i = 1; i < second.keys.size(); ++i)
        EXPECT_EQ(second.keys[i], 0) << "picture " << i;
    ExpectDecodes(second, "golden.flv");
}

std::vector<std::string> Lines(const std::string &path)
{
    std::ifstream f(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);)
        lines.push_back(line);
    return lines;
}

// A first pass writes a header and one row per frame, and at destruction a totals file with
// the frame count; configuring again in the middle (a later state block) keeps the rows.
TEST_F(Vp6RateControl, FirstPassWritesItsRowsAndTotals)
{
    const std::vector<Vp6Picture> &pictures = Pictures(3);
    ASSERT_NE(m_settings.FirstPassFile[0], 0);
    EXPECT_EQ(std::string(m_settings.FirstPassFile).rfind(m_scratch.Path(), 0), 0u);
    m_settings.Mode = 3;
    const Vp6Settings settings = m_settings;
    RunResult r;
    Run(pictures, 3, &r, [&settings](Vp6Encoder *e, size_t i) {
        if (i == 2)
            Vp6EncoderConfigure(e, &settings);
    });
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<std::string> rows = Lines(m_settings.FirstPassFile);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "                #      key   golden      bits/mb   sq bits/mb        Inter        Intra"
                       "       Motion         VarX         VarY      %Motion   %NewMotion      %Golden ");
    for (int i = 0; i < 3; ++i) {
        std::istringstream row(rows[size_t(i) + 1]);
        int frame = -1, count = -1, key = -1, golden = -1;
        double bitsPerMb = 0;
        row >> frame >> count >> key >> golden >> bitsPerMb;
        EXPECT_EQ(frame, i);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(key, i == 0 ? 1 : 0);
        EXPECT_NEAR(bitsPerMb, r.sizes[size_t(i)] * 8.0 / ((kW / 16) * (kH / 16)), 0.001);
    }
    const std::vector<std::string> totals = Lines(std::string(m_settings.FirstPassFile) + ".sst");
    ASSERT_EQ(totals.size(), 2u);
    std::istringstream total(totals[1]);
    int frame = -1, count = -1, keys = -1;
    total >> frame >> count >> keys;
    EXPECT_EQ(frame, 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(keys, 1);
    ExpectDecodes(r, "firstpass.flv");
}

// Control 258 in two encoder instances: the first pass writes its rows and totals under the
// fixed names in the encoder's own folder (below the user's local application data), and a
// second pass of another instance reads them, starts from the ln 1.05 rule and meets the
// clip's target within 5%, its stream decoded by ffmpeg.
TEST_F(Vp6RateControl, FixedNamePassesOfTwoInstancesMeetInTheOwnFolder)
{
    const std::string folder = OwnFolder();
    ASSERT_EQ(folder, m_scratch.File("local") + "/Kinovar/VP6/");
    const std::vector<Vp6Picture> &pictures = Pictures(kFrames);
    ASSERT_EQ(pictures.size(), size_t(kFrames));
    Vp6ReleaseStatisticsPath(&m_settings);
    m_settings.FirstPassFile[0] = 0;
    TwoPassSettings();

    m_settings.Mode = 3;
    RunResult first;
    Run(pictures, pictures.size(), &first, [](Vp6Encoder *e, size_t i) {
        if (i == 0)
            Vp6EncoderControl(e, 258, 1);
    });
    ASSERT_FALSE(HasFatalFailure());
    const std::string rows = folder + "firstpass.fst", totals = folder + "firstpass.sst";
    EXPECT_EQ(Lines(rows).size(), size_t(kFrames) + 1);
    const std::vector<std::string> totalLines = Lines(totals);
    ASSERT_EQ(totalLines.size(), 2u);
    int frame = -1, count = -1;
    double bitsPerMb = 0;
    std::istringstream(totalLines[1]) >> frame >> count >> bitsPerMb >> bitsPerMb >> bitsPerMb;
    EXPECT_EQ(count, kFrames);

    m_settings.Mode = 4;
    RunResult second;
    int startQ = -1, maxQ = 0, baseQ = 0;
    double x = 0;
    Run(pictures, pictures.size(), &second, [&](Vp6Encoder *e, size_t i) {
        if (i != 0)
            return;
        baseQ = e->baseQ;
        maxQ = e->maxQ;
        x = double(e->mbRows) * e->mbCols * bitsPerMb * e->frameRate / e->bitsPerSecond;
        Vp6EncoderControl(e, 258, 2);
        startQ = e->baseQ;
    });
    ASSERT_FALSE(HasFatalFailure());
    // The starting index by hand: 63 - (ln x / ln 1.05 + 37.5), within baseQ .. maxQ.
    const double q = 63.0 - (std::log(x) / std::log(1.05) + 37.5);
    EXPECT_EQ(startQ, int(std::min(std::max(q, double(baseQ)), double(maxQ)))) << "x " << x;
    const double target = Kbits(600) * 1024.0;
    EXPECT_NEAR(ClipRate(second), target, target * 0.05);
    ExpectDecodes(second, "fixed-second.flv");
}

// The fixed names never reach a file the encoder did not write: a file of the user's under
// that name and a link planted there stay as they were and the pass runs without statistics;
// the encoder's own files of an earlier pass are written over.
TEST_F(Vp6RateControl, FixedNamesLeaveForeignFilesAndLinksAlone)
{
    const std::string folder = OwnFolder();
    ASSERT_FALSE(folder.empty());
    const std::string rows = folder + "firstpass.fst", totals = folder + "firstpass.sst";
    const std::vector<Vp6Picture> &pictures = Pictures(3);
    auto firstPass = [&] {
        RunResult r;
        Run(pictures, 3, &r, [](Vp6Encoder *e, size_t i) {
            if (i == 0)
                Vp6EncoderControl(e, 258, 1);
        });
    };

    std::ofstream(rows) << "my own notes\n";
    firstPass();
    EXPECT_EQ(Lines(rows), std::vector<std::string>{"my own notes"});
    EXPECT_TRUE(Lines(totals).empty());
    ASSERT_EQ(std::remove(rows.c_str()), 0);

    const std::string victim = m_scratch.File("victim.txt");
    std::ofstream(victim) << "keep\n";
    ASSERT_EQ(symlink(victim.c_str(), totals.c_str()), 0);
    firstPass();
    EXPECT_EQ(Lines(victim), std::vector<std::string>{"keep"});
    ASSERT_EQ(std::remove(totals.c_str()), 0);
    ASSERT_EQ(std::remove(rows.c_str()), 0);  // the rows were written before the totals failed

    // A second pass does not read through a link either.
    ASSERT_EQ(symlink(victim.c_str(), rows.c_str()), 0);
    EXPECT_EQ(Vp6ReadStatisticsFile(rows.c_str()), nullptr);
    ASSERT_EQ(std::remove(rows.c_str()), 0);

    firstPass();
    EXPECT_EQ(Lines(rows).size(), 4u);
    firstPass();
    EXPECT_EQ(Lines(rows).size(), 4u);
    EXPECT_EQ(Lines(totals).size(), 2u);
}

// Statistics names are unique in the folder given, with the settings' base names.
TEST(Vp6Settings, StatisticsFilesGetUniqueNamesInTheTemporaryFolder)
{
    const CScratchDir scratch = ScratchForCurrentTest();
    ASSERT_TRUE(scratch.Ok()) << scratch.Error();
    Vp6Settings a, b, alpha;
    Vp6DefaultSettings(&a, scratch.Path().c_str(), false);
    Vp6DefaultSettings(&b, scratch.Path().c_str(), false);
    Vp6DefaultSettings(&alpha, scratch.Path().c_str(), true);
    const std::string pa = a.FirstPassFile, pb = b.FirstPassFile, palpha = alpha.FirstPassFile;
    EXPECT_NE(pa, pb);
    for (const std::string &p : {pa, pb, palpha}) {
        EXPECT_EQ(p.rfind(scratch.Path(), 0), 0u) << p;
        EXPECT_EQ(p.substr(p.size() - 4), ".fpf") << p;
        EXPECT_TRUE(std::ifstream(p).good()) << p;
    }
    EXPECT_NE(pa.find("/firstpass-"), std::string::npos) << pa;
    EXPECT_NE(palpha.find("/alpha-firstpass-"), std::string::npos) << palpha;
    // No folder: no statistics file at all rather than one in the current folder.
    Vp6Settings none;
    Vp6DefaultSettings(&none, "", false);
    EXPECT_EQ(none.FirstPassFile[0], 0);
    // Unused reservations go away again.
    for (Vp6Settings *s : {&a, &b, &alpha})
        Vp6ReleaseStatisticsPath(s);
    EXPECT_FALSE(std::ifstream(pa).good());
    EXPECT_EQ(a.TargetBitRate, 300);
    EXPECT_EQ(a.Quality, 56);
    EXPECT_EQ(a.KeyFrameFrequency, 360);
    EXPECT_EQ(a.Sharpness, 7);
    EXPECT_EQ(a.Mode, 1);
}

}  // namespace
}  // namespace kvtest
