// The kit's order of messages over every accepted input format, both row orders and alpha
// on and off; Debian's ffmpeg decodes the frames (FLV codec ids 4 and 5), which must show
// the input picture the right way up, and with alpha exactly the input's alpha.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/codecs/vp6/driver/Vp6KitEmulator.h"
#include "tests/support/HostCommand.h"
#include "tests/support/TestScratch.h"

using namespace kvtest;

namespace {

// Encodes a list of format, size, row-order and alpha combinations through the kit emulation and
// checks what ffmpeg makes of the result. CheckCases works in two passes: the first codes every
// case and queues decode jobs, and the second reads the decoded files after one batched decode.
// The passes are linked by PreparedCase, which keeps the source pictures and the output paths. RGB
// cases queue a second job that converts the unpadded source itself, and Expected uses its planes
// as the yardstick.
const int kFrames = 3;

// `height` is positive; the row order is carried by `topDown` alone.
struct KitCase {
    const char *format;
    int width;
    int height;
    bool topDown;
    bool alpha;
};

// What the second pass needs once encoding is over. `reference` stays empty for formats other than
// RGB, and that is how the second pass knows there is nothing to read.
struct PreparedCase {
    KitCase c;
    std::vector<KitPicture> source;
    std::string decoded;
    std::string reference;  // ffmpeg's 4:2:0 of an RGB picture
};

bool IsRgb(const std::string &format)
{
    return format == "RGB24" || format == "RGB32";
}

// Shows top-down cases with a negative height, as in "I420 180x-100 alpha", matching the header
// the driver receives.
std::string Name(const KitCase &c)
{
    std::ostringstream text;
    text << c.format << " " << c.width << "x" << (c.topDown ? -c.height : c.height) << (c.alpha ? " alpha" : "");
    return text.str();
}

// The RGB pictures top row first without row padding, as ffmpeg reads raw frames.
void WriteRgbReference(const std::string &path, const KitCase &c, const std::vector<KitPicture> &source)
{
    const int bytes = std::string(c.format) == "RGB24" ? 3 : 4;
    // Must equal the stride used by PackKitPicture, because the rows are cut out of its buffer. At
    // 98 pixels of RGB24, 294 of every 296 bytes are written.
    const size_t stride = (size_t(c.width) * bytes + 3) & ~size_t(3);
    std::ofstream f(path, std::ios::binary);
    for (const KitPicture &p : source) {
        // Packed top row first whatever the case says, since ffmpeg reads raw frames in that
        // order.
        const std::vector<uint8_t> rgb = PackKitPicture(p, c.format, true);
        for (int r = 0; r < c.height; ++r)
            f.write(reinterpret_cast<const char *>(&rgb[stride * r]), std::streamsize(c.width * bytes));
    }
}

// What the encoder must see: YVU9 keeps every second 4:2:0 chroma sample each way; RGB
// pictures are taken as ffmpeg converts them.
KitPicture Expected(const PreparedCase &p, int i, const std::vector<KitPicture> &reference)
{
    // Starts from the source, so the alpha plane is kept even when the colour planes are replaced
    // below.
    KitPicture e = p.source[i];
    const int cw = (e.width + 1) / 2, ch = (e.height + 1) / 2;
    if (std::string(p.c.format) == "YVU9") {
        for (int r = 0; r < ch; ++r)
            for (int x = 0; x < cw; ++x) {
                // Clearing the lowest bit repeats each kept sample over a 2 x 2 group: row 3,
                // column 5 takes its value from row 2, column 4.
                const size_t from = size_t(r & ~1) * cw + (x & ~1);
                e.u[size_t(r) * cw + x] = p.source[i].u[from];
                e.v[size_t(r) * cw + x] = p.source[i].v[from];
            }
    }
    if (IsRgb(p.c.format) && size_t(i) < reference.size()) {
        e.y = reference[i].y;
        e.u = reference[i].u;
        e.v = reference[i].v;
    }
    return e;
}

// The fatal assertions return from this function, so one case that fails to encode ends the whole
// list before anything is decoded.
void CheckCases(const std::vector<KitCase> &cases)
{
    const CScratchDir scratch = ScratchForCurrentTest();
    ASSERT_TRUE(scratch.Ok()) << scratch.Error();
    ASSERT_TRUE(HostCommandAvailable());
    std::vector<PreparedCase> prepared;
    std::vector<KitDecodeJob> jobs;
    for (size_t n = 0; n < cases.size(); ++n) {
        const KitCase &c = cases[n];
        SCOPED_TRACE(Name(c));
        // The case number in the file names keeps the cases apart in their shared scratch
        // directory.
        PreparedCase p{c, {}, scratch.File("case" + std::to_string(n) + ".yuv"), ""};
        std::vector<std::vector<uint8_t>> packed;
        for (int i = 0; i < kFrames; ++i) {
            p.source.push_back(MakeKitPicture(c.width, c.height, i));
            packed.push_back(PackKitPicture(p.source.back(), c.format, c.topDown));
        }
        // Quality, bit rate and mode keep their defaults, so each case is coded at the fixed
        // quality in mode 1.
        KitRunOptions o;
        o.format = c.format;
        o.width = c.width;
        o.height = c.height;
        o.topDown = c.topDown;
        o.alpha = c.alpha;
        const KitRunResult run = RunKit(o, packed);
        ASSERT_EQ(run.error, "");
        ASSERT_EQ(run.frames.size(), size_t(kFrames));
        // Decoding can only start at a key frame, so the first picture has to be one.
        ASSERT_TRUE(run.keys[0]);
        // WriteKitFlv would leave out an empty frame, and the decoded count would then come up
        // short.
        for (const std::vector<uint8_t> &frame : run.frames)
            ASSERT_FALSE(frame.empty());
        const std::string flv = scratch.File("case" + std::to_string(n) + ".flv");
        ASSERT_TRUE(WriteKitFlv(flv, run, c.width, c.height, c.alpha));
        jobs.push_back({{"-f", "flv"}, flv, c.alpha ? "yuva420p" : "yuv420p", p.decoded});
        if (IsRgb(c.format)) {
            const std::string rgb = scratch.File("case" + std::to_string(n) + ".rgb");
            WriteRgbReference(rgb, c, p.source);
            p.reference = rgb + ".yuv";
            // Raw video has no header, so layout and size must be spelled out. The packed pixels
            // start with the byte ffmpeg takes as blue, hence the bgr names.
            jobs.push_back({{"-f", "rawvideo", "-pix_fmt", std::string(c.format) == "RGB24" ? "bgr24" : "bgra", "-s",
                             std::to_string(c.width) + "x" + std::to_string(c.height)},
                            rgb,
                            "yuv420p",
                            p.reference});
        }
        prepared.push_back(p);
    }
    std::string error;
    ASSERT_TRUE(RunKitDecodeJobs(jobs, &error)) << error;

    for (const PreparedCase &p : prepared) {
        const KitCase &c = p.c;
        SCOPED_TRACE(Name(c));
        const std::vector<KitPicture> decoded = ReadKitPictures(p.decoded, c.width, c.height, c.alpha);
        const std::vector<KitPicture> reference =
            p.reference.empty() ? std::vector<KitPicture>() : ReadKitPictures(p.reference, c.width, c.height, false);
        // Guards the indexing below as well: a short or missing file ends here instead of reading
        // past the list.
        ASSERT_EQ(decoded.size(), size_t(kFrames));
        if (IsRgb(c.format)) {
            ASSERT_EQ(reference.size(), size_t(kFrames));
        }
        // Only these two formats bring their own alpha. With the others the alpha frame must
        // decode as fully opaque, 255 throughout.
        const bool inputAlpha = std::string(c.format) == "O2YA" || std::string(c.format) == "RGB32";
        for (int i = 0; i < kFrames; ++i) {
            const KitPicture expected = Expected(p, i, reference);
            const KitPicture flipped = FlipKitPicture(expected);
            const double luma = PlanePsnr(decoded[i].y, expected.y);
            EXPECT_GE(luma, 34.0) << "frame " << i;
            // The upright match must beat the flipped one by more than 10 dB: at 40 dB, the
            // flipped picture has to score below 30. The luma ramp from top to bottom gives this
            // test its margin.
            EXPECT_GT(luma, PlanePsnr(decoded[i].y, flipped.y) + 10) << "frame " << i << " is upside down";
            EXPECT_GE(PlanePsnr(decoded[i].u, expected.u), 34.0) << "frame " << i;
            EXPECT_GE(PlanePsnr(decoded[i].v, expected.v), 34.0) << "frame " << i;
            if (c.alpha) {
                const std::vector<uint8_t> opaque(expected.a.size(), 255);
                // Alpha is compared sample for sample, without any tolerance, unlike the colour
                // planes.
                EXPECT_EQ(decoded[i].a, inputAlpha ? expected.a : opaque) << "frame " << i;
            }
        }
    }
}

}  // namespace

