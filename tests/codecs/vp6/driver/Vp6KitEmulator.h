// Drives the VP6 driver procedure the way the Flash-video kit does (open, alpha mode, a
// binary state block, begin, frame time and compress per picture, end, close), with output
// buffers of exactly the size the driver asks for; and the pictures of every accepted input
// format made from one top-row-first 4:2:0 picture with alpha.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

// A picture as the encoder should see it: planes top row first, chroma (w+1)/2 x (h+1)/2.
struct KitPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> y, u, v, a;
};

// Smooth, vertically and horizontally asymmetric content moving with `index`; alpha in flat
// 8 x 8 blocks.
KitPicture MakeKitPicture(int width, int height, int index);

// The caller's bytes of `p` in a format ("I420", "YV12", "Y12I", "O2YA", "YV16", "YVU9",
// "YUY2", "RGB24", "RGB32"); `topDown` stores the top row first. RGB pictures carry the
// picture's luma as grey levels and the alpha in byte 3.
std::vector<uint8_t> PackKitPicture(const KitPicture &p, const std::string &format, bool topDown);
uint32_t KitCompression(const std::string &format);
uint16_t KitBitCount(const std::string &format);

struct KitRunOptions {
    std::string format = "I420";
    int width = 0;
    int height = 0;   // positive; `topDown` gives the header a negative height
    bool topDown = false;
    bool alpha = false;
    int32_t quality = 4;        // with FixedQ: index 63 - quality (63 finest)
    int32_t alphaQuality = 0;
    int32_t bitRate = 0;        // kbit/s; 0 codes at the fixed quality
    int32_t mode = 1;           // 3 first pass, 4 and 5 second passes over it
    std::string statistics;     // the two-pass file of Modes 3 to 5; empty: the driver's own
};

struct KitRunResult {
    std::string error;  // empty when every message answered as the kit expects
    std::vector<std::vector<uint8_t>> frames;  // the driver's bytes per picture
    std::vector<bool> keys;
};

KitRunResult RunKit(const KitRunOptions &options, const std::vector<std::vector<uint8_t>> &pictures);

// Splits a frame coded with the alpha plane into its colour and alpha frames.
bool SplitAlphaFrame(const std::vector<uint8_t> &frame, std::vector<uint8_t> *colour, std::vector<uint8_t> *alpha);

// Writes the frames as FLV video tags (codec id 4, or 5 with alpha), as the test's FLV.
bool WriteKitFlv(const std::string &path, const KitRunResult &run, int width, int height, bool alpha);

// One input of a batched ffmpeg run and the raw 4:2:0 file it is decoded into.
struct KitDecodeJob {
    std::vector<std::string> inputOptions;
    std::string input;
    std::string pixelFormat;  // "yuv420p", or "yuva420p" for alpha
    std::string output;
};

// Runs Debian's ffmpeg once over all jobs (it is slow to start on a loaded machine).
bool RunKitDecodeJobs(const std::vector<KitDecodeJob> &jobs, std::string *error);

// The pictures of a raw 4:2:0 file written by a job (with alpha in `a`).
std::vector<KitPicture> ReadKitPictures(const std::string &path, int width, int height, bool alpha);

// PSNR of two planes in dB (99 when equal).
double PlanePsnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b);

// The picture upside down (all planes).
KitPicture FlipKitPicture(const KitPicture &p);

}  // namespace kvtest
