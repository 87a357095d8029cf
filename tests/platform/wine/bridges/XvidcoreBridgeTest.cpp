/*
 * Encodes a generated moving picture through the xvidcore calls and checks the stream twice:
 * ffprobe, run as a Linux program, confirms its format, and xvid_decore decodes it for comparison
 * with the source. MakeFrame depends on the frame number alone, so DecodeAll rebuilds each source
 * picture instead of needing a stored copy. EncoderSetup gathers the linked records that encoder
 * creation takes. Further tests cover which plug-in functions creation accepts or rejects, and
 * calling the single-pass plug-in directly. The fixture initialises the library once before its
 * first test.
 */
#include <windows.h>

#include <gtest/gtest.h>
#include <xvid.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/wine/bridges/hostexec/KvHostExec.h"

namespace {

// Both sides are multiples of 16, so the picture is exactly 20 by 15 macroblocks, and 50 frames at
// 25 a second last 2 s.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 50;
constexpr int kFps = 25;
constexpr int kBitrate = 800000;

// One I420 frame of a moving pattern: drifting textured blocks over a sliding gradient, fresh
// fine grain each frame and a bright square crossing the picture, so motion search and rate
// control both have work.
std::vector<uint8_t> MakeFrame(int index)
{
    std::vector<uint8_t> frame(kWidth * kHeight * 3 / 2);
    uint8_t *y = frame.data();
    uint8_t *u = y + kWidth * kHeight;
    uint8_t *v = u + kWidth * kHeight / 4;
    for (int row = 0; row < kHeight; ++row) {
        for (int col = 0; col < kWidth; ++col) {
            // Blocks are 6 pixels wide and high; adding 3 * index and index moves them 3 pixels
            // left and 1 up per frame.
            int tx = (col + 3 * index) / 6, ty = (row + index) / 6;
            uint32_t hash = static_cast<uint32_t>(tx * 73856093) ^ static_cast<uint32_t>(ty * 19349663);
            hash = (hash ^ (hash >> 13)) * 0x5bd1e995u;
            // Grain covers 2 by 2 pixels, and the frame number enters its seed so that the
            // previous frame is no help in predicting it.
            uint32_t grain = static_cast<uint32_t>((col / 2) * 2654435761u) ^ static_cast<uint32_t>((row / 2 + 977 * index) * 40503u);
            grain = (grain ^ (grain >> 15)) * 0x2c1b3c6du;
            // The three parts reach at most 127 + 63 + 15 = 205, so with 16 added the background
            // peaks at 221, inside a byte and darker than the square's 235.
            int value = (col + row + 4 * index) % 128 + static_cast<int>((hash >> 24) % 64) + static_cast<int>((grain >> 28) % 16);
            // The square is 64 pixels wide and moves 4 right per frame; in frame 49 it covers
            // columns 216 to 279, still inside the picture.
            bool square = col >= 20 + 4 * index && col < 84 + 4 * index && row >= 80 && row < 144;
            y[row * kWidth + col] = static_cast<uint8_t>(square ? 235 : 16 + value);
        }
    }
    for (int row = 0; row < kHeight / 2; ++row) {
        for (int col = 0; col < kWidth / 2; ++col) {
            u[row * kWidth / 2 + col] = static_cast<uint8_t>(128 + 60 * std::sin((col + 2 * index) / 11.0));
            v[row * kWidth / 2 + col] = static_cast<uint8_t>(128 + 60 * std::cos((row - index) / 7.0));
        }
    }
    return frame;
}

// For this layout the library finds the chroma planes from the first pointer and stride. Only the
// pointer is stored, so the frame has to outlive the use of the image record.
void SetI420(xvid_image_t &image, uint8_t *frame)
{
    image.csp = XVID_CSP_I420;
    image.plane[0] = frame;
    image.stride[0] = kWidth;
}

// A plug-in that lives on the Windows side; the bridge must never call it.
int g_windowsPluginCalls = 0;
// Returns success so that a call shows in the counter instead of passing for the failure the test
// expects.
int WindowsSidePlugin(void *, int, void *, void *)
{
    ++g_windowsPluginCalls;
    return 0;
}

// The exported address can differ from the one the linker gives for the same function, so the
// plug-in test tries both. The result is null if the DLL is not loaded or lacks the export.
xvid_plugin_func *SinglePluginByGetProcAddress()
{
    HMODULE module = GetModuleHandleA("xvidcore.dll");
    if (!module)
        return nullptr;
    return reinterpret_cast<xvid_plugin_func *>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "xvid_plugin_single")));
}

