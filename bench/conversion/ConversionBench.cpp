// Frames per second of the whole AVI conversion (Vistrel, Sonquill, the MPEG-4 and MP3
// encoders, AVI Mux, File Writer) of a generated 640x480 source, against xvidcore alone
// encoding the same pictures through the same bridge. Reports; asserts nothing.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "app/engine/CnvManager.h"
#include "filters/video/mp4enc/XvidSession.h"
#include "tests/support/AviWriter.h"
#include "tests/support/MediaPattern.h"

namespace {

const int kWidth = 640, kHeight = 480, kFps = 25, kSeconds = 10, kRuns = 3;
const int kFrames = kFps * kSeconds;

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

double Seconds(LARGE_INTEGER a, LARGE_INTEGER b)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(b.QuadPart - a.QuadPart) / double(f.QuadPart);
}

// Seconds from Run to the end of the stream; negative on failure.
double ConvertOnce(const std::string& src, const std::string& dst, const kvtest::AviParams& avi)
{
    CCnvManager manager;
    ApplyFileTypeDefaults(manager.m_cnvParams, CNV_FILE_AVI);
    manager.m_mediaInfo.hasVideo = 1;
    manager.m_mediaInfo.width = avi.width;
    manager.m_mediaInfo.height = avi.height;
    manager.m_mediaInfo.frameRate = kFps;
    manager.m_mediaInfo.hasAudio = avi.audio ? 1 : 0;
    manager.m_mediaInfo.duration = int64_t(kSeconds) * 10000000;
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
    Profiler("enable\n");
    QueryPerformanceCounter(&t0);
    hr = manager.Run();
    while (SUCCEEDED(hr) && watcher.endCode == 0) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    QueryPerformanceCounter(&t1);
    Profiler("disable\n");
    manager.Close();
    return watcher.endCode == EC_COMPLETE ? Seconds(t0, t1) : -1;
}

double EncodeOnce(const std::vector<std::vector<uint8_t>>& pictures)
{
    kv::CXvidSession session;
    if (session.Create(kWidth, kHeight, kv::kMp4DefaultBitrate, kFps) < 0)
        return -1;
    std::vector<uint8_t> out(kv::Mp4MaxFrameBytes(kWidth, kHeight));
    const int stride = int(kv::Mp4Bgr24Stride(kWidth));
    LARGE_INTEGER t0, t1;
    Profiler("enable\n");
    QueryPerformanceCounter(&t0);
    for (const std::vector<uint8_t>& picture : pictures) {
        kv::Mp4EncodedFrame frame;
        if (session.Encode(picture.data(), stride, out.data(), uint32_t(out.size()), &frame) < 0)
            return -1;
    }
    QueryPerformanceCounter(&t1);
    Profiler("disable\n");
    return Seconds(t0, t1);
}

} // namespace

// Arguments: "convert" or "encode" times only that side (for a profiler); "noaudio" converts a
// source without an audio stream.
int main(int argc, char** argv)
{
    bool doConvert = true, doEncode = true, audio = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "convert")
            doEncode = false;
        else if (arg == "encode")
            doConvert = false;
        else if (arg == "noaudio")
            audio = false;
        else if (arg.compare(0, 8, "perfctl=") == 0)
            g_perfControl = arg.substr(8);
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string src = std::string(temp) + "kv_bench_source.avi";
    const std::string dst = std::string(temp) + "kv_bench_out.avi";

    kvtest::AviParams avi;
    avi.width = kWidth;
    avi.height = kHeight;
    avi.fpsNum = kFps;
    avi.durationMs = kSeconds * 1000;
    avi.audio = audio;
    std::string error;
    if (!kvtest::WriteAvi(src, avi, nullptr, &error)) {
        std::printf("source: %s\n", error.c_str());
        return 1;
    }
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; doEncode && i < kFrames; ++i)
        pictures.push_back(kvtest::MakeBgr24Frame(i, kWidth, kHeight));

    double bestConvert = 1e9, bestEncode = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        const double c = doConvert ? ConvertOnce(src, dst, avi) : 0;
        const double e = doEncode ? EncodeOnce(pictures) : 0;
        std::printf("run %d: conversion %.3f s, xvidcore alone %.3f s\n", run + 1, c, e);
        if (c > 0)
            bestConvert = std::min(bestConvert, c);
        if (e > 0)
            bestEncode = std::min(bestEncode, e);
    }
    std::printf("%d frames of %dx%d%s\n", kFrames, kWidth, kHeight,
                audio ? " (+ 44.1 kHz stereo audio in the conversion)" : ", no audio");
    std::printf("whole AVI conversion: %.1f frames/s\n", kFrames / bestConvert);
    std::printf("xvidcore alone:       %.1f frames/s\n", kFrames / bestEncode);
    std::printf("graph overhead:       %.1f %%\n", (bestConvert / bestEncode - 1.0) * 100.0);
    DeleteFileA(src.c_str());
    DeleteFileA(dst.c_str());
    CoUninitialize();
    return 0;
}
