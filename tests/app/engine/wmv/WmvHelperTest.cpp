// The profile helper against a scripted Windows Media runtime: the runtime stand-in's profile
// manager over a catalogue each case writes, with every codec-information call recorded (and
// failed where a case says so). What the helper built is read back from the profile.
#include <gtest/gtest.h>

#include <windows.h>
#include <nserror.h>

#include <string>
#include <vector>

#include "base/ComRef.h"
#include "app/engine/wmv/WindowsMediaIds.h"
#include "app/engine/wmv/WmvHelper.h"
#include "platform/wine/wmvcore/WmProfileManager.h"
#include "platform/wine/wmvcore/WmStreamConfig.h"
#include "tests/app/engine/ComApartment.h"

namespace {

const DWORD kWMV1 = MAKEFOURCC('W', 'M', 'V', '1');
const DWORD kWMV2 = MAKEFOURCC('W', 'M', 'V', '2');
const DWORD kWMV3 = MAKEFOURCC('W', 'M', 'V', '3');

// Media subtypes made from a FourCC or a wave format tag share one base GUID and differ only in
// Data1. PCM's GUID lends that base, so one function serves both the video and the audio
// catalogue.
GUID SubtypeOf(DWORD code)
{
    GUID subtype = MEDIASUBTYPE_PCM;
    subtype.Data1 = code;
    return subtype;
}

// A codec's video format; imageSize tells formats apart (the helper keeps the codec's).
CWmType Video(DWORD fourCC, WORD bitCount, DWORD imageSize)
{
    VIDEOINFOHEADER vih = {};
    // The size, bit rate and frame time here all differ from those in Request(), so a test can
    // tell a field the helper overwrote from one it left as the codec gave it.
    vih.rcSource = vih.rcTarget = RECT{0, 0, 320, 240};
    vih.dwBitRate = 300000;
    vih.AvgTimePerFrame = 666666;
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = 320;
    vih.bmiHeader.biHeight = 240;
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount = bitCount;
    vih.bmiHeader.biCompression = fourCC;
    vih.bmiHeader.biSizeImage = imageSize;
    return CWmType(MEDIATYPE_Video, SubtypeOf(fourCC), FORMAT_VideoInfo, &vih, sizeof(vih));
}

CWmType Audio(WORD tag, WORD channels, DWORD sampleRate, DWORD bytesPerSecond)
{
    WAVEFORMATEX wf = {};
    wf.wFormatTag = tag;
    wf.nChannels = channels;
    wf.nSamplesPerSec = sampleRate;
    wf.nAvgBytesPerSec = bytesPerSecond;
    // An uncommon value that serves as a mark: finding it in the finished profile shows that the
    // codec's own format was taken over whole.
    wf.nBlockAlign = 1487;
    wf.wBitsPerSample = 16;
    return CWmType(MEDIATYPE_Audio, SubtypeOf(tag), FORMAT_WaveFormatEx, &wf, sizeof(wf));
}

// An audio codec's format described otherwise than by a WAVEFORMATEX.
CWmType AudioOfAnotherKind()
{
    const BYTE opaque[24] = {0x61, 0x01, 2, 0};
    // The major type and the subtype are those of a genuine 0x161 format. The format kind,
    // GUID_NULL, is what tells the helper that the block must not be read as a WAVEFORMATEX.
    return CWmType(MEDIATYPE_Audio, SubtypeOf(0x161), GUID_NULL, opaque, sizeof(opaque));
}

// One request for a codec's format, by codec and format index. Tests compare whole lists of these,
// so the order of the search is checked as well as its result.
struct Visit {
    bool video;
    DWORD codec, format;
    bool operator==(const Visit& o) const { return video == o.video && codec == o.codec && format == o.format; }
};

// GoogleTest uses this operator to print the visits when two lists differ.
std::ostream& operator<<(std::ostream& os, const Visit& v)
{
    return os << (v.video ? "video" : "audio") << "(" << v.codec << "," << v.format << ")";
}

// Each test gets a fresh fixture: it fills m_catalogue, runs the helper, then looks at the
// recorded visits and counts and at the streams read back from the profile.
class WmvHelperTest : public ::testing::Test {
protected:
    // The helper over this case's catalogue.
    CWmvHelper Helper()
    {
        // The helper calls this function when it needs a manager, so the catalogue is read then
        // and not when Helper() returns. It captures the fixture, which must outlive the helper.
        return CWmvHelper([this](IWMProfileManager** manager) {
            // The observer goes on a copy, which leaves m_catalogue itself free of any callback
            // into the fixture.
            WmCodecCatalogue catalogue = m_catalogue;
            catalogue.observer = [this](const WmCatalogueCall& call) {
                if (call.kind == WmCatalogueCall::Format)
                    m_formats.push_back(Visit{call.video, call.codec, call.format});
                // The audio tests read this count as the number of passes over the catalogue.
                if (call.kind == WmCatalogueCall::CodecCount)
                    ++(call.video ? m_videoCounts : m_audioCounts);
                // The call has already been recorded when it fails, so a failing visit still shows
                // in m_formats. The index alone is compared: format 0 would fail for every codec,
                // video or audio.
                return call.kind == WmCatalogueCall::Format && call.format == m_failFormat ? m_failure : S_OK;
            };
            return CWmProfileManager::Create(catalogue, manager);
        });
    }