// create points at the storage of plugins, and each entry there points at single, so a copied
// setup would still refer to the original. Use it where it was built.
struct EncoderSetup {
    xvid_plugin_single_t single{};
    std::vector<xvid_enc_plugin_t> plugins;
    xvid_enc_create_t create{};

    explicit EncoderSetup(const std::vector<xvid_plugin_func *> &functions, int version = XVID_VERSION)
    {
        single.version = version;
        single.bitrate = kBitrate;
        for (xvid_plugin_func *function : functions)
            plugins.push_back({function, &single});
        create.version = version;
        create.width = kWidth;
        create.height = kHeight;
        create.num_plugins = static_cast<int>(plugins.size());
        create.plugins = plugins.empty() ? nullptr : plugins.data();
        // Without B-frames no picture is held back: each encode call yields bytes, and decoded
        // pictures come out in source order, which DecodeAll relies on.
        create.max_bframes = 0;
        create.fincr = 1;
        create.fbase = kFps;
        create.max_key_interval = kFps * 10;
    }
};

class XvidcoreBridge : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        xvid_gbl_init_t init{};
        init.version = XVID_VERSION;
        ASSERT_EQ(xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr), 0);
    }
};

TEST_F(XvidcoreBridge, ReportsTheLinuxLibrarysVersion)
{
    xvid_gbl_info_t info{};
    info.version = XVID_VERSION;
    ASSERT_GE(xvid_global(nullptr, XVID_GBL_INFO, &info, nullptr), 0);
    EXPECT_EQ(XVID_VERSION_MAJOR(info.actual_version), 1);
    EXPECT_GE(info.num_threads, 1);
}

// Returns an empty path when finding the directory, opening or writing fails. The process id keeps
// parallel runs apart, and the caller deletes the file.
std::string WriteTempFile(const std::vector<uint8_t> &bytes, const char *name)
{
    char dir[MAX_PATH];
    if (!GetTempPathA(MAX_PATH, dir))
        return {};
    std::string path = std::string(dir) + std::to_string(GetCurrentProcessId()) + "_" + name;
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return {};
    size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return written == bytes.size() ? path : std::string();
}

// Returns an empty map when the path cannot be converted or ffprobe fails; the caller's lookups
// then give empty strings and its comparisons fail.
std::map<std::string, std::string> ProbeStream(const std::string &winPath)
{
    std::map<std::string, std::string> fields;
    char unixPath[1024];
    if (KvHostUnixPath(winPath.c_str(), unixPath, sizeof(unixPath)) != 0)
        return fields;
    // With -count_frames ffprobe decodes the stream to count its pictures, and nw=1 leaves out the
    // section lines so that only key=value lines remain.
    const char *argv[] = {"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                          "-show_entries", "stream=codec_name,width,height,nb_read_frames",
                          "-of", "default=nw=1", unixPath, nullptr};
    char out[4096];
    int exitCode = -1;
    if (KvHostRun(argv, out, sizeof(out), &exitCode) != 0 || exitCode != 0)
        return fields;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return fields;
}

