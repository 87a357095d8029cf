// The MPEG-4 encoder as the engine meets it: registered by regsvr32 and made by class id,
// its configuration interface, the frame rate taken from the input, and the media types it
// takes and offers.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <dvdmedia.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "filters/include/VistrelIds.h"
#include "filters/video/mp4enc/XvidSession.h"
#include "tests/filters/video/mp4enc/Mp4EncoderFixture.h"

using Microsoft::WRL::ComPtr;
using namespace kvtest;

namespace {

// The text keeps the braces, the form registry keys under CLSID use. A GUID in that form is 38
// characters, or 39 with the terminator, so 40 is enough.
std::wstring GuidText(REFGUID g)
{
    WCHAR text[40];
    StringFromGUID2(g, text, 40);
    return text;
}

// A null `value` reads the key's default value. On failure the function returns false and leaves
// `*out` as it was, so callers assert on the result before they look at the text.
bool ReadString(const std::wstring &key, LPCWSTR value, std::wstring *out)
{
    WCHAR buf[1024];
    // The size is counted in bytes, not characters: 2048 for this buffer. A longer string makes
    // the call fail instead of being cut, and RRF_RT_REG_SZ refuses values of another registry
    // type.
    DWORD cb = sizeof(buf);
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), value, RRF_RT_REG_SZ, nullptr, buf, &cb) != ERROR_SUCCESS)
        return false;
    *out = buf;
    return true;
}

class EncoderConfig : public EncoderGraphTest {
protected:
    // Reads both settings back through the interface and compares them. A fatal failure in here
    // leaves just this helper, so the calling test carries on with its next line.
    void ExpectConfig(int bitrate, int frameRate)
    {
        int b = 0, r = 0;
        ASSERT_TRUE(g->Config(&b, &r));
        EXPECT_EQ(bitrate, b);
        EXPECT_EQ(frameRate, r);
    }
};

// Checks the registration in three layers: the class key COM reads, the category instance key with
// its binary filter data, and a real search through the filter mapper. It ends with the pin names
// and class id of the live filter.
TEST_F(EncoderConfig, RegisteredAsAnMpeg4FilterTheGraphNeverPicksByItself)
{
    const std::wstring key = L"CLSID\\" + GuidText(CLSID_MP4Encoder);
    std::wstring text;
    ASSERT_TRUE(ReadString(key, nullptr, &text));
    EXPECT_EQ(L"MP4Encoder", text);
    ASSERT_TRUE(ReadString(key + L"\\InprocServer32", nullptr, &text));
    EXPECT_NE(std::wstring::npos, text.find(L"Vistrel.ax"));
    ASSERT_TRUE(ReadString(key + L"\\InprocServer32", L"ThreadingModel", &text));
    EXPECT_EQ(L"Both", text);

    // The filter mapper looks filters up by category, so this entry is separate from the class key
    // above and can be missing while creation by class id still works.
    const std::wstring instance =
        L"CLSID\\" + GuidText(CLSID_LegacyAmFilterCategory) + L"\\Instance\\" + GuidText(CLSID_MP4Encoder);
    ASSERT_TRUE(ReadString(instance, L"FriendlyName", &text));
    EXPECT_EQ(L"MPEG-4 Video Encoder (C)", text);
    BYTE data[2048];
    DWORD cb = sizeof(data);
    ASSERT_EQ(ERROR_SUCCESS,
              RegGetValueW(HKEY_CLASSES_ROOT, instance.c_str(), L"FilterData", RRF_RT_REG_BINARY, nullptr, data, &cb));
    // The merit sits at offset 4 and the pin count at offset 8, four bytes each, so at least 12
    // bytes are needed before the two copies below may read.
    ASSERT_GE(cb, 12u);
    DWORD merit, pins;
    memcpy(&merit, data + 4, 4);
    memcpy(&pins, data + 8, 4);
    // 0x200000 is MERIT_DO_NOT_USE: automatic graph building passes over such a filter, and an
    // application has to add it by itself.
    EXPECT_EQ(0x200000u, merit);
    EXPECT_EQ(2u, pins);

    // The mapper finds it by each registered output FOURCC.
    ComPtr<IFilterMapper2> mapper;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                     reinterpret_cast<void **>(mapper.GetAddressOf())));
    for (const char *fourcc : {"xvid", "XVID", "divx", "DIVX", "dx50", "DX50", "mp4v"}) {
        // One output type is a pair of GUIDs, major type then subtype, which is why the call
        // passes a count of 1 for an array of two.
        GUID types[2] = {MEDIATYPE_Video, FourCCSubtypeOf(fourcc)};
        ComPtr<IEnumMoniker> found;
        // The merit limit must be as low as MERIT_DO_NOT_USE, because a higher one would leave
        // this filter out of the results. No input type is given, so the match rests on the output
        // pair.
        ASSERT_EQ(S_OK, mapper->EnumMatchingFilters(found.GetAddressOf(), 0, FALSE, MERIT_DO_NOT_USE, FALSE, 0,
                                                    nullptr, nullptr, nullptr, FALSE, TRUE, 1, types, nullptr,
                                                    nullptr));
        bool listed = false;
        ComPtr<IMoniker> moniker;
        // The search ends at the first moniker with the encoder's class id. ReleaseAndGetAddressOf
        // frees the previous moniker on each turn; plain GetAddressOf would leak it.
        while (!listed && found->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
            ComPtr<IPropertyBag> bag;
            if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                              reinterpret_cast<void **>(bag.GetAddressOf()))))
                continue;
            VARIANT v;
            VariantInit(&v);
            CLSID clsid;
            // The order of the tests matters: the variant must hold a string before it is parsed,
            // and `clsid` has no value to compare until the parse succeeds.
            listed = SUCCEEDED(bag->Read(L"CLSID", &v, nullptr)) && v.vt == VT_BSTR &&
                     SUCCEEDED(CLSIDFromString(v.bstrVal, &clsid)) && clsid == CLSID_MP4Encoder;
            VariantClear(&v);
        }
        EXPECT_TRUE(listed) << fourcc;
    }

    // The base class's pin names.
    ComPtr<IPin> in, out;
    EXPECT_EQ(S_OK, g->encoder->FindPin(L"XForm In", in.GetAddressOf()));
    EXPECT_EQ(S_OK, g->encoder->FindPin(L"XForm Out", out.GetAddressOf()));
    CLSID clsid = {};
    EXPECT_EQ(S_OK, g->encoder->GetClassID(&clsid));
    EXPECT_TRUE(clsid == CLSID_MP4Encoder);
}

