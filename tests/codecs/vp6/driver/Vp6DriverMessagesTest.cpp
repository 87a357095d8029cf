// Answers of the driver procedure to the installable-codec messages, and the state block's
// binary, text and control forms, including hostile sizes and values.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "codecs/vp6/Vp6StatisticsFolder.h"
#include "codecs/vp6/driver/Vp6Driver.h"
#include "codecs/vp6/driver/Vp6DriverInstance.h"
#include "tests/codecs/vp6/driver/Vp6KitEmulator.h"
#include "tests/support/TestScratch.h"

using namespace kvtest;

namespace {

const uint32_t kVp62 = Vp6FourCC('V', 'P', '6', '2');

// Answers are Video for Windows codes: 0 is success, -1 unsupported, -2 bad format, -6 bad
// parameter, -7 bad size and -100 a general error. Some messages answer a byte count or a handle
// instead.
intptr_t Send(uintptr_t inst, uint32_t message, intptr_t a = 0, intptr_t b = 0)
{
    return Vp6DriverProc(inst, nullptr, message, a, b);
}

template <typename T>
intptr_t P(T *p)
{
    return reinterpret_cast<intptr_t>(p);
}

// Copies the bytes because a cast pointer could break alignment and aliasing rules. All four bytes
// from the offset must lie inside the block.
int32_t Word(const std::vector<uint8_t> &b, size_t offset)
{
    int32_t v;
    std::memcpy(&v, &b[offset], 4);
    return v;
}

void SetWord(std::vector<uint8_t> &b, size_t offset, int32_t v)
{
    std::memcpy(&b[offset], &v, 4);
}

// Each test gets its own freshly opened compressor in m_inst, not yet begun. Tests usually set
// state first, then call Begin, then Compress, because Compress takes its formats from what Begin
// stored. A test that closes the instance itself must set m_inst to 0.
class Vp6DriverMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef _WIN32
        // The encoder's own folder in the test's scratch, as Wine's prefix holds it there.
        ASSERT_EQ(setenv("LOCALAPPDATA", m_scratch.File("local").c_str(), 1), 0);
#endif
        // Flag 1 opens for compression, and a handle of 0 is the driver's refusal.
        m_inst = Open("VP62", 1);
        ASSERT_NE(m_inst, 0u);
    }
    void TearDown() override
    {
        if (m_inst)
            Send(m_inst, kVp6DrvClose);
    }

    // Also opens extra instances beside m_inst, which the caller must close. The code needs at
    // least four characters.
    static uintptr_t Open(const char *fcc, uint32_t flags)
    {
        Vp6IcOpen open = {sizeof(Vp6IcOpen), Vp6FourCC('v', 'i', 'd', 'c'),
                          Vp6FourCC(fcc[0], fcc[1], fcc[2], fcc[3]), 0, flags, 0, nullptr, nullptr, 0};
        return uintptr_t(Send(0, kVp6DrvOpen, 0, P(&open)));
    }

    // The handle is the address of the driver's record, which lets tests check fields that no
    // message reports. The pointer is dead once the instance is closed.
    Vp6CompressorInstance *Record() const { return reinterpret_cast<Vp6CompressorInstance *>(m_inst); }

    // The block starts zeroed, so bytes the driver leaves alone read as 0.
    std::vector<uint8_t> State()
    {
        std::vector<uint8_t> block(2056);
        EXPECT_EQ(Send(m_inst, kVp6IcmGetState, P(block.data()), 2056), 0);
        return block;
    }

    // Taken by value, so the driver works on a copy and the caller's block can be changed and sent
    // again.
    intptr_t SetState(std::vector<uint8_t> block) { return Send(m_inst, kVp6IcmSetState, P(block.data()), intptr_t(block.size())); }

    // The driver is told the block's size, not the text's length. Shorter text is padded with
    // zeros, and longer text is cut without a terminator.
    intptr_t SetText(const std::string &text, size_t size)
    {
        std::vector<uint8_t> block(size, 0);
        std::memcpy(block.data(), text.data(), std::min(text.size(), size));
        return SetState(block);
    }

    // Stores both headers even when the driver refuses. The output differs from the input in its
    // compression code alone, so size and row order agree.
    intptr_t Begin(int width, int height, uint32_t compression = Vp6FourCC('I', '4', '2', '0'), uint16_t bits = 12)
    {
        m_in = {40, width, height, 1, bits, compression, 0, 0, 0, 0, 0};
        m_out = m_in;
        m_out.biCompression = kVp62;
        return Send(m_inst, kVp6IcmCompressBegin, P(&m_in), P(&m_out));
    }

    // One I420 frame; answers the driver's answer, the bytes in `frame`, the flags in `flags`.
    intptr_t Compress(int index, std::vector<uint8_t> *frame, uint32_t *flags, uint32_t requestFlags = 0,
                      uint32_t outputBytes = 0)
    {
        // A negative height marks the opposite row order. The picture is made with the absolute
        // height, and the sign is passed on to the packing.
        const int w = m_in.biWidth, h = m_in.biHeight < 0 ? -m_in.biHeight : m_in.biHeight;
        std::vector<uint8_t> picture = PackKitPicture(MakeKitPicture(w, h, index), "I420", m_in.biHeight < 0);
        // With no limit given, the buffer gets the size the driver itself asks for.
        const uint32_t capacity = outputBytes ? outputBytes : uint32_t(Send(m_inst, kVp6IcmCompressGetSize, P(&m_in)));
        std::vector<uint8_t> output(capacity);
        // A copy, because biSizeImage carries the limit in and the coded size out. Writing to
        // m_out would turn one frame's size into the next frame's limit.
        Vp6BitmapInfoHeader out = m_out;
        out.biSizeImage = outputBytes;
        *flags = 0;
        Vp6IcCompress c = {};
        c.dwFlags = requestFlags;
        c.lpbiOutput = &out;
        c.lpOutput = output.data();
        c.lpbiInput = &m_in;
        c.lpInput = picture.data();
        c.lpdwFlags = flags;
        const intptr_t answer = Send(m_inst, kVp6IcmCompress, P(&c));
        EXPECT_LE(out.biSizeImage, capacity);
        // If the driver claims more than the buffer holds, the check above fails, and the minimum
        // keeps resize from adding zero bytes that would look like output.
        output.resize(std::min(out.biSizeImage, capacity));
        *frame = output;
        return answer;
    }

    uintptr_t m_inst = 0;
    Vp6BitmapInfoHeader m_in = {};
    Vp6BitmapInfoHeader m_out = {};

    // Constructed with the fixture, so the folder can already be named in SetUp.
    const CScratchDir m_scratch = ScratchForCurrentTest();
};

}  // namespace

