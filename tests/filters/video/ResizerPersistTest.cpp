// The resizer's settings through IPersistStream on an HGLOBAL stream: the 92-byte layout
// (24-byte version field, then the 68-byte record), a round trip of every value, broken
// streams refused without touching the settings, and the property page it names.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <ocidl.h>
#include <wrl/client.h>

#include <cstring>
#include <functional>
#include <vector>

#include "tests/filters/video/ResizerTestKit.h"

using Microsoft::WRL::ComPtr;
using namespace kvtest;

namespace {

// Eleven digits and a space as two-byte characters make 12 * 2 = 24 bytes, so this is also the
// offset of the record in the stream.
const size_t kVersionBytes = 24;

// Gives each test a fresh resizer held through three interfaces of one object, so what config sets
// is what persist saves.
class ResizerPersist : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        MakeFilter(&filter, &config, &persist);
    }
    void TearDown() override
    {
        // The members outlive TearDown, so the interfaces are let go here by hand, while COM is
        // still initialised.
        persist.Reset();
        config.Reset();
        filter.Reset();
        CoUninitialize();
    }

    // Hands its results back through pointers because the ASSERT macros need a void function. A
    // failure is fatal, so when SetUp makes the call the test body is not run.
    static void MakeFilter(ComPtr<IBaseFilter> *f, ComPtr<IIPPVideoResizeConfig> *c, ComPtr<IPersistStream> *p)
    {
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_IPPVideoResize, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         reinterpret_cast<void **>(f->GetAddressOf())))
            << "is Vistrel.ax registered?";
        ASSERT_EQ(S_OK, f->As(c));
        ASSERT_EQ(S_OK, f->As(p));
    }

    static ResizeSettings Params(IIPPVideoResizeConfig *c)
    {
        ResizeSettings s;
        // The fill makes a field that GetParams leaves unwritten show up as 0xAB bytes instead of
        // a plausible zero.
        memset(&s, 0xAB, sizeof(s));
        EXPECT_EQ(S_OK, c->GetParams(&s));
        return s;
    }

    // A stream holding exactly these bytes, positioned at its start.
    static ComPtr<IStream> StreamOf(const std::vector<BYTE> &bytes)
    {
        ComPtr<IStream> stream;
        EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, stream.GetAddressOf()));
        ULONG written = 0;
        if (!bytes.empty()) {
            EXPECT_EQ(S_OK, stream->Write(bytes.data(), ULONG(bytes.size()), &written));
        }
        // Write leaves the position behind the last byte; without going back, Load would find
        // nothing to read.
        LARGE_INTEGER zero = {};
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        return stream;
    }

    static std::vector<BYTE> BytesOf(IStream *stream)
    {
        LARGE_INTEGER zero = {};
        ULARGE_INTEGER end = {};
        // Seeking zero bytes from the end reports the stream's size, wherever Save left the
        // position.
        EXPECT_EQ(S_OK, stream->Seek(zero, STREAM_SEEK_END, &end));
        std::vector<BYTE> bytes(size_t(end.QuadPart));
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        ULONG read = 0;
        if (!bytes.empty()) {
            EXPECT_EQ(S_OK, stream->Read(bytes.data(), ULONG(bytes.size()), &read));
        }
        return bytes;
    }

    // The stream a resizer with these settings saves.
    std::vector<BYTE> Saved(const ResizeSettings &s)
    {
        EXPECT_EQ(S_OK, ApplySettings(config.Get(), s));
        ComPtr<IStream> stream = StreamOf({});
        EXPECT_EQ(S_OK, persist->Save(stream.Get(), TRUE));
        return BytesOf(stream.Get());
    }

    ComPtr<IBaseFilter> filter;
    ComPtr<IIPPVideoResizeConfig> config;
    ComPtr<IPersistStream> persist;
};

TEST_F(ResizerPersist, SavesTheVersionFieldAndTheRecordInNinetyTwoBytes)
{
    const ResizeSettings s = DistinctSettings();
    std::vector<BYTE> bytes = Saved(s);
    ASSERT_EQ(92u, bytes.size());
    const WCHAR version[] = L"00000000000 ";
    EXPECT_EQ(0, memcmp(bytes.data(), version, kVersionBytes));
    EXPECT_EQ(0, memcmp(bytes.data() + kVersionBytes, &s, sizeof(s)));
    // Little-endian values in their places: width at value 1, the frame time at value 15.
    EXPECT_EQ(0x60, bytes[kVersionBytes + 4]);
    // The width 352 is 0x160, so byte 28 holds 0x60 and byte 29 holds 0x01. The frame time starts
    // at byte 24 + 15 * 4 = 84.
    EXPECT_EQ(0x01, bytes[kVersionBytes + 5]);
    EXPECT_EQ(333667u, uint32_t(bytes[84]) | uint32_t(bytes[85]) << 8 | uint32_t(bytes[86]) << 16 |
                           uint32_t(bytes[87]) << 24);

    ULARGE_INTEGER max = {};
    ASSERT_EQ(S_OK, persist->GetSizeMax(&max));
    EXPECT_EQ(92u, max.QuadPart);
}