// Starts from the defaults of a new filter, 512000 and 25, stores a valid pair, then shows that a
// refused pair changes neither value.
TEST_F(EncoderConfig, SettingsRoundTripAndValuesBelowOneAreRefused)
{
    ExpectConfig(512000, 25);
    EXPECT_EQ(S_OK, g->config->SetEncoderConfig(1500000, 12));
    ExpectConfig(1500000, 12);

    // In each pair at least one value is below 1. Where one half is valid it differs from the
    // stored 1500000 and 12, so a call that stored the good half before refusing the other would
    // be caught.
    const int refused[][2] = {{0, 25}, {-512000, 25}, {512000, 0}, {512000, -25}, {0, 0}};
    for (const auto &r : refused) {
        EXPECT_EQ(E_INVALIDARG, g->config->SetEncoderConfig(r[0], r[1])) << r[0] << ", " << r[1];
        ExpectConfig(1500000, 12);
    }
    EXPECT_EQ(E_POINTER, g->config->GetEncoderConfig(nullptr));

    // The interface through the filter and back.
    ComPtr<IBaseFilter> back;
    // Asking the configuration interface for IBaseFilter must lead to the same object that created
    // it, so either pointer can be used to reach the other.
    EXPECT_EQ(S_OK, g->config.As(&back));
    EXPECT_EQ(g->encoder.Get(), back.Get());
    EXPECT_EQ(E_POINTER, g->encoder->QueryInterface(IID_IMP4EncoderConfig, nullptr));
}