TEST_F(Vp6DriverMessages, OpenTakesOnlyCompressOrDecompressAndChoosesTheProfile)
{
    EXPECT_EQ(Open("VP62", 0), 0u);
    EXPECT_EQ(Open("VP62", 4), 0u);
    // An open message without its record is refused like a wrong flag.
    EXPECT_EQ(Send(0, kVp6DrvOpen, 0, 0), 0);
    // Covers a lower-case code, an exact one, and an unknown one that falls back to VP62. The
    // trailing space in the VP60 description is part of the expected text.
    struct Case {
        const char *fcc;
        const char *name;
        const char *description;
    } cases[] = {{"vp61", "VP61", "VP61 Advanced Profile"},
                 {"VP60", "VP60", "VP60 Simple Profile "},
                 {"XVID", "VP62", "VP62 Heightened Sharpness Profile"}};
    for (const Case &c : cases) {
        const uintptr_t inst = Open(c.fcc, 1);
        ASSERT_NE(inst, 0u);
        Vp6IcInfo info;
        // The fill pattern shows which fields the driver leaves alone: szDriver must still read
        // 0x5A5A afterwards.
        std::memset(&info, 0x5A, sizeof(info));
        EXPECT_EQ(Send(inst, kVp6IcmGetInfo, P(&info), 568), 568);
        EXPECT_EQ(info.dwFlags, 46u);
        EXPECT_EQ(info.dwVersionICM, 260u);
        EXPECT_EQ(info.fccType, Vp6FourCC('v', 'i', 'd', 'c'));
        EXPECT_EQ(info.szDriver[0], 0x5A5A);  // the caller's
        EXPECT_EQ(std::u16string(info.szName), std::u16string(c.name, c.name + 4));
        const std::string d = c.description;
        EXPECT_EQ(std::u16string(info.szDescription), std::u16string(d.begin(), d.end()));
        Send(inst, kVp6DrvClose);
    }
}

TEST_F(Vp6DriverMessages, InformationAndSizeQueries)
{
    // A null buffer asks for the size needed, here 568 bytes.
    EXPECT_EQ(Send(m_inst, kVp6IcmGetInfo, 0, 0), 568);
    Vp6IcInfo info;
    std::memset(&info, 0x5A, sizeof(info));
    // One byte short is refused before anything is written, so dwSize keeps its fill pattern.
    EXPECT_EQ(Send(m_inst, kVp6IcmGetInfo, P(&info), 567), 0);
    EXPECT_EQ(info.dwSize, 0x5A5A5A5Au);
    // The negative height must not lead to a negative or wrapped buffer size, and it must reach
    // the output format with its sign.
    Vp6BitmapInfoHeader in = {40, 320, -240, 1, 12, Vp6FourCC('I', '4', '2', '0'), 0, 0, 0, 0, 0};
    EXPECT_EQ(Send(m_inst, kVp6IcmCompressGetSize, P(&in)), 157696);
    // Without an output header the answer is the header's size; with one, the header is filled in
    // and the answer is 0.
    EXPECT_EQ(Send(m_inst, kVp6IcmCompressGetFormat, P(&in), 0), 40);
    Vp6BitmapInfoHeader out = {};
    EXPECT_EQ(Send(m_inst, kVp6IcmCompressGetFormat, P(&in), P(&out)), 0);
    EXPECT_EQ(out.biCompression, kVp62);
    EXPECT_EQ(out.biHeight, -240);
    EXPECT_EQ(out.biSizeImage, 157696u);
    // The value -1 asks whether there is an about box instead of showing one.
    EXPECT_EQ(Send(m_inst, kVp6IcmAbout, -1), 0);
    EXPECT_EQ(Send(m_inst, kVp6IcmAbout, 0), -1);
    EXPECT_EQ(Send(m_inst, 16396), -1);  // decompression is not built
}

