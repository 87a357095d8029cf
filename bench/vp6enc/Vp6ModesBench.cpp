// Whole-frame encoding at 640x480 and 800 kbit/s in each VP6 mode, beside libvpx's VP8 encoder
// at the same rate in its real-time and good-quality modes: frames per second of the encoding
// thread's processor time (the first frame, the picture generation and the PSNR left out, so a
// busy machine does not skew the figures), the bit rate reached and the mean luma PSNR, as one
// table of counters. The pictures are ffmpeg's moving test pattern, made before timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include "codecs/vp6/Vp6EncoderLife.h"
#include "codecs/vp6/Vp6FrameLevel.h"
#include "codecs/vp6/Vp6Settings.h"

namespace {

const int kW = 640, kH = 480, kRate = 30, kFrames = 90, kKbits = 800;
const size_t kFrameBytes = size_t(kW) * kH * 3 / 2;

// The clip as planar 4:2:0 frames, one after another; empty when ffmpeg is missing.
const std::vector<uint8_t> &Clip()
{
    static std::vector<uint8_t> clip;
    if (!clip.empty())
        return clip;
    const std::string command = "ffmpeg -v error -f lavfi -i testsrc2=size=640x480:rate=30 -frames:v " +
                                std::to_string(kFrames) + " -f rawvideo -pix_fmt yuv420p - 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return clip;
    std::vector<uint8_t> data(kFrameBytes * kFrames);
    const size_t n = std::fread(data.data(), 1, data.size(), pipe);
    pclose(pipe);
    if (n == data.size())
        clip.swap(data);
    return clip;
}

double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Psnr(const uint8_t *a, int32_t aStride, const uint8_t *b, int32_t bStride)
{
    double sse = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int d = int(a[int64_t(y) * aStride + x]) - int(b[int64_t(y) * bStride + x]);
            sse += d * d;
        }
    return sse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * kW * kH / sse);
}

struct Outcome {
    double seconds = 0;  // frames 1..n-1
    uint64_t bytes = 0;
    double psnrSum = 0;
    int coded = 0;
};

void Report(benchmark::State &state, const Outcome &o)
{
    state.SetIterationTime(o.seconds);
    state.counters["fps"] = (kFrames - 1) / o.seconds;
    state.counters["kbit/s"] = double(o.bytes) * 8.0 * kRate / kFrames / 1000.0;
    state.counters["psnr"] = o.coded ? o.psnrSum / o.coded : 0.0;
}

// One VP6 pass over the clip with the settings' mode.
Outcome RunVp6(const Vp6Settings &settings)
{
    Outcome o;
    const std::vector<uint8_t> &clip = Clip();
    Vp6Encoder *e = nullptr;
    if (Vp6EncoderCreate(&e, &settings) != 0)
        return o;
    std::vector<uint8_t> out(kFrameBytes * 2);
    for (int i = 0; i < kFrames; ++i) {
        const uint8_t *y = &clip[kFrameBytes * size_t(i)];
        const Vp6InputPlanes in = {y, y + kW * kH, y + kW * kH * 5 / 4, kW, kW / 2, kW, kH};
        int key = 0;
        const double start = ThreadSeconds();
        const uint32_t n = Vp6EncoderCompressFrame(e, &in, out.data(), uint32_t(out.size()), &key);
        if (i > 0)
            o.seconds += ThreadSeconds() - start;
        o.bytes += n;
        if (n && e->width == kW && e->height == kH) {
            o.psnrSum += Psnr(y, kW, e->lastFrame.yPlane, e->lastFrame.yStride);
            ++o.coded;
        }
    }
    Vp6EncoderDestroy(&e);
    return o;
}

std::string StatisticsPath()
{
    static char path[] = "/tmp/vp6-modes-bench-XXXXXX";
    static bool made = false;
    if (!made) {
        const int fd = mkstemp(path);
        if (fd >= 0)
            close(fd);
        made = true;
    }
    return path;
}

