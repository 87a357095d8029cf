// The bool coder and bit writer against hand-worked bytes and an independent decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "codecs/vp6/Vp6BoolCoder.h"
#include "codecs/vp6/Vp6Encoder.h"
#include "tests/codecs/vp6/Vp6BoolDecoder.h"

namespace {

std::vector<uint8_t> Bytes(const Vp6BoolCoder &c)
{
    return std::vector<uint8_t>(c.buffer, c.buffer + c.pos);
}

TEST(Vp6BoolCoder, LiteralsFromTheStartComeOutAsPlainBytes)
{
    uint8_t buffer[16];
    Vp6BoolCoder c;
    Vp6BoolStart(&c, buffer, sizeof(buffer));
    for (uint32_t v : {0x12u, 0x34u, 0x56u, 0x78u})
        Vp6WriteLiteral(&c, v, 8);
    EXPECT_EQ(c.pos, 1u);
    Vp6BoolFlush(&c);
    EXPECT_EQ(Bytes(c), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78, 0x00, 0x00}));
}

TEST(Vp6BoolCoder, SplitAndRenormalisation)
{
    uint8_t buffer[16];
    Vp6BoolCoder c;
    Vp6BoolStart(&c, buffer, sizeof(buffer));
    Vp6BoolEncode(&c, 0, 255);
    EXPECT_EQ(c.range, 254u);  // 1 + (254 * 255 >> 8)
    Vp6BoolStart(&c, buffer, sizeof(buffer));
    Vp6BoolEncode(&c, 0, 0);  // split 1: seven shifts bring range 1 back to 128
    EXPECT_EQ(c.range, 128u);
    EXPECT_EQ(c.count, -24 + 7);
}

TEST(Vp6BoolCoder, CarryRunsThroughBytesOf255)
{
    uint8_t buffer[8] = {0x10, 0xFF, 0xFF};
    Vp6BoolCoder c;
    Vp6BoolStart(&c, buffer, sizeof(buffer));
    c.pos = 3;
    c.low = 0x80000000u - 1;
    c.range = 200;
    c.count = -8;
    Vp6BoolEncode(&c, 1, 128);  // low crosses bit 31 before the shift
    EXPECT_EQ(buffer[0], 0x11);
    EXPECT_EQ(buffer[1], 0x00);
    EXPECT_EQ(buffer[2], 0x00);
}

TEST(Vp6BoolCoder, RandomDecisionsRoundTrip)
{
    std::mt19937 random(7);
    for (int trial = 0; trial < 500; ++trial) {
        const int n = int(random() % 3000);
        std::vector<int> bits(size_t(n) + 0), probs(size_t(n) + 0);
        std::vector<uint8_t> buffer(size_t(n) + 16);
        Vp6BoolCoder c;
        Vp6BoolStart(&c, buffer.data(), uint32_t(buffer.size()));
        for (int i = 0; i < n; ++i) {
            probs[size_t(i)] = int(random() % 256);
            bits[size_t(i)] = int(random() % 256) >= probs[size_t(i)];
            Vp6BoolEncode(&c, bits[size_t(i)], probs[size_t(i)]);
        }
        Vp6BoolFlush(&c);
        ASSERT_EQ(c.overflow, 0u);
        buffer.resize(c.pos);
        kvtest::CVp6BoolDecoder d(buffer.data(), buffer.size());
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(d.Decode(probs[size_t(i)]), bits[size_t(i)]) << "trial " << trial << " decision " << i;
    }
}

// A carry still pending when the coder is flushed reaches the bytes written before it: the
// hand-set state carries into a run of 0xFF, and every random sequence that ends with such a
// carry decodes back to its decisions.
TEST(Vp6BoolCoder, FlushCarriesIntoTheBytesWritten)
{
    uint8_t buffer[16] = {0x10, 0xFF, 0xFF};
    Vp6BoolCoder c;
    Vp6BoolStart(&c, buffer, sizeof(buffer));
    c.pos = 3;
    c.low = 0x01234567u;  // bit 24 is a carry out of the eight pending shifts
    c.range = 200;
    c.count = -8;
    Vp6BoolFlush(&c);
    EXPECT_EQ(Bytes(c), (std::vector<uint8_t>{0x11, 0x00, 0x00, 0x23, 0x45, 0x67, 0x00, 0x00}));

    // Such states are rare (a carry out of the last few shifts): watch one long random stream
    // for them and flush a copy of the coder at each.
    std::mt19937 random(5);
    const size_t n = 4000000;
    std::vector<uint8_t> bits(n), probs(n), bytes(n), copy(n + 8);
    Vp6BoolStart(&c, bytes.data(), uint32_t(bytes.size()));
    int carried = 0;
    for (size_t i = 0; i < n && carried < 3; ++i) {
        probs[i] = uint8_t(random() % 256);
        bits[i] = uint8_t(random() % 256) >= probs[i];
        Vp6BoolEncode(&c, bits[i], probs[i]);
        if (((uint64_t(c.low) << -c.count) >> 32) == 0)
            continue;
        ++carried;
        Vp6BoolCoder flushed = c;
        std::copy(bytes.begin(), bytes.begin() + c.pos, copy.begin());
        flushed.buffer = copy.data();
        flushed.capacity = uint32_t(copy.size());
        Vp6BoolFlush(&flushed);
        kvtest::CVp6BoolDecoder d(copy.data(), flushed.pos);
        for (size_t j = 0; j <= i; ++j)
            ASSERT_EQ(d.Decode(probs[j]), bits[j]) << "carry at decision " << i << ", decision " << j;
    }
    EXPECT_EQ(carried, 3);
}

