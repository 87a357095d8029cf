// Pin and filter behaviour of the base classes: names, connection rules, type agreement,
// allocator negotiation, stream state checks and events passed to the graph unchanged.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <cstdio>

#include "tests/platform/dshow/DShowTestKit.h"
#include "tests/platform/dshow/TestInvert.h"

using Microsoft::WRL::ComPtr;
using namespace kvtest;

namespace {

// In units of 100 nanoseconds: 400000 is 40 ms, or 25 frames a second.
const REFERENCE_TIME kFrame = 400000;

// Each test starts with a graph that holds the invert filter and a video sink, both unconnected.
// The source is added by the test, since its type and frames differ, and most tests then connect
// source, invert and sink in that order.
class Pins : public ::testing::Test, protected TestGraph {
protected:
    void SetUp() override
    {
        SetLogSink([](const char *line) { fputs(line, stderr); });
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(S_OK, Create(CLSID_FilterGraphNoThread));
        // Create already returns one reference, so Attach takes it over; a plain assignment would
        // add a second one that nobody releases.
        invert.Attach(CTestInvert::Create());
        ASSERT_EQ(S_OK, CTestSink::Create(CMediaType(&MEDIATYPE_Video), sink.ReleaseAndGetAddressOf()));
        ASSERT_EQ(S_OK, graph->AddFilter(invert.Get(), L"Invert"));
        ASSERT_EQ(S_OK, graph->AddFilter(sink.Get(), L"Sink"));
    }
    void TearDown() override
    {
        // The graph goes first, then the filters, and COM is closed last because no interface may
        // be released after CoUninitialize.
        TestGraph::Reset();
        source.Reset();
        sink.Reset();
        invert.Reset();
        CoUninitialize();
    }

    // Without given frames the source plays three of 16 by 8 pixels. The duration stays three
    // frames even when a test passes its own list.
    void AddSource(const GUID &subtype, WORD bits, std::vector<TestFrame> frames = {})
    {
        CMediaType mt = MakeVideoInfoType(subtype, 16, 8, bits, kFrame);
        if (frames.empty())
            frames = MakeFrames(mt, 3, kFrame);
        source.Attach(CTestSource::Create(mt, frames, 3 * kFrame));
        ASSERT_EQ(S_OK, graph->AddFilter(source.Get(), L"Source"));
    }

    // Gives an empty pointer when the filter has no pin of that name; the result of FindPin is not
    // reported.
    ComPtr<IPin> Pin(IBaseFilter *f, LPCWSTR name)
    {
        ComPtr<IPin> p;
        f->FindPin(name, p.GetAddressOf());
        return p;
    }

