// The colour converter made by class id: its registration, interfaces, media types and what it
// refuses, and conversions of known pictures in Wine's graph between a test source and a test
// sink.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <string>

#include "filters/include/IColorCnvConfig.h"
#include "filters/video/colorcnv/ColorCnv.h"
#include "filters/video/colorcnv/ColorConvert.h"
#include "tests/filters/video/colorcnv/ColorCnvTestKit.h"
#include "tests/filters/video/colorcnv/ColorReference.h"
#include "tests/platform/dshow/DShowTestKit.h"
#include "tests/platform/dshow/HoldingSink.h"
#include "tests/support/GraphRun.h"

using Microsoft::WRL::ComPtr;
using namespace kvtest;
using kv::colorcnv::DibStride;

namespace {

// REFERENCE_TIME counts units of 100 ns, so 400000 is 40 ms a picture, or 25 pictures a second.
const REFERENCE_TIME kFrame = 400000;

// Gives a test a converter made through COM and already placed in a graph. A test calls Connect
// with its pictures, then Run, which needs the sink that Connect made. Tests that need several
// connections call TearDown and SetUp themselves between rounds.
class ColorCnvFilter : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLogSink([](const char *line) { fputs(line, stderr); });
        // SUCCEEDED also lets S_FALSE through, which COM returns when the thread is already
        // initialised. That call still counts and has to be paired with the CoUninitialize in
        // TearDown.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        // Creation goes through the registry, so a missing registration fails here and the message
        // says what to look for.
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_VideoColorCnv, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         reinterpret_cast<void **>(filter.GetAddressOf())))
            << "is Vistrel.ax registered?";
        ASSERT_TRUE(SUCCEEDED(graph.Create(CLSID_FilterGraph)));
        ASSERT_EQ(S_OK, graph.graph->AddFilter(filter.Get(), L"Color"));
        // Attach takes over the pointer without adding a reference, so each pin is released once,
        // in TearDown.
        in.Attach(FirstPin(filter.Get(), PINDIR_INPUT));
        out.Attach(FirstPin(filter.Get(), PINDIR_OUTPUT));
        ASSERT_TRUE(in && out);
    }
    // The pointers are cleared by hand because the fixture's members are destroyed only after
    // TearDown returns. Left to their destructors, they would release COM objects after
    // CoUninitialize.
    void TearDown() override
    {
        in.Reset();
        out.Reset();
        graph.Reset();
        filter.Reset();
        source.Reset();
        sink.Reset();
        CoUninitialize();
    }

    // Source -> converter -> sink accepting `accept`; frames carry the pictures.
    HRESULT Connect(const CMediaType &mt, const std::vector<std::vector<BYTE>> &pictures, const GUID &accept)
    {
        std::vector<TestFrame> frames;
        for (size_t i = 0; i < pictures.size(); ++i) {
            TestFrame f;
            // Pictures follow each other without gaps: picture 2 starts at 800000 and stops at
            // 1200000, where picture 3 would start.
            f.start = REFERENCE_TIME(i) * kFrame;
            f.stop = f.start + kFrame;
            f.data = pictures[i];
            frames.push_back(f);
        }
        source.Attach(CTestSource::Create(mt, frames, REFERENCE_TIME(pictures.size()) * kFrame));
        // Only the major type and the subtype are filled in. Size and bit depth are left for the
        // converter to supply from its input.
        CMediaType want(&MEDIATYPE_Video);
        want.SetSubtype(&accept);
        CTestSink::Create(want, sink.ReleaseAndGetAddressOf());
        if (!source || !sink)
            return E_OUTOFMEMORY;
        // Asked for before the graph runs, since the tests compare the bytes of the received
        // samples and not just their times.
        sink->KeepData(true);
        // Both filters have to be in the graph before their pins can be connected. From here on
        // the first failure skips the remaining steps and is what the caller gets.
        HRESULT hr = graph.graph->AddFilter(source.Get(), L"Source");
        if (SUCCEEDED(hr))
            hr = graph.graph->AddFilter(sink.Get(), L"Sink");
        // The input side goes first. The converter's output refuses a connection while its input
        // has none, as OutputRefusesToConnectBeforeTheInput checks.
        if (SUCCEEDED(hr))
            hr = ConnectPins(graph.graph.Get(), source.Get(), filter.Get());
        if (SUCCEEDED(hr))
            hr = ConnectPins(graph.graph.Get(), filter.Get(), sink.Get());
        return hr;
    }

    // Runs to the end of the stream and returns what the sink received.
    std::vector<ReceivedSample> Run()
    {
        // EXPECT is used here because googletest's ASSERT macros return without a value, which
        // does not compile in a function that returns a vector. Run may also answer S_FALSE while
        // the graph is still changing state, hence SUCCEEDED.
        EXPECT_TRUE(SUCCEEDED(graph.control->Run()));
        EXPECT_TRUE(WaitForEventCode(graph.events.Get(), EC_COMPLETE, 20000)) << "no EC_COMPLETE";
        // Stopped before the samples are read, so that no delivery is still under way when the
        // list is copied out.
        graph.control->Stop();
        return sink->Samples();
    }

    // The graph, the converter and its two pins are made in SetUp. The source and sink stay empty
    // until Connect or the test itself fills them.
    TestGraph graph;
    ComPtr<IBaseFilter> filter;
    ComPtr<IPin> in, out;
    ComPtr<CTestSource> source;
    ComPtr<CTestSink> sink;
};

