// Sonquill streaming in Wine's filter graph: conversions of a generated AVI read by Wine's
// splitter, the range and delivery gate, leading silence, channel modes, pass-through without
// a conversion stream, input samples longer than one output buffer, and the end of what was
// passed on.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <cstring>

#include "filters/include/IDeliveryCount.h"
#include "filters/include/IFirstSampleGate.h"
#include "tests/filters/audio/SonquillFixture.h"
#include "tests/support/AviWriter.h"
#include "tests/support/TestScratch.h"

using namespace sqtest;
using namespace kvtest;

namespace {

// Runs whole streams and inspects what arrives at the sink: bytes, lengths, times, end-of-stream
// and event counts. A test usually connects a source of prepared frames, sets format, range or
// channel mode, connects the sink and calls RunToEnd; the received samples are examined after
// that. The output format must be requested before ConnectSink, whereas range, mode and delivery
// may follow it. Tests that need several streams build a local graph for each. Times are in units
// of 100 ns, so this constant is one second.
const REFERENCE_TIME kSecond = 10000000;

class SonquillStream : public SonquillGraphTest {
protected:
    // 0.1 s of 44100/2/16 audio starting at `start`.
    static TestFrame TenthAt(REFERENCE_TIME start) { return Frame(start, kSecond / 10, StereoRamp16(4410)); }
};

// The output format requested for one parameterised run; the name becomes part of the test's name.
struct Conversion {
    const char *name;
    LONG rate, channels, bits;
};

class SonquillAviConversion : public SonquillStream, public ::testing::WithParamInterface<Conversion> {};

}  // namespace

TEST_P(SonquillAviConversion, GeneratedAviThroughTheSplitter)
{
    const Conversion &c = GetParam();
    CScratchDir dir = ScratchForCurrentTest();
    ASSERT_TRUE(dir.Ok()) << dir.Error();
    AviParams params;
    params.video = AviVideo::None;
    params.pcm = PcmFormat{44100, 2, 16};
    params.durationMs = 2000;
    AviLayout layout;
    std::string error;
    const std::string path = dir.File("in.avi");
    ASSERT_TRUE(WriteAvi(path, params, &layout, &error)) << error;

    // The path is widened character by character, which is right only while it holds plain ASCII.
    ASSERT_EQ(S_OK, graph->ConnectAviFile(std::wstring(path.begin(), path.end())));
    ASSERT_EQ(S_OK, graph->Config()->SetOutputFormat(c.rate, c.channels, c.bits));
    ASSERT_EQ(S_OK, graph->ConnectSink());

    WAVEFORMATEX in = {};
    ASSERT_EQ(S_OK, graph->Config()->GetInputFormat(&in));
    EXPECT_EQ(44100u, in.nSamplesPerSec);
    EXPECT_EQ(2, in.nChannels);
    EXPECT_EQ(16, in.wBitsPerSample);

    const SinkMediaType connected = graph->Sink()->ConnectedType();
    EXPECT_TRUE(connected.subtype == MEDIASUBTYPE_PCM);
    EXPECT_TRUE(connected.formattype == FORMAT_WaveFormatEx);
    ASSERT_EQ(sizeof(WAVEFORMATEX), connected.format.size());
    WAVEFORMATEX out = graph->OutputFormat();
    // Both parameter sets give a 2-byte block: 1 x 16 / 8 and 2 x 8 / 8. The byte rates still
    // differ, 44100 and 96000.
    const WORD block = WORD(c.channels * c.bits / 8);
    const WAVEFORMATEX want = {WAVE_FORMAT_PCM, WORD(c.channels), DWORD(c.rate), DWORD(c.rate) * block, block,
                               WORD(c.bits), 0};
    // Comparing memory is valid because WAVEFORMATEX is packed and has no padding bytes that could
    // differ.
    EXPECT_EQ(0, memcmp(&want, &out, sizeof(out)));
    EXPECT_EQ(ULONG(block), connected.sampleSize);

    ASSERT_EQ(S_OK, graph->RunToEnd());
    // Two seconds of output, to the byte.
    EXPECT_EQ(2LL * c.rate * block, graph->DeliveredByteCount());
    // Times run without gaps from 0 to 2 s.
    std::vector<ReceivedSample> samples = graph->Sink()->Samples();
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(0, samples.front().start);
    // Exact equality rules out rounding drift: each sample has to start on the very tick where the
    // one before it stopped.
    for (size_t i = 1; i < samples.size(); ++i)
        EXPECT_EQ(samples[i - 1].stop, samples[i].start) << i;
    EXPECT_EQ(2 * kSecond, samples.back().stop);
}

