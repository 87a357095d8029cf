/*
 * Makes the pictures the VP6 tests feed to the encoder and turns coded frames back into pictures
 * that can be compared. Input comes from formulas driven by a seeded hash, or from ffmpeg's
 * generators. Coded frames go through WriteVp6Flv into a file, and the decode functions run ffmpeg
 * on it and cut the raw planar output into pictures by size alone. LumaPsnr and DescribeDifference
 * then judge the result. State passes between these steps through files, so the FLV must be
 * written before it is decoded.
 */
#include "tests/codecs/vp6/Vp6TestPicture.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/support/HostCommand.h"

namespace kvtest {

namespace {

// Scrambles the bits so that neighbouring inputs give unrelated values, yet the same input gives
// the same value on every platform. Overflow in the products is harmless because unsigned
// arithmetic wraps.
uint32_t Hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352d;
    x ^= x >> 15;
    x *= 0x846ca68b;
    x ^= x >> 16;
    return x;
}

// Big-endian, as FLV stores its numbers: 0x012345 becomes 01 23 45. Bits above the low 24 are
// dropped.
void Put24(std::vector<uint8_t> &out, uint32_t v)
{
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void Put32(std::vector<uint8_t> &out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    Put24(out, v);
}

// An empty file still counts as read, so callers must check the length of the data themselves.
bool ReadFile(const std::string &path, std::vector<uint8_t> *data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

Vp6Picture MakeMovingPicture(int width, int height, int index, int dx, int dy, uint32_t seed)
{
    Vp6Picture p(width, height);
    const double cx = width * 0.4 + index * dx, cy = height * 0.5 + index * dy, r = height * 0.3;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Undoing the shift makes the content move rigidly: with dx = 3, frame 2 shows at x =
            // 10 what frame 0 has at x = 4, noise aside.
            const int sx = x - index * dx, sy = y - index * dy;
            double v = 60 + 40 * std::sin(sx * 0.21) + 30 * std::cos(sy * 0.17) + ((sx / 8 + sy / 8) & 1) * 40;
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r)
                v = 220 - (x - cx);
            // Adds -4 to 4. The hash takes the pixel position and the seed but not the index, so
            // with one seed the noise stays in place while the content moves beneath it.
            v += int(Hash(seed * 7919 + uint32_t(y * width + x)) % 9) - 4;
            // The clamp must come before the cast, since converting an out-of-range double to
            // uint8_t is undefined. The waves alone can reach 60 - 40 - 30 = -10.
            p.y[size_t(y) * width + x] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            // Chroma moves at half the luma distance. The product is halved as an integer, so a
            // shift of 3 luma pixels moves chroma by 1.
            const int sx = x - index * dx / 2, sy = y - index * dy / 2;
            // No clamp is needed: U stays within 78 to 178, and V within 64 to 188 even after its
            // noise.
            p.u[size_t(y) * (width / 2) + x] = uint8_t(128 + 50 * std::sin(sx * 0.3 + sy * 0.1));
            p.v[size_t(y) * (width / 2) + x] = uint8_t(128 + 60 * std::cos(sy * 0.25) - (Hash(seed + x + 977 * y) % 5));
        }
    return p;
}

Vp6Picture MakePanPicture(int width, int height, double ox, double oy, uint32_t seed)
{
    struct Wave {
        double fx, fy, phase, amplitude;
    };
    // Ten sine waves with periods of 14 to 53 pixels. Their parameters depend on the seed and not
    // on the offset, so calls with one seed view the same texture.
    Wave waves[10];
    for (int i = 0; i < 10; ++i) {
        const double angle = (Hash(seed + 31 * i) % 3600) * 3.14159265358979 / 1800;
        const double period = 14 + Hash(seed + 57 * i + 1) % 40;
        waves[i] = {std::cos(angle) * 6.28318530717959 / period, std::sin(angle) * 6.28318530717959 / period,
                    (Hash(seed + 91 * i + 2) % 628) / 100.0, 9.0 + Hash(seed + 13 * i + 3) % 9};
    }
    // Evaluates the texture at any real position, so fractional pans are exact and need no
    // interpolation. The amplitudes can add up to 170 around 128, hence the clamp.
    auto texture = [&](double x, double y) {
        double v = 128;
        for (const Wave &w : waves)
            v += w.amplitude * std::sin(w.fx * x + w.fy * y + w.phase);
        return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v + 0.5));
    };
    Vp6Picture p(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.y[size_t(y) * width + x] = texture(x + ox, y + oy);
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            // Half the luma offset keeps chroma in step with the pan. The constants 500 and 700
            // take U and V from other places in the texture, so they do not copy luma.
            p.u[size_t(y) * (width / 2) + x] = texture(x + ox / 2 + 500, y + oy / 2);
            p.v[size_t(y) * (width / 2) + x] = texture(x + ox / 2, y + oy / 2 + 700);
        }
    return p;
}