// Checks three separate things: the name stored under the class id in the registry, the class id
// the filter reports about itself, and its entry with the filter mapper.
TEST_F(ColorCnvFilter, IsRegisteredUnderItsClassIdAndName)
{
    wchar_t name[64] = L"";
    // The registry call counts bytes, not characters: 64 wide characters of 2 bytes give 128.
    LONG size = sizeof(name);
    LPOLESTR id = nullptr;
    ASSERT_EQ(S_OK, StringFromCLSID(CLSID_VideoColorCnv, &id));
    const std::wstring key = std::wstring(L"CLSID\\") + id;
    // The string belongs to the COM task allocator and is freed once its text has been copied into
    // the key.
    CoTaskMemFree(id);
    // RegQueryValueW reads the default value of the key, which is where COM keeps the readable
    // name of a class.
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueW(HKEY_CLASSES_ROOT, key.c_str(), name, &size));
    EXPECT_STREQ(L"VideoColorCnv", name);

    CLSID clsid = GUID_NULL;
    EXPECT_EQ(S_OK, filter->GetClassID(&clsid));
    EXPECT_TRUE(clsid == CLSID_VideoColorCnv);

    // Registered with the filter mapper, never picked by the graph on its own.
    ComPtr<IFilterMapper2> mapper;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                     reinterpret_cast<void **>(mapper.GetAddressOf())));
    ComPtr<IEnumMoniker> found;
    // The mapper takes input types as pairs of major type and subtype, so these two GUIDs count as
    // the one type passed below.
    GUID inTypes[2] = {MEDIATYPE_Video, MEDIASUBTYPE_YV12};
    // The merit argument is a lower limit. With MERIT_DO_NOT_USE the list includes filters
    // registered at that merit, which a higher limit would hide. An input and an output pin are
    // asked for, and no output type is given.
    ASSERT_EQ(S_OK, mapper->EnumMatchingFilters(found.GetAddressOf(), 0, FALSE, MERIT_DO_NOT_USE, TRUE, 1, inTypes,
                                                nullptr, nullptr, FALSE, TRUE, 0, nullptr, nullptr, nullptr));
    bool listed = false;
    ComPtr<IMoniker> moniker;
    // ReleaseAndGetAddressOf drops the moniker of the previous turn before the next one is
    // written. The loop ends at the first match or when the enumerator runs out.
    while (!listed && found->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void **>(bag.GetAddressOf()))))
            continue;
        VARIANT v;
        VariantInit(&v);
        if (SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR)
            listed = wcscmp(v.bstrVal, L"Color Space Converter (C)") == 0;
        // Cleared on every turn that read the bag, matching or not, because the string inside the
        // VARIANT is owned by the caller.
        VariantClear(&v);
    }
    EXPECT_TRUE(listed) << "\"Color Space Converter (C)\" is not listed for YV12 input";
}

TEST_F(ColorCnvFilter, ConfigurationInterfaceAcceptsAndKeepsNothing)
{
    ComPtr<IColorCnvConfig> config;
    ASSERT_EQ(S_OK, filter.As(&config));
    EXPECT_EQ(S_OK, config->SetParams(1, 2, 3, 4));
    EXPECT_EQ(S_OK, config->SetOption(7));
    // Even for an interface the filter supports, a null result pointer has to be answered with
    // E_POINTER.
    EXPECT_EQ(E_POINTER, filter->QueryInterface(IID_IColorCnvConfig, nullptr));

    PIN_INFO info = {};
    ASSERT_EQ(S_OK, in->QueryPinInfo(&info));
    EXPECT_STREQ(L"XForm In", info.achName);
    // QueryPinInfo adds a reference to the filter it reports. Without this release the filter
    // would outlive TearDown.
    info.pFilter->Release();
    ASSERT_EQ(S_OK, out->QueryPinInfo(&info));
    EXPECT_STREQ(L"XForm Out", info.achName);
    info.pFilter->Release();
}

// Each refused type departs from an acceptable one in one respect, so a refusal points at a single
// check: major type, subtype, format type, width or height. QueryAccept reports a refusal as
// S_FALSE, not as an error code.
TEST_F(ColorCnvFilter, InputAcceptsTheSixFormatsAndRefusesOthers)
{
    for (const GUID *sub : {&MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_YV12, &MEDIASUBTYPE_IYUV, &MEDIASUBTYPE_RGB565,
                            &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB32}) {
        CMediaType mt = MakeColorType(*sub, 64, 48);
        EXPECT_EQ(S_OK, in->QueryAccept(&mt));
    }
    CMediaType audio = MakeColorType(MEDIASUBTYPE_YV12, 64, 48);
    audio.SetType(&MEDIATYPE_Audio);
    CMediaType rgb8 = MakeVideoInfoType(MEDIASUBTYPE_RGB8, 64, 48, 8, kFrame);
    CMediaType uyvy = MakeVideoInfoType(MEDIASUBTYPE_UYVY, 64, 48, 16, kFrame);
    CMediaType otherFormat = MakeColorType(MEDIASUBTYPE_YUY2, 64, 48);
    // Only the label of the format block changes; the block itself still holds a valid video
    // header.
    otherFormat.SetFormatType(&FORMAT_WaveFormatEx);
    CMediaType noWidth = MakeColorType(MEDIASUBTYPE_RGB24, 0, 48);
    CMediaType noHeight = MakeColorType(MEDIASUBTYPE_RGB24, 64, 0);
    for (CMediaType *mt : {&audio, &rgb8, &uyvy, &otherFormat, &noWidth, &noHeight})
        EXPECT_EQ(S_FALSE, in->QueryAccept(mt));
}

