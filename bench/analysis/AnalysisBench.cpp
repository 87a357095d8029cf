// Seconds of the engine's analysis (CVideoParser::ParseVideoFile, what a task waits for under
// the parse lock) of typical sources made by Debian's ffmpeg, against ffprobe -show_streams
// reading the same files through the host bridge, and the bridge starting /bin/true (the
// part of ffprobe's time that is the bridge's). Sources: 10 s of 640x480 at 25 fps, H.264/AAC
// in MP4 and XviD/MP3 in AVI. "runs=N" times each N times after one unmeasured run. Reports
// the shortest and median time and what the analysis found; asserts nothing.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/engine/VideoParser.h"
#include "bench/support/RunSpread.h"
#include "tests/support/HostCommand.h"

namespace {

using kvbench::Seconds;
using kvbench::SpreadOf;
using kvbench::Spread;

struct Source {
    const char* name;
    const char* file;
    std::vector<std::string> ffmpegArgs;  // codecs and container options
};

bool MakeSource(const Source& source, const std::string& path)
{
    std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y",
                                     "-f", "lavfi", "-i", "testsrc2=size=640x480:rate=25:duration=10",
                                     "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=10"};
    argv.insert(argv.end(), source.ffmpegArgs.begin(), source.ffmpegArgs.end());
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
    CVideoParser parser;
    const HRESULT hr = parser.ParseVideoFile(path.c_str());
    QueryPerformanceCounter(&t1);
    if (FAILED(hr)) {
        std::printf("analysis failed: 0x%08X\n", unsigned(hr));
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

}  // namespace

int main(int argc, char** argv)
{
    int runs = 7;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.compare(0, 5, "runs=") == 0)
            runs = std::max(1, std::atoi(arg.c_str() + 5));
    }
    if (!kvtest::HostCommandAvailable()) {
        std::printf("the host bridge is missing: ffmpeg and ffprobe cannot run\n");
        return 1;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);

    const Source sources[] = {
        {"H.264/AAC MP4", "kv_analysis_bench.mp4",
         {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k"}},
        {"XviD/MP3 AVI", "kv_analysis_bench.avi",
         {"-c:v", "libxvid", "-vtag", "XVID", "-b:v", "1500k", "-c:a", "libmp3lame", "-b:a", "128k"}},
    };

    std::vector<double> bridge;
    if (!Time(runs, &bridge, [] { return HostOnce({"/bin/true"}); }))
        return 1;
    const Spread b = SpreadOf(bridge);
    std::printf("%-16s %-22s best %6.3f s  median %6.3f s\n", "bridge", "/bin/true", b.best, b.median);

    int status = 0;
    for (const Source& source : sources) {
        const std::string path = std::string(temp) + source.file;
        if (!MakeSource(source, path)) {
            status = 1;
            continue;
        }
        CnvMediaInfo info = {};
        std::vector<double> ours, theirs;
        const bool analysed = Time(runs, &ours, [&] { return AnalyseOnce(path, &info); });
        const bool probed = Time(runs, &theirs, [&] {
            return HostOnce({"/usr/bin/ffprobe", "-v", "error", "-show_streams", kvtest::HostPathOf(path)});
        });
        if (analysed) {
            const Spread s = SpreadOf(ours);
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
        DeleteFileA(path.c_str());
    }
    CoUninitialize();
    return status;
}