// Decodes the whole stream through xvid_decore; returns the frames' mean luma PSNR against the
// source, and the count and size the decoder saw.
struct DecodeResult { int frames = 0; int width = 0; int height = 0; double meanPsnr = 0; };
DecodeResult DecodeAll(std::vector<uint8_t> &stream)
{
    DecodeResult result;
    xvid_dec_create_t create{};
    create.version = XVID_VERSION;
    if (xvid_decore(nullptr, XVID_DEC_CREATE, &create, nullptr) != 0)
        return result;
    std::vector<uint8_t> picture(kWidth * kHeight * 3 / 2);
    double psnrSum = 0;
    size_t offset = 0;
    // One call may use only part of the buffer: headers and pictures are reported separately, so
    // each round starts after the bytes the last one used.
    while (offset < stream.size()) {
        xvid_dec_frame_t frame{};
        frame.version = XVID_VERSION;
        frame.bitstream = stream.data() + offset;
        frame.length = static_cast<int>(stream.size() - offset);
        SetI420(frame.output, picture.data());
        xvid_dec_stats_t stats{};
        stats.version = XVID_VERSION;
        int used = xvid_decore(create.handle, XVID_DEC_DECODE, &frame, &stats);
        // Zero would repeat the same offset for ever and a negative result is an error, so both
        // end the loop.
        if (used <= 0)
            break;
        offset += static_cast<size_t>(used);
        if (stats.type == XVID_TYPE_VOL) {
            result.width = stats.data.vol.width;
            result.height = stats.data.vol.height;
        } else if (stats.type > 0 && result.frames < kFrames) {
            std::vector<uint8_t> source = MakeFrame(result.frames);
            double error = 0;
            for (int i = 0; i < kWidth * kHeight; ++i) {
                double d = double(source[i]) - double(picture[i]);
                error += d * d;
            }
            error /= kWidth * kHeight;
            // A mean squared error of 100 gives about 28.1 dB. Identical pictures would divide by
            // zero, so they count as 99.
            psnrSum += error > 0 ? 10 * std::log10(255.0 * 255.0 / error) : 99;
            ++result.frames;
        }
    }
    xvid_decore(create.handle, XVID_DEC_DESTROY, nullptr, nullptr);
    result.meanPsnr = result.frames ? psnrSum / result.frames : 0;
    return result;
}

TEST_F(XvidcoreBridge, EncodesFiftyFramesThatFfprobeReadsAsMpeg4)
{
    EncoderSetup setup({xvid_plugin_single});
    ASSERT_EQ(xvid_encore(nullptr, XVID_ENC_CREATE, &setup.create, nullptr), 0);
    ASSERT_NE(setup.create.handle, nullptr);

    std::vector<uint8_t> stream;
    std::vector<uint8_t> packet(kWidth * kHeight * 4);
    int keyframes = 0;
    for (int i = 0; i < kFrames; ++i) {
        std::vector<uint8_t> source = MakeFrame(i);
        xvid_enc_frame_t frame{};
        frame.version = XVID_VERSION;
        frame.vop_flags = XVID_VOP_HALFPEL | XVID_VOP_INTER4V;
        frame.motion = XVID_ME_ADVANCEDDIAMOND16 | XVID_ME_HALFPELREFINE16;
        SetI420(frame.input, source.data());
        frame.type = XVID_TYPE_AUTO;
        frame.bitstream = packet.data();
        frame.length = static_cast<int>(packet.size());
        int bytes = xvid_encore(setup.create.handle, XVID_ENC_ENCODE, &frame, nullptr);
        ASSERT_GT(bytes, 0) << "frame " << i;
        if (frame.out_flags & XVID_KEYFRAME)
            ++keyframes;
        if (i == 0) {
            EXPECT_TRUE(frame.out_flags & XVID_KEYFRAME) << "the stream must open with a key frame";
        }
        stream.insert(stream.end(), packet.begin(), packet.begin() + bytes);
    }
    EXPECT_EQ(xvid_encore(setup.create.handle, XVID_ENC_DESTROY, nullptr, nullptr), 0);
    EXPECT_GE(keyframes, 1);

    // 800 kbit/s for 2 s is 200,000 bytes; single-pass control lands near it, not on it.
    // (Without rate control this pattern takes about five times as much.)
    const double expected = double(kBitrate) / 8 * kFrames / kFps;
    // The limits are 120,000 and 280,000 bytes, so a stream five times too large, as it would be
    // without rate control, fails the upper one.
    EXPECT_GT(stream.size(), expected * 0.6);
    EXPECT_LT(stream.size(), expected * 1.4);

    std::string path = WriteTempFile(stream, "kv_xvidcore_bridge.m4v");
    ASSERT_FALSE(path.empty());
    std::map<std::string, std::string> probed = ProbeStream(path);
    DeleteFileA(path.c_str());
    EXPECT_EQ(probed["codec_name"], "mpeg4");
    EXPECT_EQ(probed["width"], "320");
    EXPECT_EQ(probed["height"], "240");
    EXPECT_EQ(probed["nb_read_frames"], "50");

    DecodeResult decoded = DecodeAll(stream);
    EXPECT_EQ(decoded.frames, kFrames);
    EXPECT_EQ(decoded.width, kWidth);
    EXPECT_EQ(decoded.height, kHeight);
    // 28 dB allows a mean squared error of about 103, roughly 10 luma steps per pixel.
    EXPECT_GT(decoded.meanPsnr, 28.0) << "decoded pictures must resemble the source";
}

