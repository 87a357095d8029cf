// Encodes a raw top-down I420 file into an FLV file through the VP6 driver procedure, the way
// the Flash kit drives it (state block, begin, frame time and compress per picture), so the
// whole process can be timed beside another encoder's command line:
//   vp6flv_file <in.yuv> <width> <height> <fps> <kbit/s> <mode> <out.flv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/vp6enc/driver/Vp6Driver.h"
#include "platform/flvkit/FlashTags.h"

namespace {

intptr_t Send(uintptr_t inst, uint32_t message, intptr_t a = 0, intptr_t b = 0)
{
    return Vp6DriverProc(inst, nullptr, message, a, b);
}

template <typename T>
intptr_t P(T *p)
{
    return reinterpret_cast<intptr_t>(p);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 8) {
        std::fprintf(stderr, "usage: %s in.yuv width height fps kbit/s mode out.flv\n", argv[0]);
        return 2;
    }
    const int32_t w = std::atoi(argv[2]), h = std::atoi(argv[3]), fps = std::atoi(argv[4]);
    const int32_t kbits = std::atoi(argv[5]), mode = std::atoi(argv[6]);
    FILE *in = std::fopen(argv[1], "rb");
    if (!in || w <= 0 || h <= 0 || fps <= 0) {
        std::fprintf(stderr, "cannot read %s or bad sizes\n", argv[1]);
        return 1;
    }
    Vp6IcOpen open = {sizeof(Vp6IcOpen), Vp6FourCC('v', 'i', 'd', 'c'), Vp6FourCC('V', 'P', '6', '2'), 0, 1, 0,
                      nullptr, nullptr, 0};
    const uintptr_t inst = uintptr_t(Send(0, kVp6DrvOpen, 0, P(&open)));
    std::vector<uint8_t> block(2060);
    Send(inst, kVp6IcmGetState, P(block.data()), 2060);
    const int32_t values[][2] = {{12, w}, {16, h}, {20, kbits}, {28, fps}, {32, 1}, {184, mode}};
    for (const auto &v : values)
        std::memcpy(&block[v[0]], &v[1], 4);
    Vp6BitmapInfoHeader bi = {40, w, -h, 1, 12, Vp6FourCC('I', '4', '2', '0'), 0, 0, 0, 0, 0};
    Vp6BitmapInfoHeader bo = bi;
    bo.biCompression = Vp6FourCC('V', 'P', '6', '2');
    if (Send(inst, kVp6IcmSetState, P(block.data()), 2060) != 2056 || Send(inst, kVp6IcmCompressBegin, P(&bi), P(&bo)) != 0) {
        std::fprintf(stderr, "the driver refused the settings\n");
        return 1;
    }
    const size_t pictureBytes = size_t(w) * h + 2 * size_t((w + 1) / 2) * size_t((h + 1) / 2);
    std::vector<uint8_t> picture(pictureBytes), output(Vp6MaxCompressedBytes(w, h));
    std::vector<uint8_t> file = flashtags::FlvHeader(true, false);
    for (uint64_t i = 0; std::fread(picture.data(), 1, pictureBytes, in) == pictureBytes; ++i) {
        uint64_t time = i * 10000000 / uint64_t(fps);
        Send(inst, kVp6IcmSetFrameTime, P(&time), 8);
        Vp6BitmapInfoHeader frameOut = bo;
        uint32_t flags = 0;
        Vp6IcCompress c = {};
        c.lpbiOutput = &frameOut;
        c.lpOutput = output.data();
        c.lpbiInput = &bi;
        c.lpInput = picture.data();
        c.lpdwFlags = &flags;
        if (Send(inst, kVp6IcmCompress, P(&c)) != 0) {
            std::fprintf(stderr, "picture %llu was refused\n", static_cast<unsigned long long>(i));
            return 1;
        }
        if (frameOut.biSizeImage == 0)
            continue;
        std::vector<uint8_t> body = flashtags::FlvVp6Prefix(flags != 0, w, h);
        body.insert(body.end(), output.begin(), output.begin() + frameOut.biSizeImage);
        const std::vector<uint8_t> tag = flashtags::FlvTag(9, uint32_t(i * 1000 / uint64_t(fps)), body);
        file.insert(file.end(), tag.begin(), tag.end());
    }
    std::fclose(in);
    Send(inst, kVp6IcmCompressEnd);
    Send(inst, kVp6DrvClose);
    FILE *out = std::fopen(argv[7], "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[7]);
        return 1;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