// The output list is derived from the input type, so the pins are connected first. No pictures are
// passed because the graph is not run.
TEST_F(ColorCnvFilter, OffersRgb24ThenRgb32AndRefusesOtherOutputs)
{
    ASSERT_EQ(S_OK, Connect(MakeColorType(MEDIASUBTYPE_YV12, 176, 144), {}, MEDIASUBTYPE_RGB24));
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(S_OK, out->EnumMediaTypes(types.GetAddressOf()));
    AM_MEDIA_TYPE *offered[3] = {};
    ULONG fetched = 0;
    // Three types are asked for and two exist. The enumerator then answers S_FALSE and reports the
    // number it filled in, which also proves there is no third.
    EXPECT_EQ(S_FALSE, types->Next(3, offered, &fetched));
    ASSERT_EQ(2u, fetched);
    const GUID *subs[2] = {&MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB32};
    // A row of 176 pixels takes 528 or 704 bytes, both multiples of 4, so no padding enters the
    // sizes: 76032 and 101376 bytes.
    const DWORD sizes[2] = {176 * 3 * 144, 176 * 4 * 144};
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(offered[i]->majortype == MEDIATYPE_Video);
        EXPECT_TRUE(offered[i]->subtype == *subs[i]);
        ASSERT_TRUE(offered[i]->formattype == FORMAT_VideoInfo);
        const VIDEOINFOHEADER *vih = reinterpret_cast<const VIDEOINFOHEADER *>(offered[i]->pbFormat);
        EXPECT_EQ(DWORD(BI_RGB), vih->bmiHeader.biCompression);
        EXPECT_EQ(i == 0 ? 24 : 32, vih->bmiHeader.biBitCount);
        EXPECT_EQ(176, vih->bmiHeader.biWidth);
        EXPECT_EQ(144, vih->bmiHeader.biHeight);
        EXPECT_EQ(sizes[i], vih->bmiHeader.biSizeImage);
        EXPECT_EQ(sizes[i], offered[i]->lSampleSize);
        // Frees both the format block and the structure, which the enumerator allocated for the
        // caller.
        DeleteMediaType(offered[i]);
    }

    // The connected output is RGB24; other outputs are refused.
    CMediaType rgb32 = MakeColorType(MEDIASUBTYPE_RGB32, 176, 144);
    CMediaType rgb565 = MakeColorType(MEDIASUBTYPE_RGB565, 176, 144);
    // The subtype says RGB24 but the header says 16 bits, so subtype and depth contradict each
    // other.
    CMediaType wrongDepth = MakeVideoInfoType(MEDIASUBTYPE_RGB24, 176, 144, 16, kFrame);
    CMediaType otherSize = MakeColorType(MEDIASUBTYPE_RGB24, 180, 144);
    CMediaType info2 = MakeColorType(MEDIASUBTYPE_RGB24, 176, 144);
    // The format type alone is changed. Size, depth and subtype would otherwise match the
    // connection.
    info2.SetFormatType(&FORMAT_VideoInfo2);
    // Being connected as RGB24 does not stop the pin from accepting RGB32 of the same size.
    EXPECT_EQ(S_OK, out->QueryAccept(&rgb32));
    for (CMediaType *mt : {&rgb565, &wrongDepth, &otherSize, &info2})
        EXPECT_EQ(S_FALSE, out->QueryAccept(mt));
}

// There is no source in this graph, so the converter has no input size from which to build an
// output type.
TEST_F(ColorCnvFilter, OutputRefusesToConnectBeforeTheInput)
{
    ASSERT_EQ(S_OK, CTestSink::Create(CMediaType(&MEDIATYPE_Video), sink.ReleaseAndGetAddressOf()));
    ASSERT_EQ(S_OK, graph.graph->AddFilter(sink.Get(), L"Sink"));
    EXPECT_TRUE(FAILED(ConnectPins(graph.graph.Get(), filter.Get(), sink.Get())));
}

// One row of the conversion table: an input format and size, and the output subtype the sink asks
// for.
struct ConversionCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // and underscores.
    const char *name;
    const GUID *subtype;
    int width, height;
    const GUID *output;
};

class ColorCnvConversion : public ColorCnvFilter, public ::testing::WithParamInterface<ConversionCase> {};

