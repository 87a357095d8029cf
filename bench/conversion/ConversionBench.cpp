// Frames per second of the whole AVI conversion (Vistrel, Sonquill, the MPEG-4 and MP3
// encoders, AVI Mux, File Writer) of a generated 640x480 source, against xvidcore alone
// encoding the same pictures through the same bridge, and against xvidcore while the AVI
// splitter the conversion uses reads the same source on other threads, held to the encoder's
// pace as in a conversion (the load the source puts beside the encoder). With "outputs": the
// whole MPEG-2 and MP4 conversions of the same source (the stand-ins over libavcodec) against
// Debian's ffmpeg converting that file with the same encoders and bit rates. With "types":
// every output type's default profile against ffmpeg writing the same codecs, size and rates,
// in alternating pairs, with the PSNR of both files ("hd": a 1280x720 source of 8 seconds;
// "pairs=N", "outputs=<extension>", "keep"). Reports; asserts nothing.
#include <windows.h>

#include <dshow.h>

#include <algorithm>
#include <initializer_list>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/engine/conversion/CnvManager.h"
#include "bench/conversion/PacedSink.h"
#include "bench/support/RunSpread.h"
#include "filters/video/mp4enc/XvidSession.h"
#include "platform/wine/filters/PlatformFilterIds.h"
#include "tests/support/AviWriter.h"
#include "tests/support/HostCommand.h"
#include "tests/support/MediaPattern.h"