INSTANTIATE_TEST_SUITE_P(Formats, SonquillAviConversion,
                         ::testing::Values(Conversion{"to_22050_mono_16", 22050, 1, 16},
                                           Conversion{"to_48000_stereo_8", 48000, 2, 8}),
                         [](const ::testing::TestParamInfo<Conversion> &info) { return std::string(info.param.name); });

TEST_F(SonquillStream, RangeTable)
{
    // The frames probe the edges of the range by single ticks: one tick before the start, exactly
    // on it, one tick past the stop, and a later one that must not arrive. The start is inclusive,
    // and the first sample beyond the stop is still delivered.
    ASSERT_EQ(S_OK, graph->ConnectSource(PcmType(44100, 2, 16),
                                         {TenthAt(19999999), TenthAt(20000000), TenthAt(30000001),
                                          TenthAt(31000001)}));
    ASSERT_EQ(S_OK, graph->ConnectSink());
    ASSERT_EQ(S_OK, graph->Config()->SetRange(20000000, 30000000));
    ASSERT_EQ(S_OK, graph->RunToEnd());

    std::vector<ReceivedSample> samples = graph->Sink()->Samples();
    ASSERT_EQ(2u, samples.size());  // the first is dropped; no silence with a range start
    EXPECT_EQ(0, samples[0].start);
    EXPECT_EQ(kSecond / 10, samples[0].stop);
    // 30000001 - 20000000: delivered times count from the start of the range.
    EXPECT_EQ(10000001, samples[1].start);
    EXPECT_EQ(StereoRamp16(4410), samples[1].data);
    // The stream ends behind the first sample past the stop.
    EXPECT_EQ(1, graph->CountEvents(EC_USERABORT));
    EXPECT_EQ(1, graph->Sink()->EndOfStreamCount());
    REFERENCE_TIME first = 0;
    ASSERT_EQ(S_OK, graph->Config()->GetFirstSampleTime(&first));
    // The time reported is that of the first sample to arrive, unshifted, even though the range
    // dropped it.
    EXPECT_EQ(19999999, first);
}

// The gate opens with a first sample at 0 and stays open after the stop: the audio filter
// starts over at its next start.
TEST_F(SonquillStream, FirstSampleAtZeroOpensTheFirstSampleGate)
{
    ComPtr<IFirstSampleGate> gate;
    ASSERT_EQ(S_OK, graph->Filter()->QueryInterface(IID_IFirstSampleGate, reinterpret_cast<void **>(gate.GetAddressOf())));
    HANDLE arrived = nullptr;
    ASSERT_EQ(S_OK, gate->GetFirstSampleEvent(&arrived));
    // A timeout of 0 only polls the event, which must still be unset before any sample has come.
    EXPECT_EQ(DWORD(WAIT_TIMEOUT), WaitForSingleObject(arrived, 0));
    ASSERT_EQ(S_OK, graph->ConnectSource(PcmType(44100, 2, 16), {TenthAt(0), TenthAt(kSecond / 10)}));
    ASSERT_EQ(S_OK, graph->ConnectSink());
    ASSERT_EQ(S_OK, graph->RunToEnd());
    EXPECT_EQ(DWORD(WAIT_OBJECT_0), WaitForSingleObject(arrived, 0));
    // The odd starting value proves that the 0 read below was written by the call.
    REFERENCE_TIME first = 55;
    ASSERT_EQ(S_OK, gate->GetFirstSample(&first));
    EXPECT_EQ(0, first);
}