    // The profile's streams in order.
    std::vector<CComRef<IWMStreamConfig>> Streams(IWMProfile* profile)
    {
        std::vector<CComRef<IWMStreamConfig>> streams;
        DWORD count = 0;
        // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
        // function that returns one.
        EXPECT_EQ(S_OK, profile->GetStreamCount(&count));
        for (DWORD i = 0; i < count; ++i) {
            CComRef<IWMStreamConfig> config;
            EXPECT_EQ(S_OK, profile->GetStream(i, &config));
            streams.push_back(config);
        }
        return streams;
    }

    // The getter is a member pointer, so the same code reads the stream name and the connection
    // name.
    static std::wstring Name(IWMStreamConfig* config, WmNameGetter getter)
    {
        std::wstring name;
        EXPECT_EQ(S_OK, ReadWmName(config, getter, &name));
        return name;
    }

    static CWmType TypeOf(IWMStreamConfig* config)
    {
        CWmType type;
        EXPECT_EQ(S_OK, ReadWmType(config, &type));
        return type;
    }

    static const VIDEOINFOHEADER& VideoInfo(const CWmType& type)
    {
        // The reference points into the type's format block, so the CWmType must stay alive while
        // it is used. The cast checks nothing; the format kind has to be known beforehand.
        return *reinterpret_cast<const VIDEOINFOHEADER*>(type.Format());
    }

    static const WAVEFORMATEX& WaveFormat(const CWmType& type)
    {
        return *reinterpret_cast<const WAVEFORMATEX*>(type.Format());
    }

    // A 640x480 request at 30 frames/s and 5,120,000 bit/s, 24 bits a pixel.
    static VIDEOINFOHEADER Request()
    {
        // The compression, the plane count and the image size stay zero. The finished profile must
        // hold the codec's values for them, which shows that the request's header is not simply
        // copied over.
        VIDEOINFOHEADER vih = {};
        vih.rcSource = vih.rcTarget = RECT{0, 0, 640, 480};
        vih.dwBitRate = 5120000;
        // Nonzero so that its arrival in the profile can be seen; the catalogue's formats leave
        // this field at zero.
        vih.dwBitErrorRate = 3;
        vih.AvgTimePerFrame = 333333;
        vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        vih.bmiHeader.biWidth = 640;
        vih.bmiHeader.biHeight = 480;
        vih.bmiHeader.biBitCount = 24;
        return vih;
    }

    static WAVEFORMATEX AudioRequest(WORD tag, WORD channels, DWORD bitsPerSecond)
    {
        WAVEFORMATEX wf = {};
        wf.wFormatTag = tag;
        wf.nChannels = channels;
        wf.nSamplesPerSec = 22050;  // takes no part in the choice
        wf.wBitsPerSample = 16;
        // The wave format counts bytes: 96000 bit/s becomes 12000.
        wf.nAvgBytesPerSec = bitsPerSecond / 8;
        return wf;
    }

