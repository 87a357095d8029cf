// Sonquill's media types in Wine's filter graph: which inputs it takes, what it offers on its
// output for each requested format, and refusals of conversions the platform cannot do.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <mmreg.h>
#include <msacm.h>

#include "tests/filters/audio/SonquillFixture.h"

using namespace sqtest;
using namespace kvtest;

namespace {

// Checks how the filter negotiates formats. Media types go in through ConnectSource and requests
// through SetOutputFormat; results are read back from return codes, GetOutputFormat, the output
// pin's type enumeration and the format of the finished connection. The base fixture builds a new
// graph for each test, so settings carry over only within one test. Order matters there: a request
// has to come before ConnectSink to shape that connection, and a later one leaves it alone. Only
// the last test streams audio; the others end at the connection.
class SonquillConnection : public SonquillGraphTest {
protected:
    // The payload is all zeros because the tests that use it never run the graph; the source just
    // needs something to hold while types are negotiated.
    std::vector<TestFrame> OneFrame() { return {Frame(0, 100000, std::vector<BYTE>(1764 * 4))}; }
};

// Resizes the format block of a copy, so the caller's type stays intact. Shrinking keeps the
// leading bytes: 16 bytes drop only cbSize from a WAVEFORMATEX, while 12 bytes end before
// nBlockAlign and wBitsPerSample.
CMediaType WithFormatBytes(const CMediaType &mt, ULONG bytes)
{
    CMediaType out(mt);
    out.ReallocFormatBuffer(bytes);
    return out;
}

}  // namespace

TEST_F(SonquillConnection, InputTypesAcceptedAndRefused)
{
    // 32-bit integer PCM is accepted in the table below, so the refusal of this type has to come
    // from the float tag and not from the sample size.
    CMediaType float32 = PcmType(44100, 2, 32);
    reinterpret_cast<WAVEFORMATEX *>(float32.Format())->wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    CMediaType video = PcmType(44100, 2, 16);
    video.SetType(&MEDIATYPE_Video);
    CMediaType zeroRate = PcmType(44100, 2, 16);
    reinterpret_cast<WAVEFORMATEX *>(zeroRate.Format())->nSamplesPerSec = 0;
    // Two channels of two bytes need an alignment of 4, so 3 contradicts the other fields.
    CMediaType badAlign = PcmType(44100, 2, 16);
    reinterpret_cast<WAVEFORMATEX *>(badAlign.Format())->nBlockAlign = 3;

    // Two refusal codes are told apart: nine channels expect VFW_E_INVALIDMEDIATYPE, every other
    // refused type VFW_E_TYPE_NOT_ACCEPTED. Eight and nine channels sit on either side of the
    // limit.
    struct Case {
        const char *name;
        CMediaType type;
        HRESULT expected;
    } cases[] = {
        {"44100/2/16", PcmType(44100, 2, 16), S_OK},
        {"8000/1/8", PcmType(8000, 1, 8), S_OK},
        {"48000/2/24", PcmType(48000, 2, 24), S_OK},
        {"48000/2/32", PcmType(48000, 2, 32), S_OK},
        {"16-byte PCMWAVEFORMAT block", WithFormatBytes(PcmType(44100, 2, 16), 16), S_OK},
        {"extensible stereo", ExtensiblePcmType(44100, 2, 16), S_OK},
        {"6 channels", PcmType(48000, 6, 16), S_OK},
        {"extensible 6 channels", ExtensiblePcmType(48000, 6, 16), S_OK},
        {"8 channels", PcmType(48000, 8, 24), S_OK},
        {"9 channels", PcmType(48000, 9, 16), VFW_E_INVALIDMEDIATYPE},
        {"12-bit", PcmType(44100, 2, 12), VFW_E_TYPE_NOT_ACCEPTED},
        {"20-bit", PcmType(44100, 2, 20), VFW_E_TYPE_NOT_ACCEPTED},
        {"float tag", float32, VFW_E_TYPE_NOT_ACCEPTED},
        {"video major type", video, VFW_E_TYPE_NOT_ACCEPTED},
        {"format block of 12 bytes", WithFormatBytes(PcmType(44100, 2, 16), 12), VFW_E_TYPE_NOT_ACCEPTED},
        {"extensible cut to 18 bytes", WithFormatBytes(ExtensiblePcmType(44100, 2, 16), 18), VFW_E_TYPE_NOT_ACCEPTED},
        {"rate 0", zeroRate, VFW_E_TYPE_NOT_ACCEPTED},
        {"block alignment not channels x bytes", badAlign, VFW_E_TYPE_NOT_ACCEPTED},
    };
    // Each case gets its own graph, because an input pin that is already connected could not take
    // the next type. These graphs rely on the apartment the fixture's SetUp entered.
    for (const Case &c : cases) {
        CSonquillGraph g;
        ASSERT_EQ(S_OK, g.Init());
        EXPECT_EQ(c.expected, g.ConnectSource(c.type, OneFrame())) << c.name;
    }
}