// Nine formats, two row orders and alpha on or off make 36 cases. The eight RGB ones add a
// reference job each, so 44 jobs go to ffmpeg in four runs. Neither 180 nor 100 is a multiple of
// 16, so the picture edges fall inside a macroblock.
TEST(Vp6KitEmulator, EveryInputFormatBothRowOrdersAndAlphaDecodeInFfmpeg)
{
    std::vector<KitCase> cases;
    for (const char *format : {"I420", "YV12", "Y12I", "O2YA", "YV16", "YVU9", "YUY2", "RGB24", "RGB32"})
        for (bool topDown : {false, true})
            for (bool alpha : {false, true})
                cases.push_back({format, 180, 100, topDown, alpha});
    CheckCases(cases);
}

// 176 x 144 is exactly 11 x 9 macroblocks, with nothing left over at the edges. 98 x 54 has even
// sides but chroma planes of 49 x 27, and its RGB24 rows need padding.
TEST(Vp6KitEmulator, WholeMacroblockPicturesAndOddSides)
{
    std::vector<KitCase> cases;
    for (const char *format : {"I420", "O2YA"})
        for (bool topDown : {false, true})
            cases.push_back({format, 176, 144, topDown, true});
    for (const char *format : {"I420", "YUY2", "RGB24", "RGB32"})
        cases.push_back({format, 98, 54, false, true});
    CheckCases(cases);
}