    // Declared first, so the apartment is entered before the other members are built and left
    // after they are destroyed.
    kvtest::CComApartment m_com;
    WmCodecCatalogue m_catalogue;
    std::vector<Visit> m_formats;
    int m_videoCounts = 0, m_audioCounts = 0;
    // An index no catalogue here reaches, so no call fails unless a test sets both this and
    // m_failure.
    DWORD m_failFormat = DWORD(-1);
    HRESULT m_failure = S_OK;
};

TEST_F(WmvHelperTest, VideoCodecsFromTheLastDownFormatsFromTheFirst)
{
    // Codec 0 would fit too, and its image size 222 would betray a search from the front. In codec
    // 1 the exact 24-bit match comes after a 32-bit one and loses to it: the requested bit count
    // is a minimum, and the first format to reach it wins.
    m_catalogue.video = {
        {Video(kWMV3, 24, 222)},
        {Video(kWMV2, 24, 1), Video(kWMV3, 16, 2), Video(kWMV3, 32, 111), Video(kWMV3, 24, 3)},
        {Video(kWMV1, 24, 4)},
    };
    const VIDEOINFOHEADER request = Request();
    CComRef<IWMProfile> profile;
    ASSERT_EQ(S_OK, Helper().CreateCustomProfile(&profile, &request, kWMV3, nullptr, 0));

    // Codec 2 (WMV1) passed over, then codec 1 from its first format: the wrong FourCC, too few
    // bits, then the first that fits; codec 0 is never reached.
    const std::vector<Visit> expected = {{true, 2, 0}, {true, 1, 0}, {true, 1, 1}, {true, 1, 2}};
    EXPECT_EQ(expected, m_formats);

    const auto streams = Streams(profile);
    ASSERT_EQ(1u, streams.size());
    const CWmType type = TypeOf(streams[0]);
    ASSERT_EQ(FORMAT_VideoInfo, type.Header().formattype);
    const VIDEOINFOHEADER& vih = VideoInfo(type);
    // The request's picture...
    EXPECT_EQ(640, vih.bmiHeader.biWidth);
    EXPECT_EQ(480, vih.bmiHeader.biHeight);
    EXPECT_EQ(640, vih.rcSource.right);
    EXPECT_EQ(480, vih.rcTarget.bottom);
    EXPECT_EQ(5120000u, vih.dwBitRate);
    EXPECT_EQ(3u, vih.dwBitErrorRate);
    EXPECT_EQ(333333, vih.AvgTimePerFrame);
    // ...in the codec's format.
    EXPECT_EQ(kWMV3, vih.bmiHeader.biCompression);
    // The codec's 32 bits stay although the request said 24.
    EXPECT_EQ(32, vih.bmiHeader.biBitCount);
    EXPECT_EQ(111u, vih.bmiHeader.biSizeImage);
    EXPECT_EQ(1, vih.bmiHeader.biPlanes);

    CComRef<IWMVideoMediaProps> props;
    // Quality and key frame spacing are not part of the media type; they are read through this
    // separate interface of the stream configuration.
    ASSERT_EQ(S_OK, streams[0]->QueryInterface(IID_IWMVideoMediaProps, (void**)&props));
    DWORD quality = 0;
    LONGLONG spacing = 0;
    EXPECT_EQ(S_OK, props->GetQuality(&quality));
    EXPECT_EQ(S_OK, props->GetMaxKeyFrameSpacing(&spacing));
    EXPECT_EQ(50u, quality);
    // In 100-nanosecond units: one key frame a second at the least.
    EXPECT_EQ(10000000, spacing);
    DWORD bitrate = 0;
    EXPECT_EQ(S_OK, streams[0]->GetBitrate(&bitrate));
    EXPECT_EQ(5120000u, bitrate);
}

TEST_F(WmvHelperTest, AFourCCNoCodecOffersFailsAndHandsOutNoProfile)
{
    m_catalogue.video = {{Video(kWMV1, 24, 1)}, {Video(kWMV2, 24, 2)}};
    const VIDEOINFOHEADER request = Request();
    // A raw pointer, because a smart pointer would try to release this invalid value. The helper
    // has to clear the result even when it fails, or a caller could release garbage.
    IWMProfile* profile = reinterpret_cast<IWMProfile*>(this);  // must be overwritten
    EXPECT_EQ(NS_E_VIDEO_CODEC_NOT_INSTALLED, Helper().CreateCustomProfile(&profile, &request, kWMV3, nullptr, 0));
    EXPECT_EQ(nullptr, profile);
    // HRESULT is signed, so the cast is needed to compare it with the unsigned literal.
    EXPECT_EQ(0xC00D0BC4u, unsigned(NS_E_VIDEO_CODEC_NOT_INSTALLED));
}

struct AudioCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    std::vector<DWORD> offered;  // bytes/s of the codec's stereo formats, in order
    DWORD requestBits;
    DWORD chosen;                // bytes/s taken; 0: none
    int passes;
};