    ComPtr<CTestInvert> invert;
    ComPtr<CTestSink> sink;
    ComPtr<CTestSource> source;
};

TEST_F(Pins, TransformPinsAreNamedAndEnumerated)
{
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(S_OK, invert->EnumPins(pins.GetAddressOf()));
    IPin *got[3] = {};
    ULONG n = 0;
    // Asking for three pins when there are two gives S_FALSE and a count of 2, which also proves
    // that there is no third.
    EXPECT_EQ(S_FALSE, pins->Next(3, got, &n));
    ASSERT_EQ(2u, n);
    const wchar_t *names[] = {L"XForm In", L"XForm Out"};
    PIN_DIRECTION dirs[] = {PINDIR_INPUT, PINDIR_OUTPUT};
    for (int i = 0; i < 2; ++i) {
        PIN_INFO info;
        ASSERT_EQ(S_OK, got[i]->QueryPinInfo(&info));
        EXPECT_STREQ(names[i], info.achName);
        EXPECT_EQ(dirs[i], info.dir);
        EXPECT_EQ(static_cast<IBaseFilter *>(invert.Get()), info.pFilter);
        // QueryPinInfo hands out a counted reference to the filter, which the caller must release;
        // the same holds for pGraph in the filter info below.
        info.pFilter->Release();
        LPWSTR id = nullptr;
        ASSERT_EQ(S_OK, got[i]->QueryId(&id));
        EXPECT_STREQ(names[i], id);
        CoTaskMemFree(id);
        got[i]->Release();
    }
    ComPtr<IPin> none;
    // Pins are found by their id, "XForm In", so a plain "Input" is unknown.
    EXPECT_EQ(VFW_E_NOT_FOUND, invert->FindPin(L"Input", none.GetAddressOf()));

    FILTER_INFO fi;
    ASSERT_EQ(S_OK, invert->QueryFilterInfo(&fi));
    EXPECT_STREQ(L"Invert", fi.achName);
    EXPECT_EQ(static_cast<IFilterGraph *>(graph.Get()), fi.pGraph);
    fi.pGraph->Release();
}

TEST_F(Pins, OutputRefusesToConnectBeforeInputAndOffersTheInputType)
{
    AddSource(MEDIASUBTYPE_RGB24, 24);
    ComPtr<IPin> out = Pin(invert.Get(), L"XForm Out");
    ComPtr<IPin> sinkIn = Pin(sink.Get(), L"In");
    // Without a type nothing is offered; with one, the pin itself refuses.
    EXPECT_TRUE(FAILED(graph->ConnectDirect(out.Get(), sinkIn.Get(), nullptr)));
    CMediaType rgb24 = MakeVideoInfoType(MEDIASUBTYPE_RGB24, 16, 8, 24, kFrame);
    // Passing a type skips the enumeration, so the call gets as far as the output pin, which
    // refuses while the input is unconnected.
    EXPECT_EQ(E_UNEXPECTED, graph->ConnectDirect(out.Get(), sinkIn.Get(), &rgb24));

    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(S_OK, out->EnumMediaTypes(types.GetAddressOf()));
    AM_MEDIA_TYPE *mt = nullptr;
    ULONG n = 0;
    // The filter's GetMediaType fails while the input is unconnected, and the enumerator shows
    // that as an empty list rather than an error.
    EXPECT_EQ(S_FALSE, types->Next(1, &mt, &n));
    EXPECT_EQ(0u, n);

    ASSERT_EQ(S_OK, ConnectPins(graph.Get(), source.Get(), invert.Get()));
    // The same enumerator is used again. After Reset it asks from position 0, where the filter now
    // returns the type of its connected input.
    ASSERT_EQ(S_OK, types->Reset());
    ASSERT_EQ(S_OK, types->Next(1, &mt, &n));
    EXPECT_TRUE(mt->subtype == MEDIASUBTYPE_RGB24);
    EXPECT_EQ(sizeof(VIDEOINFOHEADER), mt->cbFormat);
    // Frees the structure as well as its format block, both allocated by Next.
    DeleteMediaType(mt);

    ASSERT_EQ(S_OK, graph->ConnectDirect(out.Get(), sinkIn.Get(), nullptr));
    SinkMediaType connected = sink->ConnectedType();
    EXPECT_TRUE(connected.subtype == MEDIASUBTYPE_RGB24);

    // The downstream pin's allocator was taken and sized for one picture.
    ComPtr<IMemAllocator> sinkAlloc;
    ComPtr<IMemInputPin> sinkMem;
    ASSERT_EQ(S_OK, sinkIn.As(&sinkMem));
    ASSERT_EQ(S_OK, sinkMem->GetAllocator(sinkAlloc.GetAddressOf()));
    // Compares the pointers: the output pin must use the very allocator the sink offers, not one
    // of its own.
    EXPECT_EQ(sinkAlloc.Get(), invert->OutputPin()->Allocator());
    ALLOCATOR_PROPERTIES props;
    ASSERT_EQ(S_OK, sinkAlloc->GetProperties(&props));
    EXPECT_EQ(1, props.cBuffers);
    // A row of 16 pixels at 3 bytes is 48 bytes, already a multiple of 4, so 8 rows take 384
    // bytes.
    EXPECT_EQ(LONG(DibRowBytes(16, 24) * 8), props.cbBuffer);
}

TEST_F(Pins, InputRefusesTypesTheTransformCannotTake)
{
    AddSource(MEDIASUBTYPE_RGB32, 32);
    HRESULT hr = ConnectPins(graph.Get(), source.Get(), invert.Get());
    // Either code will do, as the test only asks that the connection fails because of the type.
    EXPECT_TRUE(hr == VFW_E_NO_ACCEPTABLE_TYPES || hr == VFW_E_TYPE_NOT_ACCEPTED) << std::hex << hr;
    ComPtr<IPin> in = Pin(invert.Get(), L"XForm In");
    ComPtr<IPin> peer;
    // A refused connection must leave nothing behind: the input has neither a peer nor a type
    // afterwards.
    EXPECT_EQ(VFW_E_NOT_CONNECTED, in->ConnectedTo(peer.GetAddressOf()));
    AM_MEDIA_TYPE mt;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, in->ConnectionMediaType(&mt));
    CMediaType rgb32 = MakeVideoInfoType(MEDIASUBTYPE_RGB32, 16, 8, 32, kFrame);
    CMediaType rgb24 = MakeVideoInfoType(MEDIASUBTYPE_RGB24, 16, 8, 24, kFrame);
    // QueryAccept answers no with S_FALSE, which SUCCEEDED would count as success, so the exact
    // code is compared.
    EXPECT_EQ(S_FALSE, in->QueryAccept(&rgb32));
    EXPECT_EQ(S_OK, in->QueryAccept(&rgb24));
}

