// Every kind of source a user brings (written by ffmpeg the way cameras, phones, web sites and
// studio tools write them) through every default profile, as the task list converts it: the
// analysis, then the manager. Each pair either converts to a file ffprobe reads with the
// streams the profile and the source make, as long as the source, picture and sound ending
// together and a picture that is the source's at the same time; or, for a pair that cannot
// exist, fails at once with its code in the log. Every pair has a deadline that ends the
// program as failed. CTest runs one source per entry, in parallel.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/engine/analysis/VideoParser.h"
#include "app/services/AppPaths.h"
#include "tests/app/engine/conversion/ConversionKit.h"
#include "tests/support/HostCommand.h"
#include "tests/support/StreamSpans.h"
#include "tests/support/ScratchDir.h"

using namespace kvtest;

namespace {

// Every source lasts this long, picture and sound alike.
constexpr double kSourceSeconds = 2.0;
// The moment whose picture is compared: in the slow part of the variable-rate clip.
constexpr double kPictureAt = 1.3;
// A picture this far off in time differs clearly: the hue turns half a circle a second.
constexpr double kShiftSeconds = 0.35;
// Each pair, analysis and checks included, ends within this or the program ends as failed.
constexpr DWORD kPairDeadlineMs = 150000;
constexpr DWORD kConvertDeadlineMs = 120000;

struct MatrixSource {
    const char* name;
    const char* file;
    int width, height, rate;       // rate 0: no picture
    int sampleRate, channels;      // sampleRate 0: no sound
    std::vector<std::string> args; // the picture's extra filters, then codecs and container
    const char* pictureFilter;     // appended to the picture's filter graph, or null
};

void PrintTo(const MatrixSource& source, std::ostream* os)
{
    *os << source.name;
}

// The kinds of file the converter meets, two seconds each, small.
const MatrixSource kSources[] = {
    // A phone's clip: 30 frames/s, then 10 (frames dropped, times kept), H.264 and mono AAC.
    {"PhoneVfrMp4", "phone.mp4", 176, 144, 30, 48000, 1,
     {"-fps_mode", "passthrough", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"},
     "select=lt(t\\,1)+not(mod(n\\,3))"},
    // A camcorder's PAL DV with PCM sound.
    {"DvAvi", "camcorder.avi", 720, 576, 25, 48000, 2,
     {"-c:v", "dvvideo", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"}, nullptr},
    {"Vp9OpusWebm", "web.webm", 176, 144, 25, 48000, 2,
     {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-c:a", "libopus"}, nullptr},
    {"HevcAacMp4", "hevc.mp4", 176, 144, 25, 44100, 2,
     {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error", "-pix_fmt", "yuv420p",
      "-c:a", "aac"}, nullptr},
    {"TheoraVorbisOgg", "open.ogg", 176, 144, 25, 44100, 2, {"-c:v", "libtheora", "-c:a", "libvorbis"}, nullptr},
    // Studio sound and an old recorder's.
    {"Wav96k24", "studio.wav", 0, 0, 0, 96000, 2, {"-c:a", "pcm_s24le"}, nullptr},
    {"Wav11k8Mono", "recorder.wav", 0, 0, 0, 11025, 1, {"-c:a", "pcm_u8"}, nullptr},
    {"XvidMp3Avi", "download.avi", 176, 144, 25, 44100, 2,
     {"-c:v", "libxvid", "-c:a", "libmp3lame"}, nullptr},
    {"H264Aac51Mp4", "surround.mp4", 176, 144, 25, 48000, 6,
     {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"}, nullptr},
    {"MonoPcmAvi", "mono.avi", 176, 144, 25, 22050, 1, {"-c:v", "mpeg4", "-c:a", "pcm_s16le"}, nullptr},
    {"Flv15", "old.flv", 176, 144, 15, 22050, 1, {"-c:v", "flv", "-c:a", "libmp3lame"}, nullptr},
    // A program stream as DVD tools write it: time stamps from 0.5 s.
    {"Mpeg2Ps", "dvd.mpg", 352, 288, 25, 48000, 2, {"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "vob"}, nullptr},
    {"Wmv2WmaAsf", "media.wmv", 176, 144, 25, 44100, 2, {"-c:v", "wmv2", "-c:a", "wmav2", "-f", "asf"}, nullptr},
    {"VideoOnlyMp4", "silent.mp4", 176, 144, 25, 0, 0,
     {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}, nullptr},
    // What the project's own tests mostly feed: uncompressed pictures (top-down) and PCM.
    {"RawRgbPcmAvi", "raw.avi", 160, 120, 25, 44100, 2, {"-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a", "pcm_s16le"},
     nullptr},
};

struct MatrixProfile {
    const char* name;
    bool video;  // a type with a picture
};

const MatrixProfile kProfiles[] = {
    {"General AVI", true},    {"General MPEG-1", true}, {"VCD File", true},     {"General MPEG-2", true},
    {"DVD File", true},       {"General MP4", true},    {"General 3GP", true},  {"General 3G2", true},
    {"General ASF", true},    {"General WMV", true},    {"Flash Video", true},  {"Flash File", true},
    {"MKV File", true},       {"General WMA", false},   {"General WAV", false}, {"General MP3", false},
    {"General M4A", false},
};

// Pairs that still fail, each with the reason; they are reported as skipped, never passed.
struct KnownFailure {
    const char* source;
    const char* profile;
    const char* reason;
};
const std::vector<KnownFailure> kKnownFailures = {
};

void PrintTo(const MatrixProfile& profile, std::ostream* os)
{
    *os << profile.name;
}

const KnownFailure* FindKnownFailure(const std::string& source, const std::string& profile)
{
    for (const KnownFailure& k : kKnownFailures)
        if (source == k.source && profile == k.profile)
            return &k;
    return nullptr;
}

// ---- what ffprobe and ffmpeg read ----

constexpr int kThumbWidth = 32, kThumbHeight = 24;
using Thumb = std::vector<uint8_t>;  // RGB, kThumbWidth x kThumbHeight, top row first

// The picture shown `seconds` after the file's start, shrunk; empty when ffmpeg cannot give it.
// Decoded from the start (no container need be seekable).
Thumb PictureAt(const std::string& path, double seconds, const std::string& tag)
{
    const std::string raw = path + "." + tag + ".rgb";
    DeleteFileA(raw.c_str());
    char at[32];
    snprintf(at, sizeof at, "%.3f", seconds);
    char scale[64];
    snprintf(scale, sizeof scale, "scale=%d:%d:flags=area", kThumbWidth, kThumbHeight);
    const HostCommandResult r =
        RunHostCommand({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-i", HostPathOf(path), "-ss", at,
                        "-frames:v", "1", "-vf", scale, "-f", "rawvideo", "-pix_fmt", "rgb24", HostPathOf(raw)});
    if (!r.started || r.exitCode != 0)
        return Thumb();
    std::ifstream in(raw, std::ios::binary);
    Thumb data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return data.size() == size_t(kThumbWidth) * kThumbHeight * 3 ? data : Thumb();
}

Thumb Flipped(const Thumb& t)
{
    Thumb out(t.size());
    const size_t row = size_t(kThumbWidth) * 3;
    for (int y = 0; y < kThumbHeight; ++y)
        std::copy(t.begin() + y * row, t.begin() + (y + 1) * row, out.begin() + (kThumbHeight - 1 - y) * row);
    return out;
}

double Psnr(const Thumb& a, const Thumb& b)
{
    if (a.empty() || a.size() != b.size())
        return 0.0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    const double mse = sum / double(a.size());
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// ---- the matrix ----

// scripts/compare-conversions runs the matrix with these set to host folders: KV_MATRIX_SOURCES
// keeps each source once made (a later run, of this build or another, converts the same file),
// KV_MATRIX_OUTPUTS keeps every pair's output under the pair's name.
std::string HostFolderOf(const char* variable)
{
    const char* folder = getenv(variable);
    return folder ? folder : "";
}

bool CopyOnHost(const std::string& from, const std::string& toFolder, const std::string& toName)
{
    const HostCommandResult made = RunHostCommand({"/bin/mkdir", "-p", toFolder});
    const HostCommandResult copied = RunHostCommand({"/bin/cp", from, toFolder + "/" + toName});
    return made.started && made.exitCode == 0 && copied.started && copied.exitCode == 0;
}

// A source made once per program (each CTest entry runs one source), with what the analysis
// and ffprobe say of it.
struct MadeSource {
    bool made = false;
    std::string path;
    std::string error;
    HRESULT parseHr = E_FAIL;
    CnvMediaInfo info = {};
    FileSpans spans;
    Thumb at, before, after;
};

std::map<std::string, MadeSource>& MadeSources()
{
    static std::map<std::string, MadeSource> made;
    return made;
}

const MadeSource& MakeSource(const MatrixSource& source)
{
    MadeSource& m = MadeSources()[source.name];
    if (m.made)
        return m;
    m.made = true;
    // A folder per source: each CTest entry makes its own.
    const CScratchDir folder("SourceMatrix", source.name);
    m.path = folder.File(source.file);
    char length[16];
    snprintf(length, sizeof length, "%.1f", kSourceSeconds);
    std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y"};
    if (source.rate) {
        // Colours turning with time tell a shifted picture, a white band at the top a flipped one.
        char picture[256];
        snprintf(picture, sizeof picture, "testsrc2=size=%dx%d:rate=%d:duration=%s,hue=H=PI*t,"
                 "drawbox=w=iw:h=ih/5:color=white:t=fill%s%s", source.width,
                 source.height, source.rate, length, source.pictureFilter ? "," : "",
                 source.pictureFilter ? source.pictureFilter : "");
        argv.insert(argv.end(), {"-f", "lavfi", "-i", picture});
    }
    if (source.sampleRate) {
        char sound[128];
        snprintf(sound, sizeof sound, "sine=frequency=440:sample_rate=%d:duration=%s", source.sampleRate, length);
        argv.insert(argv.end(), {"-f", "lavfi", "-i", sound, "-ac", std::to_string(source.channels)});
    }
    argv.insert(argv.end(), source.args.begin(), source.args.end());
    argv.push_back(HostPathOf(m.path));
    const std::string kept = HostFolderOf("KV_MATRIX_SOURCES");
    const std::string keptFolder = kept + "/" + source.name;
    if (kept.empty() || !CopyOnHost(keptFolder + "/" + source.file, HostPathOf(folder.Path()), source.file)) {
        const HostCommandResult r = RunHostCommand(argv);
        if (!r.started || r.exitCode != 0) {
            m.error = "ffmpeg could not make the source: " + r.output + r.error;
            return m;
        }
        if (!kept.empty() && !CopyOnHost(HostPathOf(m.path), keptFolder, source.file)) {
            m.error = "the source could not be kept in " + keptFolder;
            return m;
        }
    }
    m.spans = ReadSpans(m.path);
    if (source.rate) {
        m.at = PictureAt(m.path, kPictureAt, "at");
        m.before = PictureAt(m.path, kPictureAt - kShiftSeconds, "before");
        m.after = PictureAt(m.path, kPictureAt + kShiftSeconds, "after");
    }
    // The task's road: the analysis describes the source once for every profile.
    CVideoParser parser;
    m.parseHr = parser.ParseVideoFile(m.path.c_str());
    parser.FillMediaInfo(m.info);
    return m;
}

// Ends the program as failed when a pair outlives its deadline: a hang is a failure, never a
// wait without end.
class CPairDeadline {
public:
    explicit CPairDeadline(const std::string& pair) : m_pair(pair)
    {
        m_done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        m_thread = CreateThread(nullptr, 0, Watch, this, 0, nullptr);
    }
    ~CPairDeadline()
    {
        SetEvent(m_done);
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        CloseHandle(m_done);
    }

private:
    static DWORD WINAPI Watch(void* self)
    {
        CPairDeadline* d = static_cast<CPairDeadline*>(self);
        if (WaitForSingleObject(d->m_done, kPairDeadlineMs) == WAIT_TIMEOUT) {
            fprintf(stderr, "FAILED: %s passed its deadline of %lu ms\n", d->m_pair.c_str(),
                    static_cast<unsigned long>(kPairDeadlineMs));
            fflush(stderr);
            TerminateProcess(GetCurrentProcess(), 3);
        }
        return 0;
    }
    std::string m_pair;
    HANDLE m_done;
    HANDLE m_thread;
};

using MatrixPair = std::tuple<MatrixSource, MatrixProfile>;

std::string PairName(const ::testing::TestParamInfo<MatrixPair>& info)
{
    std::string name = std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

class SourceMatrix : public ConversionTest, public ::testing::WithParamInterface<MatrixPair> {};

TEST_P(SourceMatrix, ConvertsOrRefusesAtOnce)
{
    const MatrixSource& source = std::get<0>(GetParam());
    const MatrixProfile& profile = std::get<1>(GetParam());
    if (const KnownFailure* known = FindKnownFailure(source.name, profile.name))
        GTEST_SKIP() << "KNOWN FAILURE, left out: " << known->reason;
    ASSERT_TRUE(HostCommandAvailable());
    CPairDeadline deadline(std::string(source.name) + " x " + profile.name);

    const MadeSource& made = MakeSource(source);
    ASSERT_TRUE(made.error.empty()) << made.error;
    ASSERT_EQ(S_OK, made.parseHr) << HexCode(made.parseHr);
    const bool hasVideo = source.rate != 0, hasAudio = source.sampleRate != 0;
    ASSERT_EQ(hasVideo, made.info.hasVideo != 0);
    ASSERT_EQ(hasAudio, made.info.hasAudio != 0);
    if (hasVideo) {
        // DV included: each frame, both fields woven, is one picture at the source's rate.
        EXPECT_NEAR(source.rate, made.info.frameRate, 0.5) << "the analysed frame rate";
    }

    CCnvManager manager;
    ASSERT_TRUE(LoadProfileParams(profile.name, manager.Params()));
    manager.m_mediaInfo = made.info;
    const std::string base = PairName(::testing::TestParamInfo<MatrixPair>(GetParam(), 0)) + "." +
                             GetFileTypeExtension(manager.Params().fileType);
    const ConversionResult r = Convert(manager, made.path, m_scratch.File(base), kConvertDeadlineMs);
    const std::string outputs = HostFolderOf("KV_MATRIX_OUTPUTS");
    if (!outputs.empty() && r.prepareHr == S_OK) {
        EXPECT_TRUE(CopyOnHost(HostPathOf(r.dstFile), outputs, base)) << "the output kept in " << outputs;
    }

    // A pair that cannot exist fails in the preparation with its code, logged.
    const HRESULT refusal =
        profile.video && !hasVideo ? VFW_E_UNSUPPORTED_VIDEO : !profile.video && !hasAudio ? VFW_E_UNSUPPORTED_AUDIO : S_OK;
    if (refusal != S_OK) {
        EXPECT_EQ(HexCode(refusal), HexCode(r.prepareHr));
        EXPECT_NE(std::string::npos, ReadLog().find(HexCode(refusal))) << "the refusal's code is in the log";
        return;
    }
    ASSERT_EQ(S_OK, r.prepareHr) << HexCode(r.prepareHr) << "\n" << ReadLog();
    ASSERT_EQ(EC_COMPLETE, r.endCode) << (r.endCode ? "ended otherwise" : "no end before the deadline");

    const FileSpans out = ReadSpans(r.dstFile);
    ASSERT_TRUE(out.ok) << out.errors;
    const bool wantVideo = profile.video, wantAudio = hasAudio && manager.Params().audioEnabled;
    EXPECT_EQ(wantVideo ? 1 : 0, out.videoStreams);
    EXPECT_EQ(wantAudio ? 1 : 0, out.audioStreams);
    ASSERT_EQ(wantVideo, out.video.present);
    ASSERT_EQ(wantAudio, out.audio.present);

    // As long as the source's streams the output carries.
    const StreamSpan& sourceVideo = made.spans.video;
    const StreamSpan& sourceAudio = made.spans.audio;
    const double sourceLength = std::max(wantVideo ? sourceVideo.end - sourceVideo.start : 0.0,
                                         wantAudio ? sourceAudio.end - sourceAudio.start : 0.0);
    EXPECT_NEAR(sourceLength, out.End() - out.Start(), 0.15) << "the output's length";
    if (wantVideo && wantAudio) {
        EXPECT_NEAR(out.video.end, out.audio.end, 0.2) << "picture and sound end together";
    }

    if (wantVideo) {
        const Thumb picture = PictureAt(r.dstFile, kPictureAt, "at");
        ASSERT_FALSE(picture.empty()) << "no picture at " << kPictureAt << " s";
        const double same = Psnr(picture, made.at);
        EXPECT_GE(same, 15.0) << "the source's picture at the same time";
        EXPECT_GT(same, Psnr(picture, Flipped(made.at)) + 3.0) << "not upside down";
        EXPECT_GT(same, Psnr(picture, made.before) + 2.0) << "not late";
        EXPECT_GT(same, Psnr(picture, made.after) + 2.0) << "not early";
    }
}

// A range of a program stream (from 2 s, 5 s long): the splitter moves every stream to the
// start, so picture and sound both cover the range and end together.
TEST_F(ConversionTest, TrimmedProgramStreamStartsEveryStreamAtTheRange)
{
    ASSERT_TRUE(HostCommandAvailable());
    CPairDeadline deadline("trimmed program stream");
    const std::string src = m_scratch.File("long.mpg");
    const HostCommandResult made = RunHostCommand(
        {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
         "testsrc2=size=176x144:rate=25:duration=8,hue=H=PI*t", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=48000:duration=8", "-ac", "2", "-c:v", "mpeg2video", "-c:a", "mp2", "-f", "vob",
         HostPathOf(src)});
    ASSERT_TRUE(made.started && made.exitCode == 0) << made.output << made.error;
    CVideoParser parser;
    ASSERT_EQ(S_OK, parser.ParseVideoFile(src.c_str()));
    CCnvManager manager;
    ASSERT_TRUE(LoadProfileParams("General AVI", manager.Params()));
    parser.FillMediaInfo(manager.m_mediaInfo);
    manager.Params().startTime = 2;
    manager.Params().duration = 5;
    const ConversionResult r = Convert(manager, src, m_scratch.File("trimmed.AVI"), kConvertDeadlineMs);
    ASSERT_EQ(S_OK, r.prepareHr) << HexCode(r.prepareHr);
    ASSERT_TRUE(r.seekOk);
    ASSERT_NE(0, r.endCode);

    const FileSpans out = ReadSpans(r.dstFile);
    ASSERT_TRUE(out.ok) << out.errors;
    ASSERT_TRUE(out.video.present && out.audio.present);
    // The engine's ranges reach a tenth of a second past the duration asked for.
    EXPECT_NEAR(5.1, out.video.end - out.video.start, 0.15) << "the range's pictures";
    EXPECT_NEAR(5.1, out.audio.end - out.audio.start, 0.15) << "the range's sound";
    EXPECT_NEAR(out.video.end, out.audio.end, 0.2) << "picture and sound end together";
    // The first picture is the source's at 2 s.
    const Thumb first = PictureAt(r.dstFile, 0.0, "first");
    const Thumb atStart = PictureAt(src, 2.0, "two");
    const Thumb atZero = PictureAt(src, 0.0, "zero");
    EXPECT_GT(Psnr(first, atStart), Psnr(first, atZero) + 2.0);
}

// ---- DV: whole frames at the source's rate ----

// A camcorder's DV AVI of each system, interlaced: the two fields of a frame are the pictures
// of a 50 (59.94) pictures/s source 20 (16.7) ms apart, every second one with its brightness
// inverted, so a frame's rows alternate and one field alone differs clearly from both.
struct DvSystem {
    const char* name;
    const char* pixelFormat;  // the system's chroma layout
    int width, height;
    const char* fieldRate;
    double frameRate;
};

void PrintTo(const DvSystem& system, std::ostream* os)
{
    *os << system.name;
}

const DvSystem kDvSystems[] = {
    {"Pal", "yuv420p", 720, 576, "50", 25.0},
    {"Ntsc", "yuv411p", 720, 480, "60000/1001", 30000.0 / 1001.0},
};

using Luma = std::vector<uint8_t>;  // compared by Psnr like the thumbnails

// The luma of picture `index` of a file, at its stored size; empty when ffmpeg cannot give it.
Luma LumaOfPicture(const std::string& path, int index, const std::string& tag)
{
    const std::string raw = path + "." + tag + ".y";
    DeleteFileA(raw.c_str());
    const std::string select = "select=eq(n\\," + std::to_string(index) + ")";
    const HostCommandResult r =
        RunHostCommand({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-i", HostPathOf(path), "-vf", select,
                        "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", HostPathOf(raw)});
    if (!r.started || r.exitCode != 0)
        return Luma();
    std::ifstream in(raw, std::ios::binary);
    return Luma((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The picture one field alone gives: every row of the other field taken from the row above.
Luma OneField(const Luma& frame, int width)
{
    Luma out = frame;
    const size_t row = size_t(width);
    for (size_t y = 1; (y + 1) * row <= out.size(); y += 2)
        std::copy(out.begin() + (y - 1) * row, out.begin() + y * row, out.begin() + y * row);
    return out;
}

class DvSource : public ConversionTest, public ::testing::WithParamInterface<DvSystem> {};

// Each DV frame becomes one picture of the output, both its fields in it, at the source's
// frame rate, as long as the source; never a picture per field.
TEST_P(DvSource, ConvertsFrameForFrameWithBothFields)
{
    const DvSystem& dv = GetParam();
    ASSERT_TRUE(HostCommandAvailable());
    CPairDeadline deadline(std::string("DV ") + dv.name);
    const std::string src = m_scratch.File("camcorder.avi");
    char picture[256];
    snprintf(picture, sizeof picture,
             "testsrc2=size=%dx%d:rate=%s:duration=2,format=yuv444p,"
             "geq=lum='if(mod(N\\,2)\\,255-lum(X\\,Y)\\,lum(X\\,Y))':cb='cb(X\\,Y)':cr='cr(X\\,Y)',interlace",
             dv.width, dv.height, dv.fieldRate);
    const HostCommandResult made = RunHostCommand(
        {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", picture, "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=48000:duration=2", "-ac", "2", "-c:v", "dvvideo", "-pix_fmt",
         dv.pixelFormat, "-c:a", "pcm_s16le", HostPathOf(src)});
    ASSERT_TRUE(made.started && made.exitCode == 0) << made.output << made.error;

    CVideoParser parser;
    ASSERT_EQ(S_OK, parser.ParseVideoFile(src.c_str()));
    CCnvManager manager;
    ASSERT_TRUE(LoadProfileParams("General AVI", manager.Params()));
    // Fields that differ make every frame combed: a rate at which the encoder keeps the rows.
    manager.Params().videoBitrate = 40000000;
    parser.FillMediaInfo(manager.m_mediaInfo);
    EXPECT_NEAR(dv.frameRate, manager.m_mediaInfo.frameRate, 0.01) << "the analysed frame rate";
    EXPECT_EQ(dv.width, manager.m_mediaInfo.width);
    EXPECT_EQ(dv.height, manager.m_mediaInfo.height);
    const ConversionResult r = Convert(manager, src, m_scratch.File("camcorder.AVI"), kConvertDeadlineMs);
    ASSERT_EQ(S_OK, r.prepareHr) << HexCode(r.prepareHr) << "\n" << ReadLog();
    ASSERT_EQ(EC_COMPLETE, r.endCode);

    // The output's pictures, counted by decoding, and its stated rate.
    const HostCommandResult probe = RunHostCommand(
        {"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
         "stream=width,height,avg_frame_rate,nb_read_frames", "-of", "compact", HostPathOf(r.dstFile)});
    ASSERT_TRUE(probe.started && probe.exitCode == 0) << probe.error;
    std::map<std::string, std::string> out = ProbeFields(probe.output.substr(0, probe.output.find('\n')));
    const std::string rate = out["avg_frame_rate"];
    const size_t slash = rate.find('/');
    ASSERT_NE(std::string::npos, slash) << probe.output;
    EXPECT_NEAR(dv.frameRate, std::atof(rate.c_str()) / std::atof(rate.c_str() + slash + 1), 0.01) << probe.output;
    const int sourceFrames = int(std::lround(2.0 * dv.frameRate));
    EXPECT_NEAR(sourceFrames, std::atoi(out["nb_read_frames"].c_str()), 1) << "a picture per frame";
    ASSERT_EQ(dv.width, std::atoi(out["width"].c_str()));
    ASSERT_EQ(dv.height, std::atoi(out["height"].c_str()));

    // A frame in the middle: the same as the source's, both fields.
    const int middle = sourceFrames / 2;
    const Luma converted = LumaOfPicture(r.dstFile, middle, "out");
    const Luma woven = LumaOfPicture(src, middle, "src");
    ASSERT_EQ(size_t(dv.width) * dv.height, woven.size());
    // Rows that alternate this much cost MPEG-4 about 25 dB even at 25 Mbit/s (libxvid alone).
    const double same = Psnr(converted, woven), oneField = Psnr(converted, OneField(woven, dv.width));
    EXPECT_GE(same, 20.0) << "the source's frame";
    EXPECT_GT(same, oneField + 3.0) << "both fields";
    fprintf(stderr, "DV %s: %s pictures at %s; frame %d: PSNR %.1f dB against the source's, %.1f against one field\n",
            dv.name, out["nb_read_frames"].c_str(), rate.c_str(), middle, same, oneField);
}

INSTANTIATE_TEST_SUITE_P(Systems, DvSource, ::testing::ValuesIn(kDvSystems),
                         [](const ::testing::TestParamInfo<DvSystem>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Pairs, SourceMatrix,
                         ::testing::Combine(::testing::ValuesIn(kSources), ::testing::ValuesIn(kProfiles)),
                         PairName);

}  // namespace
