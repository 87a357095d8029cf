// libFuzzer harness: random quantised blocks through the tokeniser, the probability-update
// writer and both token writers (bool and Huffman) of a small frame, into bounded buffers.
// Checks that packing either fits or fails cleanly, never writing past the buffer, and that
// every block's tokens end where the block ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/vp6/Vp6Bitstream.h"
#include "codecs/vp6/Vp6Encoder.h"
#include "codecs/vp6/Vp6Tables.h"
#include "codecs/vp6/Vp6Tokens.h"

namespace {

const int kWidth = 48, kHeight = 32;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Vp6GlobalInit();
    if (size < 4)
        return 0;
    static Vp6Encoder e;
    static bool allocated = false;
    if (!allocated) {
        Check(Vp6AllocateEncoderBuffers(&e, kWidth, kHeight) == 0);
        allocated = true;
    }
    Vp6ResetStreamState(&e);
    const uint8_t flags = data[0];
    e.bitstreamVersion = flags & 1 ? 8 : 6;
    e.profile = flags & 2 ? 3 : 0;
    e.separatePartitions = e.profile == 0 || (flags & 4);
    e.useHuffman = e.separatePartitions && (flags & 8);
    e.errorResilient = (flags & 16) != 0;
    e.keyFrame = 1;
    e.quantizer.quantIndex = data[1] % 64;
    e.displayRows = kHeight / 16;
    e.displayCols = kWidth / 16;
    const uint32_t capacity = (uint32_t(data[2]) << 4) | (data[3] & 15);
    size_t at = 4;

    Vp6ClearTokenCounts(&e);
    Vp6BuildScanOrder(&e, Vp6DefaultScanReorder);
    const int blocks = (kWidth / 16) * (kHeight / 16) * 6;
    for (int b = 0; b < blocks; ++b) {
        int16_t levels[64] = {};
        // Each input byte picks a position and a value; 0xFF ends the block.
        while (at + 1 < size && data[at] != 0xFF) {
            const int position = data[at] % 64;
            const int value = int(int8_t(data[at + 1])) * ((data[at] & 64) ? 16 : 1);
            levels[position] = int16_t(value);
            at += 2;
        }
        ++at;
        Vp6TokenRecord &first = e.tokens[e.tokenCount];
        first.leftDc = b & 1;
        first.aboveDc = (b >> 1) & 1;
        const uint32_t before = e.tokenCount;
        Vp6TokeniseBlock(&e, levels, (b % 6) < 4 ? 0 : 1);
        // Walk the block's records: indices must end at 64 or with an end of block.
        int index = 1;
        for (uint32_t n = before + 1; n < e.tokenCount; ++n) {
            Check(index < 64);
            const Vp6TokenRecord &r = e.tokens[n];
            if (r.token == 11)
                Check(n + 1 == e.tokenCount);
            index += 1 + (r.token == 0 ? int(r.extra) : 0);
        }
        Check(index <= 64);
    }
    Vp6CloseBlockRuns(&e);

    std::vector<uint8_t> out(capacity + 32, 0x5A);
    uint32_t packed = 0;
    const int result = Vp6PackBitstream(&e, out.data(), capacity, &packed);
    for (size_t i = capacity; i < out.size(); ++i)
        Check(out[i] == 0x5A);
    Check(result == 0 ? packed <= capacity && packed > 0 : packed == 0);
    return 0;
}