class WmvAudioChoice : public WmvHelperTest, public ::testing::WithParamInterface<AudioCase> {};

TEST_P(WmvAudioChoice, TakesTheFirstFormatWithinAWideningTolerance)
{
    const AudioCase& c = GetParam();
    // The first and the last format have exactly the requested byte rate but the wrong tag or
    // channel count. If either check were dropped, one of them would be taken in the first pass
    // and the expected rate or pass count would no longer match.
    std::vector<CWmType> formats = {Audio(0x162, 2, 44100, c.requestBits / 8)};  // another tag
    for (DWORD bytes : c.offered)
        formats.push_back(Audio(0x161, 2, 44100, bytes));
    formats.push_back(Audio(0x161, 1, 44100, c.requestBits / 8));  // another channel count
    m_catalogue.audio = {formats};
    const WAVEFORMATEX request = AudioRequest(0x161, 2, c.requestBits);
    CComRef<IWMProfile> profile;
    const HRESULT hr = Helper().CreateCustomProfile(&profile, nullptr, 0, &request, 0x161);
    EXPECT_EQ(c.passes, m_audioCounts);
    // Without a video request the helper must not even ask for the video codecs.
    EXPECT_EQ(0, m_videoCounts);
    if (!c.chosen) {
        EXPECT_EQ(NS_E_AUDIO_CODEC_NOT_INSTALLED, hr);
        EXPECT_EQ(0xC00D0BC2u, unsigned(hr));
        EXPECT_FALSE(profile);
        return;
    }
    ASSERT_EQ(S_OK, hr);
    const auto streams = Streams(profile);
    ASSERT_EQ(1u, streams.size());
    const CWmType type = TypeOf(streams[0]);
    EXPECT_EQ(c.chosen, WaveFormat(type).nAvgBytesPerSec);
    // The codec's format unchanged: its rate, not the request's.
    EXPECT_EQ(44100u, WaveFormat(type).nSamplesPerSec);
    EXPECT_EQ(1487, WaveFormat(type).nBlockAlign);
    DWORD bitrate = 0;
    EXPECT_EQ(S_OK, streams[0]->GetBitrate(&bitrate));
    // The stream's bit rate follows the chosen format, not the request: 12400 bytes/s give 99200
    // bit/s where 96000 was asked.
    EXPECT_EQ(c.chosen * 8, bitrate);
}

// All cases ask for 12000 bytes/s, and the results fit a tolerance that grows by 500 a pass. 12400
// is 400 off and passes at once; 16000 is 4000 off and waits for pass 8; 17000 is exactly 5000 off
// and is still taken in pass 10. 17001 and 6999 are each 5001 off, one above and one below, and
// are refused. An exact 12000 loses to 12400 when that is visited first in the same pass.
INSTANTIATE_TEST_SUITE_P(
    Tolerances, WmvAudioChoice,
    ::testing::Values(AudioCase{"WithinTheFirstPass", {20000, 16000, 12400}, 96000, 12400, 1},
                      AudioCase{"EighthPassAt4000", {20000, 16000}, 96000, 16000, 8},
                      AudioCase{"FirstVisitedNotClosest", {12400, 12000}, 96000, 12400, 1},
                      AudioCase{"TenthPassAt5000", {17000}, 96000, 17000, 10},
                      AudioCase{"NothingWithin5000", {17001, 6999}, 96000, 0, 10}),
    [](const ::testing::TestParamInfo<AudioCase>& info) { return std::string(info.param.name); });

TEST_F(WmvHelperTest, AChannelCountNoFormatHasFailsAfterTenPasses)
{
    // Both formats match the tag and the byte rate exactly, so the channel count alone rules them
    // out. Widening the tolerance cannot help, yet all ten passes are made before the failure.
    m_catalogue.audio = {{Audio(0x161, 2, 44100, 12000), Audio(0x161, 1, 44100, 12000)}};
    const WAVEFORMATEX request = AudioRequest(0x161, 6, 96000);
    CComRef<IWMProfile> profile;
    EXPECT_EQ(NS_E_AUDIO_CODEC_NOT_INSTALLED, Helper().CreateCustomProfile(&profile, nullptr, 0, &request, 0x161));
    EXPECT_EQ(10, m_audioCounts);
    EXPECT_FALSE(profile);
}