TEST_F(ResizerPersist, LoadingRestoresEveryValue)
{
    const ResizeSettings s = DistinctSettings();
    std::vector<BYTE> bytes = Saved(s);

    ComPtr<IBaseFilter> other;
    ComPtr<IIPPVideoResizeConfig> otherConfig;
    ComPtr<IPersistStream> otherPersist;
    // A second filter starts from its own defaults, so the values compared below can only have
    // come from the stream.
    MakeFilter(&other, &otherConfig, &otherPersist);
    ComPtr<IStream> stream = StreamOf(bytes);
    ASSERT_EQ(S_OK, otherPersist->Load(stream.Get()));
    ResizeSettings got = Params(otherConfig.Get());
    // This also covers the three bytes behind offerClock, which DistinctSettings fills with 0x11,
    // 0x22 and 0x33.
    EXPECT_EQ(0, memcmp(&s, &got, sizeof(s)));

    // The bytes behind a byte value are not taken from the stream.
    bytes[kVersionBytes + 2] = 0x7F;
    ASSERT_EQ(S_OK, otherPersist->Load(StreamOf(bytes).Get()));
    got = Params(otherConfig.Get());
    // Byte 2 of the record follows keepAspect and letterBox and lands in reserved0; the 0x7F put
    // there must read back as 0.
    EXPECT_EQ(0, got.reserved0[0]);
    EXPECT_EQ(0, memcmp(&s, &got, sizeof(s)));
}

// One way to damage a stream: spoil edits a copy of a good one in place, so a case carries just
// its own defect.
struct BrokenStream {
    const char *name;
    std::function<void(std::vector<BYTE> &)> spoil;
};

// The index counts 32-bit values from the start of the record, 0 to 16: gamma, at 14, lies at byte
// 24 + 56 = 80.
void SetValue(std::vector<BYTE> &bytes, int index, int32_t value)
{
    memcpy(&bytes[kVersionBytes + size_t(index) * 4], &value, sizeof(value));
}

TEST_F(ResizerPersist, BrokenStreamsAreRefusedAndChangeNothing)
{
    // The short record keeps 24 + 40 = 64 bytes, ten of the 17 values; byte 10 is the low half of
    // the version field's sixth character.
    const BrokenStream cases[] = {
        {"empty", [](std::vector<BYTE> &b) { b.clear(); }},
        {"record cut short", [](std::vector<BYTE> &b) { b.resize(kVersionBytes + 40); }},
        {"version field that is no number", [](std::vector<BYTE> &b) { b[10] = 'x'; }},
        {"interpolation 9 (past the table)", [](std::vector<BYTE> &b) { SetValue(b, 8, 9); }},
        {"interpolation -1", [](std::vector<BYTE> &b) { SetValue(b, 8, -1); }},
        {"width 322", [](std::vector<BYTE> &b) { SetValue(b, 1, 322); }},
        {"negative height", [](std::vector<BYTE> &b) { SetValue(b, 2, -240); }},
        {"huge width", [](std::vector<BYTE> &b) { SetValue(b, 1, 0x40000000); }},
        {"negative crop margin", [](std::vector<BYTE> &b) { SetValue(b, 4, -16); }},
        {"gamma 300", [](std::vector<BYTE> &b) { SetValue(b, 14, 300); }},
    };
    const std::vector<BYTE> good = Saved(DistinctSettings());
    const ResizeSettings before = DefaultResizeSettings();
    for (const BrokenStream &c : cases) {
        SCOPED_TRACE(c.name);
        // The defaults differ from the good stream, for one in width 320 against 352, so a record
        // applied in part before the error would be seen.
        ASSERT_EQ(S_OK, ApplySettings(config.Get(), before));
        std::vector<BYTE> bytes = good;
        c.spoil(bytes);
        EXPECT_TRUE(FAILED(persist->Load(StreamOf(bytes).Get())));
        ResizeSettings got = Params(config.Get());
        EXPECT_EQ(0, memcmp(&before, &got, sizeof(got)));
    }
}

TEST_F(ResizerPersist, NamesItsClassAndItsPropertyPage)
{
    CLSID clsid = {};
    ASSERT_EQ(S_OK, persist->GetClassID(&clsid));
    EXPECT_TRUE(clsid == CLSID_IPPVideoResize);
    ComPtr<IPersist> persistOnly;
    ASSERT_EQ(S_OK, filter.As(&persistOnly));
    ASSERT_EQ(S_OK, persistOnly->GetClassID(&clsid));
    EXPECT_TRUE(clsid == CLSID_IPPVideoResize);

    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(S_OK, filter.As(&pages));
    EXPECT_EQ(E_POINTER, pages->GetPages(nullptr));
    CAUUID list = {};
    ASSERT_EQ(S_OK, pages->GetPages(&list));
    ASSERT_EQ(1u, list.cElems);
    EXPECT_TRUE(list.pElems[0] == CLSID_IPPVideoResizePage);
    // GetPages allocates the array with the COM task allocator, and the caller has to free it.
    CoTaskMemFree(list.pElems);
}

}  // namespace