TEST_F(Pins, ConnectedPinsRefuseSecondConnectionsAndDisconnectOnlyWhenStopped)
{
    AddSource(MEDIASUBTYPE_RGB24, 24);
    ASSERT_EQ(S_OK, ConnectPins(graph.Get(), source.Get(), invert.Get()));
    ASSERT_EQ(S_OK, ConnectPins(graph.Get(), invert.Get(), sink.Get()));
    ComPtr<IPin> in = Pin(invert.Get(), L"XForm In");
    ComPtr<IPin> srcOut = Pin(source.Get(), L"Out");
    CMediaType rgb24 = MakeVideoInfoType(MEDIASUBTYPE_RGB24, 16, 8, 24, kFrame);
    // Called on the pins themselves, not through the graph, so the refusal is the pin's own. It
    // holds for both directions: the input being offered a connection and the output asking for
    // one.
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, in->ReceiveConnection(srcOut.Get(), &rgb24));
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, srcOut->Connect(in.Get(), nullptr));

    // Pause may return S_FALSE while the change of state is still going on, so any success code is
    // accepted.
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    EXPECT_EQ(VFW_E_NOT_STOPPED, in->Disconnect());
    ASSERT_EQ(S_OK, control->Stop());
    EXPECT_EQ(S_OK, graph->Disconnect(in.Get()));
    // The pin is already disconnected by the call above; a second time is no error but S_FALSE.
    EXPECT_EQ(S_FALSE, in->Disconnect());
}

TEST_F(Pins, ReceiveChecksStreamStateAndFlushing)
{
    AddSource(MEDIASUBTYPE_RGB24, 24);
    ASSERT_EQ(S_OK, ConnectPins(graph.Get(), source.Get(), invert.Get()));
    ASSERT_EQ(S_OK, ConnectPins(graph.Get(), invert.Get(), sink.Get()));
    ComPtr<IPin> in = Pin(invert.Get(), L"XForm In");
    ComPtr<IMemInputPin> mem;
    ASSERT_EQ(S_OK, in.As(&mem));

    ComPtr<IMemAllocator> alloc;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                     reinterpret_cast<void **>(alloc.GetAddressOf())));
    // A separate allocator with one buffer, so the test's sample does not depend on the allocator
    // the pins agreed on. The same sample is passed in three times.
    ALLOCATOR_PROPERTIES want = {1, 1024, 1, 0}, got;
    ASSERT_EQ(S_OK, alloc->SetProperties(&want, &got));
    ASSERT_EQ(S_OK, alloc->Commit());
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(S_OK, alloc->GetBuffer(sample.GetAddressOf(), nullptr, nullptr, 0));
    // Only 16 of the 1024 bytes count as data; the sink must report this length, not the buffer
    // size.
    sample->SetActualDataLength(16);

    EXPECT_EQ(VFW_E_WRONG_STATE, mem->Receive(sample.Get()));  // stopped
    // Paused with the source's thread done, so only our samples arrive.
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    ASSERT_TRUE(source->WaitPlayed(5000));
    // Taken after the source has finished. Frames still arriving would make the later count of one
    // more sample unreliable.
    size_t before = sink->Samples().size();
    EXPECT_EQ(S_OK, in->BeginFlush());
    // While flushing, a sample is turned away with S_FALSE, not an error, and the count below
    // shows that it did not reach the sink.
    EXPECT_EQ(S_FALSE, mem->Receive(sample.Get()));
    EXPECT_EQ(S_OK, in->EndFlush());
    // Delivered again after EndFlush without a stop or restart, so the flush state was cleared.
    EXPECT_EQ(S_OK, mem->Receive(sample.Get()));
    std::vector<ReceivedSample> all = sink->Samples();
    ASSERT_EQ(before + 1, all.size());
    EXPECT_FALSE(all.back().timeValid);  // a sample without times stays without times
    EXPECT_EQ(16, all.back().length);
    EXPECT_EQ(S_OK, control->Stop());
    alloc->Decommit();
}