TEST_F(WmvHelperTest, NearestAudioByteRateOfAChannelCount)
{
    // The two formats at exactly 12000 bytes/s have the wrong tag or the wrong channel count. That
    // leaves 4000 and 6000 for mono, and 6000 is nearer although it is 6000 off: this search has
    // no tolerance limit.
    m_catalogue.audio = {{AudioOfAnotherKind(), Audio(0x162, 1, 44100, 12000), Audio(0x161, 2, 44100, 12000),
                          Audio(0x161, 1, 44100, 4000), Audio(0x161, 1, 22050, 6000), Audio(0x161, 1, 44100, 6000)}};
    DWORD bytes = 1;
    // 96 kbit/s asked: the mono format of the tag nearest to 12000 bytes/s, the first of equals.
    EXPECT_EQ(S_OK, Helper().NearestAudioByteRate(0x161, 1, 12000, &bytes));
    EXPECT_EQ(6000u, bytes);
    // 4000 is 500 away and 6000 is 1500 away, so the nearest may also lie below the wanted rate.
    EXPECT_EQ(S_OK, Helper().NearestAudioByteRate(0x161, 1, 4500, &bytes));
    EXPECT_EQ(4000u, bytes);
    // S_FALSE counts as success for SUCCEEDED, so a caller must compare the code or look for the
    // zero. That zero replaces the 4000 left by the previous call.
    EXPECT_EQ(S_FALSE, Helper().NearestAudioByteRate(0x161, 6, 12000, &bytes));
    EXPECT_EQ(0u, bytes);
    EXPECT_EQ(E_POINTER, Helper().NearestAudioByteRate(0x161, 1, 12000, nullptr));
}

TEST_F(WmvHelperTest, AFormatOfAnotherKindIsPassedOver)
{
    // The unreadable format comes first, so the search must step over it and go on. The rate of
    // 48000 identifies the second format as the one taken.
    m_catalogue.audio = {{AudioOfAnotherKind(), Audio(0x161, 2, 48000, 12000)}};
    const WAVEFORMATEX request = AudioRequest(0x161, 2, 96000);
    CComRef<IWMProfile> profile;
    ASSERT_EQ(S_OK, Helper().CreateCustomProfile(&profile, nullptr, 0, &request, 0x161));
    const auto streams = Streams(profile);
    ASSERT_EQ(1u, streams.size());
    // The temporary type lives until the end of this statement, which is long enough for the
    // reference WaveFormat returns.
    EXPECT_EQ(48000u, WaveFormat(TypeOf(streams[0])).nSamplesPerSec);
}

TEST_F(WmvHelperTest, VideoThenAudioStreamsNamedAndNumbered)
{
    m_catalogue.video = {{Video(kWMV2, 24, 1)}};
    m_catalogue.audio = {{Audio(0x161, 2, 44100, 16000)}};
    const VIDEOINFOHEADER video = Request();
    // 128000 bit/s are 16000 bytes/s, an exact match for the one format offered, so here the
    // stream's bit rate equals the request.
    const WAVEFORMATEX audio = AudioRequest(0x161, 2, 128000);
    CComRef<IWMProfile> profile;
    ASSERT_EQ(S_OK, Helper().CreateCustomProfile(&profile, &video, kWMV2, &audio, 0x161));
    WMT_VERSION version;
    EXPECT_EQ(S_OK, profile->GetVersion(&version));
    EXPECT_EQ(WMT_VER_8_0, version);

    const auto streams = Streams(profile);
    ASSERT_EQ(2u, streams.size());
    // Video is added first and numbered 1, audio follows as 2, and each connection name ends in
    // its stream's number.
    const struct {
        GUID kind;
        WORD number;
        const wchar_t* name;
        const wchar_t* connection;
        DWORD bitrate;
    } expected[] = {{MEDIATYPE_Video, 1, L"Video Stream", L"M2M_WMV_INPUT_1", 5120000},
                    {MEDIATYPE_Audio, 2, L"Audio Stream", L"M2M_WMV_INPUT_2", 128000}};
    for (size_t i = 0; i < 2; ++i) {
        GUID kind;
        WORD number = 0;
        DWORD window = 0, bitrate = 0;
        EXPECT_EQ(S_OK, streams[i]->GetStreamType(&kind));
        EXPECT_EQ(S_OK, streams[i]->GetStreamNumber(&number));
        EXPECT_EQ(S_OK, streams[i]->GetBufferWindow(&window));
        EXPECT_EQ(S_OK, streams[i]->GetBitrate(&bitrate));
        EXPECT_EQ(expected[i].kind, kind) << i;
        EXPECT_EQ(expected[i].number, number) << i;
        EXPECT_EQ(expected[i].name, Name(streams[i], &IWMStreamConfig::GetStreamName)) << i;
        EXPECT_EQ(expected[i].connection, Name(streams[i], &IWMStreamConfig::GetConnectionName)) << i;
        // The buffer window is in milliseconds, the same three seconds for both streams.
        EXPECT_EQ(3000u, window) << i;
        EXPECT_EQ(expected[i].bitrate, bitrate) << i;
    }
}

