// Seconds of the engine's analysis (CVideoParser::ParseVideoFile, what a task waits for under
// the parse lock) of typical sources made by Debian's ffmpeg, against ffprobe -show_streams
// reading the same files through the host bridge, and the bridge starting /bin/true (the
// part of ffprobe's time that is the bridge's). Sources: 10 s of 640x480 at 25 fps, H.264/AAC
// in MP4 and XviD/MP3 in AVI. "runs=N" times each N times after one unmeasured run. Reports
// the shortest and median time and what the analysis found; asserts nothing. "values" instead
// prints what the analysis finds in each kind of source a user brings (the kinds of the
// conversion tests' source tables), one line each, to compare two builds' answers.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/engine/analysis/VideoParser.h"
#include "bench/support/RunSpread.h"
#include "tests/support/HostCommand.h"

namespace {

using kvbench::Seconds;
using kvbench::SpreadOf;
using kvbench::Spread;

// One source of the timed comparison. Its arguments go between the two generated inputs and the
// output path, both of which MakeSource supplies.
struct Source {
    const char* name;
    const char* file;
    std::vector<std::string> ffmpegArgs;  // codecs and container options
};

// Runs ffmpeg on the host with a generated picture and a 440 Hz tone, ten seconds each. -y
// overwrites a file left by an earlier run, and -nostdin keeps ffmpeg from waiting for an answer.
bool MakeSource(const Source& source, const std::string& path)
{
    std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y",
                                     "-f", "lavfi", "-i", "testsrc2=size=640x480:rate=25:duration=10",
                                     "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=10"};
    argv.insert(argv.end(), source.ffmpegArgs.begin(), source.ffmpegArgs.end());
    // ffmpeg runs on the host and needs the host's spelling of the path, while the analysis opens
    // the same file under the local one.
    argv.push_back(kvtest::HostPathOf(path));
    const kvtest::HostCommandResult r = kvtest::RunHostCommand(argv);
    if (!r.started || r.exitCode != 0) {
        std::printf("%s: ffmpeg failed: %s%s\n", source.name, r.output.c_str(), r.error.c_str());
        return false;
    }
    return true;
}

// Seconds of one analysis; negative when it failed.
double AnalyseOnce(const std::string& path, CnvMediaInfo* info)
{
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    // Constructing the parser counts towards the time; filling the info and destroying the parser
    // come after the second reading and do not.
    CVideoParser parser;
    const HRESULT hr = parser.ParseVideoFile(path.c_str());
    QueryPerformanceCounter(&t1);
    if (FAILED(hr)) {
        std::printf("analysis failed: 0x%08X\n", unsigned(hr));
        // A negative value is the failure mark that Time tests for, since a measured duration
        // cannot be below zero.
        return -1;
    }
    if (info)
        parser.FillMediaInfo(*info);
    return Seconds(t0, t1);
}

// Seconds of one host program run through the bridge; negative when it failed.
double HostOnce(const std::vector<std::string>& argv)
{
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    const kvtest::HostCommandResult r = kvtest::RunHostCommand(argv);
    QueryPerformanceCounter(&t1);
    if (!r.started || r.exitCode != 0) {
        std::printf("%s failed: %s%s\n", argv[0].c_str(), r.output.c_str(), r.error.c_str());
        return -1;
    }
    return Seconds(t0, t1);
}

// Calls once() one time more than runs and keeps all results but the first, so costs that arise
// only on first use stay out: runs = 7 means eight calls and seven entries. A negative result ends
// it at once with false, and times may then be incomplete, so callers use it only after true.
template <typename Once>
bool Time(int runs, std::vector<double>* times, Once once)
{
    if (once() < 0)
        return false;  // the unmeasured first run
    for (int run = 0; run < runs; ++run) {
        const double s = once();
        if (s < 0)
            return false;
        times->push_back(s);
    }
    return true;
}

// One row of the "values" table. Unlike Source, its arguments include the inputs, because size,
// rate, length and even the presence of picture or sound differ from kind to kind.
struct KindOfSource {
    const char* name;
    const char* file;
    std::vector<std::string> ffmpegArgs;  // inputs, filters, codecs and container
};

