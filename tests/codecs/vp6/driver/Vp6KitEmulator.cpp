// The kit's message order against the driver procedure, and input pictures of every format.
#include "tests/codecs/vp6/driver/Vp6KitEmulator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "codecs/vp6/driver/Vp6Driver.h"
#include "platform/flvkit/FlashTags.h"
#include "tests/support/HostCommand.h"

namespace kvtest {

namespace {

// Builds synthetic test pictures, packs them into the byte layout of a chosen input format, and
// feeds them to the driver one message at a time. Packed pictures go into RunKit, whose result
// holds one coded frame and one key flag per picture at the same index. WriteKitFlv wraps those
// frames as FLV, RunKitDecodeJobs has ffmpeg decode the files in batches, and ReadKitPictures cuts
// the raw output back into planes that PlanePsnr can compare. The driver instance lives only
// inside RunKit, where state must be set before compression begins and the instance is closed on
// each way out after a successful open.
void SetWord(std::vector<uint8_t> &block, size_t offset, int32_t value)
{
    const uint32_t v = uint32_t(value);
    for (int i = 0; i < 4; ++i)
        block[offset + i] = uint8_t(v >> (8 * i));
}

// Replaces the contents of `data`; when the file cannot be opened it returns false and leaves
// `data` untouched.
bool ReadAll(const std::string &path, std::vector<uint8_t> *data)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    data->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

// Appends the rows of a plane in memory order.
void AppendPlane(std::vector<uint8_t> &out, const std::vector<uint8_t> &plane, int w, int h, bool topDown)
{
    for (int r = 0; r < h; ++r) {
        // Bottom-up output walks the rows backwards: with h = 4 the rows go out as 3, 2, 1, 0.
        const int row = topDown ? r : h - 1 - r;
        out.insert(out.end(), plane.begin() + size_t(row) * w, plane.begin() + size_t(row) * w + w);
    }
}

intptr_t Send(uintptr_t inst, uint32_t message, intptr_t a, intptr_t b)
{
    return Vp6DriverProc(inst, nullptr, message, a, b);
}

std::string Failed(const char *step, intptr_t answer)
{
    std::ostringstream text;
    text << step << " answered " << answer;
    return text.str();
}

}  // namespace

// Deterministic in its three arguments, so a test can rebuild the same source. Only luma and alpha
// move with `index`; chroma is the same in each picture.
KitPicture MakeKitPicture(int width, int height, int index)
{
    KitPicture p;
    p.width = width;
    p.height = height;
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    p.y.resize(size_t(width) * height);
    p.a.resize(size_t(width) * height);
    p.u.resize(size_t(cw) * ch);
    p.v.resize(size_t(cw) * ch);
    for (int r = 0; r < height; ++r)
        for (int x = 0; x < width; ++x) {
            // The ramp climbs from 30 at the top towards 210 at the bottom, which is what makes an
            // upside-down picture differ strongly. The 0.2 per column does the same sideways, and
            // the wave shifts by three columns per index.
            const double wave = 20 * std::sin((x + 3 * index) * 0.15) * std::cos(r * 0.11);
            p.y[size_t(r) * width + x] = uint8_t(std::lround(30 + 180.0 * r / height + 0.2 * x + wave) & 0xFF);
            // Gives the five alpha levels 0, 60, 120, 180 and 240. For x = 20, r = 9, index = 1
            // the sum is 2 + 3 + 1 = 6, so block is 1 and alpha 60. No sample reaches 255, so this
            // plane cannot be mistaken for an opaque one.
            const int block = (x / 8 + 3 * (r / 8) + index) % 5;
            p.a[size_t(r) * width + x] = uint8_t(block * 60);
        }
    for (int r = 0; r < ch; ++r)
        for (int x = 0; x < cw; ++x) {
            // U rises only from left to right and V falls only from top to bottom, so swapped
            // chroma planes or flipped rows show up. With ch = 50, V runs from 200 down to 83.
            p.u[size_t(r) * cw + x] = uint8_t(60 + 120 * x / cw);
            p.v[size_t(r) * cw + x] = uint8_t(200 - 120 * r / ch);
        }
    return p;
}

KitPicture FlipKitPicture(const KitPicture &p)
{
    KitPicture f = p;
    auto flip = [](std::vector<uint8_t> &plane, int w, int h) {
        // Stopping at h / 2 swaps each pair of rows once; going on to h would undo the flip. An
        // odd plane keeps its middle row, as row 13 of 27.
        for (int r = 0; r < h / 2; ++r)
            std::swap_ranges(plane.begin() + size_t(r) * w, plane.begin() + size_t(r) * w + w,
                             plane.begin() + size_t(h - 1 - r) * w);
    };
    const int cw = (p.width + 1) / 2, ch = (p.height + 1) / 2;
    flip(f.y, p.width, p.height);
    flip(f.a, p.width, p.height);
    flip(f.u, cw, ch);
    flip(f.v, cw, ch);
    return f;
}

// Puts the first character in the lowest byte, so "I420" gives 0x30323449. RGB formats use 0, the
// uncompressed value of a bitmap header. Other names need four characters.
uint32_t KitCompression(const std::string &format)
{
    if (format == "RGB24" || format == "RGB32")
        return 0;
    return uint32_t(uint8_t(format[0])) | uint32_t(uint8_t(format[1])) << 8 | uint32_t(uint8_t(format[2])) << 16 |
           uint32_t(uint8_t(format[3])) << 24;
}

// Bits per pixel averaged over the planes: YVU9 has 8 for luma plus two chroma samples per 4 x 4
// block, making 9. The final 12 also serves O2YA, whose alpha plane is not counted.
uint16_t KitBitCount(const std::string &format)
{
    if (format == "RGB24")
        return 24;
    if (format == "RGB32")
        return 32;
    if (format == "YUY2" || format == "YV16")
        return 16;
    if (format == "YVU9")
        return 9;
    return 12;
}

// Reads `p.a` only for O2YA and RGB32; the other layouts drop the alpha. A name that matches no
// branch is packed as four-byte RGB.
std::vector<uint8_t> PackKitPicture(const KitPicture &p, const std::string &format, bool topDown)
{
    const int w = p.width, h = p.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
    std::vector<uint8_t> out;
    // These four share planar 4:2:0 and differ only in order: O2YA puts alpha in front, and I420
    // alone stores U before V.
    if (format == "I420" || format == "YV12" || format == "Y12I" || format == "O2YA") {
        if (format == "O2YA")
            AppendPlane(out, p.a, w, h, topDown);
        AppendPlane(out, p.y, w, h, topDown);
        const bool uFirst = format == "I420";
        AppendPlane(out, uFirst ? p.u : p.v, cw, ch, topDown);
        AppendPlane(out, uFirst ? p.v : p.u, cw, ch, topDown);
    } else if (format == "YV16") {
        // Both 4:2:2 rows of a pair carry the 4:2:0 row.
        std::vector<uint8_t> u(size_t(cw) * h), v(size_t(cw) * h);
        for (int r = 0; r < h; ++r) {
            std::memcpy(&u[size_t(r) * cw], &p.u[size_t(r / 2) * cw], size_t(cw));
            std::memcpy(&v[size_t(r) * cw], &p.v[size_t(r / 2) * cw], size_t(cw));
        }
        AppendPlane(out, p.y, w, h, topDown);
        AppendPlane(out, v, cw, h, topDown);
        AppendPlane(out, u, cw, h, topDown);
    } else if (format == "YVU9") {
        // Every fourth sample each way; the caller's expectation replicates them back.
        const int qw = (w + 3) / 4, qh = (h + 3) / 4;
        std::vector<uint8_t> u(size_t(qw) * qh), v(size_t(qw) * qh);
        for (int r = 0; r < qh; ++r)
            for (int x = 0; x < qw; ++x) {
                // Steps two chroma samples at a time, since 4:2:0 has already halved the luma
                // grid: output column 3 comes from chroma column 6, which belongs to luma column
                // 12.
                u[size_t(r) * qw + x] = p.u[size_t(2 * r) * cw + 2 * x];
                v[size_t(r) * qw + x] = p.v[size_t(2 * r) * cw + 2 * x];
            }
        AppendPlane(out, p.y, w, h, topDown);
        AppendPlane(out, v, qw, qh, topDown);
        AppendPlane(out, u, qw, qh, topDown);
    } else if (format == "YUY2") {
        for (int i = 0; i < h; ++i) {
            // Chroma below is looked up by the picture row `r`, not the output row `i`, so
            // bottom-up rows keep the chroma that belongs to their luma.
            const int r = topDown ? i : h - 1 - i;
            for (int x = 0; x < cw; ++x) {
                const size_t c = size_t(r / 2) * cw + x;
                out.push_back(p.y[size_t(r) * w + 2 * x]);
                out.push_back(p.u[c]);
                // An odd width has no second luma sample in its last pair, so the first is
                // repeated: with w = 5 and x = 2, column 5 is outside and column 4 is used again.
                out.push_back(p.y[size_t(r) * w + (2 * x + 1 < w ? 2 * x + 1 : 2 * x)]);
                out.push_back(p.v[c]);
            }
        }
    } else {
        const int bytes = format == "RGB24" ? 3 : 4;
        // Bitmap rows are padded to a multiple of four bytes. A 98-pixel RGB24 row has 294 bytes
        // and a stride of 296; the two spare bytes stay at the zero set by the assign.
        const size_t stride = (size_t(w) * bytes + 3) & ~size_t(3);
        out.assign(stride * h, 0);
        for (int i = 0; i < h; ++i) {
            const int r = topDown ? i : h - 1 - i;
            uint8_t *row = &out[stride * i];
            for (int x = 0; x < w; ++x) {
                const size_t c = size_t(r / 2) * cw + x / 2;
                // The three colour bytes differ: luma first, then the mean of luma and U, then V.
                // Luma 100 with U 60 gives a middle byte of 80. The picture is therefore coloured,
                // and its 4:2:0 form has to come from a real RGB conversion rather than from `p`.
                row[x * bytes] = p.y[size_t(r) * w + x];
                row[x * bytes + 1] = uint8_t((p.y[size_t(r) * w + x] + p.u[c]) / 2);
                row[x * bytes + 2] = p.v[c];
                if (bytes == 4)
                    row[x * bytes + 3] = p.a[size_t(r) * w + x];
            }
        }
    }
    return out;
}

// Stops at the first unexpected answer and describes it in `error`; frames coded before that stay
// in the result. Each entry of `pictures` must already be packed in the format, size and row order
// given by `o`.
KitRunResult RunKit(const KitRunOptions &o, const std::vector<std::vector<uint8_t>> &pictures)
{
    KitRunResult result;
    Send(0, 1, 0, 0);
    struct {
        uint32_t dwSize, fccType, fccHandler, dwVersion, dwFlags;
        intptr_t dwError;
        void *r1, *r2;
        uint32_t node;
    } open = {sizeof(open), 0x63646976, 0x32365056, 0, 1, 0, nullptr, nullptr, 0};
    const uintptr_t inst = uintptr_t(Send(0, kVp6DrvOpen, 0, reinterpret_cast<intptr_t>(&open)));
    if (!inst) {
        result.error = "DRV_OPEN failed";
        Send(0, kVp6DrvFree, 0, 0);
        return result;
    }
    // Shared by the later failure paths and the normal end. Compress end is sent even when begin
    // was not reached, then the instance is closed, and the free message goes last, without an
    // instance.
    auto close = [&] {
        Send(inst, kVp6IcmCompressEnd, 0, 0);
        Send(inst, kVp6DrvClose, 0, 0);
        Send(0, kVp6DrvFree, 0, 0);
    };
    int32_t alpha = o.alpha ? 1 : 0;
    intptr_t answer = Send(inst, kVp6IcmSetAlpha, reinterpret_cast<intptr_t>(&alpha), 0);
    if (answer != 0) {
        result.error = Failed("ICM_VP6_SET_ALPHA", answer);
        close();
        return result;
    }
    // The block is read from the driver first and patched in place, so every word not set below
    // goes back with the value the driver reported.
    std::vector<uint8_t> block(2060, 0);
    answer = Send(inst, kVp6IcmGetState, reinterpret_cast<intptr_t>(block.data()), intptr_t(block.size()));
    SetWord(block, 12, o.width);
    SetWord(block, 16, o.height);
    SetWord(block, 28, 25);
    SetWord(block, 32, 1);
    SetWord(block, 20, o.bitRate);
    SetWord(block, 24, o.quality);
    // This word is 1 exactly when no bit rate is given, which goes with coding at the fixed
    // quality.
    SetWord(block, 104, o.bitRate == 0 ? 1 : 0);
    SetWord(block, 1736, o.bitRate);
    SetWord(block, 1740, o.alphaQuality);
    SetWord(block, 1764, 1);
    SetWord(block, 184, o.mode);
    // The whole 512-byte field is cleared before the copy, so the text ends in zeros: 499
    // characters leave 13. An empty or longer string leaves the field as the driver filled it.
    if (!o.statistics.empty() && o.statistics.size() < 500) {
        std::memset(&block[196], 0, 512);
        std::memcpy(&block[196], o.statistics.data(), o.statistics.size());
    }
    const intptr_t used = Send(inst, kVp6IcmSetState, reinterpret_cast<intptr_t>(block.data()), intptr_t(block.size()));
    // One test covers both messages: get state must have answered 0, and set state must answer
    // 2056 although 2060 bytes are handed over.
    if (answer != 0 || used != 2056) {
        result.error = Failed("ICM_SETSTATE", used);
        close();
        return result;
    }
    // A negative height is how a bitmap header says that the top row comes first. The image size
    // stays 0 here and is filled in for each picture.
    Vp6BitmapInfoHeader in = {40, o.width, o.topDown ? -o.height : o.height, 1, KitBitCount(o.format),
                              KitCompression(o.format), 0, 0, 0, 0, 0};
    Vp6BitmapInfoHeader out = {};
    // The driver fills `out` here and gets it back in the begin message, so begin is sent only
    // when this answered 0. Either failure is reported under the begin name.
    answer = Send(inst, kVp6IcmCompressGetFormat, reinterpret_cast<intptr_t>(&in), reinterpret_cast<intptr_t>(&out));
    if (answer == 0)
        answer = Send(inst, kVp6IcmCompressBegin, reinterpret_cast<intptr_t>(&in), reinterpret_cast<intptr_t>(&out));
    if (answer != 0) {
        result.error = Failed("ICM_COMPRESS_BEGIN", answer);
        close();
        return result;
    }
    const intptr_t size = Send(inst, kVp6IcmCompressGetSize, reinterpret_cast<intptr_t>(&in), 0);
    for (size_t i = 0; i < pictures.size(); ++i) {
        std::vector<uint8_t> picture = pictures[i];  // the driver must leave it as it was
        std::vector<uint8_t> output(static_cast<size_t>(size));
        // Picture i is stamped 400000 * i, so picture 2 gets 800000. The message takes the address
        // of an eight-byte value, and it goes out ahead of the compress call it belongs to.
        uint64_t time = uint64_t(i) * 400000;
        Send(inst, kVp6IcmSetFrameTime, reinterpret_cast<intptr_t>(&time), 8);
        // A fresh copy for each picture keeps the size written for one frame from reaching the
        // next.
        Vp6BitmapInfoHeader frameOut = out;
        uint32_t ckid = 0, flags = 0;
        in.biSizeImage = uint32_t(picture.size());
        Vp6IcCompress c = {};
        c.lpbiOutput = &frameOut;
        c.lpOutput = output.data();
        c.lpbiInput = &in;
        c.lpInput = picture.data();
        c.lpckid = &ckid;
        c.lpdwFlags = &flags;
        c.lFrameNum = int32_t(i);
        answer = Send(inst, kVp6IcmCompress, reinterpret_cast<intptr_t>(&c), sizeof(c));
        // The chunk id starts at 0, so the driver has to write it. The reported size is tested
        // before the resize below relies on it, and comparing with the untouched original shows
        // any write into the input.
        if (answer != 0 || ckid != 0x0043004B || frameOut.biSizeImage > output.size() || picture != pictures[i]) {
            result.error = answer != 0 ? Failed("ICM_COMPRESS", answer)
                                       : (picture != pictures[i] ? "ICM_COMPRESS changed the input picture"
                                                                 : "ICM_COMPRESS output out of bounds");
            close();
            return result;
        }
        output.resize(frameOut.biSizeImage);
        result.frames.push_back(output);
        // Only flags of exactly 0x10 count as a key frame; a further bit would make this false.
        result.keys.push_back(flags == 0x10);
    }
    close();
    return result;
}

// The first three bytes hold the length of the colour part, high byte first: 00 01 02 means 258,
// so the frame needs at least 261 bytes and the rest is alpha. The alpha part may come out empty.
// On false neither output is touched.
bool SplitAlphaFrame(const std::vector<uint8_t> &frame, std::vector<uint8_t> *colour, std::vector<uint8_t> *alpha)
{
    if (frame.size() < 3)
        return false;
    const size_t n = size_t(frame[0]) << 16 | size_t(frame[1]) << 8 | frame[2];
    if (n + 3 > frame.size())
        return false;
    colour->assign(frame.begin() + 3, frame.begin() + 3 + n);
    alpha->assign(frame.begin() + 3 + n, frame.end());
    return true;
}

bool WriteKitFlv(const std::string &path, const KitRunResult &run, int width, int height, bool alpha)
{
    std::vector<uint8_t> file = flashtags::FlvHeader(true, false);
    for (size_t i = 0; i < run.frames.size(); ++i) {
        // A skipped frame still uses up its index, so later tags keep their time: frame 2 is
        // stamped 80 whether or not frame 1 was empty.
        if (run.frames[i].empty())
            continue;
        std::vector<uint8_t> body = flashtags::FlvVp6Prefix(run.keys[i], width, height);
        if (alpha)
            body[0] |= 1;  // codec id 5: VP6 with alpha
        body.insert(body.end(), run.frames[i].begin(), run.frames[i].end());
        const std::vector<uint8_t> tag = flashtags::FlvTag(9, uint32_t(i * 40), body);
        file.insert(file.end(), tag.begin(), tag.end());
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(file.data()), std::streamsize(file.size()));
    // False when the file could not be opened or the write failed.
    return bool(out);
}

bool RunKitDecodeJobs(const std::vector<KitDecodeJob> &jobs, std::string *error)
{
    // The host-command bridge takes at most 256 arguments.
    const size_t kJobsPerRun = 12;
    // Twelve jobs stay below that limit: six options per input plus "-i", the path and seven
    // output arguments make 15 per job, so 180 and the six shared ones give 186. Longer
    // `inputOptions` need this worked out again.
    for (size_t first = 0; first < jobs.size(); first += kJobsPerRun) {
        const size_t last = std::min(jobs.size(), first + kJobsPerRun);
        std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-v", "error", "-y"};
        for (size_t i = first; i < last; ++i) {
            argv.insert(argv.end(), jobs[i].inputOptions.begin(), jobs[i].inputOptions.end());
            argv.push_back("-i");
            argv.push_back(HostPathOf(jobs[i].input));
            // An old output is removed first, so a file found afterwards comes from this run.
            std::remove(jobs[i].output.c_str());
        }
        // Placed after the inputs and before the outputs; it keeps ffmpeg from repeating or
        // dropping frames to even out the timing, which would upset the picture count.
        argv.push_back("-vsync");
        argv.push_back("passthrough");
        for (size_t i = first; i < last; ++i) {
            // ffmpeg numbers its inputs from 0 in each run, so job 14, in the second run, is
            // mapped as "2:v".
            const std::vector<std::string> out = {"-map", std::to_string(i - first) + ":v", "-f", "rawvideo",
                                                  "-pix_fmt", jobs[i].pixelFormat, HostPathOf(jobs[i].output)};
            argv.insert(argv.end(), out.begin(), out.end());
        }
        const HostCommandResult r = RunHostCommand(argv);
        // The first failing run ends the work: later jobs are not started, and files from earlier
        // runs remain.
        if (!r.started || r.exitCode != 0) {
            *error = "ffmpeg: " + r.error + r.output;
            return false;
        }
    }
    return true;
}

// An unreadable file gives an empty list, so callers have to check the count. Width and height
// must be positive, or the frame size is 0 and the loop does not advance.
std::vector<KitPicture> ReadKitPictures(const std::string &path, int width, int height, bool alpha)
{
    std::vector<KitPicture> pictures;
    std::vector<uint8_t> data;
    if (!ReadAll(path, &data))
        return pictures;
    const size_t ySize = size_t(width) * height, cSize = size_t((width + 1) / 2) * ((height + 1) / 2);
    // For 180 x 100 this is 18000 + 2 * 4500 = 27000 bytes, or 45000 with alpha, which follows the
    // chroma planes. A partial frame at the end is ignored.
    const size_t frame = ySize + 2 * cSize + (alpha ? ySize : 0);
    for (size_t at = 0; at + frame <= data.size(); at += frame) {
        KitPicture p;
        p.width = width;
        p.height = height;
        p.y.assign(data.begin() + at, data.begin() + at + ySize);
        p.u.assign(data.begin() + at + ySize, data.begin() + at + ySize + cSize);
        p.v.assign(data.begin() + at + ySize + cSize, data.begin() + at + ySize + 2 * cSize);
        if (alpha)
            p.a.assign(data.begin() + at + ySize + 2 * cSize, data.begin() + at + frame);
        pictures.push_back(p);
    }
    return pictures;
}

// Planes of different size, or empty ones, score 0 and so fail any quality floor.
double PlanePsnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    // A mean squared error of 1 gives about 48.1 dB, and one of about 26 gives 34 dB. The fixed 99
    // avoids dividing by zero for equal planes.
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

}  // namespace kvtest