TEST_F(Vp6DriverMessages, QueryRefusesUnacceptedFormatsAndSizes)
{
    // The size limits are tested from both sides: 4080, which is 255 blocks of 16, is accepted,
    // while 4096 is refused as a width and as a negative height. Zero width is refused too.
    struct Case {
        uint32_t compression;
        uint16_t bits;
        int width, height;
        intptr_t answer;
    } cases[] = {
        {Vp6FourCC('U', 'Y', 'V', 'Y'), 16, 320, 240, -2}, {0, 16, 320, 240, -2},
        {0, 24, 320, 240, 0},                                {Vp6FourCC('D', 'I', 'B', ' '), 32, 320, -240, 0},
        {Vp6FourCC('Y', 'V', 'U', '9'), 9, 320, 240, 0},     {Vp6FourCC('I', '4', '2', '0'), 12, 4080, 16, 0},
        {Vp6FourCC('I', '4', '2', '0'), 12, 4096, 16, -2},  {Vp6FourCC('I', '4', '2', '0'), 12, 16, -4096, -2},
        {Vp6FourCC('I', '4', '2', '0'), 12, 0, 16, -2},
    };
    for (const Case &c : cases) {
        Vp6BitmapInfoHeader in = {40, c.width, c.height, 1, c.bits, c.compression, 0, 0, 0, 0, 0};
        // With no output header the input is judged alone; the next query adds a matching output
        // and must give the same answer.
        EXPECT_EQ(Send(m_inst, kVp6IcmCompressQuery, P(&in), 0), c.answer) << c.width << "x" << c.height;
        Vp6BitmapInfoHeader out = in;
        out.biCompression = kVp62;
        EXPECT_EQ(Send(m_inst, kVp6IcmCompressQuery, P(&in), P(&out)), c.answer);
        // Flipping the sign asks for a change of row order between input and output, which is
        // refused even for formats accepted above.
        out.biHeight = -out.biHeight;
        EXPECT_EQ(Send(m_inst, kVp6IcmCompressQuery, P(&in), P(&out)), -2);
    }
    // Begin must apply the same refusals itself, since a caller may skip the query.
    EXPECT_EQ(Begin(320, 240, Vp6FourCC('U', 'Y', 'V', 'Y'), 16), -2);
    EXPECT_EQ(Begin(4096, 240), -2);
}

TEST_F(Vp6DriverMessages, FramesInfoSetsRateQualityAndRefusesAZeroScale)
{
    Vp6IcCompressFrames info = {};
    info.dwRate = 30000;
    info.dwScale = 1001;
    info.lDataRate = 0;
    info.lKeyRate = 90;
    ASSERT_EQ(Send(m_inst, kVp6IcmCompressFramesInfo, P(&info), sizeof(info)), 0);
    std::vector<uint8_t> s = State();
    // 30000 / 1001 is 29.97, stored as the nearest whole rate.
    EXPECT_EQ(Word(s, 28), 30);
    EXPECT_EQ(Word(s, 104), 1);
    EXPECT_EQ(Word(s, 36), 90);
    // The valid new rate of 25 comes with a zero scale, so the 30 read back afterwards shows that
    // the refusal left the old rate in place.
    info.dwScale = 0;
    info.dwRate = 25;
    EXPECT_EQ(Send(m_inst, kVp6IcmCompressFramesInfo, P(&info), sizeof(info)), -6);
    EXPECT_EQ(Word(State(), 28), 30);
    info.dwScale = 1;
    info.lDataRate = 128000;
    ASSERT_EQ(Send(m_inst, kVp6IcmCompressFramesInfo, P(&info), sizeof(info)), 0);
    // The message gives bytes per second and the state holds kilobits of 1024: 128000 * 8 / 1024 =
    // 1000.
    EXPECT_EQ(Word(State(), 20), 1000);
}

