// libFuzzer harness: hostile state blocks (binary, text and control forms, any size) sent to
// a driver instance before and after ICM_COMPRESS_BEGIN, each in a buffer of exactly its
// size, then a frame compressed into an output buffer of exactly the size the driver asks
// for. Nothing may be read or written outside those buffers; the statistics path of a block
// is cleared so no input names a file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/vp6/driver/Vp6Driver.h"

namespace {

intptr_t Send(uintptr_t inst, uint32_t message, intptr_t a = 0, intptr_t b = 0)
{
    return Vp6DriverProc(inst, nullptr, message, a, b);
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void SendBlock(uintptr_t inst, const uint8_t *data, size_t size)
{
    std::vector<uint8_t> block(data, data + size);
    if (block.size() >= 708)
        std::memset(&block[196], 0, 512);
    const intptr_t used = Send(inst, kVp6IcmSetState, reinterpret_cast<intptr_t>(block.data()), intptr_t(block.size()));
    Check(used == -100 || (used >= 0 && size_t(used) <= block.size()));
}

void CompressFrame(uintptr_t inst, const Vp6BitmapInfoHeader &in, uint8_t seed)
{
    std::vector<uint8_t> picture(in.biSizeImage);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = uint8_t(i * 7 + seed);
    const std::vector<uint8_t> original = picture;
    const intptr_t size = Send(inst, kVp6IcmCompressGetSize, reinterpret_cast<intptr_t>(&in));
    Check(size > 0);
    std::vector<uint8_t> output(static_cast<size_t>(size));
    Vp6BitmapInfoHeader out = in;
    out.biCompression = Vp6FourCC('V', 'P', '6', '2');
    out.biSizeImage = 0;
    uint32_t flags = 0;
    Vp6IcCompress c = {};
    c.lpbiOutput = &out;
    c.lpOutput = output.data();
    c.lpbiInput = const_cast<Vp6BitmapInfoHeader *>(&in);
    c.lpInput = picture.data();
    c.lpdwFlags = &flags;
    if (Send(inst, kVp6IcmCompress, reinterpret_cast<intptr_t>(&c)) == 0)
        Check(out.biSizeImage <= output.size());
    Check(picture == original);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const uint8_t mode = data[0];
    const size_t split = size_t(data[1]) * 16 % (size - 2);
    const uint8_t *first = data + 2, *second = data + 2 + split;
    const size_t firstSize = split, secondSize = size - 2 - split;

    Vp6IcOpen open = {sizeof(Vp6IcOpen), Vp6FourCC('v', 'i', 'd', 'c'), Vp6FourCC('V', 'P', '6', '2'), 0, 1, 0,
                      nullptr, nullptr, 0};
    const uintptr_t inst = uintptr_t(Send(0, kVp6DrvOpen, 0, reinterpret_cast<intptr_t>(&open)));
    Check(inst != 0);
    int32_t alpha = mode & 1;
    Check(Send(inst, kVp6IcmSetAlpha, reinterpret_cast<intptr_t>(&alpha)) == 0);
    SendBlock(inst, first, firstSize);
    // A picture of a few macroblocks, either row order, I420 or RGB 32 (with alpha).
    const bool rgb = mode & 2;
    const int32_t width = 16 + (mode >> 4 & 3) * 8, height = 16 + (mode >> 6) * 8;
    Vp6BitmapInfoHeader in = {40, width, (mode & 4) ? -height : height, 1, uint16_t(rgb ? 32 : 12),
                              rgb ? 0u : Vp6FourCC('I', '4', '2', '0'), 0, 0, 0, 0, 0};
    in.biSizeImage = rgb ? uint32_t(width * height * 4) : uint32_t(width * height + 2 * ((width + 1) / 2) * ((height + 1) / 2));
    if (Send(inst, kVp6IcmCompressBegin, reinterpret_cast<intptr_t>(&in), 0) == 0) {
        CompressFrame(inst, in, mode);
        SendBlock(inst, second, secondSize);
        CompressFrame(inst, in, uint8_t(mode + 1));
        std::vector<uint8_t> state(2056);
        Check(Send(inst, kVp6IcmGetState, reinterpret_cast<intptr_t>(state.data()), 2056) == 0);
    }
    if (mode & 8)
        Send(inst, kVp6IcmCompressEnd);
    Send(inst, kVp6DrvClose);
    return 0;
}