TEST_F(XvidcoreBridge, AcceptsTheSinglePassPluginHoweverItsAddressWasTaken)
{
    // The video filter hands over records of version 1.0.0, which end before the 1.3 fields.
    struct Case { const char *name; xvid_plugin_func *function; int version; } cases[] = {
        {"import stub", xvid_plugin_single, XVID_VERSION},
        {"GetProcAddress", SinglePluginByGetProcAddress(), XVID_VERSION},
        {"import stub, 1.0.0 records", xvid_plugin_single, XVID_MAKE_VERSION(1, 0, 0)},
    };
    for (const Case &c : cases) {
        ASSERT_NE(c.function, nullptr) << c.name;
        EncoderSetup setup({c.function}, c.version);
        ASSERT_EQ(xvid_encore(nullptr, XVID_ENC_CREATE, &setup.create, nullptr), 0) << c.name;
        ASSERT_NE(setup.create.handle, nullptr) << c.name;
        EXPECT_EQ(setup.create.plugins, setup.plugins.data()) << "the caller's array stays in place";
        EXPECT_EQ(xvid_encore(setup.create.handle, XVID_ENC_DESTROY, nullptr, nullptr), 0) << c.name;
    }
}

TEST_F(XvidcoreBridge, RejectsPluginsItCannotMapWithoutCallingThem)
{
    struct Case { const char *name; std::vector<xvid_plugin_func *> functions; } cases[] = {
        {"Windows-side function", {WindowsSidePlugin}},
        {"single then unknown", {xvid_plugin_single, WindowsSidePlugin}},
        {"null function", {nullptr}},
    };
    for (const Case &c : cases) {
        g_windowsPluginCalls = 0;
        EncoderSetup setup(c.functions);
        EXPECT_EQ(xvid_encore(nullptr, XVID_ENC_CREATE, &setup.create, nullptr), XVID_ERR_FAIL) << c.name;
        EXPECT_EQ(setup.create.handle, nullptr) << c.name;
        EXPECT_EQ(g_windowsPluginCalls, 0) << c.name;
    }

    // An empty list leaves the array null; raising the count then claims a plug-in that is not
    // there.
    EncoderSetup missingArray({});
    missingArray.create.num_plugins = 1;
    EXPECT_EQ(xvid_encore(nullptr, XVID_ENC_CREATE, &missingArray.create, nullptr), XVID_ERR_FAIL);
}

TEST_F(XvidcoreBridge, SinglePassPluginCalledDirectlyRunsTheLinuxPlugin)
{
    xvid_plugin_single_t single{};
    single.version = XVID_VERSION;
    single.bitrate = kBitrate;
    xvid_plg_create_t create{};
    create.version = XVID_VERSION;
    create.width = kWidth;
    create.height = kHeight;
    create.mb_width = kWidth / 16;
    create.mb_height = kHeight / 16;
    create.fincr = 1;
    create.fbase = kFps;
    // The plug-in reads its own settings through param, here the bit rate; the handle it makes
    // comes back through the call's last argument.
    create.param = &single;
    void *handle = nullptr;
    ASSERT_EQ(xvid_plugin_single(nullptr, XVID_PLG_CREATE, &create, &handle), 0);
    ASSERT_NE(handle, nullptr);
    // Both records are null, so the operation has to be refused without reading them, and the
    // handle has to survive for the destroy call.
    EXPECT_EQ(xvid_plugin_single(handle, 0x4000, nullptr, nullptr), XVID_ERR_FAIL) << "unknown operation";
    xvid_plg_destroy_t destroy{};
    destroy.version = XVID_VERSION;
    EXPECT_EQ(xvid_plugin_single(handle, XVID_PLG_DESTROY, &destroy, nullptr), 0);
}

} // namespace