TEST_F(Vp6DriverMessages, MessagesWithoutAnInstanceOrEncoderAreRefused)
{
    uint64_t time = 400000;
    int32_t value = 7;
    EXPECT_EQ(Send(0, kVp6IcmSetFrameTime, P(&time), 8), -100);
    EXPECT_EQ(Send(0, kVp6IcmGetFrameStatistic, P(&value)), -100);
    // The instance exists but has no encoder before begin, which gets the same answer as no
    // instance at all.
    EXPECT_EQ(Send(m_inst, kVp6IcmGetFrameStatistic, P(&value)), -100);
    EXPECT_EQ(Send(m_inst, kVp6IcmSetFrameTime, 0, 8), -6);
    // The refused queries must not have written to the caller's variable.
    EXPECT_EQ(value, 7);
    EXPECT_EQ(Send(0, kVp6IcmSetAlpha, P(&value)), -6);
    EXPECT_EQ(Send(m_inst, kVp6IcmSetAlpha, 0), -6);
    EXPECT_EQ(Send(0, kVp6IcmGetState, 0, 0), -100);
    EXPECT_EQ(Send(0, kVp6IcmSetState, 0, 0), -100);
    EXPECT_EQ(Send(0, kVp6IcmCompressBegin, 0, 0), -100);
    EXPECT_EQ(Send(0, kVp6IcmCompress, 0, 0), -100);
    Vp6IcCompress c = {};
    // The zeroed record has null pointers and there is no encoder either; the answer expected is
    // the one for bad parameters.
    EXPECT_EQ(Send(m_inst, kVp6IcmCompress, P(&c)), -6);
    // An instance opened with flag 2 has a real handle, yet it cannot begin compression.
    const uintptr_t decoder = Open("VP62", 2);
    ASSERT_NE(decoder, 0u);
    Vp6BitmapInfoHeader in = {40, 64, 48, 1, 12, Vp6FourCC('I', '4', '2', '0'), 0, 0, 0, 0, 0};
    EXPECT_EQ(Send(decoder, kVp6IcmCompressBegin, P(&in), 0), -100);
    Send(decoder, kVp6DrvClose);
}

TEST_F(Vp6DriverMessages, AlphaModeChangesOnlyBeforeBegin)
{
    int32_t on = 1, mode = -1;
    ASSERT_EQ(Begin(64, 48), 0);
    EXPECT_EQ(Send(m_inst, kVp6IcmSetAlpha, P(&on)), -1);
    EXPECT_EQ(Send(m_inst, kVp6IcmGetAlpha, P(&mode)), 0);
    EXPECT_EQ(mode, 0);
    // Enabling it now must not make the frames reach for an alpha encoder begin never made.
    EXPECT_EQ(Send(m_inst, kVp6IcmEnableAlpha, 1), 0);
    // Unlike kVp6IcmSetAlpha, which was just refused, the enable message is accepted after begin.
    // The stored mode is now on although begin ran with it off.
    EXPECT_EQ(Send(m_inst, kVp6IcmGetAlpha, P(&mode)), 0);
    EXPECT_EQ(mode, 1);
    std::vector<uint8_t> frame;
    uint32_t flags;
    EXPECT_EQ(Compress(0, &frame, &flags), 0);
    ASSERT_GT(frame.size(), 3u);
    EXPECT_EQ(flags, 0x10u);
    // The odd start value shows whether the driver wrote anything, whatever the statistic is.
    int32_t statistic = -12345;
    EXPECT_EQ(Send(m_inst, kVp6IcmGetFrameStatistic, P(&statistic)), 0);
    EXPECT_NE(statistic, -12345);
}

// The first frame is a key frame without being asked for, the second is predicted, and the third
// is a key frame because request flag 1 demands it. 0x10 is the key frame flag of the AVI index.
TEST_F(Vp6DriverMessages, KeyFlagFollowsWhatWasCoded)
{
    ASSERT_EQ(Begin(64, 48), 0);
    std::vector<uint8_t> frame;
    uint32_t flags;
    ASSERT_EQ(Compress(0, &frame, &flags), 0);
    EXPECT_EQ(flags, 0x10u);
    ASSERT_EQ(Compress(1, &frame, &flags), 0);
    EXPECT_EQ(flags, 0u);
    ASSERT_EQ(Compress(2, &frame, &flags, 1), 0);
    EXPECT_EQ(flags, 0x10u);
    ASSERT_GT(frame.size(), 0u);
    EXPECT_EQ(frame[0] & 0x80, 0);  // a key frame header
}