namespace {

using kvbench::Seconds;
using kvbench::SpreadOf;
using kvbench::Spread;

// "hd" makes them 1280x720 for 8 seconds.
int g_width = 640, g_height = 480, g_seconds = 10;
const int kFps = 25, kRuns = 9;
int g_frames = kFps * g_seconds;

class CEndWatcher : public CDSGraphEventHandler {
public:
    void OnGraphEvent(long code, LONG_PTR, LONG_PTR) override
    {
        if (code == EC_COMPLETE || code == EC_USERABORT || code == EC_ERRORABORT)
            endCode = code;
    }
    long endCode = 0;
};

// With "perfctl=<fifo>" the timed parts are bracketed by "enable"/"disable" written to a
// profiler's control fifo (perf record -D -1 --control fifo:<fifo>), reached through Z:.
std::string g_perfControl;

void Profiler(const char* command)
{
    if (g_perfControl.empty())
        return;
    HANDLE fifo = CreateFileA(g_perfControl.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (fifo == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(fifo, command, DWORD(strlen(command)), &written, nullptr);
    CloseHandle(fifo);
}

double g_prepareSeconds = 0;  // of the last conversion, to Run
bool g_profilePrepare = false;  // "perfprepare": the profiler brackets the preparation instead

// Seconds from Run to the end of the stream; negative on failure.
// With `whole`, also the seconds from preparation to the closed graph, what a user waits for.
double ConvertOnce(const std::string& src, const std::string& dst, const kvtest::AviParams& avi,
                   int32_t fileType = CNV_FILE_AVI, double* whole = nullptr)
{
    LARGE_INTEGER begin;
    if (g_profilePrepare)
        Profiler("enable\n");
    QueryPerformanceCounter(&begin);
    CCnvManager manager;
    ApplyFileTypeDefaults(manager.Params(), fileType);
    manager.m_mediaInfo.hasVideo = 1;
    manager.m_mediaInfo.width = avi.width;
    manager.m_mediaInfo.height = avi.height;
    manager.m_mediaInfo.frameRate = kFps;
    manager.m_mediaInfo.hasAudio = avi.audio ? 1 : 0;
    manager.m_mediaInfo.duration = int64_t(g_seconds) * 10000000;
    CEndWatcher watcher;
    manager.SetEventHandler(&watcher);
    DeleteFileA(dst.c_str());
    HRESULT hr = manager.PrepareFileConvert(src.c_str(), dst.c_str());
    if (FAILED(hr)) {
        std::printf("prepare failed: 0x%08X\n", unsigned(hr));
        return -1;
    }
    manager.ApplyFilterSettings(true);
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    g_prepareSeconds = Seconds(begin, t0);
    Profiler(g_profilePrepare ? "disable\n" : "enable\n");
    QueryPerformanceCounter(&t0);
    hr = manager.Run();
    while (SUCCEEDED(hr) && watcher.endCode == 0) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    QueryPerformanceCounter(&t1);
    if (!g_profilePrepare)
        Profiler("disable\n");
    manager.Close();
    LARGE_INTEGER end;
    QueryPerformanceCounter(&end);
    if (whole)
        *whole = Seconds(begin, end);
    return watcher.endCode == EC_COMPLETE ? Seconds(t0, t1) : -1;
}

// Reads the source through the conversion's AVI splitter into paced sinks: the video is held to
// the encoder's progress, a few pictures ahead, as the conversion's queue holds it.
struct SourceLoad {
    std::wstring path;
    Pace pace;
    HANDLE running = CreateEventA(nullptr, TRUE, FALSE, nullptr);  // the first picture is in
    ~SourceLoad() { CloseHandle(running); }
};

HRESULT ConnectToPacedSink(IGraphBuilder* graph, IPin* out, Pace* pace)
{
    CPacedSink* sink = CPacedSink::Create(pace);
    HRESULT hr = graph->AddFilter(sink, L"Paced sink");
    if (SUCCEEDED(hr))
        hr = graph->ConnectDirect(out, sink->GetPin(0), nullptr);
    sink->Release();
    return hr;
}

DWORD WINAPI SourceLoadProc(LPVOID param)
{
    SourceLoad& load = *static_cast<SourceLoad*>(param);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IGraphBuilder* graph = nullptr;
    IBaseFilter *reader = nullptr, *splitter = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, (void**)&graph);
    if (SUCCEEDED(hr))
        hr = graph->AddSourceFilter(load.path.c_str(), L"Source", &reader);
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(CLSID_KvAviSplitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, (void**)&splitter);
    if (SUCCEEDED(hr))
        hr = graph->AddFilter(splitter, L"Splitter");
    IEnumPins* pins = nullptr;
    IPin *out = nullptr, *in = nullptr;
    if (SUCCEEDED(hr) && SUCCEEDED(reader->EnumPins(&pins)) && pins->Next(1, &out, nullptr) == S_OK) {
        IEnumPins* splitterPins = nullptr;
        if (SUCCEEDED(splitter->EnumPins(&splitterPins)) && splitterPins->Next(1, &in, nullptr) == S_OK)
            hr = graph->ConnectDirect(out, in, nullptr);
        if (splitterPins)
            splitterPins->Release();
    }
    for (IPin* pin : {out, in})
        if (pin)
            pin->Release();
    if (pins)
        pins->Release();
    pins = nullptr;
    if (SUCCEEDED(hr) && SUCCEEDED(splitter->EnumPins(&pins))) {
        IPin* pin = nullptr;
        while (SUCCEEDED(hr) && pins->Next(1, &pin, nullptr) == S_OK) {
            PIN_DIRECTION dir;
            if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_OUTPUT)
                hr = ConnectToPacedSink(graph, pin, &load.pace);
            pin->Release();
        }
        pins->Release();
    }
    IMediaFilter* filter = nullptr;
    IMediaControl* control = nullptr;
    if (SUCCEEDED(hr) && SUCCEEDED(graph->QueryInterface(IID_IMediaFilter, (void**)&filter)))
        filter->SetSyncSource(nullptr);
    if (SUCCEEDED(hr))
        hr = graph->QueryInterface(IID_IMediaControl, (void**)&control);
    if (SUCCEEDED(hr))
        hr = control->Run();
    if (FAILED(hr))
        std::printf("source load: 0x%08X\n", unsigned(hr));
    while (SUCCEEDED(hr) && !load.pace.stop) {
        if (load.pace.received > 0)
            SetEvent(load.running);
        Sleep(5);
    }
    SetEvent(load.running);
    if (control)
        control->Stop();
    for (IUnknown* unknown : std::initializer_list<IUnknown*>{control, filter, splitter, reader, graph})
        if (unknown)
            unknown->Release();
    CoUninitialize();
    return 0;
}

// Seconds xvidcore takes for the pictures; with a pace, each finished picture is counted there.
double EncodeOnce(const std::vector<std::vector<uint8_t>>& pictures, Pace* pace = nullptr)
{
    kv::CXvidSession session;
    if (session.Create(g_width, g_height, kv::kMp4DefaultBitrate, kFps) < 0)
        return -1;
    std::vector<uint8_t> out(kv::Mp4MaxFrameBytes(g_width, g_height));
    const int stride = int(kv::Mp4Bgr24Stride(g_width));
    LARGE_INTEGER t0, t1;
    Profiler("enable\n");
    QueryPerformanceCounter(&t0);
    for (const std::vector<uint8_t>& picture : pictures) {
        kv::Mp4EncodedFrame frame;
        if (session.Encode(picture.data(), stride, out.data(), uint32_t(out.size()), &frame) < 0)
            return -1;
        if (pace) {
            InterlockedIncrement(&pace->encoded);
            SetEvent(pace->progress);
        }
    }
    QueryPerformanceCounter(&t1);
    Profiler("disable\n");
    return Seconds(t0, t1);
}

double EncodeBesideSource(const std::vector<std::vector<uint8_t>>& pictures, const std::string& src)
{
    SourceLoad load;
    load.path.assign(src.begin(), src.end());
    HANDLE thread = CreateThread(nullptr, 0, SourceLoadProc, &load, 0, nullptr);
    if (!thread)
        return -1;
    WaitForSingleObject(load.running, 30000);
    const double seconds = load.pace.received > 0 ? EncodeOnce(pictures, &load.pace) : -1;
    InterlockedExchange(&load.pace.stop, 1);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return seconds;
}

} // namespace