TEST_F(SonquillStream, DeliveryOffDropsEverythingYetReportsTheFirstSample)
{
    ASSERT_EQ(S_OK, graph->ConnectSource(PcmType(44100, 2, 16), {TenthAt(0), TenthAt(kSecond / 10)}));
    ASSERT_EQ(S_OK, graph->ConnectSink());
    // Switching delivery off is done before the run, so not even the first sample may slip through
    // to the sink.
    ASSERT_EQ(S_OK, graph->Config()->EnableDelivery(FALSE));
    REFERENCE_TIME first = -1;
    EXPECT_EQ(E_FAIL, graph->Config()->GetFirstSampleTime(&first));
    ASSERT_EQ(S_OK, graph->RunToEnd());
    EXPECT_TRUE(graph->Sink()->Samples().empty());
    // A first sample at 0 counts: the count decides, not the time.
    ASSERT_EQ(S_OK, graph->Config()->GetFirstSampleTime(&first));
    EXPECT_EQ(0, first);
}

TEST_F(SonquillStream, LeadingSilenceBeforeAFirstSampleAtTwoAndAHalfSeconds)
{
    ASSERT_EQ(S_OK, graph->ConnectSource(PcmType(44100, 2, 16), {TenthAt(25000000)}));
    ASSERT_EQ(S_OK, graph->ConnectSink());
    ASSERT_EQ(S_OK, graph->RunToEnd());

    std::vector<ReceivedSample> samples = graph->Sink()->Samples();
    ASSERT_EQ(4u, samples.size());
    // The gap of 2.5 s is filled in pieces of at most one second: two of 176400 bytes and one of
    // 88200. The real sample follows at its own time with 17640 bytes.
    const REFERENCE_TIME starts[] = {0, 10000000, 20000000, 25000000};
    const REFERENCE_TIME stops[] = {10000000, 20000000, 25000000, 26000000};
    const long lengths[] = {176400, 176400, 88200, 17640};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(starts[i], samples[i].start) << i;
        EXPECT_EQ(stops[i], samples[i].stop) << i;
        EXPECT_EQ(lengths[i], samples[i].length) << i;
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::vector<BYTE>(size_t(lengths[i]), 0), samples[i].data) << i;
    EXPECT_EQ(StereoRamp16(4410), samples[3].data);
}

TEST_F(SonquillStream, NoLeadingSilenceForEarlyOrLateFirstSamples)
{
    // First samples at 0.08 s and at 6 s both arrive alone at their original start. Together with
    // the 2.5 s case above this shows that silence is added only for gaps between some lower and
    // upper bound.
    for (REFERENCE_TIME start : {REFERENCE_TIME(800000), REFERENCE_TIME(60000000)}) {
        CSonquillGraph g;
        ASSERT_EQ(S_OK, g.Init());
        ASSERT_EQ(S_OK, g.ConnectSource(PcmType(44100, 2, 16), {TenthAt(start)}));
        ASSERT_EQ(S_OK, g.ConnectSink());
        ASSERT_EQ(S_OK, g.RunToEnd());
        std::vector<ReceivedSample> samples = g.Sink()->Samples();
        ASSERT_EQ(1u, samples.size()) << start;
        EXPECT_EQ(start, samples[0].start);
    }
}

TEST_F(SonquillStream, SilenceOfEightBitOutputIsTheMidpoint)
{
    ASSERT_EQ(S_OK, graph->ConnectSource(PcmType(44100, 2, 16), {TenthAt(15000000)}));
    // At 44100/2/8 one second is 88200 bytes, so the 1.5 s gap becomes pieces of 88200 and 44100
    // bytes. Unsigned 8-bit PCM rests at 0x80; zeros would be full negative deflection.
    ASSERT_EQ(S_OK, graph->Config()->SetOutputFormat(44100, 2, 8));
    ASSERT_EQ(S_OK, graph->ConnectSink());
    ASSERT_EQ(S_OK, graph->RunToEnd());
    std::vector<ReceivedSample> samples = graph->Sink()->Samples();
    ASSERT_EQ(3u, samples.size());
    EXPECT_EQ(88200, samples[0].length);
    EXPECT_EQ(std::vector<BYTE>(88200, 0x80), samples[0].data);
    EXPECT_EQ(44100, samples[1].length);
    EXPECT_EQ(15000000, samples[2].start);
}