double LumaPsnr(const Vp6Picture &a, const Vp6Picture &b)
{
    double sum = 0;
    for (size_t i = 0; i < a.y.size() && i < b.y.size(); ++i) {
        const double d = double(a.y[i]) - double(b.y[i]);
        sum += d * d;
    }
    // Equal pictures would divide by zero below, so a fixed high value stands for infinity.
    if (sum == 0 || a.y.empty())
        return 99.0;
    // An error of 1 in every sample gives a mean square of 1 and about 48.1 dB.
    return 10 * std::log10(255.0 * 255.0 * double(a.y.size()) / sum);
}

// An empty result means that ffmpeg failed or wrote no whole picture. Width and height must be
// even, because the chroma size is taken as a quarter of the luma size. A second call with the
// same scratch folder and generator overwrites the first one's file.
std::vector<Vp6Picture> MakeFfmpegPictures(int width, int height, int count, const std::string &scratch,
                                           const std::string &generator)
{
    std::vector<Vp6Picture> pictures;
    const std::string out = scratch + "/" + generator + ".yuv";
    std::ostringstream source;
    source << generator << "=size=" << width << "x" << height << ":rate=25";
    HostCommandResult r = RunHostCommand({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source.str(),
                                          "-frames:v", std::to_string(count), "-f", "rawvideo", "-pix_fmt",
                                          "yuv420p", out});
    std::vector<uint8_t> data;
    if (!r.started || r.exitCode != 0 || !ReadFile(out, &data))
        return pictures;
    const size_t ySize = size_t(width) * height, cSize = ySize / 4;
    for (size_t at = 0; at + ySize + 2 * cSize <= data.size(); at += ySize + 2 * cSize) {
        Vp6Picture p(width, height);
        std::copy(data.begin() + at, data.begin() + at + ySize, p.y.begin());
        std::copy(data.begin() + at + ySize, data.begin() + at + ySize + cSize, p.u.begin());
        std::copy(data.begin() + at + ySize + cSize, data.begin() + at + ySize + 2 * cSize, p.v.begin());
        pictures.push_back(p);
    }
    return pictures;
}

bool WriteVp6Flv(const std::string &path, const std::vector<Vp6FlvFrame> &frames, int width, int height,
                 const std::vector<std::vector<uint8_t>> *alphaFrames)
{
    // The FLV header: signature, version 1 and the flag for video only. Its length of 9 and a zero
    // previous-tag size follow.
    std::vector<uint8_t> out = {'F', 'L', 'V', 1, 1};
    Put32(out, 9);
    Put32(out, 0);
    const int cols = (width + 15) / 16, rows = (height + 15) / 16;
    // The high nibble holds the columns to crop and the low nibble the rows, each 0 to 15. For 180
    // x 100 the coded size is 192 x 112, which gives 0xCC.
    const uint8_t crop = uint8_t(((16 * cols - width) << 4) | (16 * rows - height));
    for (size_t i = 0; i < frames.size(); ++i) {
        // A dropped frame gets no tag, but its index still counts, so the next timestamp leaves a
        // gap.
        if (frames[i].bytes.empty())
            continue;
        std::vector<uint8_t> data;
        data.push_back(uint8_t(((frames[i].key ? 1 : 2) << 4) | (alphaFrames ? 5 : 4)));
        data.push_back(crop);
        if (alphaFrames) {
            // The colour frame's size tells the decoder where the alpha frame starts. alphaFrames
            // needs an entry at each index whose colour frame is written.
            Put24(data, uint32_t(frames[i].bytes.size()));
            data.insert(data.end(), frames[i].bytes.begin(), frames[i].bytes.end());
            data.insert(data.end(), (*alphaFrames)[i].begin(), (*alphaFrames)[i].end());
        } else {
            data.insert(data.end(), frames[i].bytes.begin(), frames[i].bytes.end());
        }
        out.push_back(9);
        Put24(out, uint32_t(data.size()));
        // 40 ms per frame is 25 frames per second. The zero byte after it is the timestamp's
        // extension, so indices up to 419430 fit.
        Put24(out, uint32_t(i * 40));
        out.push_back(0);
        Put24(out, 0);
        out.insert(out.end(), data.begin(), data.end());
        Put32(out, uint32_t(11 + data.size()));
    }
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char *>(out.data()), std::streamsize(out.size()));
    return bool(file);
}