// Arguments: "convert" or "encode" times only that side (for a profiler); "noaudio" converts a
// source without an audio stream.
// Seconds of one ffmpeg run through the host bridge (its start included); negative on failure.
double FfmpegOnce(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    const kvtest::HostCommandResult r = kvtest::RunHostCommand(argv);
    QueryPerformanceCounter(&t1);
    if (!r.started || r.exitCode != 0) {
        std::printf("ffmpeg failed: %s%s\n", r.output.c_str(), r.error.c_str());
        return -1;
    }
    return Seconds(t0, t1);
}

// "outputs=<extension>" keeps one output type.
std::string g_outputFilter;
// "keep": the last files of each type are left in the temporary folder, to be compared.
bool g_keepOutputs = false;

struct OutputBench {
    const char* name;
    int32_t fileType;
    const char* extension;
    std::vector<std::string> ffmpegArgs;  // the profile's encoders and bit rates
};

// The default MPEG-2 and MP4 profiles against ffmpeg with the same encoders and bit rates, once
// with its own thread choice and once on one thread as the stand-ins' encoders run.
int RunOutputBenches(const std::string& src, const kvtest::AviParams& avi, const std::string& temp)
{
    const std::vector<OutputBench> benches = {
        {"MPEG-2 (mpeg2video 6 Mbit/s + ac3 448 kbit/s)", CNV_FILE_MPEG2, "mpg",
         {"-c:v", "mpeg2video", "-b:v", "6000000", "-g", "15", "-c:a", "ac3", "-b:a", "448000", "-f", "vob"}},
        {"MP4 (mpeg4 1.2 Mbit/s + aac 128 kbit/s)", CNV_FILE_MP4, "mp4",
         {"-c:v", "mpeg4", "-b:v", "1200000", "-c:a", "aac", "-b:a", "128000", "-f", "mp4"}},
        // Ours codes VP6; ffmpeg has no VP6 encoder, so its own FLV video codec at the same rate.
        {"FLV (VP6 2 Mbit/s 15 frames/s + mp3 32 kbit/s; ffmpeg: flv1)", CNV_FILE_FLV, "flv",
         {"-r", "15", "-c:v", "flv", "-b:v", "2000000", "-c:a", "libmp3lame", "-b:a", "32000", "-f", "flv"}},
    };
    for (const OutputBench& b : benches) {
        if (!g_outputFilter.empty() && g_outputFilter != b.extension)
            continue;
        const std::string dst = temp + "kv_bench_out." + b.extension;
        const std::string ffDst = temp + "kv_bench_ffmpeg." + b.extension;
        std::vector<std::string> args = {"-i", kvtest::HostPathOf(src)};
        args.insert(args.end(), b.ffmpegArgs.begin(), b.ffmpegArgs.end());
        args.push_back(kvtest::HostPathOf(ffDst));
        std::vector<std::string> oneThread = args;
        oneThread.insert(oneThread.begin() + 2, {"-threads", "1"});
        // What starting ffmpeg through the bridge costs: a run that converts nothing.
        const std::vector<std::string> idle = {"-f", "lavfi", "-i", "nullsrc=s=16x16:d=0.04", "-f", "null", "-"};
        std::vector<double> ours, theirs, theirsOne, starts;
        for (int run = 0; run < kRuns; ++run) {
            const double c = ConvertOnce(src, dst, avi, b.fileType);
            const double f = FfmpegOnce(args);
            const double f1 = FfmpegOnce(oneThread);
            const double s0 = FfmpegOnce(idle);
            std::printf("%s run %d: conversion %.3f s, ffmpeg %.3f s, on one thread %.3f s, its start alone %.3f s\n",
                        b.name, run + 1, c, f, f1, s0);
            if (c > 0)
                ours.push_back(c);
            if (f > 0)
                theirs.push_back(f);
            if (f1 > 0)
                theirsOne.push_back(f1);
            if (s0 > 0)
                starts.push_back(s0);
        }
        const Spread o = SpreadOf(ours), t = SpreadOf(theirs), t1 = SpreadOf(theirsOne), st = SpreadOf(starts);
        std::printf("%s, %d frames of %dx%d, best and median:\n", b.name, g_frames, g_width, g_height);
        std::printf("  whole conversion:                  %6.1f %6.1f frames/s\n", g_frames / o.best, g_frames / o.median);
        std::printf("  ffmpeg, its start included:        %6.1f %6.1f frames/s\n", g_frames / t.best, g_frames / t.median);
        std::printf("  ffmpeg less its start:             %6.1f %6.1f frames/s\n", g_frames / (t.best - st.best),
                    g_frames / (t.median - st.median));
        std::printf("  ffmpeg on one thread less start:   %6.1f %6.1f frames/s\n", g_frames / (t1.best - st.best),
                    g_frames / (t1.median - st.median));
        DeleteFileA(dst.c_str());
        DeleteFileA(ffDst.c_str());
    }
    return 0;
}

