// The test compressors: listed in the compressor categories under names the preselection
// matches while registered and gone afterwards; the audio one offers its scripted formats
// through IAMStreamConfig and encodes at the one set; the video one makes a valid AVI.
#include "tests/platform/wine/filters/StandInFixture.h"

#include <mmreg.h>

#include "platform/wine/filters/RiffHeaders.h"
#include "tests/platform/wine/filters/TestCompressors.h"

using namespace kvtest;
using kvriff::FourCC;

namespace {

// The first moniker of the category whose display name contains `text`, bound to a filter.
ComPtr<IBaseFilter> FindInCategory(const CLSID &category, const std::wstring &text, std::wstring *displayName = nullptr)
{
    ComPtr<ICreateDevEnum> devices;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void **>(devices.GetAddressOf()))))
        return nullptr;
    ComPtr<IEnumMoniker> monikers;
    // An empty category gives S_FALSE and no enumerator, which SUCCEEDED would let through to a
    // null pointer.
    if (devices->CreateClassEnumerator(category, monikers.GetAddressOf(), 0) != S_OK)
        return nullptr;
    ComPtr<IMoniker> moniker;
    // Releases the previous moniker before Next stores another in the same variable.
    while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        LPOLESTR name = nullptr;
        if (FAILED(moniker->GetDisplayName(nullptr, nullptr, &name)))
            continue;
        std::wstring display(name);
        CoTaskMemFree(name);
        // The match is case-sensitive, so the text must be spelled as in the registered instance
        // name.
        if (display.find(text) == std::wstring::npos)
            continue;
        ComPtr<IBaseFilter> filter;
        // A match that cannot be bound ends the search with null; later matches are not tried.
        if (FAILED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                         reinterpret_cast<void **>(filter.GetAddressOf()))))
            return nullptr;
        if (displayName)
            *displayName = display;
        return filter;
    }
    return nullptr;
}

class TestCompressorsTest : public StandInTest {};

TEST_F(TestCompressorsTest, ListedUnderMatchingNamesOnlyWhileRegistered)
{
    {
        // The inner scope ends the registration before the final checks. The filters are declared
        // after this object, so they are released before it unregisters and drops the module.
        CTestCompressors compressors;
        ASSERT_EQ(S_OK, compressors.Result());
        std::wstring display;
        ComPtr<IBaseFilter> video = FindInCategory(CLSID_VideoCompressorCategory, L"xvid", &display);
        ASSERT_TRUE(video);
        // Position 0 means the display name starts with the prefix of software filter monikers, so
        // the entry came from a filter registration and not from a codec or device.
        EXPECT_EQ(0u, display.find(L"@device:sw:")) << std::string(display.begin(), display.end());
        CLSID clsid = GUID_NULL;
        video->GetClassID(&clsid);
        EXPECT_TRUE(IsEqualCLSID(CLSID_KvTestVideoCompressor, clsid));
        ComPtr<IBaseFilter> audio = FindInCategory(CLSID_AudioCompressorCategory, L"MPEG Layer-3");
        ASSERT_TRUE(audio);
        audio->GetClassID(&clsid);
        EXPECT_TRUE(IsEqualCLSID(CLSID_KvTestAudioCompressor, clsid));
        ComPtr<ISpecifyPropertyPages> pages;
        EXPECT_NE(S_OK, audio.As(&pages)) << "no property page to block a test";
    }
    // A null result also needs every other entry in these categories to lack the two texts, since
    // the search takes any match.
    EXPECT_FALSE(FindInCategory(CLSID_VideoCompressorCategory, L"xvid"));
    EXPECT_FALSE(FindInCategory(CLSID_AudioCompressorCategory, L"MPEG Layer-3"));
}