TEST_F(WmvHelperTest, StreamOperationsRefuseMissingArguments)
{
    CWmvHelper helper = Helper();
    // A missing result pointer gives E_POINTER here, while the stream operations below answer a
    // missing argument with E_INVALIDARG.
    EXPECT_EQ(E_POINTER, helper.CreateCustomProfile(nullptr, nullptr, 0, nullptr, 0));

    CComRef<IWMProfileManager> manager;
    ASSERT_EQ(S_OK, CWmProfileManager::Create(m_catalogue, &manager));
    CComRef<IWMProfile> profile;
    // A real profile is needed so that each call below lacks just one argument and its refusal can
    // be put down to that one.
    ASSERT_EQ(S_OK, manager->CreateEmptyProfile(WMT_VER_8_0, &profile));
    const VIDEOINFOHEADER request = Request();
    WORD number = 0;
    std::wstring connection;
    EXPECT_EQ(E_INVALIDARG, helper.AddVideoStream(manager, nullptr, &request, kWMV3, &number, 50, 1, &connection));
    EXPECT_EQ(E_INVALIDARG, helper.AddVideoStream(manager, profile, nullptr, kWMV3, &number, 50, 1, &connection));
    EXPECT_EQ(E_INVALIDARG, helper.AddVideoStream(manager, profile, &request, kWMV3, nullptr, 50, 1, &connection));
    EXPECT_EQ(E_INVALIDARG, helper.AddVideoStream(manager, profile, &request, kWMV3, &number, 50, 1, nullptr));
    EXPECT_EQ(E_INVALIDARG, helper.AddAudioStream(manager, nullptr, 44100, 2, 16, 96000, 0x161, &number, &connection));
    EXPECT_EQ(E_INVALIDARG, helper.AddAudioStream(manager, profile, 44100, 2, 16, 96000, 0x161, nullptr, &connection));
    EXPECT_EQ(E_INVALIDARG, helper.AddAudioStream(manager, profile, 44100, 2, 16, 96000, 0x161, &number, nullptr));
    // Zeroed because it only has to be a non-null pointer; the calls that receive it are refused
    // for another argument.
    WM_MEDIA_TYPE type = {};
    CComRef<IWMStreamConfig> config;
    ASSERT_EQ(S_OK, profile->CreateNewStream(MEDIATYPE_Audio, &config));
    EXPECT_EQ(E_INVALIDARG, helper.SetStreamConfig(nullptr, profile, L"a", L"b", 1, &type));
    EXPECT_EQ(E_INVALIDARG, helper.SetStreamConfig(config, nullptr, L"a", L"b", 1, &type));
    EXPECT_EQ(E_INVALIDARG, helper.SetStreamConfig(config, profile, L"a", L"b", 1, nullptr));
    // Nothing reached the runtime's codecs.
    EXPECT_TRUE(m_formats.empty());
}

TEST_F(WmvHelperTest, TheRuntimesOwnFailuresPassThrough)
{
    m_catalogue.video = {{Video(kWMV3, 24, 1), Video(kWMV3, 24, 2)}};
    // Format 0 fails while format 1 would fit. The helper must stop at the error: going on would
    // give S_OK, and treating it as no match would end in the codec-not-installed code.
    m_failFormat = 0;
    m_failure = E_ACCESSDENIED;
    const VIDEOINFOHEADER request = Request();
    CComRef<IWMProfile> profile;
    EXPECT_EQ(E_ACCESSDENIED, Helper().CreateCustomProfile(&profile, &request, kWMV3, nullptr, 0));
    EXPECT_FALSE(profile);

    // Here the manager itself cannot be had. The helper must hand back the function's own error
    // code, so that a missing runtime can be told from a missing codec.
    CWmvHelper noRuntime([](IWMProfileManager** manager) {
        *manager = nullptr;
        return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    });
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), noRuntime.CreateCustomProfile(&profile, &request, kWMV3, nullptr, 0));
}

}  // namespace