TEST_F(Pins, NotifyEventPassesParametersUnchanged)
{
    struct Case {
        // The middle row has a nonzero parameter: MAKELONG(320, 240) is 240 * 65536 + 320 =
        // 15728960, which would show a cut or swapped value.
        long code;
        LONG_PTR p1, p2;
    } cases[] = {
        {EC_USERABORT, 0, 0},
        {EC_VIDEO_SIZE_CHANGED, MAKELONG(320, 240), 0},
        {EC_QUALITY_CHANGE, 0, 0},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(S_OK, invert->NotifyEvent(c.code, c.p1, c.p2));
        // Start as -1 so that an expected 0 must really have been written by the wait.
        LONG_PTR p1 = -1, p2 = -1;
        ASSERT_TRUE(WaitForEventCode(events.Get(), c.code, 2000, &p1, &p2)) << c.code;
        EXPECT_EQ(c.p1, p1);
        EXPECT_EQ(c.p2, p2);
    }
}

TEST_F(Pins, SamplesWithoutTimesPassThroughWithoutTimes)
{
    CMediaType mt = MakeVideoInfoType(MEDIASUBTYPE_RGB24, 16, 8, 24, kFrame);
    std::vector<TestFrame> frames = MakeFrames(mt, 2, kFrame);
    // Only the second frame loses its times and sync flag. The first keeps both, which shows that
    // the filter copies them for each sample and does not simply drop them.
    frames[1].hasTimes = false;
    frames[1].sync = false;
    AddSource(MEDIASUBTYPE_RGB24, 24, frames);
    ASSERT_EQ(S_OK, ConnectPins(graph.Get(), source.Get(), invert.Get()));
    ASSERT_EQ(S_OK, ConnectPins(graph.Get(), invert.Get(), sink.Get()));
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // Waiting for the end of the stream makes sure that both samples have reached the sink before
    // they are read.
    ASSERT_TRUE(WaitForEventCode(events.Get(), EC_COMPLETE, 10000));
    std::vector<ReceivedSample> got = sink->Samples();
    ASSERT_EQ(2u, got.size());
    EXPECT_TRUE(got[0].timeValid);
    EXPECT_TRUE(got[0].sync);
    EXPECT_FALSE(got[1].timeValid);
    EXPECT_FALSE(got[1].sync);
}

TEST_F(Pins, TestSinkTakesANewTypeWhileConnectedOnlyWhenAllowed)
{
    AddSource(MEDIASUBTYPE_RGB24, 24);
    ASSERT_EQ(S_OK, ConnectPins(graph.Get(), source.Get(), invert.Get()));
    ASSERT_EQ(S_OK, ConnectPins(graph.Get(), invert.Get(), sink.Get()));
    ComPtr<IPin> out = Pin(invert.Get(), L"XForm Out");
    ComPtr<IPin> sinkIn = Pin(sink.Get(), L"In");
    CMediaType bigger = MakeVideoInfoType(MEDIASUBTYPE_RGB24, 32, 16, 24, kFrame);
    // Without permission the sink refuses like any connected pin, even though the offer comes from
    // its own peer.
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, sinkIn->ReceiveConnection(out.Get(), &bigger));
    sink->AllowReconnect(true);
    // The offer is repeated while paused, so the new type has to be taken without stopping the
    // graph.
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    EXPECT_EQ(S_OK, sinkIn->ReceiveConnection(out.Get(), &bigger));
    // One, not two: the refused offer above was not counted.
    EXPECT_EQ(1, sink->ReconnectCount());
    SinkMediaType now = sink->ConnectedType();
    // VideoInfo gives a pointer that may be null, so it is checked before the width is read; 32 is
    // the new width, 16 was the old one.
    ASSERT_NE(nullptr, now.VideoInfo());
    EXPECT_EQ(32, now.VideoInfo()->bmiHeader.biWidth);
    // Only the pin it is connected to may propose a new type.
    ComPtr<IPin> srcOut = Pin(source.Get(), L"Out");
    // The source's output is connected to the invert filter, not to the sink, so it is refused
    // although reconnecting is allowed.
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, sinkIn->ReceiveConnection(srcOut.Get(), &bigger));
    EXPECT_EQ(S_OK, control->Stop());
}

}  // namespace