TEST_F(SonquillConnection, InputFormatIsReportedAsPlainPcm)
{
    // The extensible block is longer than a WAVEFORMATEX. The filter reports it reduced to the
    // plain form: PCM tag, cbSize 0, and 44100 x 4 = 176400 bytes per second.
    ASSERT_EQ(S_OK, graph->ConnectSource(ExtensiblePcmType(44100, 2, 16), OneFrame()));
    WAVEFORMATEX wfx = {};
    ASSERT_EQ(S_OK, graph->Config()->GetInputFormat(&wfx));
    EXPECT_EQ(WAVE_FORMAT_PCM, wfx.wFormatTag);
    EXPECT_EQ(2, wfx.nChannels);
    EXPECT_EQ(44100u, wfx.nSamplesPerSec);
    EXPECT_EQ(16, wfx.wBitsPerSample);
    EXPECT_EQ(4, wfx.nBlockAlign);
    EXPECT_EQ(176400u, wfx.nAvgBytesPerSec);
    EXPECT_EQ(0, wfx.cbSize);
    LONG rate, channels, bits;
    // No output format was requested, so the output reads back as the input's own.
    ASSERT_EQ(S_OK, graph->Config()->GetOutputFormat(&rate, &channels, &bits));
    EXPECT_EQ(44100, rate);
    EXPECT_EQ(2, channels);
    EXPECT_EQ(16, bits);
}

TEST_F(SonquillConnection, OfferedOutputTypeFollowsTheRequest)
{
    ASSERT_EQ(S_OK, graph->ConnectSource(PcmType(44100, 2, 16), OneFrame()));
    // The cases share one graph and build on each other. The second asks for {0, 1, 0} and gets
    // 44100 Hz and 16 bits only because the first left the input's format stored. With 8 other
    // rates, a free rate gives 8 variants; a free channel count as well gives 9 x 2 - 1 = 17.
    // Reordering the rows changes what the zeros mean.
    struct Case {
        LONG rate, channels, bits;
        DWORD wantRate;
        WORD wantChannels, wantBits;
        // Variants offered behind it in the parts left as the source: the other common rates
        // (nearest first), then the other channel count; 16 bits is the input's already.
        ULONG variants;
    } cases[] = {
        {22050, 0, 0, 44100, 2, 16, 17},  // channels 0: the input's whole format, all of it free
        {0, 1, 0, 44100, 1, 16, 8},       // zeros keep the stored values; the rate free
        {22050, 1, 16, 22050, 1, 16, 0},
        {48000, 2, 8, 48000, 2, 8, 0},
        {-5, 0, 0, 44100, 2, 16, 17},
    };
    ComPtr<IPin> out;
    out.Attach(graph->SonquillPin(PINDIR_OUTPUT));
    for (const Case &c : cases) {
        ASSERT_EQ(S_OK, graph->Config()->SetOutputFormat(c.rate, c.channels, c.bits));
        ComPtr<IEnumMediaTypes> types;
        // A new enumerator is taken after each request, so the list read is the one for the format
        // just set.
        ASSERT_EQ(S_OK, out->EnumMediaTypes(types.GetAddressOf()));
        AM_MEDIA_TYPE *mt = nullptr;
        ASSERT_EQ(S_OK, types->Next(1, &mt, nullptr));
        EXPECT_TRUE(mt->majortype == MEDIATYPE_Audio);
        EXPECT_TRUE(mt->subtype == MEDIASUBTYPE_PCM);
        EXPECT_TRUE(mt->formattype == FORMAT_WaveFormatEx);
        ASSERT_EQ(sizeof(WAVEFORMATEX), mt->cbFormat);
        const WAVEFORMATEX *wfx = reinterpret_cast<const WAVEFORMATEX *>(mt->pbFormat);
        EXPECT_EQ(WAVE_FORMAT_PCM, wfx->wFormatTag);
        EXPECT_EQ(c.wantRate, wfx->nSamplesPerSec);
        EXPECT_EQ(c.wantChannels, wfx->nChannels);
        EXPECT_EQ(c.wantBits, wfx->wBitsPerSample);
        EXPECT_EQ(c.wantChannels * c.wantBits / 8, wfx->nBlockAlign);
        EXPECT_EQ(c.wantRate * wfx->nBlockAlign, wfx->nAvgBytesPerSec);
        // One sample is one output block.
        EXPECT_EQ(ULONG(wfx->nBlockAlign), mt->lSampleSize);
        // This frees the format block too, so wfx must not be used from here on.
        DeleteMediaType(mt);
        ULONG variants = 0;
        // Next hands over one type at a time until it stops returning S_OK; each is freed in the
        // loop, and the count is compared with the case afterwards.
        for (AM_MEDIA_TYPE *more = nullptr; types->Next(1, &more, nullptr) == S_OK; ++variants) {
            const WAVEFORMATEX *v = reinterpret_cast<const WAVEFORMATEX *>(more->pbFormat);
            if (variants == 0) {
                EXPECT_EQ(48000u, v->nSamplesPerSec) << "the nearest common rate to 44100 Hz first";
            }
            if (c.channels > 0) {
                EXPECT_EQ(c.wantChannels, v->nChannels);
            }
            EXPECT_EQ(c.wantBits, v->wBitsPerSample);
            EXPECT_EQ(ULONG(v->nBlockAlign), more->lSampleSize);
            DeleteMediaType(more);
        }
        EXPECT_EQ(c.variants, variants) << c.rate << " " << c.channels << " " << c.bits;
    }
}

