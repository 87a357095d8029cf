// Encodes a raw top-down I420 file into an FLV file through the VP6 driver procedure, the way
// the Flash kit drives it (state block, begin, frame time and compress per picture), so the
// whole process can be timed beside another encoder's command line:
//   vp6flv_file <in.yuv> <width> <height> <fps> <kbit/s> <mode> <out.flv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/vp6driver/Vp6BenchDriver.h"
#include "platform/flvkit/FlashTags.h"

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
    vp6bench::DriverSession session;
    if (!vp6bench::BeginVp62(&session, w, h, kbits, fps, mode)) {
        std::fprintf(stderr, "the driver refused the settings\n");
        return 1;
    }
    const size_t pictureBytes = size_t(w) * h + 2 * size_t((w + 1) / 2) * size_t((h + 1) / 2);
    std::vector<uint8_t> picture(pictureBytes), output(Vp6MaxCompressedBytes(w, h));
    std::vector<uint8_t> file = flashtags::FlvHeader(true, false);
    for (uint64_t i = 0; std::fread(picture.data(), 1, pictureBytes, in) == pictureBytes; ++i) {
        uint32_t size = 0;
        bool key = false;
        if (vp6bench::CompressPicture(session, picture.data(), i * 10000000 / uint64_t(fps), &output, &size, &key) != 0) {
            std::fprintf(stderr, "picture %llu was refused\n", static_cast<unsigned long long>(i));
            return 1;
        }
        if (size == 0)
            continue;
        std::vector<uint8_t> body = flashtags::FlvVp6Prefix(key, w, h);
        body.insert(body.end(), output.begin(), output.begin() + size);
        const std::vector<uint8_t> tag = flashtags::FlvTag(9, uint32_t(i * 1000 / uint64_t(fps)), body);
        file.insert(file.end(), tag.begin(), tag.end());
    }
    std::fclose(in);
    vp6bench::EndSession(&session);
    FILE *out = std::fopen(argv[7], "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[7]);
        return 1;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