// Follows two pictures through the whole graph and checks the negotiated type, the times, the
// lengths and the pixels against ExpectedOutput.
TEST_P(ColorCnvConversion, DeliversTheReferencePicturesWithTheOutputType)
{
    const ConversionCase &c = GetParam();
    const int outBits = *c.output == MEDIASUBTYPE_RGB24 ? 24 : 32;
    // Different seeds give different pictures, so delivering the first one twice would be noticed.
    std::vector<std::vector<BYTE>> pictures = {RandomPicture(*c.subtype, c.width, c.height, 1),
                                               RandomPicture(*c.subtype, c.width, c.height, 2)};
    ASSERT_EQ(S_OK, Connect(MakeColorType(*c.subtype, c.width, c.height), pictures, *c.output));

    const SinkMediaType connected = sink->ConnectedType();
    ASSERT_TRUE(connected.subtype == *c.output);
    const VIDEOINFOHEADER *vih = connected.VideoInfo();
    ASSERT_NE(nullptr, vih);
    EXPECT_EQ(c.width, vih->bmiHeader.biWidth);
    EXPECT_EQ(c.height, vih->bmiHeader.biHeight);
    EXPECT_EQ(outBits, vih->bmiHeader.biBitCount);

    std::vector<ReceivedSample> got = Run();
    ASSERT_EQ(pictures.size(), got.size());
    // DIB rows are padded to a multiple of 4 bytes. For 35 pixels at 24 bits, 105 bytes are used
    // of a 108 byte row, and 9 rows make 972 bytes.
    const size_t bytes = DibStride(c.width, outBits) * c.height;
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("picture " + std::to_string(i));
        EXPECT_EQ(REFERENCE_TIME(i) * kFrame, got[i].start);
        ASSERT_EQ(long(bytes), got[i].length);
        const std::vector<BYTE> want = ExpectedOutput(*c.subtype, c.width, c.height, pictures[i], outBits);
        // Checked before the rows are compared, because memcmp below indexes both vectors by the
        // same offsets.
        ASSERT_EQ(want.size(), got[i].data.size());
        // Padding bytes after each row are not the converter's; compare the pixels only.
        const size_t stride = DibStride(c.width, outBits), used = size_t(c.width) * (outBits / 8);
        for (int row = 0; row < c.height; ++row)
            ASSERT_EQ(0, memcmp(&want[row * stride], &got[i].data[row * stride], used)) << "row " << row;
    }
}

// The sizes are chosen for their edge cases. Widths of 33 and 35 force row padding, and an odd
// height exercises formats without shared chroma rows. The planar widths 176 and 180 take
// different converters where the processor has SIMD. An odd planar width has no converter and is
// expected black.
const ConversionCase kConversions[] = {
    {"Yuy2To24", &MEDIASUBTYPE_YUY2, 64, 30, &MEDIASUBTYPE_RGB24},
    {"Yuy2To32", &MEDIASUBTYPE_YUY2, 66, 31, &MEDIASUBTYPE_RGB32},
    {"Yv12SimdWidthTo24", &MEDIASUBTYPE_YV12, 176, 144, &MEDIASUBTYPE_RGB24},
    {"Yv12IntegerWidthTo32", &MEDIASUBTYPE_YV12, 180, 144, &MEDIASUBTYPE_RGB32},
    {"IyuvSimdWidthTo32", &MEDIASUBTYPE_IYUV, 176, 144, &MEDIASUBTYPE_RGB32},
    {"IyuvIntegerWidthTo24", &MEDIASUBTYPE_IYUV, 34, 10, &MEDIASUBTYPE_RGB24},
    {"Yv12OddWidthIsBlack", &MEDIASUBTYPE_YV12, 33, 10, &MEDIASUBTYPE_RGB24},
    {"Rgb565To24", &MEDIASUBTYPE_RGB565, 33, 9, &MEDIASUBTYPE_RGB24},
    {"Rgb565To32", &MEDIASUBTYPE_RGB565, 32, 9, &MEDIASUBTYPE_RGB32},
    {"Rgb24To32", &MEDIASUBTYPE_RGB24, 35, 9, &MEDIASUBTYPE_RGB32},
    {"Rgb32To24", &MEDIASUBTYPE_RGB32, 35, 9, &MEDIASUBTYPE_RGB24},
    {"Rgb24To24", &MEDIASUBTYPE_RGB24, 35, 9, &MEDIASUBTYPE_RGB24},
    {"Rgb32To32", &MEDIASUBTYPE_RGB32, 64, 9, &MEDIASUBTYPE_RGB32},
};

// The lambda names each case after its table row instead of its index, so a failure reads as
// Yuy2To24 rather than 0.
INSTANTIATE_TEST_SUITE_P(Formats, ColorCnvConversion, ::testing::ValuesIn(kConversions),
                         [](const auto &info) { return std::string(info.param.name); });

// A YV12 picture of one value in every plane.
std::vector<BYTE> FlatPlanar(int width, int height, BYTE y, BYTE u, BYTE v)
{
    // For 176 by 144 this is 25344 luma bytes followed by two chroma planes of 6336 bytes each,
    // 38016 in all. Halving rounds down, so the sizes should be even.
    std::vector<BYTE> bits(size_t(width) * height, y);
    bits.insert(bits.end(), size_t(width / 2) * (height / 2), v);  // YV12: V plane first
    bits.insert(bits.end(), size_t(width / 2) * (height / 2), u);
    return bits;
}

