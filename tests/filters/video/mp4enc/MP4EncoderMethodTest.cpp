// The encoder's own overrides called directly on a filter made in this program: the answers
// to null, early and out-of-range arguments, and the offered type and buffer once connected.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include "filters/video/mp4enc/MP4Encoder.h"
#include "tests/filters/video/mp4enc/Mp4EncoderFixture.h"

using Microsoft::WRL::ComPtr;
using namespace kvtest;

namespace {

// Makes the encoder from the code linked into the test program, so its C++ overrides can be called
// directly, and puts it into the graph in place of the registered one. The fixture's connection
// helpers then work on this object.
class EncoderMethods : public EncoderGraphTest {
protected:
    void SetUp() override
    {
        EncoderGraphTest::SetUp();
        HRESULT hr = S_OK;
        CUnknown *object = CMP4Encoder::CreateInstance(nullptr, &hr);
        ASSERT_TRUE(object);
        // A new object of the DirectShow base classes starts with a reference count of 0. This
        // query takes the first reference, which `local` then owns.
        ASSERT_EQ(S_OK, object->NonDelegatingQueryInterface(IID_IBaseFilter,
                                                           reinterpret_cast<void **>(local.GetAddressOf())));
        // A plain pointer without a reference: it is valid as long as `local` or the graph holds
        // the filter.
        filter = static_cast<CMP4Encoder *>(object);
        // The graph's encoder is replaced by this one.
        ASSERT_EQ(S_OK, g->graph->RemoveFilter(g->encoder.Get()));
        g->encoder = local;
        // The configuration pointer has to move as well, or settings would go to the encoder just
        // removed from the graph.
        ASSERT_EQ(S_OK, local.As(&g->config));
        ASSERT_EQ(S_OK, g->graph->AddFilter(local.Get(), L"Video Encoder"));
        // Create named the registered encoder as the sink's peer, so the new one must be named in
        // its place before the two are connected.
        g->sink->RequirePeer(local.Get());
    }
    // TearDown calls this before it drops the graph and closes the apartment, so `local` does not
    // outlive COM. The raw pointer is cleared first because it owns nothing.
    void ReleaseFilters() override
    {
        filter = nullptr;
        local.Reset();
    }

    ComPtr<IBaseFilter> local;
    CMP4Encoder *filter = nullptr;
};

// Returns null when creation fails, as the result code is not passed on; callers assert on the
// pointer.
ComPtr<IMemAllocator> MemoryAllocator()
{
    ComPtr<IMemAllocator> allocator;
    CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                     reinterpret_cast<void **>(allocator.GetAddressOf()));
    return allocator;
}

// Runs in two phases around ConnectInput, because the same calls answer differently before and
// after the input has a type.
TEST_F(EncoderMethods, ArgumentsAndStateAreCheckedBeforeUse)
{
    CMediaType rgb24 = MakeVideoInfoType(MEDIASUBTYPE_RGB24, 320, 240, 24, kFrame25);
    CMediaType xvid = MakeMpeg4Type("XVID", 320, 240);
    CMediaType type;
    ALLOCATOR_PROPERTIES props = {};
    ComPtr<IMemAllocator> allocator = MemoryAllocator();
    ASSERT_TRUE(allocator);

    EXPECT_EQ(E_POINTER, filter->CheckInputType(nullptr));
    EXPECT_EQ(E_POINTER, filter->CheckTransform(nullptr, &xvid));
    EXPECT_EQ(E_POINTER, filter->CheckTransform(&rgb24, nullptr));
    EXPECT_EQ(S_OK, filter->CheckTransform(&rgb24, &xvid));
    // Before the input connects there is nothing to offer or size.
    EXPECT_EQ(E_UNEXPECTED, filter->GetMediaType(0, &type));
    EXPECT_EQ(E_UNEXPECTED, filter->DecideBufferSize(allocator.Get(), &props));
    // Still unconnected here, yet null arguments give E_POINTER and not E_UNEXPECTED: the argument
    // check comes before the state check.
    EXPECT_EQ(E_POINTER, filter->DecideBufferSize(nullptr, &props));
    EXPECT_EQ(E_POINTER, filter->DecideBufferSize(allocator.Get(), nullptr));

    ASSERT_EQ(S_OK, g->ConnectInput(rgb24, PatternFrames(320, 240, 1, kFrame25)));
    EXPECT_EQ(E_INVALIDARG, filter->GetMediaType(-1, &type));
    // An index past the end is no error but the success code that ends an enumeration, while a
    // negative index is an error.
    EXPECT_EQ(VFW_S_NO_MORE_ITEMS, filter->GetMediaType(1, &type));
    EXPECT_EQ(E_POINTER, filter->GetMediaType(0, nullptr));
    ASSERT_EQ(S_OK, filter->GetMediaType(0, &type));
    EXPECT_TRUE(type.majortype == MEDIATYPE_Video);
    EXPECT_TRUE(type.subtype == FourCCSubtypeOf("XVID"));
    EXPECT_TRUE(type.IsFixedSize());
    EXPECT_EQ(230400u, type.GetSampleSize());
    ASSERT_EQ(sizeof(VIDEOINFOHEADER), type.FormatLength());
    const VIDEOINFOHEADER *vih = reinterpret_cast<const VIDEOINFOHEADER *>(type.Format());
    EXPECT_EQ(0x44495658u, vih->bmiHeader.biCompression);
    EXPECT_EQ(DWORD(kv::kMp4DefaultBitrate), vih->dwBitRate);

    // One buffer for the largest frame the encoder can write.
    props = {};
    ASSERT_EQ(S_OK, filter->DecideBufferSize(allocator.Get(), &props));
    ALLOCATOR_PROPERTIES actual = {};
    // Reads the values from the allocator itself, which shows that the method applied its choice
    // and did not just fill in the request.
    ASSERT_EQ(S_OK, allocator->GetProperties(&actual));
    // The request started with zero buffers, so the count of 1 was supplied by the method.
    EXPECT_EQ(1, actual.cBuffers);
    EXPECT_EQ(long(kv::Mp4MaxFrameBytes(320, 240)), actual.cbBuffer);
}

TEST_F(EncoderMethods, InputOfVariableSizeSamplesGetsAtLeast100KiBBuffers)
{
    CMediaType variable = MakeVideoInfoType(MEDIASUBTYPE_RGB24, 16, 16, 24, kFrame25);
    // Sets the sample size to 0, so the type no longer states how large a picture is, although the
    // format block still says 16x16.
    variable.SetVariableSize();
    ASSERT_EQ(S_OK, g->ConnectInput(variable, PatternFrames(16, 16, 1, kFrame25)));
    ComPtr<IMemAllocator> allocator = MemoryAllocator();
    ASSERT_TRUE(allocator);
    ALLOCATOR_PROPERTIES props = {};
    ASSERT_EQ(S_OK, filter->DecideBufferSize(allocator.Get(), &props));
    ALLOCATOR_PROPERTIES actual = {};
    ASSERT_EQ(S_OK, allocator->GetProperties(&actual));
    // 100 x 1024 bytes. The bound for a 16x16 picture is 1536 + 4096 = 5632, so here the minimum
    // decides the size.
    EXPECT_EQ(102400, actual.cbBuffer);
}

}  // namespace