// One stream of a file as ffprobe describes it ("key=value|..." lines), by codec_type.
std::string ProbeField(const std::string& file, const char* type, const char* key)
{
    const kvtest::HostCommandResult r = kvtest::RunHostCommand(
        {"/usr/bin/ffprobe", "-v", "error", "-show_entries",
         "stream=codec_type,codec_name,width,height,r_frame_rate,sample_rate,channels", "-of", "compact=p=0",
         kvtest::HostPathOf(file)});
    size_t at = 0;
    while (at < r.output.size()) {
        size_t end = r.output.find('\n', at);
        if (end == std::string::npos)
            end = r.output.size();
        const std::string line = "|" + r.output.substr(at, end - at) + "|";
        at = end + 1;
        if (line.find(std::string("|codec_type=") + type + "|") == std::string::npos)
            continue;
        const std::string tag = std::string("|") + key + "=";
        const size_t k = line.find(tag);
        if (k == std::string::npos)
            return "";
        const size_t v = k + tag.size();
        return line.substr(v, line.find('|', v) - v);
    }
    return "";
}

// Average PSNR (dB) of a file's pictures against the source's at the file's frame rate, from
// the mean of the per-picture squared errors psnr writes out (its summary goes to stderr, which
// the bridge drops), as its own "average" is computed.
std::string PsnrAgainst(const std::string& file, const std::string& src)
{
    const std::string rate = ProbeField(file, "video", "r_frame_rate");
    const std::string graph = "[0:v]setpts=PTS-STARTPTS[a];[1:v]fps=" + rate +
                              ",setpts=PTS-STARTPTS[b];[a][b]psnr=stats_file=-:shortest=1";
    const kvtest::HostCommandResult r = kvtest::RunHostCommand(
        {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", kvtest::HostPathOf(file), "-i", kvtest::HostPathOf(src),
         "-lavfi", graph, "-an", "-f", "null", "-"});
    double sum = 0;
    int frames = 0;
    for (size_t k = r.output.find("mse_avg:"); k != std::string::npos; k = r.output.find("mse_avg:", k + 8)) {
        sum += std::atof(r.output.c_str() + k + 8);
        ++frames;
    }
    if (frames == 0 || sum <= 0)
        return "?";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f dB", 10.0 * std::log10(255.0 * 255.0 / (sum / frames)));
    return text;
}