// Pins down that the two planar converters do not agree on white, so nobody unifies them by
// accident. Chroma of 128 is neutral, which makes blue, green and red equal and lets one number
// describe all three.
TEST_F(ColorCnvFilter, WhiteIs253ThroughSimdAnd255ThroughTheTables)
{
    struct Case {
        int width;
        BYTE y;
        int want;
    };
    // 176 takes the SSE converter on this processor, 180 the integer one.
    for (const Case &c : {Case{176, 235, 253}, Case{180, 235, 255}, Case{176, 16, 0}, Case{180, 16, 0}}) {
        SCOPED_TRACE(::testing::Message() << "width " << c.width << ", Y " << int(c.y));
        // Each case needs a new connection at another width, so the fixture is rebuilt. The calls
        // stay balanced: the framework's SetUp comes before the first TearDown here, and its own
        // TearDown follows the last SetUp.
        TearDown();
        SetUp();
        ASSERT_EQ(S_OK, Connect(MakeColorType(MEDIASUBTYPE_YV12, c.width, 144), {FlatPlanar(c.width, 144, c.y, 128, 128)},
                                MEDIASUBTYPE_RGB32));
        std::vector<ReceivedSample> got = Run();
        ASSERT_EQ(1u, got.size());
        const int fourth = c.width == 176 ? c.want : 0;  // SIMD repeats green, the tables write 0
        // Steps one pixel at a time through the bytes in memory order: blue, green, red and the
        // fourth byte.
        for (size_t i = 0; i < got[0].data.size(); i += 4) {
            ASSERT_EQ(c.want, got[0].data[i]) << i;
            ASSERT_EQ(c.want, got[0].data[i + 1]) << i;
            ASSERT_EQ(c.want, got[0].data[i + 2]) << i;
            ASSERT_EQ(fourth, got[0].data[i + 3]) << i;
        }
    }
}

// Grey levels that differ by row make the vertical order visible: a missing flip would put the
// darkest row first in memory instead of the brightest.
TEST_F(ColorCnvFilter, Yuy2FirstRowInMemoryIsTheSourcesLastAndAlphaIs255)
{
    // Source rows of one grey level each: row r has Y = 40 + 20 r, neutral chroma.
    const int width = 16, height = 6;
    std::vector<BYTE> picture;
    for (int r = 0; r < height; ++r)
        for (int i = 0; i < width / 2; ++i) {
            const BYTE y = BYTE(40 + 20 * r);
            // One YUY2 group covers two pixels: luma, U, luma, V. Hence half as many groups as
            // pixels.
            picture.insert(picture.end(), {y, 128, y, 128});
        }
    ASSERT_EQ(S_OK, Connect(MakeColorType(MEDIASUBTYPE_YUY2, width, height), {picture}, MEDIASUBTYPE_RGB32));
    std::vector<ReceivedSample> got = Run();
    ASSERT_EQ(1u, got.size());
    for (int memRow = 0; memRow < height; ++memRow) {
        // The output has a positive height, so its memory starts with the bottom row. Memory row 0
        // is compared with source row 5, memory row 5 with source row 0.
        const int sourceRow = height - 1 - memRow;
        // Luma is scaled in fixed point, with 8192 added to round. Source row 5 has Y = 140: 19077
        // * 124 + 8192 = 2373740, and divided by 16384 that is 144. Source row 0 has Y = 40 and
        // gives 28.
        const int grey = Clamp255(FloorDiv(19077LL * (40 + 20 * sourceRow - 16) + 8192, 16384));
        for (int x = 0; x < width; ++x) {
            const BYTE *p = &got[0].data[size_t(memRow) * width * 4 + size_t(x) * 4];
            ASSERT_EQ(grey, p[0]) << memRow << "," << x;
            ASSERT_EQ(grey, p[1]) << memRow << "," << x;
            ASSERT_EQ(grey, p[2]) << memRow << "," << x;
            ASSERT_EQ(255, p[3]) << memRow << "," << x;
        }
    }
}

// Compares the two outputs with each other and not with the reference, so it holds whichever
// planar converter the processor gets.
TEST_F(ColorCnvFilter, IyuvAndYv12OfTheSameContentGiveTheSameOutput)
{
    const int width = 64, height = 16;
    const std::vector<BYTE> yv12 = RandomPicture(MEDIASUBTYPE_YV12, width, height, 9);
    // The same content as IYUV: the two chroma planes swapped.
    const size_t luma = size_t(width) * height, chroma = luma / 4;
    std::vector<BYTE> iyuv(yv12.begin(), yv12.begin() + luma);
    // The last plane of YV12, U, goes in first, and V follows it.
    iyuv.insert(iyuv.end(), yv12.begin() + luma + chroma, yv12.end());
    iyuv.insert(iyuv.end(), yv12.begin() + luma, yv12.begin() + luma + chroma);

    std::vector<BYTE> outputs[2];
    const GUID *subs[2] = {&MEDIASUBTYPE_YV12, &MEDIASUBTYPE_IYUV};
    for (int k = 0; k < 2; ++k) {
        TearDown();
        SetUp();
        ASSERT_EQ(S_OK, Connect(MakeColorType(*subs[k], width, height), {k == 0 ? yv12 : iyuv}, MEDIASUBTYPE_RGB24));
        std::vector<ReceivedSample> got = Run();
        ASSERT_EQ(1u, got.size());
        outputs[k] = got[0].data;
    }
    // Two empty outputs would also compare equal, so emptiness is ruled out first.
    EXPECT_FALSE(outputs[0].empty());
    EXPECT_TRUE(outputs[0] == outputs[1]);
}