// More than two channels are folded into stereo: the input reports what it is, the output
// "as the input" is stereo at its rate and sample size, and a sink asking for six is refused.
TEST_F(SonquillConnection, SixChannelInputOffersItsStereoFold)
{
    // 4800 frames are 0.1 s at 48000 Hz, and six channels of three bytes make 18 bytes per frame.
    ASSERT_EQ(S_OK, graph->ConnectSource(PcmType(48000, 6, 24), {Frame(0, 100000, std::vector<BYTE>(4800 * 18))}));
    WAVEFORMATEX in = {};
    ASSERT_EQ(S_OK, graph->Config()->GetInputFormat(&in));
    EXPECT_EQ(6, in.nChannels);
    ASSERT_EQ(S_OK, graph->Config()->SetOutputFormat(0, 0, 0));
    LONG rate, channels, bits;
    ASSERT_EQ(S_OK, graph->Config()->GetOutputFormat(&rate, &channels, &bits));
    EXPECT_EQ(48000, rate);
    EXPECT_EQ(2, channels);
    EXPECT_EQ(24, bits);
    ASSERT_EQ(S_OK, graph->ConnectSink());
    const WAVEFORMATEX out = graph->OutputFormat();
    EXPECT_EQ(2, out.nChannels);
    // Two channels of three bytes: the fold keeps the 24-bit sample size.
    EXPECT_EQ(6, out.nBlockAlign);

    // The output pin takes no type of more than two channels.
    ComPtr<IPin> pin;
    pin.Attach(graph->SonquillPin(PINDIR_OUTPUT));
    CMediaType six = PcmType(48000, 6, 24);
    EXPECT_EQ(S_FALSE, pin->QueryAccept(&six));
}

TEST_F(SonquillConnection, UnsupportedRequestsAreRefusedAndChangeNothing)
{
    ASSERT_EQ(S_OK, graph->ConnectSource(PcmType(44100, 2, 16), OneFrame()));
    // A valid format unlike the input's is stored first. If a refused call below altered any part,
    // or fell back to the input's format, the final read would show it. Each refused request has
    // one bad part: channels, bits or rate.
    ASSERT_EQ(S_OK, graph->Config()->SetOutputFormat(22050, 1, 16));
    EXPECT_EQ(E_INVALIDARG, graph->Config()->SetOutputFormat(44100, 7, 16));
    EXPECT_EQ(E_INVALIDARG, graph->Config()->SetOutputFormat(44100, 2, 12));
    EXPECT_EQ(E_INVALIDARG, graph->Config()->SetOutputFormat(2000000, 2, 16));
    LONG rate, channels, bits;
    ASSERT_EQ(S_OK, graph->Config()->GetOutputFormat(&rate, &channels, &bits));
    EXPECT_EQ(22050, rate);
    EXPECT_EQ(1, channels);
    EXPECT_EQ(16, bits);
}