bool DecodeVp6Flv(const std::string &path, int width, int height, std::vector<Vp6Picture> *pictures,
                  std::string *error, bool alpha)
{
    pictures->clear();
    const std::string out = path + ".yuv";
    // Without this, a run that writes nothing could pass off an earlier decode as its own.
    std::remove(out.c_str());
    // Passthrough stops ffmpeg from repeating or dropping pictures to even out timestamps, which
    // would upset the picture count after skipped frames.
    HostCommandResult r = RunHostCommand({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "flv", "-i", path, "-vsync",
                                          "passthrough", "-f", "rawvideo", "-pix_fmt", alpha ? "yuva420p" : "yuv420p", out});
    *error = r.error + r.output;
    std::vector<uint8_t> data;
    if (!r.started || r.exitCode != 0 || !ReadFile(out, &data))
        return false;
    const size_t ySize = size_t(width) * height, cSize = size_t(width / 2) * (height / 2);
    const size_t frame = ySize + 2 * cSize + (alpha ? ySize : 0);
    for (size_t at = 0; at + frame <= data.size(); at += frame) {
        Vp6Picture p(width, height);
        std::copy(data.begin() + at, data.begin() + at + ySize, p.y.begin());
        std::copy(data.begin() + at + ySize, data.begin() + at + ySize + cSize, p.u.begin());
        std::copy(data.begin() + at + ySize + cSize, data.begin() + at + ySize + 2 * cSize, p.v.begin());
        // Replaces the colour luma just copied; U and V keep the colour frame's chroma.
        if (alpha)
            std::copy(data.begin() + at + ySize + 2 * cSize, data.begin() + at + frame, p.y.begin());
        pictures->push_back(p);
    }
    return true;
}

bool DecodeVp6FlvSized(const std::string &path, const std::vector<std::pair<int, int>> &sizes,
                       std::vector<Vp6Picture> *pictures, std::string *error, std::pair<int, int> scaleTo)
{
    pictures->clear();
    const std::string out = path + ".yuv";
    std::remove(out.c_str());
    std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "flv", "-i", path, "-vsync", "passthrough"};
    if (scaleTo.first > 0) {
        argv.insert(argv.end(), {"-vf", "scale=" + std::to_string(scaleTo.first) + ":" + std::to_string(scaleTo.second) +
                                             ":flags=bilinear"});
    } else {
        // By default ffmpeg scales later pictures to the first one's size, which would hide the
        // size changes under test.
        argv.insert(argv.end(), {"-autoscale", "0"});
    }
    argv.insert(argv.end(), {"-f", "rawvideo", "-pix_fmt", "yuv420p", out});
    HostCommandResult r = RunHostCommand(argv);
    *error = r.error + r.output;
    std::vector<uint8_t> data;
    if (!r.started || r.exitCode != 0 || !ReadFile(out, &data))
        return false;
    // Raw output carries no picture boundaries, so the expected sizes are what splits it. One
    // wrong size shifts all later pictures.
    size_t at = 0;
    for (const std::pair<int, int> &size : sizes) {
        const int w = scaleTo.first > 0 ? scaleTo.first : size.first, h = scaleTo.first > 0 ? scaleTo.second : size.second;
        const size_t ySize = size_t(w) * h, cSize = size_t(w / 2) * (h / 2);
        // Pictures cut before this point stay in the result, and their count names the one that is
        // missing.
        if (at + ySize + 2 * cSize > data.size()) {
            *error = "decoded data ends at picture " + std::to_string(pictures->size());
            return false;
        }
        Vp6Picture p(w, h);
        std::copy(data.begin() + at, data.begin() + at + ySize, p.y.begin());
        std::copy(data.begin() + at + ySize, data.begin() + at + ySize + cSize, p.u.begin());
        std::copy(data.begin() + at + ySize + cSize, data.begin() + at + ySize + 2 * cSize, p.v.begin());
        at += ySize + 2 * cSize;
        pictures->push_back(p);
    }
    // Leftover bytes mean more or larger pictures than expected, so success requires an exact fit.
    if (at != data.size()) {
        *error = std::to_string(data.size() - at) + " decoded bytes more than the sizes make";
        return false;
    }
    return true;
}

std::string DescribeDifference(const Vp6Picture &a, const Vp6Picture &b)
{
    // Checked first because the loop below indexes both pictures with the first one's plane
    // lengths.
    if (a.width != b.width || a.height != b.height)
        return "sizes differ";
    const std::vector<uint8_t> *pa[3] = {&a.y, &a.u, &a.v}, *pb[3] = {&b.y, &b.u, &b.v};
    const char *names[3] = {"Y", "U", "V"};
    int count = 0;
    std::ostringstream text;
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? a.width / 2 : a.width;
        for (size_t i = 0; i < pa[plane]->size(); ++i)
            if ((*pa[plane])[i] != (*pb[plane])[i]) {
                // Counting goes on after the first difference, giving text such as "Y (3,1): 16 vs
                // 17; 5 samples differ".
                if (count++ == 0)
                    text << names[plane] << " (" << i % w << "," << i / w << "): " << int((*pa[plane])[i]) << " vs "
                         << int((*pb[plane])[i]);
            }
    }
    if (count)
        text << "; " << count << " samples differ";
    return text.str();
}

}  // namespace kvtest