// A sample with fewer bytes than its type calls for must not be converted, and must not stop the
// stream either: the whole picture after it still arrives.
TEST_F(ColorCnvFilter, ShortInputPictureIsSkippedNotRead)
{
    const int width = 32, height = 8;
    std::vector<BYTE> whole = RandomPicture(MEDIASUBTYPE_RGB24, width, height, 3);
    // The whole picture is 32 * 3 * 8 = 768 bytes, so this one carries 384.
    std::vector<BYTE> cut(whole.begin(), whole.begin() + whole.size() / 2);
    ASSERT_EQ(S_OK, Connect(MakeColorType(MEDIASUBTYPE_RGB24, width, height), {cut, whole}, MEDIASUBTYPE_RGB32));
    std::vector<ReceivedSample> got = Run();
    ASSERT_EQ(1u, got.size());
    // The start time identifies the survivor as the second picture. The gap left by the first is
    // marked on it as a discontinuity.
    EXPECT_EQ(kFrame, got[0].start);
    EXPECT_TRUE(got[0].discontinuity);
    EXPECT_TRUE(got[0].data == ExpectedOutput(MEDIASUBTYPE_RGB24, width, height, whole, 32));
}

// The sink here keeps its samples instead of returning them, so the converter can go on only if
// its output allocator has more than one buffer.
TEST_F(ColorCnvFilter, ADownstreamThatHoldsPicturesGetsABufferForEach)
{
    const int width = 32, height = 8;
    std::vector<TestFrame> frames;
    for (int i = 0; i < 3; ++i) {
        TestFrame f;
        f.start = i * kFrame;
        f.stop = f.start + kFrame;
        f.data = RandomPicture(MEDIASUBTYPE_RGB24, width, height, unsigned(20 + i));
        frames.push_back(f);
    }
    source.Attach(CTestSource::Create(MakeColorType(MEDIASUBTYPE_RGB24, width, height), frames, 3 * kFrame));
    ComPtr<CHoldingSink> holder;
    holder.Attach(CHoldingSink::Create(4));
    ASSERT_EQ(S_OK, graph.graph->AddFilter(source.Get(), L"Source"));
    ASSERT_EQ(S_OK, graph.graph->AddFilter(holder.Get(), L"Holding sink"));
    ASSERT_EQ(S_OK, ConnectPins(graph.graph.Get(), source.Get(), filter.Get()));
    ASSERT_EQ(S_OK, ConnectPins(graph.graph.Get(), filter.Get(), holder.Get()));
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    // With one buffer the second picture would wait for the first forever.
    ASSERT_TRUE(source->WaitPlayed(10000)) << "the converter stalled while the sink held its pictures";
    auto held = holder->Pin().Arrivals();
    ASSERT_EQ(3u, held.size());
    for (size_t i = 0; i < held.size(); ++i) {
        SCOPED_TRACE(i);
        // Each sample is compared with those before it. A repeated pointer would mean one buffer
        // was handed out twice while still in use.
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(held[j].sample, held[i].sample);
        BYTE *p = nullptr;
        held[i].sample->GetPointer(&p);
        // The live buffer is compared with the bytes recorded for that arrival, which shows
        // whether a later conversion wrote into it.
        EXPECT_EQ(0, memcmp(p, held[i].data.data(), held[i].data.size())) << "changed after delivery";
        // RGB24 is expected because the converter offers it first. At 32 pixels a row is 96 bytes
        // without padding, so whole buffers can be compared.
        std::vector<BYTE> want = ExpectedOutput(MEDIASUBTYPE_RGB24, width, height, frames[i].data, 24);
        EXPECT_TRUE(held[i].data == want);
    }
    // The buffers go back to their allocator before the graph stops, since an allocator cannot
    // free its memory while samples are outstanding.
    holder->Pin().ReleaseAll();
    graph.control->Stop();
}

// Samples of a given size from Wine's memory allocator, for calling Transform directly.
class CSamplePool {
public:
    bool Create(long bytes, long count)
    {
        if (FAILED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                    reinterpret_cast<void **>(m_alloc.GetAddressOf()))))
            return false;
        // The fields are buffer count, size, alignment and prefix. An alignment of 1 allows odd
        // sizes, such as a buffer one byte short of a picture. GetBuffer fails until Commit has
        // allocated the memory.
        ALLOCATOR_PROPERTIES want = {count, bytes, 1, 0}, got = {};
        return SUCCEEDED(m_alloc->SetProperties(&want, &got)) && SUCCEEDED(m_alloc->Commit());
    }
    // GetBuffer waits while no sample is free. With a count of 1, a second Get while the first
    // sample is held would not return.
    ComPtr<IMediaSample> Get(BYTE fill, long length)
    {
        ComPtr<IMediaSample> sample;
        if (FAILED(m_alloc->GetBuffer(sample.GetAddressOf(), nullptr, nullptr, 0)))
            return nullptr;
        BYTE *p = nullptr;
        sample->GetPointer(&p);
        // Fills the whole buffer and not just the stated length, so bytes beyond the data have a
        // known value too.
        memset(p, fill, size_t(sample->GetSize()));
        sample->SetActualDataLength(length);
        return sample;
    }
    ~CSamplePool()
    {
        if (m_alloc)
            m_alloc->Decommit();
    }