TEST_F(SonquillStream, ChannelModesOnSixteenBitStereo)
{
    const std::vector<BYTE> in = StereoRamp16(4410);
    // Mode 7 lies outside the four named modes and has to behave like 0, leaving the channels
    // alone.
    for (LONG mode : {0, 1, 2, 3, 7}) {
        CSonquillGraph g;
        ASSERT_EQ(S_OK, g.Init());
        ASSERT_EQ(S_OK, g.ConnectSource(PcmType(44100, 2, 16), {Frame(0, kSecond / 10, in)}));
        ASSERT_EQ(S_OK, g.ConnectSink());
        ASSERT_EQ(S_OK, g.Config()->SetChannelMode(mode));
        ASSERT_EQ(S_OK, g.RunToEnd());
        std::vector<BYTE> out = g.DeliveredBytes();
        ASSERT_EQ(in.size(), out.size()) << mode;
        for (size_t f = 0; f < 4410; ++f) {
            int16_t l, r, ol, orr;
            memcpy(&l, &in[f * 4], 2);
            memcpy(&r, &in[f * 4 + 2], 2);
            memcpy(&ol, &out[f * 4], 2);
            memcpy(&orr, &out[f * 4 + 2], 2);
            // For a frame of left 1000 and right -1000 this expects 1000/-1000 in modes 0 and 7,
            // -1000/1000 in mode 1, 1000/1000 in mode 2 and -1000/-1000 in mode 3.
            int16_t wantL = mode == 1 || mode == 3 ? r : l;
            int16_t wantR = mode == 1 ? l : mode == 2 ? l : r;
            ASSERT_EQ(wantL, ol) << "mode " << mode << " frame " << f;
            ASSERT_EQ(wantR, orr) << "mode " << mode << " frame " << f;
        }
    }
}

TEST_F(SonquillStream, ChannelSwapSurvivesARateConversion)
{
    // A constant left and right level keeps its value through 44100 -> 22050.
    std::vector<BYTE> in(4410 * 4);
    for (size_t f = 0; f < 4410; ++f) {
        int16_t l = 1200, r = -3400;
        memcpy(&in[f * 4], &l, 2);
        memcpy(&in[f * 4 + 2], &r, 2);
    }
    ASSERT_EQ(S_OK, graph->ConnectSource(PcmType(44100, 2, 16), {Frame(0, kSecond / 10, in)}));
    ASSERT_EQ(S_OK, graph->Config()->SetOutputFormat(22050, 2, 16));
    ASSERT_EQ(S_OK, graph->Config()->SetChannelMode(1));
    ASSERT_EQ(S_OK, graph->ConnectSink());
    ASSERT_EQ(S_OK, graph->RunToEnd());
    std::vector<BYTE> out = graph->DeliveredBytes();
    // 0.1 s at 22050 Hz is 2205 frames; a few may be missing after resampling. The bound also
    // keeps the unsigned subtraction in the loop's limit from wrapping.
    ASSERT_GE(out.size(), 4u * 2000);
    // Ten frames at either end are skipped, since a resampler may not hold the level where the
    // signal begins and ends.
    for (size_t f = 10; f < out.size() / 4 - 10; ++f) {
        int16_t l, r;
        memcpy(&l, &out[f * 4], 2);
        memcpy(&r, &out[f * 4 + 2], 2);
        ASSERT_EQ(-3400, l) << f;
        ASSERT_EQ(1200, r) << f;
    }
}

