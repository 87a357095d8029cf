// A generated YUY2 AVI rendered by Wine's filter graph with the colour converter and the
// resizer already in it: the splitter's YUY2 reaches the resizer through the converter as
// RGB24, and every frame arrives converted exactly, upright and in order.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <cstdio>
#include <string>

#include "filters/include/VistrelIds.h"
#include "tests/filters/video/ResizerTestKit.h"
#include "tests/filters/video/colorcnv/ColorCnvTestKit.h"
#include "tests/support/AviWriter.h"
#include "tests/support/GraphRun.h"
#include "tests/support/TestScratch.h"

using Microsoft::WRL::ComPtr;
using namespace kvtest;

namespace {

// The filter on the other end of the pin's connection, or null.
ComPtr<IBaseFilter> PeerFilter(IPin *pin)
{
    ComPtr<IPin> peer;
    ComPtr<IBaseFilter> filter;
    PIN_INFO info = {};
    if (pin->ConnectedTo(peer.GetAddressOf()) == S_OK && SUCCEEDED(peer->QueryPinInfo(&info)))
        filter.Attach(info.pFilter);
    return filter;
}

TEST(ColorCnvAvi, Yuy2FileReachesTheResizerThroughTheConverter)
{
    SetLogSink([](const char *line) { fputs(line, stderr); });
    CComScope com;
    ASSERT_TRUE(SUCCEEDED(com.Result()));
    CScratchDir scratch = ScratchForCurrentTest();
    ASSERT_TRUE(scratch.Ok()) << scratch.Error();
    AviParams params;
    params.video = AviVideo::Yuy2;
    params.width = 96;
    params.height = 64;
    params.audio = false;
    params.durationMs = 320;
    AviLayout layout;
    std::string error;
    const std::string path = scratch.File("yuy2.avi");
    ASSERT_TRUE(WriteAvi(path, params, &layout, &error)) << error;
    ASSERT_EQ(8u, layout.frames);

    CResizerGraph g;
    ASSERT_TRUE(g.Create(CLSID_FilterGraph, false)) << g.error;
    ResizeSettings same = DefaultResizeSettings();
    same.keepAspect = same.letterBox = 0;
    same.width = same.height = 0;
    ASSERT_EQ(S_OK, ApplySettings(g.config.Get(), same));
    ComPtr<IBaseFilter> converter;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_VideoColorCnv, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void **>(converter.GetAddressOf())));
    ASSERT_EQ(S_OK, g.graph->AddFilter(converter.Get(), L"Color"));

    HRESULT hr = g.graph->RenderFile(Widen(path).c_str(), nullptr);
    ASSERT_TRUE(SUCCEEDED(hr) || hr == VFW_E_CANNOT_RENDER) << std::hex << hr;
    ComPtr<IPin> resizerIn(FirstPin(g.resizer.Get(), PINDIR_INPUT));
    ComPtr<IPin> resizerOut(FirstPin(g.resizer.Get(), PINDIR_OUTPUT));
    ComPtr<IPin> converterIn(FirstPin(converter.Get(), PINDIR_INPUT));
    ASSERT_TRUE(PeerFilter(resizerIn.Get()).Get() == converter.Get()) << "the resizer is not fed by the converter";
    ASSERT_TRUE(PeerFilter(converterIn.Get())) << "the converter's input is not connected";
    AM_MEDIA_TYPE mt = {};
    ASSERT_EQ(S_OK, converterIn->ConnectionMediaType(&mt));
    EXPECT_TRUE(mt.subtype == MEDIASUBTYPE_YUY2);
    FreeMediaType(mt);
    ASSERT_EQ(S_OK, resizerIn->ConnectionMediaType(&mt));
    EXPECT_TRUE(mt.subtype == MEDIASUBTYPE_RGB24);
    FreeMediaType(mt);

    // Whatever the render put behind the resizer makes way for the test sink.
    ComPtr<IBaseFilter> renderer = PeerFilter(resizerOut.Get());
    if (renderer) {
        ASSERT_EQ(S_OK, g.graph->RemoveFilter(renderer.Get()));
    }
    ASSERT_EQ(S_OK, g.ConnectSink());
    g.sink->KeepData(true);

    std::vector<ResizerEvent> events = g.RunToCompletion(30000);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(EC_COMPLETE, events.back().code);
    std::vector<ReceivedSample> got = g.sink->Samples();
    ASSERT_EQ(size_t(layout.frames), got.size());
    for (size_t f = 0; f < got.size(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const std::vector<BYTE> want = ExpectedOutput(MEDIASUBTYPE_YUY2, params.width, params.height,
                                                      AviFrameBytes(params, int(f)), 24);
        ASSERT_EQ(want.size(), got[f].data.size());
        EXPECT_TRUE(want == got[f].data);
        // Upright: the index strip at the top of the picture reads back as this frame.
        EXPECT_EQ(int(f), ReadFrameIndexBgr24(got[f].data.data(), params.width, params.height, params.width * 3));
    }
}

}  // namespace