// Arguments for one generated picture input. extra is appended to the graph as it is, so it must
// bring its own leading comma: ",fps=30000/1001" turns a 30 fps picture into
// testsrc2=size=720x480:rate=30:duration=2.0,fps=30000/1001.
std::vector<std::string> Picture(const char* size, int rate, double seconds, const char* extra = "")
{
    char graph[256];
    std::snprintf(graph, sizeof graph, "testsrc2=size=%s:rate=%d:duration=%.1f%s", size, rate, seconds, extra);
    return {"-f", "lavfi", "-i", graph};
}

// Arguments for one tone input, followed by the channel count. The sine source has a single
// channel, so -ac 6 is what makes a 5.1 track. As it is meant for the output file, -ac must follow
// the last input; in a Join, Sound therefore comes after Picture.
std::vector<std::string> Sound(int rate, int channels, double seconds)
{
    char graph[128];
    std::snprintf(graph, sizeof graph, "sine=frequency=440:sample_rate=%d:duration=%.1f", rate, seconds);
    return {"-f", "lavfi", "-i", graph, "-ac", std::to_string(channels)};
}

// Concatenates the parts in the order given. The order matters because ffmpeg applies an option to
// the next file named after it.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const std::vector<std::string>& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Prints what the analysis finds in each kind of source; false when one could not be made or
// analysed.
bool PrintAnalysedValues(const std::string& folder)
{
    const std::vector<std::string> x264 = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    // The two phone rows have a variable frame rate: select keeps every frame at first and then
    // each third one. At 30 fps the first row keeps 30 frames in its first second and 10 in the
    // next, 40 in all; the second keeps 45 and then 15. The fps_mode options stop ffmpeg from
    // filling the gaps with repeated frames, and the escaped commas keep the expressions from
    // being split into separate filters.
    const KindOfSource kinds[] = {
        {"PhoneVfrMp4", "phone.mp4",
         Join({Picture("176x144", 30, 2, ",select=lt(t\\,1)+not(mod(n\\,3))"), Sound(48000, 1, 2),
               {"-fps_mode", "passthrough"}, x264, {"-c:a", "aac"}})},
        {"PhoneClip3s", "phone3.mp4",
         Join({Picture("320x240", 30, 3), Sound(48000, 1, 3),
               {"-vf", "select='lt(t\\,1.5)+not(mod(n\\,3))'", "-fps_mode", "vfr", "-c:v", "libx264", "-pix_fmt",
                "yuv420p", "-c:a", "aac"}})},
        {"DvAvi", "camcorder.avi",
         Join({Picture("720x576", 25, 2), Sound(48000, 2, 2), {"-c:v", "dvvideo", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"}})},
        {"Vp9OpusWebm", "web.webm",
         Join({Picture("176x144", 25, 2), Sound(48000, 2, 2),
               {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-c:a", "libopus"}})},
        {"HevcAacMp4", "hevc.mp4",
         Join({Picture("176x144", 25, 2), Sound(44100, 2, 2),
               {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error", "-pix_fmt", "yuv420p",
                "-c:a", "aac"}})},
        {"TheoraVorbisOgg", "open.ogg",
         Join({Picture("176x144", 25, 2), Sound(44100, 2, 2), {"-c:v", "libtheora", "-c:a", "libvorbis"}})},
        {"Wav96k24", "studio.wav", Join({Sound(96000, 2, 2), {"-c:a", "pcm_s24le"}})},
        {"Wav11k8Mono", "recorder.wav", Join({Sound(11025, 1, 2), {"-c:a", "pcm_u8"}})},
        {"XvidMp3Avi", "download.avi",
         Join({Picture("176x144", 25, 2), Sound(44100, 2, 2), {"-c:v", "libxvid", "-c:a", "libmp3lame"}})},
        {"H264Aac51Mp4", "surround.mp4", Join({Picture("176x144", 25, 2), Sound(48000, 6, 2), x264, {"-c:a", "aac"}})},
        {"MonoPcmAvi", "mono.avi",
         Join({Picture("176x144", 25, 2), Sound(22050, 1, 2), {"-c:v", "mpeg4", "-c:a", "pcm_s16le"}})},
        {"Flv15", "old.flv",
         Join({Picture("176x144", 15, 2), Sound(22050, 1, 2), {"-c:v", "flv", "-c:a", "libmp3lame"}})},
        {"Flv15Web", "web15.flv",
         Join({Picture("320x240", 15, 3), Sound(22050, 1, 3), {"-c:v", "flv", "-c:a", "libmp3lame", "-b:a", "64k"}})},
        {"Mpeg2Ps", "dvd.mpg",
         Join({Picture("352x288", 25, 2), Sound(48000, 2, 2), {"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "vob"}})},
        {"Wmv2WmaAsf", "media.wmv",
         Join({Picture("176x144", 25, 2), Sound(44100, 2, 2), {"-c:v", "wmv2", "-c:a", "wmav2", "-f", "asf"}})},
        {"VideoOnlyMp4", "silent.mp4", Join({Picture("176x144", 25, 2), x264})},
        {"RawRgbPcmAvi", "raw.avi",
         Join({Picture("160x120", 25, 2), Sound(44100, 2, 2), {"-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a", "pcm_s16le"}})},
        {"NtscDvAvi", "ntsc.avi",
         Join({Picture("720x480", 30, 2, ",fps=30000/1001"), Sound(48000, 2, 2),
               {"-c:v", "dvvideo", "-pix_fmt", "yuv411p", "-r", "30000/1001", "-c:a", "pcm_s16le"}})},
        {"PalDvDif", "camcorder.dv", Join({Picture("720x576", 25, 2), {"-target", "pal-dv", "-f", "dv"}})},
    };
    // The column widths must match those of the row format at the end of the loop, or the headings
    // no longer stand above their values.
    std::printf("%-16s %-4s %9s %9s %10s %7s %5s %3s %10s %10s %6s\n", "source", "hr", "size", "fps", "vstart", "Hz",
                "ch", "bit", "astart", "duration", "s");
    // Failures are only collected here and the loop goes on, so a kind this ffmpeg cannot encode
    // does not hide the answers for the others.
    bool all = true;
    for (const KindOfSource& kind : kinds) {
        const std::string path = folder + kind.file;
        std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y"};
        argv.insert(argv.end(), kind.ffmpegArgs.begin(), kind.ffmpegArgs.end());
        argv.push_back(kvtest::HostPathOf(path));
        const kvtest::HostCommandResult made = kvtest::RunHostCommand(argv);
        if (!made.started || made.exitCode != 0) {
            std::printf("%-16s ffmpeg failed: %s%s\n", kind.name, made.output.c_str(), made.error.c_str());
            all = false;
            continue;
        }
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        // A new parser for each kind, so no member still holds values of the previous file.
        CVideoParser parser;
        const HRESULT hr = parser.ParseVideoFile(path.c_str());
        QueryPerformanceCounter(&t1);
        // Zeroed and then filled even when the analysis failed, so a FAIL row shows whatever the
        // parser reports at that point.
        CnvMediaInfo info = {};
        parser.FillMediaInfo(info);
        // The dash marks a stream the analysis did not report and keeps it apart from a true 0: a
        // sound-only source shows dashes for size, fps and vstart.
        char size[24] = "-", fps[24] = "-", vstart[24] = "-", rate[24] = "-", ch[8] = "-", bits[8] = "-",
             astart[24] = "-";
        if (info.hasVideo) {
            std::snprintf(size, sizeof size, "%dx%d", info.width, info.height);
            // Four decimals keep close rates apart in a comparison of builds; 30000/1001 prints as
            // 29.9700.
            std::snprintf(fps, sizeof fps, "%.4f", info.frameRate);
            std::snprintf(vstart, sizeof vstart, "%lld", (long long)info.videoStart);
        }
        if (info.hasAudio) {
            std::snprintf(rate, sizeof rate, "%u", unsigned(info.sampleRate));
            std::snprintf(ch, sizeof ch, "%u", unsigned(info.channels));
            std::snprintf(bits, sizeof bits, "%u", unsigned(info.bitsPerSample));
            std::snprintf(astart, sizeof astart, "%lld", (long long)info.audioStart);
        }
        // The seconds come from a single run without the warm-up that Time gives, so they are a
        // rough guide and not comparable with the timed mode.
        std::printf("%-16s %-4s %9s %9s %10s %7s %5s %3s %10s %10lld %6.3f\n", kind.name, SUCCEEDED(hr) ? "ok" : "FAIL",
                    size, fps, vstart, rate, ch, bits, astart, (long long)info.duration, Seconds(t0, t1));
        all = all && SUCCEEDED(hr);
        DeleteFileA(path.c_str());
    }
    return all;
}

}  // namespace

// After the shared setup it takes one of two ways: "values" prints the table and ends, ignoring
// runs, while otherwise the bridge is timed first and then each source. The exit code tells
// whether the steps worked and never depends on how long they took.
int main(int argc, char** argv)
{
    int runs = 7;
    bool values = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // atoi yields 0 for text that is no number and max lifts that to 1, so "runs=abc" and
        // "runs=-3" both measure once and SpreadOf gets at least one time. Arguments of another
        // form are ignored.
        if (arg.compare(0, 5, "runs=") == 0)
            runs = std::max(1, std::atoi(arg.c_str() + 5));
        else if (arg == "values")
            values = true;
    }
    // Both modes need ffmpeg to make their sources, so this is settled first, before COM is
    // initialised and has to be undone.
    if (!kvtest::HostCommandAvailable()) {
        std::printf("the host bridge is missing: ffmpeg and ffprobe cannot run\n");
        return 1;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    char temp[MAX_PATH];
    // The returned folder ends in a backslash, so file names are appended to it directly.
    GetTempPathA(MAX_PATH, temp);
    if (values) {
        const bool all = PrintAnalysedValues(temp);
        CoUninitialize();
        return all ? 0 : 1;
    }

    // The picture and tone are the same for both, so the rows differ only in codecs and container.
    // -vtag sets the codec code stored in the AVI to XVID.
    const Source sources[] = {
        {"H.264/AAC MP4", "kv_analysis_bench.mp4",
         {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k"}},
        {"XviD/MP3 AVI", "kv_analysis_bench.avi",
         {"-c:v", "libxvid", "-vtag", "XVID", "-b:v", "1500k", "-c:a", "libmp3lame", "-b:a", "128k"}},
    };

    std::vector<double> bridge;
    // A failure here ends the program instead of skipping a row, because making the sources and
    // running ffprobe go through the same bridge.
    if (!Time(runs, &bridge, [] { return HostOnce({"/bin/true"}); }))
        return 1;
    const Spread b = SpreadOf(bridge);
    std::printf("%-16s %-22s best %6.3f s  median %6.3f s\n", "bridge", "/bin/true", b.best, b.median);

    int status = 0;
    for (const Source& source : sources) {
        const std::string path = std::string(temp) + source.file;
        if (!MakeSource(source, path)) {
            // A source that could not be made costs the exit code but not the remaining sources.
            status = 1;
            continue;
        }
        // Each successful analysis fills this again, the unmeasured one included, so the report
        // shows the findings of the last run.
        CnvMediaInfo info = {};
        std::vector<double> ours, theirs;
        const bool analysed = Time(runs, &ours, [&] { return AnalyseOnce(path, &info); });
        // Timed even when the analysis failed: each side prints its own line if it succeeded, and
        // either failure sets the status.
        const bool probed = Time(runs, &theirs, [&] {
            return HostOnce({"/usr/bin/ffprobe", "-v", "error", "-show_streams", kvtest::HostPathOf(path)});
        });
        if (analysed) {
            const Spread s = SpreadOf(ours);
            // The duration is in units of 100 ns, so dividing by 1e7 gives seconds: 100000000
            // prints as 10.00. The start values are printed undivided.
            std::printf("%-16s %-22s best %6.3f s  median %6.3f s  (%dx%d %.2f fps, video start %lld, audio %u Hz "
                        "start %lld, %.2f s)\n",
                        source.name, "engine analysis", s.best, s.median, info.width, info.height, info.frameRate,
                        (long long)info.videoStart, unsigned(info.sampleRate), (long long)info.audioStart,
                        double(info.duration) / 1e7);
        }
        if (probed) {
            const Spread s = SpreadOf(theirs);
            std::printf("%-16s %-22s best %6.3f s  median %6.3f s\n", source.name, "ffprobe -show_streams", s.best,
                        s.median);
        }
        if (!analysed || !probed)
            status = 1;
        // Reached whether or not the timings succeeded, so a failed run does not leave its source
        // in the temporary folder.
        DeleteFileA(path.c_str());
    }
    CoUninitialize();
    return status;
}
