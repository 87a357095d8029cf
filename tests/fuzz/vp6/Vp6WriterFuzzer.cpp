// libFuzzer harness: the bool coder and bit writer driven by random decisions into bounded
// buffers. Checks that nothing is written past the capacity, that an overflow is reported
// exactly when the output did not fit, and that what fits decodes back to the decisions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codecs/vp6/Vp6BoolCoder.h"
#include "codecs/vp6/Vp6Encoder.h"
#include "tests/codecs/vp6/Vp6BoolDecoder.h"

namespace {

// Hands out the fuzz input one byte at a time. Past the end Byte() returns 0, so an operation
// begun on the last byte is completed with zeros; the loops below stop through More().
class CInput {
public:
    CInput(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_pos < m_size; }
    uint32_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

const uint8_t kGuard = 0x5A;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void FuzzBoolCoder(CInput &in, uint32_t capacity)
{
    // The coder is told only about the first capacity bytes. The 16 guard bytes behind them show a
    // write past the end, and keep data() valid when capacity is 0.
    std::vector<uint8_t> buffer(capacity + 16, kGuard);
    std::vector<std::pair<int, int>> decisions;
    Vp6BoolCoder coder;
    Vp6BoolStart(&coder, buffer.data(), capacity);
    while (in.More() && decisions.size() < 20000) {
        const uint32_t op = in.Byte();
        const int probability = int(in.Byte());
        const int bit = int(op & 1);
        Vp6BoolEncode(&coder, bit, probability);
        decisions.emplace_back(bit, probability);
    }
    Vp6BoolFlush(&coder);
    for (size_t i = capacity; i < buffer.size(); ++i)
        Check(buffer[i] == kGuard);
    Check(coder.pos <= capacity);
    // Output that overflowed is incomplete and cannot be decoded, so only the bounds checks above
    // apply to it.
    if (coder.overflow)
        return;
    kvtest::CVp6BoolDecoder decoder(buffer.data(), coder.pos);
    // The decoder must be given the same probabilities in the same order as the encoder to get the
    // bits back.
    for (const auto &d : decisions)
        Check(decoder.Decode(d.second) == d.first);
}

void FuzzBitWriter(CInput &in, uint32_t capacity)
{
    std::vector<uint8_t> buffer(capacity + 16, kGuard);
    std::vector<std::pair<uint32_t, int>> fields;
    Vp6BitWriter writer;
    Vp6BitWriterStart(&writer, buffer.data(), capacity);
    uint64_t bits = 0;
    while (in.More() && fields.size() < 20000) {
        const int n = int(in.Byte() % 32) + 1;
        uint32_t value = (in.Byte() << 24) | (in.Byte() << 16) | (in.Byte() << 8) | in.Byte();
        // A shift by 32 would be undefined, so full-width values skip the mask. For n = 5 the mask
        // is 31.
        if (n < 32)
            value &= (1u << n) - 1;
        Vp6PutBits(&writer, value, n);
        fields.emplace_back(value, n);
        bits += uint64_t(n);
    }
    Vp6BitWriterFlush(&writer);
    for (size_t i = capacity; i < buffer.size(); ++i)
        Check(buffer[i] == kGuard);
    Check(writer.pos <= capacity);
    // The size is rounded up to whole bytes: 13 bits need 2, so capacity 1 must report overflow
    // and capacity 2 must not.
    Check(bool(writer.overflow) == ((bits + 7) / 8 > capacity));
    if (writer.overflow)
        return;
    Check(writer.pos == (bits + 7) / 8);
    uint64_t at = 0;
    for (const auto &f : fields) {
        uint32_t value = 0;
        // Fields are read back most significant bit first, across byte borders: at = 10 takes byte
        // 1 shifted right by 5.
        for (int b = 0; b < f.second; ++b, ++at)
            value = (value << 1) | ((buffer[at / 8] >> (7 - at % 8)) & 1);
        Check(value == f.first);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Vp6GlobalInit();
    CInput in(data, size);
    const uint32_t mode = in.Byte();
    // The modulo below keeps capacity within 0 to 4095, so small inputs can reach the overflow
    // path too.
    const uint32_t capacity = (in.Byte() << 8) | in.Byte();
    if (mode & 1)
        FuzzBoolCoder(in, capacity % 4096);
    else
        FuzzBitWriter(in, capacity % 4096);
    return 0;
}