private:
    ComPtr<IMemAllocator> m_alloc;
};

// The connected filter made directly, so Transform can be handed buffers that are not clean.
struct DirectFilter {
    TestGraph graph;
    ComPtr<IBaseFilter> filter;
    // Borrowed: the references are held by filter and the graph, so this pointer is good only as
    // long as one of them is.
    CColorCnv *raw = nullptr;
    ComPtr<CTestSource> source;
    ComPtr<CTestSink> sink;

    HRESULT Connect(const GUID &subtype, int width, int height, const GUID &output)
    {
        HRESULT hr = S_OK;
        // The object is made without a reference of its own. The query below takes the first one,
        // and from then on filter keeps the object alive.
        raw = static_cast<CColorCnv *>(CColorCnv::CreateInstance(nullptr, &hr));
        if (!raw)
            return hr;
        hr = raw->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void **>(filter.GetAddressOf()));
        if (SUCCEEDED(hr))
            hr = graph.Create(CLSID_FilterGraph);
        // No frames are given because the graph is not run. The connection only settles the media
        // types that Transform relies on.
        source.Attach(CTestSource::Create(MakeColorType(subtype, width, height), {}, kFrame));
        CMediaType accept(&MEDIATYPE_Video);
        accept.SetSubtype(&output);
        CTestSink::Create(accept, sink.ReleaseAndGetAddressOf());
        // The casts give all pairs one type, which the braced list needs. Once a step has failed,
        // the remaining filters are not added.
        for (auto add : {std::make_pair(filter.Get(), L"Color"), std::make_pair(static_cast<IBaseFilter *>(source.Get()), L"Source"),
                         std::make_pair(static_cast<IBaseFilter *>(sink.Get()), L"Sink")})
            if (SUCCEEDED(hr))
                hr = graph.graph->AddFilter(add.first, add.second);
        if (SUCCEEDED(hr))
            hr = ConnectPins(graph.graph.Get(), source.Get(), filter.Get());
        if (SUCCEEDED(hr))
            hr = ConnectPins(graph.graph.Get(), filter.Get(), sink.Get());
        return hr;
    }
};

// The output buffer is dirtied beforehand, which a fresh buffer in a graph would not show: a
// Transform that merely returned S_OK would leave 0xCD bytes in place of black.
TEST(ColorCnvTransform, PicturesWithoutAConverterAreDeliveredBlackNotStale)
{
    // Declared first and so destroyed last, after the COM pointers declared below it.
    CComScope com;
    struct Case {
        const char *name;
        const GUID *subtype;
        int width, height;
    };
    const Case cases[] = {{"YV12 odd width", &MEDIASUBTYPE_YV12, 33, 10},
                          {"IYUV odd height", &MEDIASUBTYPE_IYUV, 32, 9},
                          {"YUY2 odd width", &MEDIASUBTYPE_YUY2, 33, 10}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DirectFilter d;
        ASSERT_EQ(S_OK, d.Connect(*c.subtype, c.width, c.height, MEDIASUBTYPE_RGB32));
        const long outBytes = long(DibStride(c.width, 32)) * c.height;
        CSamplePool ins, outs;
        // The buffer is 64 bytes larger than the picture, while the data length set below is
        // exact: 490 bytes for YV12 at 33 by 10.
        ASSERT_TRUE(ins.Create(long(ColorImageBytes(*c.subtype, c.width, c.height)) + 64, 1));
        ASSERT_TRUE(outs.Create(outBytes, 1));
        // Filled with 200, so the black output cannot come from black input.
        ComPtr<IMediaSample> in = ins.Get(200, long(ColorImageBytes(*c.subtype, c.width, c.height)));
        ComPtr<IMediaSample> out = outs.Get(0xCD, 0);  // what an earlier picture left behind
        ASSERT_EQ(S_OK, d.raw->Transform(in.Get(), out.Get()));
        ASSERT_EQ(outBytes, out->GetActualDataLength());
        BYTE *p = nullptr;
        out->GetPointer(&p);
        // All bytes are compared, the fourth of each pixel included: 33 * 4 * 10 = 1320 zeros in
        // the first case.
        EXPECT_EQ(std::vector<BYTE>(size_t(outBytes), 0), std::vector<BYTE>(p, p + outBytes));
        d.graph.Reset();
    }
}