TEST_F(SonquillConnection, RequestBeforeTheInputConnectsTakesTheMissingPartsFromTheInput)
{
    // Only the channel count is asked for: rate and bits come from the input, never 0.
    ASSERT_EQ(S_OK, graph->Config()->SetOutputFormat(0, 1, 0));
    ASSERT_EQ(S_OK, graph->ConnectSource(PcmType(44100, 2, 16), OneFrame()));
    LONG rate, channels, bits;
    ASSERT_EQ(S_OK, graph->Config()->GetOutputFormat(&rate, &channels, &bits));
    EXPECT_EQ(44100, rate);
    EXPECT_EQ(1, channels);
    EXPECT_EQ(16, bits);
    ASSERT_EQ(S_OK, graph->ConnectSink());
    WAVEFORMATEX out = graph->OutputFormat();
    // One channel of 16 bits is 2 bytes per block, and 44100 x 2 = 88200 bytes per second, so the
    // completed request reaches the real connection and not only the getter.
    EXPECT_EQ(2, out.nBlockAlign);
    EXPECT_EQ(88200u, out.nAvgBytesPerSec);
}

TEST_F(SonquillConnection, OutputThePlatformCannotProduceFailsTheConnection)
{
    // Wine's converter refuses 32-bit PCM: the pair must not connect, so no audio can pass
    // unconverted under a type that announces 32 bits.
    WAVEFORMATEX in = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    WAVEFORMATEX out = {WAVE_FORMAT_PCM, 2, 44100, 352800, 8, 32, 0};
    // The query flag only asks whether the conversion is possible and opens no stream. The test is
    // meaningful only on a platform that refuses this pair, so it stops here if the pair is
    // accepted.
    ASSERT_NE(MMSYSERR_NOERROR, acmStreamOpen(nullptr, nullptr, &in, &out, nullptr, 0, 0, ACM_STREAMOPENF_QUERY))
        << "this platform converts 16 to 32 bits; pick another refused pair";
    ASSERT_EQ(S_OK, graph->ConnectSource(PcmType(44100, 2, 16), OneFrame()));
    // The request itself succeeds, since the filter knows 32-bit output; the refusal comes only
    // when the sink is connected and a conversion is needed.
    ASSERT_EQ(S_OK, graph->Config()->SetOutputFormat(44100, 2, 32));
    EXPECT_EQ(VFW_E_UNSUPPORTED_AUDIO, graph->ConnectSink());
    ComPtr<IPin> pin;
    pin.Attach(graph->SonquillPin(PINDIR_OUTPUT));
    ComPtr<IPin> peer;
    // The failed attempt must leave the output pin unconnected, not half joined to the sink.
    EXPECT_EQ(VFW_E_NOT_CONNECTED, pin->ConnectedTo(peer.GetAddressOf()));
}

TEST_F(SonquillConnection, FormatAskedForWhileConnectedWaitsForTheNextConnection)
{
    ASSERT_EQ(S_OK, graph->ConnectSource(PcmType(44100, 2, 16), {Frame(0, 1000000, StereoRamp16(4410))}));
    ASSERT_EQ(S_OK, graph->ConnectSink());
    ASSERT_EQ(S_OK, graph->Config()->SetOutputFormat(22050, 1, 16));
    // The run delivers what the connection announces: the unchanged stereo input.
    ASSERT_EQ(S_OK, graph->RunToEnd());
    WAVEFORMATEX out = graph->OutputFormat();
    EXPECT_EQ(44100u, out.nSamplesPerSec);
    EXPECT_EQ(2, out.nChannels);
    // Byte equality shows that the stored 22050/1/16 request did not touch the audio of the
    // existing connection.
    EXPECT_EQ(StereoRamp16(4410), graph->DeliveredBytes());
}
