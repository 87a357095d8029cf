// The ASF writer stand-in's configuration: the inputs a profile makes and the codecs it
// records, created by class id through the prefix registration. Profiles are built on the
// runtime stand-in's own profile and stream objects.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include "platform/wine/filters/PlatformFilterIds.h"
#include "platform/wine/wmvcore/WmProfileManager.h"
#include "platform/wine/wmvcore/WmStandInCatalogue.h"

namespace {

// One wanted stream. The flag decides how code is read: all 32 bits as a FourCC for video, only
// the low 16 as a format tag for audio.
struct ProfileStream {
    bool video;
    DWORD code;  // FourCC or WAVE tag
};

// A profile with one stream per entry, each a format of the given codec.
IWMProfile* MakeProfile(std::initializer_list<ProfileStream> streams)
{
    // The caller owns the returned profile and has to release it. The manager is needed only to
    // create it and is let go before the streams are added.
    IWMProfileManager* manager = nullptr;
    IWMProfile* profile = nullptr;
    EXPECT_EQ(S_OK, CWmProfileManager::Create(WmCodecCatalogue(), &manager));
    EXPECT_EQ(S_OK, manager->CreateEmptyProfile(WMT_VER_8_0, &profile));
    manager->Release();
    const WmCodecCatalogue offered = StandInCatalogue();
    for (const ProfileStream& s : streams) {
        // The first format of the first codec of the kind, given the wanted code.
        CWmType base = s.video ? offered.video[0][0] : offered.audio[0][0];
        // Works on a copy of the catalogue's format block in which only the codec code changes, so
        // its size and the other fields stay those of a valid format.
        std::vector<BYTE> format(base.Format(), base.Format() + base.FormatSize());
        if (s.video)
            reinterpret_cast<VIDEOINFOHEADER*>(format.data())->bmiHeader.biCompression = s.code;
        else
            reinterpret_cast<WAVEFORMATEX*>(format.data())->wFormatTag = WORD(s.code);
        WM_MEDIA_TYPE type = base.Header();
        // The header copy still points at the catalogue's own block and is redirected to the
        // changed one. That vector lives only until the end of this loop pass, long enough for
        // SetMediaType below.
        type.pbFormat = format.data();
        IWMStreamConfig* config = nullptr;
        // A new stream is not yet part of the profile. It gets its media type first and is then
        // handed over by AddStream.
        EXPECT_EQ(S_OK, profile->CreateNewStream(s.video ? MEDIATYPE_Video : MEDIATYPE_Audio, &config));
        IWMMediaProps* props = nullptr;
        EXPECT_EQ(S_OK, config->QueryInterface(__uuidof(IWMMediaProps), (void**)&props));
        EXPECT_EQ(S_OK, props->SetMediaType(&type));
        props->Release();
        EXPECT_EQ(S_OK, profile->AddStream(config));
        config->Release();
    }
    return profile;
}

// Each test opens COM and creates its own writer, so neither the inputs nor the recorded calls
// carry over from one test to the next.
class AsfWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WMAsfWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         (void**)&m_writer));
        ASSERT_EQ(S_OK, m_writer->QueryInterface(IID_IConfigAsfWriter, (void**)&m_config));
    }
    // The interfaces have to be released before COM is closed. The null checks cover a SetUp that
    // stopped halfway.
    void TearDown() override
    {
        if (m_config)
            m_config->Release();
        if (m_writer)
            m_writer->Release();
        CoUninitialize();
    }

    // Counts the writer's pins and also fails if one of them is not an input. Each pin is released
    // before the next is fetched into the same pointer.
    int InputCount()
    {
        IEnumPins* pins = nullptr;
        EXPECT_EQ(S_OK, m_writer->EnumPins(&pins));
        int inputs = 0;
        IPin* pin = nullptr;
        while (pins->Next(1, &pin, nullptr) == S_OK) {
            PIN_DIRECTION direction;
            pin->QueryDirection(&direction);
            EXPECT_EQ(PINDIR_INPUT, direction);
            ++inputs;
            pin->Release();
        }
        pins->Release();
        return inputs;
    }

    // Reads the writer's record of configuration calls through its own interface. The text is
    // copied into the returned string, so nothing refers to the local buffer afterwards.
    std::string Calls()
    {
        IKvCallRecord* record = nullptr;
        EXPECT_EQ(S_OK, m_writer->QueryInterface(IID_IKvCallRecord, (void**)&record));
        char text[256] = {};
        EXPECT_EQ(S_OK, record->GetCalls(text, sizeof(text)));
        record->Release();
        return text;
    }

    IBaseFilter* m_writer = nullptr;
    IConfigAsfWriter* m_config = nullptr;
};

TEST_F(AsfWriterTest, OneInputPerProfileStreamAndTheAskedCodecsRecorded)
{
    // A writer without a profile has no inputs; they come with the configuration.
    EXPECT_EQ(0, InputCount());
    IWMProfile* both = MakeProfile({{true, MAKEFOURCC('W', 'M', 'V', '3')}, {false, 0x162}});
    EXPECT_EQ(S_OK, m_config->ConfigureFilterUsingProfile(both));
    EXPECT_EQ(2, InputCount());
    IWMProfile* current = nullptr;
    EXPECT_EQ(S_OK, m_config->GetCurrentProfile(&current));
    // The very same object has to come back, not an equal copy. GetCurrentProfile adds a reference
    // of its own, so current and both are released separately.
    EXPECT_EQ(both, current);
    current->Release();
    both->Release();

    IWMProfile* audio = MakeProfile({{false, 0x161}});
    EXPECT_EQ(S_OK, m_config->ConfigureFilterUsingProfile(audio));
    audio->Release();
    // The new profile replaces the inputs of the old one: 1 is left, not 2 + 1 = 3.
    EXPECT_EQ(1, InputCount());
    // The record keeps both calls in order, with video codecs as FourCC text and audio tags in
    // hexadecimal.
    EXPECT_EQ("7(WMV3,0x162) 7(0x161)", Calls());
}

TEST_F(AsfWriterTest, ProfilesItCannotWriteAreRefused)
{
    // The first two rows have an acceptable number of streams but a codec the writer refuses. The
    // last two have the wrong number: the same audio codec twice, and no stream at all.
    const struct {
        std::initializer_list<ProfileStream> streams;
        HRESULT expected;
    } cases[] = {
        {{{true, MAKEFOURCC('H', '2', '6', '4')}}, VFW_E_UNSUPPORTED_VIDEO},
        {{{false, 0x55}}, VFW_E_UNSUPPORTED_AUDIO},
        {{{false, 0x161}, {false, 0x161}}, E_INVALIDARG},
        {{}, E_INVALIDARG},
    };
    for (const auto& c : cases) {
        IWMProfile* profile = MakeProfile(c.streams);
        EXPECT_EQ(c.expected, m_config->ConfigureFilterUsingProfile(profile));
        profile->Release();
        // One writer goes through all the rows, so a refusal must leave no input behind for the
        // next one.
        EXPECT_EQ(0, InputCount());
    }
    EXPECT_EQ(E_POINTER, m_config->ConfigureFilterUsingProfile(nullptr));
}

}  // namespace