TEST_F(Vp6DriverMessages, OutputStaysWithinTheGivenBufferAndWrongPicturesAreRefused)
{
    std::vector<uint8_t> block = State();
    SetWord(block, 104, 1);
    SetWord(block, 24, 0);  // the finest quantiser: large frames
    ASSERT_EQ(SetState(block), 2056);
    // With alpha on, the output starts with the 3-byte size of the colour frame. That is why 1 and
    // 3 bytes are refused below while 4 are enough for an answer of 0.
    int32_t on = 1;
    ASSERT_EQ(Send(m_inst, kVp6IcmSetAlpha, P(&on)), 0);
    ASSERT_EQ(Begin(64, 48), 0);
    std::vector<uint8_t> frame;
    uint32_t flags;
    // No room for the colour frame's size.
    for (uint32_t bytes : {1u, 3u})
        EXPECT_EQ(Compress(0, &frame, &flags, 0, bytes), -6) << bytes;
    for (uint32_t bytes : {4u, 64u, 200u}) {
        EXPECT_EQ(Compress(0, &frame, &flags, 0, bytes), 0) << bytes;
        EXPECT_LE(frame.size(), bytes);
    }
    ASSERT_EQ(Compress(0, &frame, &flags), 0);
    // Shows that an unlimited frame is larger than all the limits tried above, so those limits
    // really took effect.
    EXPECT_GT(frame.size(), 200u);
    Vp6BitmapInfoHeader other = m_in;
    other.biWidth = 80;
    // Compress builds its picture from m_in, so the 80-wide header comes with a matching buffer.
    // The refusal is then due to the width differing from the begun 64.
    std::swap(other, m_in);
    EXPECT_EQ(Compress(1, &frame, &flags), -2);
    std::swap(other, m_in);
    // A 64 x 48 picture in I420 takes 4608 bytes, so 4607 is one too few.
    m_in.biSizeImage = 64 * 48 * 3 / 2 - 1;
    EXPECT_EQ(Compress(1, &frame, &flags), -2);
}

TEST_F(Vp6DriverMessages, GetStateWritesTheBinaryForm)
{
    // The size query answers more than the 2056 bytes the binary form takes. The calls below show
    // the real limit: 2055 is refused and leaves the block untouched.
    EXPECT_EQ(Send(m_inst, kVp6IcmGetState, 0, 0), 2160);
    std::vector<uint8_t> block(2056, 0xEE);
    EXPECT_EQ(Send(m_inst, kVp6IcmGetState, P(block.data()), 2055), -7);
    EXPECT_EQ(block[0], 0xEE);
    block = State();
    EXPECT_EQ(uint32_t(Word(block, 0)), kVp62);
    // The second word names the form: 1 for this binary one, 0 for the short control form.
    EXPECT_EQ(Word(block, 4), 1);
    EXPECT_EQ(Word(block, 8), 1760);
    EXPECT_EQ(Word(block, 32), 1);
    EXPECT_EQ(Word(block, 20), 300);   // TargetBitRate default
    EXPECT_EQ(Word(block, 56), 360);   // ForceKeyFrameEvery
    EXPECT_EQ(Word(block, 192), 7);    // Sharpness
    EXPECT_EQ(Word(block, 1764), 0);   // not written
    EXPECT_NE(block[196], 0);          // the statistics path
    // Reading the state records the form too, not just setting it.
    EXPECT_EQ(Record()->lastStateForm, 1);
}

TEST_F(Vp6DriverMessages, BinaryFormSetsSizeRateAndFields)
{
    // Sizes round up to multiples of 16, so 180 x 100 becomes 192 x 112. Rates round to the
    // nearest whole number: 25 / 2 = 12.5 becomes 13. A zero scale gives rate 0 here, whereas the
    // frames-info message refuses it.
    struct Case {
        int32_t width, height, rate, scale;
        int32_t frameWidth, frameHeight, frameRate;
    } cases[] = {{176, 144, 25, 1, 176, 144, 25}, {180, 100, 30000, 1001, 192, 112, 30}, {64, 48, 25, 2, 64, 48, 13},
                 {64, 48, 25, 0, 64, 48, 0}};
    for (const Case &c : cases) {
        std::vector<uint8_t> block = State();
        SetWord(block, 12, c.width);
        SetWord(block, 16, c.height);
        SetWord(block, 28, c.rate);
        SetWord(block, 32, c.scale);
        SetWord(block, 96, 9);
        // A block longer than the form is accepted, and the answer counts the 2056 bytes used, not
        // the 2060 given.
        block.resize(2060);
        EXPECT_EQ(SetState(block), 2056);
        const std::vector<uint8_t> s = State();
        EXPECT_EQ(Word(s, 12), c.frameWidth);
        EXPECT_EQ(Word(s, 16), c.frameHeight);
        EXPECT_EQ(Word(s, 28), c.frameRate);
        EXPECT_EQ(Word(s, 96), 9);
    }
    std::vector<uint8_t> block = State();
    const std::string path(reinterpret_cast<const char *>(&block[196]));
    // An empty path means keep the current one, so a caller that leaves the field blank does not
    // lose the statistics file.
    block[196] = 0;
    ASSERT_EQ(SetState(block), 2056);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&State()[196])), path);
    // Texts without a terminator are cut at 511 characters.
    std::memset(&block[708], 'x', 512);
    ASSERT_EQ(SetState(block), 2056);
    EXPECT_EQ(std::strlen(Record()->settings.SettingsText2), 511u);
    // Sizes the encoder cannot take and short blocks change nothing.
    const std::vector<uint8_t> before = State();
    block = before;
    SetWord(block, 12, 8192);
    // A bit rate that would be accepted by itself, sent with the impossible width. If the driver
    // stored fields before checking the size, the final comparison would show 999.
    SetWord(block, 20, 999);
    EXPECT_EQ(SetState(block), 0);
    block.resize(2055);
    SetWord(block, 12, 64);
    EXPECT_EQ(SetState(block), 0);
    EXPECT_EQ(State(), before);
}