std::string LoadAverage()
{
    const kvtest::HostCommandResult r = kvtest::RunHostCommand({"/bin/cat", "/proc/loadavg"});
    return r.output.substr(0, r.output.find('\n'));
}

struct TypeBench {
    const char* name;
    int32_t fileType;
    const char* extension;
    std::vector<std::string> ffmpegCodecs;  // the profile's encoders, bit rates and container
};

// Every output type's default profile against ffmpeg writing the same codecs at the size, frame
// rate and sound rate the conversion wrote (read back by ffprobe), in alternating pairs; the
// figure is ffmpeg's seconds over ours (above 1: ours is faster), with its start in both.
int RunTypeBenches(const std::string& src, const kvtest::AviParams& avi, const std::string& temp, int pairs)
{
    const std::vector<TypeBench> benches = {
        {"AVI", CNV_FILE_AVI, "avi", {"-c:v", "libxvid", "-b:v", "512000", "-c:a", "libmp3lame", "-b:a", "128000", "-f", "avi"}},
        {"MKV", CNV_FILE_MKV, "mkv",
         {"-c:v", "libxvid", "-b:v", "512000", "-c:a", "libmp3lame", "-b:a", "128000", "-f", "matroska"}},
        {"MP4", CNV_FILE_MP4, "mp4", {"-c:v", "mpeg4", "-b:v", "1200000", "-c:a", "aac", "-b:a", "128000", "-f", "mp4"}},
        {"MPEG-2", CNV_FILE_MPEG2, "mpg",
         {"-c:v", "mpeg2video", "-b:v", "6000000", "-g", "15", "-c:a", "ac3", "-b:a", "448000", "-f", "vob"}},
        {"WMV", CNV_FILE_WMV, "wmv", {"-c:v", "wmv2", "-b:v", "5120000", "-c:a", "wmav2", "-b:a", "96000", "-f", "asf"}},
        // ffmpeg has no VP6 encoder: its own FLV video codec at the same rate.
        {"Flash Video (ffmpeg: flv1)", CNV_FILE_FLV, "flv",
         {"-c:v", "flv", "-b:v", "2000000", "-c:a", "libmp3lame", "-b:a", "32000", "-f", "flv"}},
    };
    std::printf("%d frames of %dx%d at %d frames/s with 44.1 kHz stereo sound, %d pairs; load before: %s\n",
                g_frames, g_width, g_height, kFps, pairs, LoadAverage().c_str());
    struct Row {
        std::string name, ours, theirs, psnrOurs, psnrTheirs;
        double ratio, runningRatio;
    };
    std::vector<Row> rows;
    for (const TypeBench& b : benches) {
        if (!g_outputFilter.empty() && g_outputFilter != b.extension)
            continue;
        const std::string dst = temp + "kv_bench_out." + b.extension;
        const std::string ffDst = temp + "kv_bench_ffmpeg." + b.extension;
        double whole = 0;
        if (ConvertOnce(src, dst, avi, b.fileType, &whole) < 0) {
            std::printf("%s: the conversion failed\n", b.name);
            continue;
        }
        const std::string size = ProbeField(dst, "video", "width") + "x" + ProbeField(dst, "video", "height");
        const std::string rate = ProbeField(dst, "video", "r_frame_rate");
        const std::string sampleRate = ProbeField(dst, "audio", "sample_rate");
        const std::string channels = ProbeField(dst, "audio", "channels");
        std::vector<std::string> args = {"-i", kvtest::HostPathOf(src), "-s", size, "-r", rate};
        if (!sampleRate.empty())
            args.insert(args.end(), {"-ar", sampleRate, "-ac", channels});
        args.insert(args.end(), b.ffmpegCodecs.begin(), b.ffmpegCodecs.end());
        args.push_back(kvtest::HostPathOf(ffDst));
        FfmpegOnce(args);
        std::vector<double> ours, theirs, ratios, runningRatios;
        for (int pair = 0; pair < pairs; ++pair) {
            // A B, then B A: neither side always runs on the cache the other left.
            double c = 0, f = 0, running = 0;
            if (pair % 2 == 0) {
                running = ConvertOnce(src, dst, avi, b.fileType, &c);
                f = FfmpegOnce(args);
            } else {
                f = FfmpegOnce(args);
                running = ConvertOnce(src, dst, avi, b.fileType, &c);
            }
            if (running < 0)
                c = -1;
            std::printf("%s pair %d: conversion %.3f s (prepared in %.3f s, running %.3f s), ffmpeg %.3f s, ratio %.2f\n",
                        b.name, pair + 1, c, g_prepareSeconds, running, f, c > 0 && f > 0 ? f / c : 0.0);
            if (c > 0 && f > 0) {
                ours.push_back(c);
                theirs.push_back(f);
                ratios.push_back(f / c);
                runningRatios.push_back(f / running);
            }
        }
        char o[32], t[32];
        std::snprintf(o, sizeof o, "%.3f", SpreadOf(ours).median);
        std::snprintf(t, sizeof t, "%.3f", SpreadOf(theirs).median);
        rows.push_back({std::string(b.name) + " " + size + " " + rate + (sampleRate.empty() ? "" : " " + sampleRate + " Hz"),
                        o, t, PsnrAgainst(dst, src), PsnrAgainst(ffDst, src), SpreadOf(ratios).median,
                        SpreadOf(runningRatios).median});
        if (g_keepOutputs) {
            std::printf("kept %s and %s\n", kvtest::HostPathOf(dst).c_str(), kvtest::HostPathOf(ffDst).c_str());
        } else {
            DeleteFileA(dst.c_str());
            DeleteFileA(ffDst.c_str());
        }
    }
    std::printf("load after: %s\n", LoadAverage().c_str());
    // "ratio" is of the whole conversion, preparation and closing included; "running" from Run
    // to the end of the stream, what the graph itself takes.
    std::printf("%-44s %9s %9s %8s %8s %12s %12s\n", "type", "ours s", "ffmpeg s", "ratio", "running", "PSNR ours",
                "PSNR ffmpeg");
    for (const Row& r : rows)
        std::printf("%-44s %9s %9s %7.2fx %7.2fx %12s %12s\n", r.name.c_str(), r.ours.c_str(), r.theirs.c_str(),
                    r.ratio, r.runningRatio, r.psnrOurs.c_str(), r.psnrTheirs.c_str());
    return 0;
}