TEST_F(SonquillStream, EqualFormatsPassThroughWithoutAConversionStream)
{
    // 32-bit PCM is beyond this platform's converter, and a block-unaligned length would be cut
    // by one: both arrive untouched only when no conversion stream is in the way.
    std::vector<BYTE> data(48000 * 8 / 10 + 5);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = BYTE(i * 13 + 7);
    ASSERT_EQ(S_OK, graph->ConnectSource(PcmType(48000, 2, 32), {Frame(0, kSecond / 10, data)}));
    ASSERT_EQ(S_OK, graph->ConnectSink());
    ASSERT_EQ(S_OK, graph->RunToEnd());
    std::vector<ReceivedSample> samples = graph->Sink()->Samples();
    ASSERT_EQ(1u, samples.size());
    EXPECT_EQ(data, samples[0].data);
    EXPECT_EQ(0, samples[0].start);
    EXPECT_EQ(kSecond / 10, samples[0].stop);
}

TEST_F(SonquillStream, ThreeSecondSampleIsConvertedWhole)
{
    struct Case {
        LONG rate, channels;
        long bytesPerSecond;
    } cases[] = {{44100, 2, 176400}, {22050, 2, 88200}};
    // The first case has equal formats, the second halves the rate, so both the copying and the
    // converting path have to split a sample that is too long for one buffer.
    for (const Case &c : cases) {
        CSonquillGraph g;
        ASSERT_EQ(S_OK, g.Init());
        ASSERT_EQ(S_OK, g.ConnectSource(PcmType(44100, 2, 16), {Frame(0, 3 * kSecond, StereoRamp16(3 * 44100))}));
        ASSERT_EQ(S_OK, g.Config()->SetOutputFormat(c.rate, c.channels, 16));
        ASSERT_EQ(S_OK, g.ConnectSink());
        ASSERT_EQ(S_OK, g.RunToEnd());
        std::vector<ReceivedSample> samples = g.Sink()->Samples();
        ASSERT_GE(samples.size(), 3u) << c.rate;
        long long total = 0;
        for (const ReceivedSample &s : samples) {
            // No delivered sample may exceed one second of output, which is why three seconds need
            // at least three samples.
            EXPECT_LE(s.length, c.bytesPerSecond);
            total += s.length;
        }
        // The sum must be exact, 529200 or 264600 bytes: nothing may be lost or doubled where one
        // piece ends and the next begins.
        EXPECT_EQ(3LL * c.bytesPerSecond, total) << c.rate;
        EXPECT_EQ(0, samples.front().start);
        for (size_t i = 1; i < samples.size(); ++i)
            EXPECT_EQ(samples[i - 1].stop, samples[i].start) << i;
        EXPECT_EQ(3 * kSecond, samples.back().stop);
        // Only the unconverted case can be compared with the source bytes.
        if (c.rate == 44100) {
            EXPECT_EQ(StereoRamp16(3 * 44100), g.DeliveredBytes());
        }
    }
}

TEST_F(SonquillStream, DeliveredEndIsKnownAfterTheOutputStreamEnded)
{
    ComPtr<IDeliveryCount> delivery;
    ASSERT_EQ(S_OK, graph->Filter()->QueryInterface(IID_IDeliveryCount, reinterpret_cast<void **>(delivery.GetAddressOf())));
    ASSERT_EQ(S_OK, graph->ConnectSource(PcmType(44100, 2, 16), {TenthAt(0), TenthAt(kSecond / 10)}));
    ASSERT_EQ(S_OK, graph->ConnectSink());
    REFERENCE_TIME end = 0;
    EXPECT_EQ(E_FAIL, delivery->GetDeliveredEnd(&end)) << "nothing passed on yet";
    ASSERT_EQ(S_OK, graph->RunToEnd());
    // S_FALSE still fills in the end, here 0.2 s for two frames of 0.1 s; it adds that no more
    // will follow.
    EXPECT_EQ(S_FALSE, delivery->GetDeliveredEnd(&end)) << "the output stream has ended";
    EXPECT_EQ(2 * kSecond / 10, end);
    EXPECT_EQ(E_POINTER, delivery->GetDeliveredEnd(nullptr));
}