TEST_F(Vp6DriverMessages, TextFormIsReadWithinItsSizeOnly)
{
    // The number is the code VP62 as a little-endian integer, 0x32365056, written in decimal.
    const std::string head = "842420310 ";
    std::string values;
    for (int i = 0; i < 33; ++i)
        values += std::to_string(i == 0 ? 555 : (i == 17 ? 3 : 1)) + " ";
    // The closing 0 says that no alpha record follows. The whole text is 10 + 68 + 2 = 80
    // characters.
    const std::string full = head + values + "0 ";
    // The 80 characters would fit, but a block under 256 bytes is refused regardless. At 256 the
    // answer is the text's length, not the block's.
    EXPECT_EQ(SetText(full, 255), 0);
    EXPECT_EQ(Word(State(), 20), 300);
    EXPECT_EQ(SetText(full, 256), intptr_t(full.size()));
    EXPECT_EQ(Word(State(), 20), 555);
    EXPECT_EQ(Word(State(), 96), 3);  // Speed, the 18th value
    // A text cut short by its size is refused as a whole.
    const std::string other = head + "777 " + values.substr(4) + "0 ";
    // The first 40 bytes hold the code and 14 values, and the rest is one run of sevens with no
    // terminator. Reading must stop at byte 300, and the 777 must not replace the stored 555.
    std::vector<uint8_t> digits(300, '7');
    std::memcpy(digits.data(), other.data(), 40);
    EXPECT_EQ(SetState(digits), 0);
    EXPECT_EQ(Word(State(), 20), 555);
    // A different FourCC value is not this instance's text.
    EXPECT_EQ(SetText("842420311 " + values + "0 ", 300), 0);
}

TEST_F(Vp6DriverMessages, TextAndBinaryFormsCarryTheAlphaRecordBeforeBegin)
{
    int32_t on = 1;
    ASSERT_EQ(Send(m_inst, kVp6IcmSetAlpha, P(&on)), 0);
    std::string values;
    for (int i = 0; i < 33; ++i)
        values += std::to_string(i == 0 ? 444 : 1) + " ";
    // Here the value after the 33 settings is 1, so seven alpha values follow, starting with the
    // bit rate 71 and ending with BestAllowedQ 9.
    const std::string text = "842420310 " + values + "1 71 5 0 0 0 3 9 ";
    EXPECT_EQ(SetText(text, 512), intptr_t(text.size()));
    EXPECT_EQ(Record()->settings.TargetBitRate, 444);
    EXPECT_EQ(Record()->alphaSettings.TargetBitRate, 71);
    EXPECT_EQ(Record()->alphaSettings.BestAllowedQ, 9);
    const std::string alphaPath = Record()->alphaSettings.FirstPassFile;
    // The two encoders need separate statistics files, or one would overwrite the other's.
    EXPECT_NE(alphaPath, Record()->settings.FirstPassFile);
    EXPECT_NE(alphaPath.find("alpha-firstpass"), std::string::npos);

    std::vector<uint8_t> block = State();
    // These two words are the alpha bit rate and quality. The block goes back otherwise unchanged,
    // so the alpha path must survive it.
    SetWord(block, 1736, 0);
    SetWord(block, 1740, 17);
    ASSERT_EQ(SetState(block), 2056);
    EXPECT_EQ(Record()->alphaSettings.TargetBitRate, 0);
    EXPECT_EQ(Record()->alphaSettings.Quality, 17);
    EXPECT_EQ(Record()->alphaSettings.FirstPassFile, alphaPath);
}

// A state block with the alpha plane on moves the alpha statistics file to the fixed name in
// the encoder's own folder (not the current folder), where a separate instance's other pass
// finds it; the unused reservation in the temporary folder goes away.
TEST_F(Vp6DriverMessages, StateBlockMovesTheAlphaFileToTheOwnFolder)
{
    char folder[512];
    ASSERT_TRUE(Vp6StatisticsFolder(folder, sizeof(folder)));
    int32_t on = 1;
    ASSERT_EQ(Send(m_inst, kVp6IcmSetAlpha, P(&on)), 0);
    // Copied as a string because the state block below rewrites the path inside the record.
    const std::string reserved = Record()->alphaSettings.FirstPassFile;
    ASSERT_TRUE(std::ifstream(reserved).good()) << reserved;
    std::vector<uint8_t> block = State();
    ASSERT_EQ(SetState(block), 2056);
    EXPECT_EQ(std::string(Record()->alphaSettings.FirstPassFile), std::string(folder) + "alpha-firstpass.fpf");
    EXPECT_FALSE(std::ifstream(reserved).good()) << reserved;
    // The main file keeps its own name.
    EXPECT_EQ(std::string(Record()->settings.FirstPassFile).find(folder), std::string::npos);
    // Sending the block again must keep the fixed name, as a host may set the same state
    // repeatedly.
    ASSERT_EQ(SetState(block), 2056);
    EXPECT_EQ(std::string(Record()->alphaSettings.FirstPassFile), std::string(folder) + "alpha-firstpass.fpf");
}