int main(int argc, char** argv)
{
    bool doConvert = true, doEncode = true, audio = true, doOutputs = false, doTypes = false;
    int pairs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "convert")
            doEncode = false;
        else if (arg == "encode")
            doConvert = false;
        else if (arg == "noaudio")
            audio = false;
        else if (arg == "outputs")
            doOutputs = true;
        else if (arg.compare(0, 8, "outputs=") == 0)
            doOutputs = true, g_outputFilter = arg.substr(8);
        else if (arg == "hd")
            g_width = 1280, g_height = 720, g_seconds = 8, g_frames = kFps * g_seconds;
        else if (arg == "keep")
            g_keepOutputs = true;
        else if (arg == "perfprepare")
            g_profilePrepare = true;
        else if (arg == "types")
            doTypes = true;
        else if (arg.compare(0, 6, "pairs=") == 0)
            pairs = std::max(1, std::atoi(arg.c_str() + 6));
        else if (arg.compare(0, 8, "perfctl=") == 0)
            g_perfControl = arg.substr(8);
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string src = std::string(temp) + "kv_bench_source.avi";
    const std::string dst = std::string(temp) + "kv_bench_out.avi";

    kvtest::AviParams avi;
    avi.width = g_width;
    avi.height = g_height;
    avi.fpsNum = kFps;
    avi.durationMs = g_seconds * 1000;
    avi.audio = audio;
    std::string error;
    if (!kvtest::WriteAvi(src, avi, nullptr, &error)) {
        std::printf("source: %s\n", error.c_str());
        return 1;
    }
    if (doOutputs || doTypes) {
        const int status = doTypes ? RunTypeBenches(src, avi, temp, pairs) : RunOutputBenches(src, avi, temp);
        DeleteFileA(src.c_str());
        CoUninitialize();
        return status;
    }
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; doEncode && i < g_frames; ++i)
        pictures.push_back(kvtest::MakeBgr24Frame(i, g_width, g_height));

    std::vector<double> converts, encodes, besides;
    for (int run = 0; run < kRuns; ++run) {
        const double c = doConvert ? ConvertOnce(src, dst, avi) : 0;
        const double e = doEncode ? EncodeOnce(pictures) : 0;
        const double b = doEncode && doConvert ? EncodeBesideSource(pictures, src) : 0;
        std::printf("run %d: conversion %.3f s, xvidcore alone %.3f s, xvidcore beside the source %.3f s\n",
                    run + 1, c, e, b);
        if (c > 0)
            converts.push_back(c);
        if (e > 0)
            encodes.push_back(e);
        if (b > 0)
            besides.push_back(b);
    }
    std::printf("%d frames of %dx%d%s, %d runs; best and median\n", g_frames, g_width, g_height,
                audio ? " (+ 44.1 kHz stereo audio in the conversion)" : ", no audio", kRuns);
    const Spread convert = SpreadOf(converts), encode = SpreadOf(encodes), beside = SpreadOf(besides);
    std::printf("whole AVI conversion:       %6.1f %6.1f frames/s\n", g_frames / convert.best, g_frames / convert.median);
    std::printf("xvidcore alone:             %6.1f %6.1f frames/s\n", g_frames / encode.best, g_frames / encode.median);
    std::printf("xvidcore beside the source: %6.1f %6.1f frames/s\n", g_frames / beside.best, g_frames / beside.median);
    std::printf("overhead against xvidcore alone:             %5.1f %5.1f %%\n",
                (convert.best / encode.best - 1.0) * 100.0, (convert.median / encode.median - 1.0) * 100.0);
    std::printf("overhead against xvidcore beside the source: %5.1f %5.1f %%\n",
                (convert.best / beside.best - 1.0) * 100.0, (convert.median / beside.median - 1.0) * 100.0);
    DeleteFileA(src.c_str());
    DeleteFileA(dst.c_str());
    CoUninitialize();
    return 0;
}