void BM_Vp6Mode(benchmark::State &state)
{
    if (Clip().empty()) {
        state.SkipWithError("ffmpeg did not make the clip");
        return;
    }
    const int mode = int(state.range(0));
    Vp6Settings s;
    Vp6DefaultSettings(&s, "", false);
    s.FrameSize = (kW << 16) | kH;
    s.FrameRate = kRate;
    s.Profile = 4;  // VP62
    s.TargetBitRate = kKbits;
    s.KeyFrameDataTarget = (kW + kH) / 5;
    s.StartingBufferLevel = s.OptimalBufferLevel;
    std::snprintf(s.FirstPassFile, sizeof(s.FirstPassFile), "%s", StatisticsPath().c_str());
    if (mode >= 4) {
        s.Mode = 3;  // the second passes read a first pass's statistics
        RunVp6(s);
    }
    s.Mode = mode;
    for (auto _ : state)
        Report(state, RunVp6(s));
    state.SetLabel(mode == 0 ? "VP6 real time" : mode == 1 ? "VP6 good" : mode == 2 ? "VP6 best" :
                   mode == 3 ? "VP6 first pass" : mode == 4 ? "VP6 second pass, good" : "VP6 second pass, best");
    if (mode >= 3) {
        std::remove(s.FirstPassFile);
        std::remove((std::string(s.FirstPassFile) + ".sst").c_str());
    }
}
BENCHMARK(BM_Vp6Mode)->DenseRange(0, 5)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// libvpx's VP8 at the same rate on one thread: real time (cpu-used 8) or good quality
// (cpu-used 0), both without look-ahead like the VP6 one-pass modes.
void BM_Vp8(benchmark::State &state)
{
    if (Clip().empty()) {
        state.SkipWithError("ffmpeg did not make the clip");
        return;
    }
    const bool realtime = state.range(0) != 0;
    vpx_codec_enc_cfg_t cfg;
    if (vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &cfg, 0) != VPX_CODEC_OK) {
        state.SkipWithError("no VP8 configuration");
        return;
    }
    cfg.g_w = kW;
    cfg.g_h = kH;
    cfg.g_timebase = {1, kRate};
    cfg.g_threads = 1;
    cfg.g_lag_in_frames = 0;
    cfg.rc_end_usage = VPX_VBR;
    cfg.rc_target_bitrate = kKbits * 1024 / 1000;  // VP6 counts 1024 bits to the kbit
    cfg.kf_max_dist = 360;
    for (auto _ : state) {
        vpx_codec_ctx_t codec;
        if (vpx_codec_enc_init(&codec, vpx_codec_vp8_cx(), &cfg, VPX_CODEC_USE_PSNR) != VPX_CODEC_OK) {
            state.SkipWithError("VP8 encoder did not start");
            return;
        }
        vpx_codec_control(&codec, VP8E_SET_CPUUSED, realtime ? 8 : 0);
        const std::vector<uint8_t> &clip = Clip();
        vpx_image_t image;
        Outcome o;
        for (int i = 0; i < kFrames; ++i) {
            vpx_img_wrap(&image, VPX_IMG_FMT_I420, kW, kH, 1, const_cast<uint8_t *>(&clip[kFrameBytes * size_t(i)]));
            const double start = ThreadSeconds();
            vpx_codec_encode(&codec, &image, i, 1, 0, realtime ? VPX_DL_REALTIME : VPX_DL_GOOD_QUALITY);
            if (i > 0)
                o.seconds += ThreadSeconds() - start;
            vpx_codec_iter_t iter = nullptr;
            while (const vpx_codec_cx_pkt_t *pkt = vpx_codec_get_cx_data(&codec, &iter)) {
                if (pkt->kind == VPX_CODEC_CX_FRAME_PKT)
                    o.bytes += pkt->data.frame.sz;
                else if (pkt->kind == VPX_CODEC_PSNR_PKT) {
                    o.psnrSum += pkt->data.psnr.psnr[1];
                    ++o.coded;
                }
            }
        }
        vpx_codec_destroy(&codec);
        Report(state, o);
    }
    state.SetLabel(realtime ? "VP8 real time" : "VP8 good");
}
BENCHMARK(BM_Vp8)->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