TEST_F(Vp6DriverMessages, ControlFormNeedsAllSixteenBytesAndNeverAnAddress)
{
    // The control form is four words: the codec's code, form 0, a control id and its value.
    std::vector<uint8_t> block(16, 0);
    SetWord(block, 0, int32_t(kVp62));
    SetWord(block, 4, 0);
    SetWord(block, 8, 258);
    SetWord(block, 12, 1);
    EXPECT_EQ(SetState(block), 16);
    // Before begin there is no encoder to take the control, so it is kept as pending in the
    // record.
    EXPECT_EQ(Record()->decoderSettings->pendingControlId, 258);
    EXPECT_EQ(Record()->lastStateForm, 0);
    // Six bytes end in the middle of the form word, so the driver must check the size before it
    // reads the form.
    block.resize(6);
    EXPECT_EQ(SetState(block), 0);
    block.resize(16);
    // With these ids a value such as 0x1000 must be refused and not followed as a pointer; reading
    // from there would most likely crash the test.
    for (int32_t id : {261, 263}) {
        SetWord(block, 8, id);
        SetWord(block, 12, 0x1000);
        EXPECT_EQ(SetState(block), 0);
    }
    ASSERT_EQ(Begin(64, 48), 0);
    // Begin replaces the pending 258, so later controls go to a running encoder.
    EXPECT_EQ(Record()->decoderSettings->pendingControlId, 4);
    SetWord(block, 8, 0);  // force a key frame
    // The first picture is a key frame anyway, so this request proves little by itself. The
    // predicted second picture shows that it does not linger, and the repeat before the third
    // shows that it works.
    EXPECT_EQ(SetState(block), 16);
    std::vector<uint8_t> frame;
    uint32_t flags;
    ASSERT_EQ(Compress(0, &frame, &flags), 0);
    ASSERT_EQ(Compress(1, &frame, &flags), 0);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(SetState(block), 16);
    ASSERT_EQ(Compress(2, &frame, &flags), 0);
    EXPECT_EQ(flags, 0x10u);
    SetWord(block, 4, 7);  // an unknown form is only recorded
    // The answer is 0 although the form number is stored, so a recorded form does not mean that
    // the block was accepted.
    EXPECT_EQ(SetState(block), 0);
    EXPECT_EQ(Record()->lastStateForm, 7);
}

TEST_F(Vp6DriverMessages, CloseWithoutEndWritesTheFirstPassTotals)
{
    std::vector<uint8_t> block = State();
    SetWord(block, 184, 3);  // Mode: first pass
    ASSERT_EQ(SetState(block), 2056);
    // Taken from the test's own block, because the record can no longer be read after the close.
    const std::string path(reinterpret_cast<const char *>(&block[196]));
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(Begin(64, 48), 0);
    std::vector<uint8_t> frame;
    uint32_t flags;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Compress(i, &frame, &flags), 0);
    // Compression is begun but no end message is sent, so closing has to finish the pass and write
    // the totals.
    EXPECT_EQ(Send(m_inst, kVp6DrvClose), 1);
    // Keeps TearDown from closing the same instance a second time.
    m_inst = 0;
    std::ifstream totals(path + ".sst");
    ASSERT_TRUE(totals.good()) << path;
    std::string first;
    std::getline(totals, first);
    EXPECT_FALSE(first.empty());
    // The path came from the driver and not from m_scratch, so the test deletes both files itself.
    std::remove(path.c_str());
    std::remove((path + ".sst").c_str());
}