TEST_F(EncoderConfig, BitRateSetBeforeConnectionIsKeptAndTheInputSetsTheFrameRate)
{
    // The rate 15 is there to be overwritten: connecting replaces it with 10^7 / 400000 = 25,
    // while the bit rate of 1000000 stays and goes into the output type.
    ASSERT_EQ(S_OK, g->config->SetEncoderConfig(1000000, 15));
    ASSERT_EQ(S_OK, g->Connect(MakeVideoInfoType(MEDIASUBTYPE_RGB24, 320, 240, 24, kFrame25),
                               PatternFrames(320, 240, 1, kFrame25)));
    ExpectConfig(1000000, 25);
    VIDEOINFOHEADER vih = g->OutputFormat();
    EXPECT_EQ(1000000u, vih.dwBitRate);
    EXPECT_EQ(320, vih.bmiHeader.biWidth);
    EXPECT_EQ(240, vih.bmiHeader.biHeight);
    EXPECT_EQ(24, vih.bmiHeader.biBitCount);

    // A later setting keeps the announced bit rate but is what the next run uses.
    EXPECT_EQ(S_OK, g->config->SetEncoderConfig(700000, 10));
    // With the input already connected the rate of 10 stands, since it is the connection that
    // derives the rate. OutputFormat reads the type agreed with the sink, which a later setting
    // does not touch.
    ExpectConfig(700000, 10);
    EXPECT_EQ(1000000u, g->OutputFormat().dwBitRate);

    // A 320x240 picture: the raw size in the type, a buffer for the largest frame.
    EXPECT_EQ(230400u, g->sink->ConnectedType().sampleSize);
    EXPECT_EQ(230400u, vih.bmiHeader.biSizeImage);
    ALLOCATOR_PROPERTIES props = g->OutputAllocator();
    // 20 x 15 macroblocks at 1536 bytes plus 4096 for headers make 464896 bytes, about twice the
    // raw picture.
    EXPECT_EQ(long(kv::Mp4MaxFrameBytes(320, 240)), props.cbBuffer);
    EXPECT_GT(props.cbBuffer, 230400);
}

struct RateCase {
    REFERENCE_TIME avgTimePerFrame;
    int frameRate;
};

TEST_F(EncoderConfig, FrameRateComesFromTheInputsPictureDuration)
{
    // 10^7 / 333667 is 29.97 and rounds to 30; 10^7 / 417083 is 23.98 and rounds to 24. A duration
    // of 0 gives 25, and 10^7 / 30000000 is 0.33, which is raised to 1.
    const RateCase cases[] = {{400000, 25}, {333667, 30}, {417083, 24}, {0, 25}, {30000000, 1}};
    for (const RateCase &c : cases) {
        // Each case gets its own graph and encoder, so neither a rate nor a connection from the
        // previous case can carry over.
        g.reset(new CEncoderGraph);
        ASSERT_TRUE(g->Create()) << g->error;
        // 7 is the expected answer of no case, so a rate left alone by the connection would fail,
        // including for the duration of 0.
        ASSERT_EQ(S_OK, g->config->SetEncoderConfig(512000, 7));
        // The frames stay 400000 apart in every case while the type's duration changes, so the
        // result has to come from the media type and not from the time stamps.
        ASSERT_EQ(S_OK, g->ConnectInput(MakeVideoInfoType(MEDIASUBTYPE_RGB24, 64, 48, 24, c.avgTimePerFrame),
                                        PatternFrames(64, 48, 1, kFrame25)))
            << c.avgTimePerFrame;
        int bitrate = 0, rate = 0;
        ASSERT_TRUE(g->Config(&bitrate, &rate));
        EXPECT_EQ(c.frameRate, rate) << c.avgTimePerFrame;
    }
}