// Key-frame dimensions coded as bool literals from a fresh coder come out as the plain
// bytes a decoder reads while the coded rows stay below 128, whatever follows them.
TEST(Vp6BoolCoder, DimensionLiteralsAreReadableBytesOnlyBelow128Rows)
{
    std::mt19937 random(11);
    int plain = 0, large = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const uint32_t dims[4] = {uint32_t(random() % 256), uint32_t(random() % 256), uint32_t(random() % 256),
                                  uint32_t(random() % 256)};
        std::vector<uint8_t> literal(400);
        Vp6BoolCoder a;
        Vp6BoolStart(&a, literal.data(), uint32_t(literal.size()));
        for (uint32_t d : dims)
            Vp6WriteLiteral(&a, d, 8);
        const int n = int(random() % 200);
        for (int i = 0; i < n; ++i)
            Vp6BoolEncode(&a, int(random() % 2), int(random() % 256));
        Vp6BoolFlush(&a);
        const bool readable = literal[0] == dims[0] && literal[1] == dims[1] && literal[2] == dims[2] &&
                              literal[3] == dims[3];
        if (dims[0] < 128) {
            plain += readable;
        } else {
            ++large;
            EXPECT_FALSE(readable) << "rows " << dims[0];
        }
    }
    EXPECT_EQ(plain, 3000 - large);
}

TEST(Vp6BoolCoder, WritersStopAtTheirCapacity)
{
    std::vector<uint8_t> buffer(8, 0xEE);
    Vp6BoolCoder c;
    Vp6BoolStart(&c, buffer.data(), 4);
    for (int i = 0; i < 100; ++i)
        Vp6BoolEncode(&c, i & 1, 10);
    Vp6BoolFlush(&c);
    EXPECT_EQ(c.overflow, 1u);
    EXPECT_EQ(c.pos, 4u);
    for (size_t i = 4; i < 8; ++i)
        EXPECT_EQ(buffer[i], 0xEE);

    Vp6BitWriter w;
    Vp6BitWriterStart(&w, buffer.data(), 2);
    Vp6PutBits(&w, 0xABCDE, 20);
    Vp6PutBits(&w, 0x3FFF, 14);  // completes a word that does not fit
    Vp6BitWriterFlush(&w);
    EXPECT_EQ(w.overflow, 1u);
    EXPECT_EQ(w.pos, 2u);
    for (size_t i = 4; i < 8; ++i)
        EXPECT_EQ(buffer[i], 0xEE);
}

TEST(Vp6BitWriter, FieldsPackMostSignificantFirst)
{
    uint8_t buffer[16] = {};
    Vp6BitWriter w;
    Vp6BitWriterStart(&w, buffer, sizeof(buffer));
    Vp6PutBits(&w, 0xA5A5A5, 24);
    Vp6PutBits(&w, 0x1234, 16);  // 8 bits complete the word, 8 start the next
    EXPECT_EQ(w.pos, 4u);
    EXPECT_EQ(w.free, 24);
    Vp6BitWriterFlush(&w);
    EXPECT_EQ(w.pos, 5u);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 5), (std::vector<uint8_t>{0xA5, 0xA5, 0xA5, 0x12, 0x34}));

    // Whole words back to back.
    Vp6BitWriterStart(&w, buffer, sizeof(buffer));
    Vp6PutBits(&w, 0xDEADBEEFu, 32);
    Vp6PutBits(&w, 0x01234567u, 32);
    Vp6BitWriterFlush(&w);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + w.pos),
              (std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x23, 0x45, 0x67}));

    for (int used : {0, 8, 16, 24, 32, 1, 9}) {
        Vp6BitWriterStart(&w, buffer, sizeof(buffer));
        if (used)
            Vp6PutBits(&w, 1, used);
        Vp6BitWriterFlush(&w);
        EXPECT_EQ(w.pos, uint32_t((used + 7) / 8)) << used;
    }
}

TEST(Vp6BoolCoder, CountingModeAddsTableCosts)
{
    Vp6GlobalInit();
    Vp6BoolCoder c = {};
    Vp6BoolCost(&c, 0, 128);
    EXPECT_EQ(c.cost, 255u);  // one bit, less one unit
    Vp6BoolCost(&c, 1, 254);  // probability of the 1 is 1/256: eight bits
    EXPECT_EQ(c.cost, 255u + 2047u);
}

}  // namespace