// The input sample is complete, so the only thing wrong is the output buffer: 4095 bytes where 64
// * 4 * 16 = 4096 are needed.
TEST(ColorCnvTransform, OutputBufferSmallerThanThePictureIsRefused)
{
    CComScope com;
    DirectFilter d;
    ASSERT_EQ(S_OK, d.Connect(MEDIASUBTYPE_RGB24, 64, 16, MEDIASUBTYPE_RGB32));
    CSamplePool ins, outs;
    ASSERT_TRUE(ins.Create(64 * 3 * 16, 1));
    ASSERT_TRUE(outs.Create(64 * 4 * 16 - 1, 1));
    ComPtr<IMediaSample> in = ins.Get(7, 64 * 3 * 16);
    ComPtr<IMediaSample> out = outs.Get(0xCD, 0);
    EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, d.raw->Transform(in.Get(), out.Get()));
    d.graph.Reset();
}

// The filter made directly, so its processor record can be replaced: every variant the
// machine has, through the same graph.
TEST(ColorCnvVariants, EveryProcessorRecordGivesItsVariantsPicture)
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    kv::colorcnv::CpuFeatures none, mmx, sse;
    mmx.mmx = true;
    // The SSE record has MMX set as well, so it describes a processor that has both.
    sse.mmx = sse.sse = true;
    const GUID *subs[] = {&MEDIASUBTYPE_YV12, &MEDIASUBTYPE_YUY2};
    for (const kv::colorcnv::CpuFeatures &cpu : {none, mmx, sse})
        for (const GUID *sub : subs) {
            const int width = 176, height = 16;
            SCOPED_TRACE(::testing::Message() << "mmx " << cpu.mmx << " sse " << cpu.sse << (sub == subs[0] ? " YV12" : " YUY2"));
            HRESULT hr = S_OK;
            CColorCnv *raw = static_cast<CColorCnv *>(CColorCnv::CreateInstance(nullptr, &hr));
            ASSERT_TRUE(raw);
            // Replaced before the filter is connected or run, so the whole conversion happens
            // under this record.
            raw->SetCpuFeatures(cpu);
            ComPtr<IBaseFilter> filter;
            ASSERT_EQ(S_OK, raw->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void **>(filter.GetAddressOf())));
            TestGraph graph;
            ASSERT_TRUE(SUCCEEDED(graph.Create(CLSID_FilterGraph)));
            const std::vector<BYTE> picture = RandomPicture(*sub, width, height, 5);
            TestFrame frame;
            frame.stop = kFrame;
            frame.data = picture;
            ComPtr<CTestSource> source;
            source.Attach(CTestSource::Create(MakeColorType(*sub, width, height), {frame}, kFrame));
            CMediaType accept(&MEDIATYPE_Video);
            accept.SetSubtype(&MEDIASUBTYPE_RGB24);
            ComPtr<CTestSink> sink;
            ASSERT_EQ(S_OK, CTestSink::Create(accept, sink.ReleaseAndGetAddressOf()));
            sink->KeepData(true);
            ASSERT_EQ(S_OK, graph.graph->AddFilter(filter.Get(), L"Color"));
            ASSERT_EQ(S_OK, graph.graph->AddFilter(source.Get(), L"Source"));
            ASSERT_EQ(S_OK, graph.graph->AddFilter(sink.Get(), L"Sink"));
            ASSERT_EQ(S_OK, ConnectPins(graph.graph.Get(), source.Get(), filter.Get()));
            ASSERT_EQ(S_OK, ConnectPins(graph.graph.Get(), filter.Get(), sink.Get()));
            ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
            ASSERT_TRUE(WaitForEventCode(graph.events.Get(), EC_COMPLETE, 20000));
            graph.control->Stop();
            std::vector<ReceivedSample> got = sink->Samples();
            ASSERT_EQ(1u, got.size());

            // The planar picture by the variant's formula; YUY2 is the same on every record.
            std::vector<BYTE> want(DibStride(width, 24) * height);
            // ExpectedOutput cannot serve for YV12 here. It asks for the features of the real
            // processor, while this filter works from the replaced record.
            if (sub == subs[0]) {
                // The MMX and SSE records share one formula, so having MMX is enough to choose it.
                const bool simd = cpu.mmx;
                const size_t luma = size_t(width) * height;
                for (int row = 0; row < height; ++row)
                    for (int x = 0; x < width; ++x) {
                        // Each chroma value covers a block of 2 by 2 pixels. Row 3, x 5 gives 1 *
                        // 88 + 2 = 90.
                        const size_t c = size_t(row / 2) * (width / 2) + x / 2;
                        // YV12 keeps V directly after the luma at 2816 and U at 3520, which is
                        // luma * 5 / 4.
                        const int y = picture[size_t(row) * width + x], u = picture[luma * 5 / 4 + c], v = picture[luma + c];
                        const Bgr px = simd ? SixBitPixel(y, u, v) : IntegerPixel(y, u, v);
                        // The source's top row goes to the last row in memory, at 15 * 528 = 7920.
                        // Using width * 3 as the row size works because 528 needs no padding.
                        BYTE *p = &want[size_t(height - 1 - row) * width * 3 + size_t(x) * 3];
                        p[0] = BYTE(px.b);
                        p[1] = BYTE(px.g);
                        p[2] = BYTE(px.r);
                    }
            } else {
                want = ExpectedOutput(*sub, width, height, picture, 24);
            }
            EXPECT_TRUE(got[0].data == want);
            // The graph lets go of the filters here, and the other pointers end with the loop
            // body, all before CoUninitialize.
            graph.Reset();
        }
    CoUninitialize();
}

}  // namespace