TEST_F(SonquillStream, UntimedSamplesContinueWhereTheLastEnded)
{
    TestFrame a = TenthAt(0), b = TenthAt(0);
    // Clearing the flag makes the second frame arrive without times, so the 0 passed to TenthAt
    // plays no part in its position.
    b.hasTimes = false;
    ASSERT_EQ(S_OK, graph->ConnectSource(PcmType(44100, 2, 16), {a, b}));
    ASSERT_EQ(S_OK, graph->ConnectSink());
    ASSERT_EQ(S_OK, graph->Config()->SetRange(kSecond / 20, kSecond));
    ASSERT_EQ(S_OK, graph->RunToEnd());
    // The timed sample starts before the range and is dropped; the untimed one counts as
    // starting at 0.1 s and is delivered shifted.
    std::vector<ReceivedSample> samples = graph->Sink()->Samples();
    ASSERT_EQ(1u, samples.size());
    EXPECT_TRUE(samples[0].timeValid);
    // The first frame ends at 0.1 s, so the second covers 0.1 s to 0.2 s. With the range start of
    // 0.05 s taken off, 500000 to 1500000 is delivered.
    EXPECT_EQ(kSecond / 10 - kSecond / 20, samples[0].start);
    EXPECT_EQ(2 * kSecond / 10 - kSecond / 20, samples[0].stop);
}

TEST_F(SonquillStream, ExtensibleInputIsConvertedAsPlainPcm)
{
    ASSERT_EQ(S_OK, graph->ConnectSource(ExtensiblePcmType(44100, 2, 16), {Frame(0, kSecond, StereoRamp16(44100))}));
    ASSERT_EQ(S_OK, graph->Config()->SetOutputFormat(22050, 2, 16));
    ASSERT_EQ(S_OK, graph->ConnectSink());
    ASSERT_EQ(S_OK, graph->RunToEnd());
    // One second at 22050 Hz with 4-byte blocks. The plain output shows that the extension of the
    // input type did not get in the way of the conversion.
    EXPECT_EQ(88200, graph->DeliveredByteCount());
}

TEST_F(SonquillStream, FirstSampleTimeOutlivesTheRun)
{
    ASSERT_EQ(S_OK, graph->ConnectSource(PcmType(44100, 2, 16), {TenthAt(7000000)}));
    ASSERT_EQ(S_OK, graph->ConnectSink());
    ASSERT_EQ(S_OK, graph->RunToEnd());
    REFERENCE_TIME first = 0;
    ASSERT_EQ(S_OK, graph->Config()->GetFirstSampleTime(&first));
    EXPECT_EQ(7000000, first);
    // Stopping keeps the time until the first sample of the next run replaces it.
    ASSERT_EQ(S_OK, graph->Stop());
    // Clearing the variable makes sure that the second read returns the stored time again and not
    // the leftover of the first.
    first = 0;
    ASSERT_EQ(S_OK, graph->Config()->GetFirstSampleTime(&first));
    EXPECT_EQ(7000000, first);
}

namespace {

// 0.1 s of 44100 Hz 16-bit 5.1 with side surrounds (channel mask 0x60F), every channel at a
// constant level of its own.
const int16_t kLevels51[6] = {3000, -3000, 6000, 20000, 1000, 2400};  // L R C LFE Ls Rs

// Overwrites the speaker mask of a six-channel extensible type. 0x60F is the front pair, centre
// and low frequency (0x00F) plus the side pair (0x600), in the order the levels are listed.
CMediaType FivePointOneSide()
{
    CMediaType mt = ExtensiblePcmType(44100, 6, 16);
    reinterpret_cast<WAVEFORMATEXTENSIBLE *>(mt.Format())->dwChannelMask = 0x60F;
    return mt;
}

// Six 16-bit levels make a frame of 12 bytes. Being constant, they let every output frame be
// compared with one expected value.
std::vector<BYTE> Constant51(size_t frames)
{
    std::vector<BYTE> data(frames * 12);
    for (size_t f = 0; f < frames; ++f)
        memcpy(&data[f * 12], kLevels51, 12);
    return data;
}

}  // namespace