TEST_F(TestCompressorsTest, AudioCompressorEncodesAtTheChosenCapability)
{
    CTestCompressors compressors;
    ASSERT_EQ(S_OK, compressors.Result());
    // Must come before the filter is created, because the output pin copies the table when it is
    // made. The entries are 128, 96 and 80 kbit/s, and the test picks the second, so its result
    // cannot be mistaken for the initial choice of entry 0.
    ASSERT_EQ(S_OK, compressors.SetAudioCaps({{44100, 2, 16000}, {44100, 2, 12000}, {44100, 2, 10000}}));
    ComPtr<IBaseFilter> encoder = FindInCategory(CLSID_AudioCompressorCategory, L"MPEG Layer-3");
    ASSERT_TRUE(encoder);
    ASSERT_EQ(S_OK, g.graph->AddFilter(encoder.Get(), L"ACM Codec"));
    ComPtr<IUnknown> lame;
    EXPECT_EQ(E_NOINTERFACE, encoder->QueryInterface(IID_ILameEncoderConfig,
                                                     reinterpret_cast<void **>(lame.GetAddressOf())));

    ComPtr<IPin> out = FreePin(encoder.Get(), PINDIR_OUTPUT);
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(S_OK, out.As(&config));
    int count = 0, size = 0;
    ASSERT_EQ(S_OK, config->GetNumberOfCapabilities(&count, &size));
    EXPECT_EQ(3, count);
    EXPECT_EQ(int(sizeof(AUDIO_STREAM_CONFIG_CAPS)), size);
    AM_MEDIA_TYPE *chosen = nullptr;
    AUDIO_STREAM_CONFIG_CAPS caps = {};
    ASSERT_EQ(S_OK, config->GetStreamCaps(1, &chosen, reinterpret_cast<BYTE *>(&caps)));
    // One past the last index. S_FALSE leaves the chosen pointer alone, so it still holds
    // capability 1 for the SetFormat call that follows.
    EXPECT_EQ(S_FALSE, config->GetStreamCaps(3, &chosen, reinterpret_cast<BYTE *>(&caps)));
    ASSERT_EQ(S_OK, config->SetFormat(chosen));
    // SetFormat only reads the type, so ownership stays here and it can be freed at once.
    DeleteMediaType(chosen);
    AM_MEDIA_TYPE *current = nullptr;
    ASSERT_EQ(S_OK, config->GetFormat(&current));
    EXPECT_EQ(12000u, reinterpret_cast<WAVEFORMATEX *>(current->pbFormat)->nAvgBytesPerSec);
    DeleteMediaType(current);

    // Sample rate and channels equal those of the chosen capability.
    const PcmFormat pcm{44100, 2, 16};
    CTestSource *source = Source(PcmType(pcm), PcmFrames(pcm, 1000, 100));
    ComPtr<IBaseFilter> wav = Filter(CLSID_WavDest, L"WavDest");
    const std::string path = File("out.wav");
    ComPtr<IBaseFilter> writer = Writer(path);
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), source, encoder.Get()));
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), encoder.Get(), wav.Get()));
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), wav.Get(), writer.Get()));
    RunToCompletion();

    std::vector<uint8_t> data = RiffChunk(ReadFileBytes(path), FourCC('d', 'a', 't', 'a'));
    // 12000 bytes/s * 8 / 1000 = 96, read from the first encoded frame, so this checks the
    // encoder's real output and not just what GetFormat reports. An empty data chunk gives 0 and
    // fails here.
    EXPECT_EQ(96, Mp3FrameBitrate(data.data(), data.size()));
    ProbeResult probe = ProbeFile(path);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    ASSERT_NE(nullptr, probe.Audio());
    EXPECT_EQ("mp3", probe.Audio()->codecName);
    EXPECT_EQ(2, probe.Audio()->channels);
}

TEST_F(TestCompressorsTest, VideoCompressorMakesAValidAvi)
{
    CTestCompressors compressors;
    ASSERT_EQ(S_OK, compressors.Result());
    ComPtr<IBaseFilter> encoder = FindInCategory(CLSID_VideoCompressorCategory, L"xvid");
    ASSERT_TRUE(encoder);
    ASSERT_EQ(S_OK, g.graph->AddFilter(encoder.Get(), L"Video Encoder"));
    // 20 pictures at 25 fps make 0.8 s of video. At 160 pixels a BGR24 row is 480 bytes, already a
    // multiple of 4, so rows need no padding.
    CTestSource *video = Source(Rgb24Type(160, 120, 25), Rgb24Frames(160, 120, 25, 20));
    ComPtr<IBaseFilter> mux = Filter(CLSID_AviDest, L"AVI Mux");
    const std::string path = File("out.avi");
    ComPtr<IBaseFilter> writer = Writer(path);
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), video, encoder.Get()));
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), encoder.Get(), mux.Get()));
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), mux.Get(), writer.Get()));
    RunToCompletion();
    ProbeResult probe = ProbeFile(path);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    ASSERT_NE(nullptr, probe.Video());
    // The count equals the number of pictures sent, so a picture lost or repeated between source
    // and file would show.
    EXPECT_EQ(20, probe.Video()->readFrames);
    EXPECT_EQ(160, probe.Video()->width);
}

}  // namespace