TEST_F(Vp6DriverMessages, ScalingAndReferenceFramesReachTheEncoder)
{
    std::vector<uint8_t> frame;
    uint32_t flags;
    // Before begin there is no encoder: accepted, nothing changes.
    const int32_t scale = Record()->settings.HScale;
    // The text holds ratio and scale for the width, then the same pair for the height.
    EXPECT_EQ(Send(m_inst, kVp6IcmSetScaling, P("1 2 1 2")), 0);
    EXPECT_EQ(Record()->settings.HScale, scale);
    ASSERT_EQ(Begin(64, 48), 0);
    ASSERT_EQ(Compress(0, &frame, &flags), 0);
    ASSERT_EQ(Compress(1, &frame, &flags), 0);
    // A predicted frame here is the baseline: a later key frame can then be put down to the
    // scaling change.
    ASSERT_EQ(flags, 0u);

    // Ratios the encoder cannot code are refused and change neither the settings nor the stream.
    const Vp6Settings before = Record()->settings;
    // In turn: a zero scale, a negative ratio, too few numbers, and no number at all.
    for (const char *text : {"1 0 1 2", "-1 2 1 2", "1 2", "x"})
        EXPECT_EQ(Send(m_inst, kVp6IcmSetScaling, P(text)), -6) << text;
    EXPECT_EQ(Record()->settings.HRatio, before.HRatio);
    EXPECT_EQ(Record()->settings.VScale, before.VScale);
    // Still a predicted frame, so the refused texts did not restart the stream.
    ASSERT_EQ(Compress(2, &frame, &flags), 0);
    EXPECT_EQ(flags, 0u);

    // Explicit scaling is stored and makes the next frame a key frame at the scaled size.
    ASSERT_EQ(Send(m_inst, kVp6IcmSetScaling, P("1 2 1 2")), 0);
    EXPECT_EQ(Record()->settings.HRatio, 1);
    EXPECT_EQ(Record()->settings.HScale, 2);
    ASSERT_EQ(Compress(3, &frame, &flags), 0);
    EXPECT_EQ(flags, 0x10u);

    // A reference picture must have the begun size and row order.
    std::vector<uint8_t> picture = PackKitPicture(MakeKitPicture(64, 48, 4), "I420", false);
    EXPECT_EQ(Send(m_inst, kVp6IcmSetReferenceFrame, P(&m_in), P(picture.data())), 0);
    // Same size but the opposite row order, which would put the reference upside down against the
    // coded pictures.
    Vp6BitmapInfoHeader other = m_in;
    other.biHeight = -48;
    EXPECT_EQ(Send(m_inst, kVp6IcmSetReferenceFrame, P(&other), P(picture.data())), -2);
    other = m_in;
    other.biWidth = 80;
    EXPECT_EQ(Send(m_inst, kVp6IcmSetReferenceFrame, P(&other), P(picture.data())), -2);
    // A missing picture is a bad parameter, not a bad format, hence the different answer.
    EXPECT_EQ(Send(m_inst, kVp6IcmSetReferenceFrame, P(&m_in), 0), -6);
    // The encoder must go on coding after the accepted reference and the refused ones.
    ASSERT_EQ(Compress(4, &frame, &flags), 0);
    EXPECT_GT(frame.size(), 0u);
}

TEST_F(Vp6DriverMessages, AlphaWithASkippedColourFrameGivesNoBytes)
{
    // 10 kbit/s at 320 x 240 and 30 frames per second with dropping allowed: the colour
    // encoder codes one picture of every three.
    std::vector<uint8_t> block = State();
    SetWord(block, 12, 320);
    SetWord(block, 16, 240);
    SetWord(block, 20, 10);
    SetWord(block, 28, 30);
    SetWord(block, 32, 1);
    SetWord(block, 64, 1);
    SetWord(block, 104, 0);
    ASSERT_EQ(SetState(block), 2056);
    int32_t on = 1;
    ASSERT_EQ(Send(m_inst, kVp6IcmSetAlpha, P(&on)), 0);
    ASSERT_EQ(Begin(320, 240), 0);
    ASSERT_NE(Record()->alphaEncoder, nullptr);
    // Two skipped pictures follow each coded one, and the loop below relies on this: pictures 0
    // and 3 are coded, while 1, 2, 4 and 5 are skipped. If the rate decision changes, the test
    // stops here and not in the loop.
    ASSERT_EQ(Record()->encoder->decimation, 2);
    std::vector<uint8_t> frame;
    uint32_t flags;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("picture " + std::to_string(i));
        // Read again before each picture, so every pass checks its own change and not a running
        // total.
        const int32_t alphaCoded = Record()->alphaEncoder->framesCoded;
        ASSERT_EQ(Compress(i, &frame, &flags), 0);
        if (i % 3 == 0) {
            std::vector<uint8_t> colour, alpha;
            ASSERT_TRUE(SplitAlphaFrame(frame, &colour, &alpha));
            EXPECT_GT(colour.size(), 0u);
            EXPECT_GT(alpha.size(), 0u);
            // One more alpha frame for each colour frame keeps the two streams in step; a skipped
            // picture must leave this count alone.
            EXPECT_EQ(Record()->alphaEncoder->framesCoded, alphaCoded + 1);
        } else {
            // Neither the 3-byte size nor an alpha frame, and the alpha encoder left alone.
            EXPECT_EQ(frame.size(), 0u);
            EXPECT_EQ(flags, 0u);
            EXPECT_EQ(Record()->alphaEncoder->framesCoded, alphaCoded);
        }
    }
}
