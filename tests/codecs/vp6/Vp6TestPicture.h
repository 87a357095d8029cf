// Planar 4:2:0 pictures for the VP6 tests: generated content, and the FLV wrapping with the
// ffmpeg decode that judges the encoder's streams.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kvtest {

// The sanitised trees code shorter streams of smaller pictures (the plain native tree keeps the
// full checks): the same behaviour at a fraction of the instructions.
#ifdef KV_VP6_SHORT_STREAMS
constexpr bool kVp6ShortStreams = true;
#else
constexpr bool kVp6ShortStreams = false;
#endif

struct Vp6Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> y, u, v;

    Vp6Picture() = default;
    Vp6Picture(int w, int h) : width(w), height(h), y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(size_t(w / 2) * (h / 2)) {}
    bool operator==(const Vp6Picture &o) const
    {
        return width == o.width && height == o.height && y == o.y && u == o.u && v == o.v;
    }
};

// Smooth gradients, a moving disc and a little noise: frame `index` moves the content by
// (dx, dy) luma pixels per frame.
Vp6Picture MakeMovingPicture(int width, int height, int index, int dx, int dy, uint32_t seed);

// A smooth texture of mixed frequencies and directions seen from (ox, oy): sample (x, y)
// shows the texture at (x + ox, y + oy), so pictures at two offsets differ by an exact pan.
Vp6Picture MakePanPicture(int width, int height, double ox, double oy, uint32_t seed);

// PSNR of the luma planes in dB (99 when equal).
double LumaPsnr(const Vp6Picture &a, const Vp6Picture &b);

// ffmpeg's own test pattern (or another of its generators, such as "mandelbrot"), `count`
// frames of width x height.
std::vector<Vp6Picture> MakeFfmpegPictures(int width, int height, int count, const std::string &scratch,
                                           const std::string &generator = "testsrc2");

struct Vp6FlvFrame {
    std::vector<uint8_t> bytes;
    bool key = false;
};

// Writes a minimal FLV of VP6 frames (codec id 4, or 5 when alpha frames follow each colour
// frame in the same tag) with the crop byte for a picture of width x height.
bool WriteVp6Flv(const std::string &path, const std::vector<Vp6FlvFrame> &frames, int width, int height,
                 const std::vector<std::vector<uint8_t>> *alphaFrames = nullptr);

// Decodes the file with ffmpeg; `error` gets ffmpeg's complaint on failure. With alpha the
// pictures' luma holds the alpha plane decoded from the second frame of each tag instead.
bool DecodeVp6Flv(const std::string &path, int width, int height, std::vector<Vp6Picture> *pictures,
                  std::string *error, bool alpha = false);

// Decodes a stream whose coded size changes: each decoded picture at its own size, which must
// be `sizes[i]` for frame i (false, with the reason in `error`, when the decoded bytes do not
// make exactly those pictures). With `scaleTo` set (w, h), every picture is scaled to that size
// by ffmpeg's bilinear scaler instead.
bool DecodeVp6FlvSized(const std::string &path, const std::vector<std::pair<int, int>> &sizes,
                       std::vector<Vp6Picture> *pictures, std::string *error,
                       std::pair<int, int> scaleTo = {0, 0});

// First differing sample as text, or empty when equal.
std::string DescribeDifference(const Vp6Picture &a, const Vp6Picture &b);

}  // namespace kvtest