// Left = (3000 + 0.7071 x 6000 + 0.7071 x 1000) / 2.4142 = 3292.9, right = (-3000 + 0.7071 x
// 6000 + 0.7071 x 2400) / 2.4142 = 1217.7; the low-frequency channel adds nothing.
TEST_F(SonquillStream, FivePointOneIsFoldedIntoStereo)
{
    ASSERT_EQ(S_OK, graph->ConnectSource(FivePointOneSide(), {Frame(0, kSecond / 10, Constant51(4410))}));
    ASSERT_EQ(S_OK, graph->Config()->SetOutputFormat(44100, 2, 16));
    ASSERT_EQ(S_OK, graph->ConnectSink());
    WAVEFORMATEX in = {};
    ASSERT_EQ(S_OK, graph->Config()->GetInputFormat(&in));
    // The input goes on reporting six channels; only the output side shows the stereo fold.
    EXPECT_EQ(6, in.nChannels);
    EXPECT_EQ(2, graph->OutputFormat().nChannels);
    ASSERT_EQ(S_OK, graph->RunToEnd());
    const std::vector<BYTE> out = graph->DeliveredBytes();
    ASSERT_EQ(4410u * 4, out.size());
    for (size_t f = 0; f < 4410; ++f) {
        int16_t l, r;
        memcpy(&l, &out[f * 4], 2);
        memcpy(&r, &out[f * 4 + 2], 2);
        // The sums 3292.9 and 1217.7 have to be rounded to the nearest integer; truncation would
        // give 3292 and 1217.
        ASSERT_EQ(3293, l) << f;
        ASSERT_EQ(1218, r) << f;
    }
    std::vector<ReceivedSample> samples = graph->Sink()->Samples();
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(kSecond / 10, samples.back().stop);
}

// Folded, then converted by the platform to 22050 Hz mono: the same as the platform makes of
// stereo already at the folded levels.
TEST_F(SonquillStream, FivePointOneFoldsBeforeARateAndChannelConversion)
{
    ASSERT_EQ(S_OK, graph->ConnectSource(FivePointOneSide(), {Frame(0, kSecond / 10, Constant51(4410))}));
    ASSERT_EQ(S_OK, graph->Config()->SetOutputFormat(22050, 1, 16));
    ASSERT_EQ(S_OK, graph->ConnectSink());
    ASSERT_EQ(S_OK, graph->RunToEnd());
    const std::vector<BYTE> out = graph->DeliveredBytes();

    std::vector<BYTE> folded(4410 * 4);
    for (size_t f = 0; f < 4410; ++f) {
        // The rounded results of the fold, used as plain stereo input for a second graph whose
        // output serves as the reference. This avoids assuming how the platform mixes or
        // resamples.
        const int16_t l = 3293, r = 1218;
        memcpy(&folded[f * 4], &l, 2);
        memcpy(&folded[f * 4 + 2], &r, 2);
    }
    CSonquillGraph stereo;
    ASSERT_EQ(S_OK, stereo.Init());
    ASSERT_EQ(S_OK, stereo.ConnectSource(PcmType(44100, 2, 16), {Frame(0, kSecond / 10, folded)}));
    ASSERT_EQ(S_OK, stereo.Config()->SetOutputFormat(22050, 1, 16));
    ASSERT_EQ(S_OK, stereo.ConnectSink());
    ASSERT_EQ(S_OK, stereo.RunToEnd());
    // 0.1 s of 22050 Hz mono is about 2205 samples of 2 bytes. Without this bound two empty
    // outputs would compare equal and the test would pass.
    ASSERT_GE(out.size(), 2u * 2000);
    EXPECT_EQ(stereo.DeliveredBytes(), out);
}
