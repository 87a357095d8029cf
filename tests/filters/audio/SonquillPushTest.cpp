// Samples pushed straight into Sonquill's input while its graph runs: the input sample is
// left as it came (channel mode and range shift act on the output only), and a format
// change attached to a sample reopens the conversion or, when the platform cannot convert
// the new pair, stops the stream without passing audio unconverted.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <cstring>

#include "tests/filters/audio/SonquillFixture.h"

using namespace sqtest;
using namespace kvtest;

namespace {

const REFERENCE_TIME kTenth = 1000000;

class SonquillPush : public SonquillGraphTest {
protected:
    void SetUp() override
    {
        SonquillGraphTest::SetUp();
        if (HasFatalFailure())
            return;
        // The source has nothing to play: it ends its stream at once and leaves the input to us.
        ASSERT_EQ(S_OK, graph->ConnectSource(PcmType(44100, 2, 16), {}));
    }
    void TearDown() override
    {
        if (allocator)
            allocator->Decommit();
        allocator.Reset();
        input.Reset();
        SonquillGraphTest::TearDown();
    }

    // Connects the sink, runs the graph and makes an allocator for our own samples.
    void Start()
    {
        ASSERT_EQ(S_OK, graph->ConnectSink());
        ComPtr<IPin> pin;
        pin.Attach(graph->SonquillPin(PINDIR_INPUT));
        ASSERT_EQ(S_OK, pin.As(&input));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                         reinterpret_cast<void **>(allocator.GetAddressOf())));
        ALLOCATOR_PROPERTIES want = {2, 1 << 18, 1, 0}, got = {};
        ASSERT_EQ(S_OK, allocator->SetProperties(&want, &got));
        ASSERT_EQ(S_OK, allocator->Commit());
        ASSERT_EQ(S_OK, graph->RunToEnd());
    }

    ComPtr<IMediaSample> Sample(const std::vector<BYTE> &data, REFERENCE_TIME start, REFERENCE_TIME stop)
    {
        ComPtr<IMediaSample> s;
        EXPECT_EQ(S_OK, allocator->GetBuffer(s.GetAddressOf(), nullptr, nullptr, 0));
        BYTE *p = nullptr;
        s->GetPointer(&p);
        memcpy(p, data.data(), data.size());
        s->SetActualDataLength(long(data.size()));
        s->SetTime(&start, &stop);
        return s;
    }

    ComPtr<IMemInputPin> input;
    ComPtr<IMemAllocator> allocator;
};

}  // namespace

TEST_F(SonquillPush, InputSampleIsLeftAsItCame)
{
    ASSERT_EQ(S_OK, graph->Config()->SetChannelMode(1));
    ASSERT_EQ(S_OK, graph->Config()->SetRange(kTenth / 2, 100 * kTenth));
    Start();
    const std::vector<BYTE> data = StereoRamp16(4410);
    ComPtr<IMediaSample> s = Sample(data, kTenth, 2 * kTenth);
    ASSERT_EQ(S_OK, input->Receive(s.Get()));

    BYTE *p = nullptr;
    s->GetPointer(&p);
    EXPECT_EQ(0, memcmp(data.data(), p, data.size())) << "channels swapped in the upstream buffer";
    REFERENCE_TIME start = 0, stop = 0;
    ASSERT_EQ(S_OK, s->GetTime(&start, &stop));
    EXPECT_EQ(kTenth, start);
    EXPECT_EQ(2 * kTenth, stop);

    std::vector<ReceivedSample> out = graph->Sink()->Samples();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(kTenth / 2, out[0].start);
    int16_t l, r;
    memcpy(&l, &out[0].data[0], 2);
    memcpy(&r, &out[0].data[2], 2);
    EXPECT_EQ(-1000, l);
    EXPECT_EQ(1000, r);
}

TEST_F(SonquillPush, FormatChangeOnASampleReopensTheConversion)
{
    Start();
    ComPtr<IMediaSample> s = Sample(StereoRamp16(2205), 0, kTenth);
    CMediaType changed = PcmType(22050, 2, 16);
    ASSERT_EQ(S_OK, s->SetMediaType(&changed));
    ASSERT_EQ(S_OK, input->Receive(s.Get()));

    WAVEFORMATEX in = {};
    ASSERT_EQ(S_OK, graph->Config()->GetInputFormat(&in));
    EXPECT_EQ(22050u, in.nSamplesPerSec);
    // 0.1 s at 22050 Hz arrives as 0.1 s at the connected 44100 Hz.
    std::vector<ReceivedSample> out = graph->Sink()->Samples();
    ASSERT_EQ(1u, out.size());
    EXPECT_NEAR(17640, out[0].length, 8);
    EXPECT_EQ(44100u, graph->OutputFormat().nSamplesPerSec);
}

TEST_F(SonquillPush, FormatChangeThePlatformCannotConvertStopsTheStream)
{
    Start();
    std::vector<BYTE> data(48000 * 6 / 10, 0x11);
    ComPtr<IMediaSample> s = Sample(data, 0, kTenth);
    CMediaType changed = PcmType(48000, 2, 24);  // 24-bit with a rate change: refused by Wine
    ASSERT_EQ(S_OK, s->SetMediaType(&changed));
    EXPECT_TRUE(FAILED(input->Receive(s.Get())));
    EXPECT_TRUE(graph->Sink()->Samples().empty());
}

TEST_F(SonquillPush, FormatChangeOnADroppedSampleStillCounts)
{
    ASSERT_EQ(S_OK, graph->Config()->SetRange(kTenth, 100 * kTenth));
    Start();
    // The first sample (before the range) brings 22050 Hz; the second is read in that format.
    ComPtr<IMediaSample> a = Sample(StereoRamp16(1102), 0, kTenth / 2);
    CMediaType changed = PcmType(22050, 2, 16);
    ASSERT_EQ(S_OK, a->SetMediaType(&changed));
    ASSERT_EQ(S_OK, input->Receive(a.Get()));
    ComPtr<IMediaSample> b = Sample(StereoRamp16(2205), kTenth, 2 * kTenth);
    ASSERT_EQ(S_OK, input->Receive(b.Get()));

    std::vector<ReceivedSample> out = graph->Sink()->Samples();
    ASSERT_EQ(1u, out.size());
    EXPECT_NEAR(17640, out[0].length, 8);
}