TEST_F(EncoderConfig, OnlyRgb24VideoInfoComesInAndOnlyXvidGoesOut)
{
    ComPtr<IPin> in = g->EncoderPin(PINDIR_INPUT);
    ComPtr<IPin> out = g->EncoderPin(PINDIR_OUTPUT);
    CMediaType rgb24 = MakeVideoInfoType(MEDIASUBTYPE_RGB24, 64, 48, 24, kFrame25);
    EXPECT_EQ(S_OK, in->QueryAccept(&rgb24));

    // Refused inputs: VideoInfo2, another subtype, a bit count that is not 24, a short block.
    CMediaType info2 = rgb24;
    info2.SetFormatType(&FORMAT_VideoInfo2);
    // This replaces the copied format block with one of the VideoInfo2 size. The bitmap header is
    // carried over, so the picture described is still 24-bit 64x48.
    VIDEOINFOHEADER2 *v2 = reinterpret_cast<VIDEOINFOHEADER2 *>(info2.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
    v2->bmiHeader = reinterpret_cast<VIDEOINFOHEADER *>(rgb24.Format())->bmiHeader;
    CMediaType rgb32 = MakeVideoInfoType(MEDIASUBTYPE_RGB32, 64, 48, 32, kFrame25);
    CMediaType wrongBits = rgb24;
    // The subtype still says RGB24, so the header's bit count alone is wrong. Copying a CMediaType
    // copies its format block too, which leaves `rgb24` unchanged.
    reinterpret_cast<VIDEOINFOHEADER *>(wrongBits.Format())->bmiHeader.biBitCount = 32;
    CMediaType shortBlock = rgb24;
    // Just the stated length shrinks, to less than a VIDEOINFOHEADER; the allocated block keeps
    // its size.
    shortBlock.cbFormat = 40;
    CMediaType audio = rgb24;
    audio.SetType(&MEDIATYPE_Audio);
    // S_FALSE is a success code, so a FAILED test would miss the refusal and the exact value is
    // compared.
    for (const CMediaType *mt : {&info2, &rgb32, &wrongBits, &shortBlock, &audio})
        EXPECT_EQ(S_FALSE, in->QueryAccept(mt));
    shortBlock.cbFormat = sizeof(VIDEOINFOHEADER);

    // Nothing to offer before the input connects.
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(S_OK, out->EnumMediaTypes(types.GetAddressOf()));
    AM_MEDIA_TYPE *offered = nullptr;
    EXPECT_EQ(S_FALSE, types->Next(1, &offered, nullptr));

    ASSERT_EQ(S_OK, g->ConnectInput(rgb24, PatternFrames(64, 48, 1, kFrame25)));
    // One offer: Video / XVID / VideoInfo.
    types.Reset();
    // The enumerator taken before the connection had to be released first, because GetAddressOf
    // overwrites the pointer without releasing it.
    ASSERT_EQ(S_OK, out->EnumMediaTypes(types.GetAddressOf()));
    ASSERT_EQ(S_OK, types->Next(1, &offered, nullptr));
    // The copy owns its own format block, so the enumerator's structure can be freed at once and
    // `first` used further down.
    CMediaType first(*offered);
    DeleteMediaType(offered);
    EXPECT_TRUE(first.subtype == FourCCSubtypeOf("XVID"));
    EXPECT_TRUE(first.formattype == FORMAT_VideoInfo);
    EXPECT_EQ(S_FALSE, types->Next(1, &offered, nullptr));
    EXPECT_EQ(S_OK, out->QueryAccept(&first));

    // Of the registered FOURCCs only XVID is taken.
    const CMediaType xvid = MakeMpeg4Type("XVID", 64, 48);
    EXPECT_EQ(S_OK, out->QueryAccept(&xvid));
    // Letter case counts: the four characters become the first field of the subtype GUID, so
    // "xvid" and "XVID" are two different subtypes.
    for (const char *fourcc : {"xvid", "divx", "DIVX", "dx50", "DX50", "mp4v"}) {
        const CMediaType other = MakeMpeg4Type(fourcc, 64, 48);
        EXPECT_EQ(S_FALSE, out->QueryAccept(&other)) << fourcc;
    }
    CMediaType xvid2 = MakeMpeg4Type("XVID", 64, 48);
    // The subtype is the accepted one and the format type alone differs, so the refusal comes from
    // the format type.
    xvid2.SetFormatType(&FORMAT_VideoInfo2);
    EXPECT_EQ(S_FALSE, out->QueryAccept(&xvid2));

    // A sink that wants DIVX finds no common type.
    ComPtr<CTestSink> divxSink;
    const CMediaType divx = MakeMpeg4Type("DIVX", 64, 48);
    CTestSink::Create(divx, divxSink.ReleaseAndGetAddressOf());
    ASSERT_TRUE(divxSink);
    ASSERT_EQ(S_OK, g->graph->AddFilter(divxSink.Get(), L"DIVX sink"));
    // DIVX is asked for explicitly, and the encoder's output pin has just refused that subtype, so
    // the connection has to fail although the filter is registered for it.
    EXPECT_TRUE(FAILED(ConnectPins(g->graph.Get(), g->encoder.Get(), divxSink.Get(), &divx)));
}

}  // namespace
