/*
 * Builds the settings records, media types and pictures the resizer's tests compare against, and
 * wires the resizer into a filter graph. Create has to succeed first, since the connecting methods
 * use its graph, resizer and sink; a test then connects a frame source or a push source. With
 * frames, RunToCompletion plays the graph and collects its events; with a push source the test
 * runs the graph and sends pictures itself. Create reports failure as text in error, the
 * connecting methods as an HRESULT.
 */
#include "tests/filters/video/ResizerTestKit.h"

#include <dvdmedia.h>

#include <cstring>

using Microsoft::WRL::ComPtr;

namespace kvtest {

ResizeSettings DefaultResizeSettings()
{
    // Zeroing covers the reserved bytes too, which lets tests compare whole records with memcmp.
    ResizeSettings s = {};
    s.keepAspect = 1;
    s.letterBox = 1;
    s.width = 320;
    s.height = 240;
    s.offerClock = 1;
    return s;
}

ResizeSettings DistinctSettings()
{
    ResizeSettings s = {};
    s.keepAspect = 0;
    s.letterBox = 1;
    s.width = 352;
    s.height = 288;
    s.cropEnabled = 1;
    s.cropLeft = 4;
    s.cropTop = 6;
    s.cropRight = 8;
    s.cropBottom = 10;
    s.interpolation = 4;
    s.deinterlace = 1;
    s.brightness = -12;
    s.contrast = 34;
    s.hue = -56;
    s.saturation = 78;
    s.gamma = -90;
    s.avgTimePerFrame = 333667;
    s.offerClock = 0;
    // These bytes travel with offerClock, which is 0 here, as the one integer 0x33221100.
    s.reserved16[0] = 0x11;
    s.reserved16[1] = 0x22;
    s.reserved16[2] = 0x33;
    return s;
}

HRESULT ApplySettings(IIPPVideoResizeConfig *config, const ResizeSettings &s)
{
    // Takes offerClock together with the three reserved bytes behind it; converting the field
    // alone would lose them.
    int clock;
    memcpy(&clock, &s.offerClock, sizeof(clock));
    // The two flags share the first argument, keepAspect in the low byte and letterBox in the
    // next: the defaults give 1 + 256 = 257. The reserved0 bytes are not passed on.
    return config->SetParams(s.keepAspect | (s.letterBox << 8), s.width, s.height, s.cropEnabled, s.cropLeft,
                             s.cropTop, s.cropRight, s.cropBottom, s.interpolation, s.deinterlace, s.brightness,
                             s.contrast, s.hue, s.saturation, s.gamma, int(s.avgTimePerFrame), clock);
}

CMediaType MakeVideoInfo2Type(LONG width, LONG height, DWORD aspectX, DWORD aspectY, REFERENCE_TIME avgTimePerFrame)
{
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_RGB24);
    mt.SetFormatType(&FORMAT_VideoInfo2);
    VIDEOINFOHEADER2 *v = reinterpret_cast<VIDEOINFOHEADER2 *>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
    SetRect(&v->rcSource, 0, 0, width, height);
    v->rcTarget = v->rcSource;
    v->AvgTimePerFrame = avgTimePerFrame;
    v->dwPictAspectRatioX = aspectX;
    v->dwPictAspectRatioY = aspectY;
    v->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    v->bmiHeader.biWidth = width;
    v->bmiHeader.biHeight = height;
    v->bmiHeader.biPlanes = 1;
    v->bmiHeader.biBitCount = 24;
    v->bmiHeader.biCompression = BI_RGB;
    // DIB rows are padded to a multiple of four bytes: 10 pixels take 30 bytes but count as 32.
    // The height has to be positive here.
    v->bmiHeader.biSizeImage = DibRowBytes(width, 24) * DWORD(height);
    mt.SetSampleSize(v->bmiHeader.biSizeImage);
    mt.SetTemporalCompression(FALSE);
    return mt;
}

// The padding stays zero and the stride is the one used for the media type, so a whole buffer can
// be compared with a received sample. At width 16 a row is 48 bytes, and pixel x = 2, y = 1 starts
// at 48 + 6 = 54.
std::vector<BYTE> UniformPicture(int width, int height, BYTE b, BYTE g, BYTE r)
{
    const size_t stride = DibRowBytes(width, 24);
    std::vector<BYTE> bits(stride * size_t(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            BYTE *p = &bits[size_t(y) * stride + size_t(x) * 3];
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    return bits;
}

CResizerGraph::CResizerGraph() = default;

// The body runs before the members are destroyed, so Reset is called while the filters are still
// held here.
CResizerGraph::~CResizerGraph() { Reset(); }

bool CResizerGraph::Create(const CLSID &graphClass, bool withSink)
{
    if (FAILED(TestGraph::Create(graphClass))) {
        error = "no filter graph";
        return false;
    }
    HRESULT hr = CoCreateInstance(CLSID_IPPVideoResize, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          reinterpret_cast<void **>(resizer.GetAddressOf()));
    if (FAILED(hr)) {
        error = "the resizer cannot be created (is Vistrel.ax registered?)";
        return false;
    }
    if (FAILED(resizer.As(&config)) || FAILED(graph->AddFilter(resizer.Get(), L"Vistrel"))) {
        error = "the resizer has no configuration interface or cannot join the graph";
        return false;
    }
    if (withSink) {
        // The result is judged by the pointer, which stays null when no sink was made.
        CTestSink::Create(CMediaType(&MEDIATYPE_Video), sink.ReleaseAndGetAddressOf());
        if (!sink || FAILED(graph->AddFilter(sink.Get(), L"Sink"))) {
            error = "no test sink";
            return false;
        }
    }
    return true;
}

HRESULT CResizerGraph::ConnectSink()
{
    // A sink from Create or an earlier call is used again; a new one is made only when there is
    // none.
    if (!sink) {
        CTestSink::Create(CMediaType(&MEDIATYPE_Video), sink.ReleaseAndGetAddressOf());
        if (!sink)
            return E_OUTOFMEMORY;
        HRESULT hr = graph->AddFilter(sink.Get(), L"Sink");
        if (FAILED(hr))
            return hr;
    }
    return ConnectPins(graph.Get(), resizer.Get(), sink.Get());
}

HRESULT CResizerGraph::Connect(const CMediaType &mt, const std::vector<TestFrame> &frames)
{
    // The last frame's stop time serves as the duration, so frames must come in time order; no
    // frames give 0.
    REFERENCE_TIME duration = frames.empty() ? 0 : frames.back().stop;
    source.Attach(CTestSource::Create(mt, frames, duration));
    if (!source)
        return E_OUTOFMEMORY;
    HRESULT hr = graph->AddFilter(source.Get(), L"Source");
    if (FAILED(hr))
        return hr;
    // The input is joined first because a configured size of 0 takes the output size from it.
    hr = ConnectPins(graph.Get(), source.Get(), resizer.Get());
    if (FAILED(hr))
        return hr;
    return ConnectPins(graph.Get(), resizer.Get(), sink.Get());
}

HRESULT CResizerGraph::ConnectPush(const CMediaType &mt, LONG bufferBytes)
{
    push.Attach(CPushSource::Create(mt, bufferBytes));
    if (!push)
        return E_OUTOFMEMORY;
    HRESULT hr = graph->AddFilter(push.Get(), L"Push source");
    if (FAILED(hr))
        return hr;
    hr = ConnectPins(graph.Get(), push.Get(), resizer.Get());
    if (FAILED(hr))
        return hr;
    return ConnectPins(graph.Get(), resizer.Get(), sink.Get());
}

HRESULT CResizerGraph::ReplaceSource(const CMediaType &mt, const std::vector<TestFrame> &frames)
{
    HRESULT hr = graph->RemoveFilter(source.Get());
    if (FAILED(hr))
        return hr;
    source.Reset();
    ComPtr<IPin> out(FirstPin(resizer.Get(), PINDIR_OUTPUT));
    // Disconnect breaks only the pin it is given, so both ends of the resizer's output connection
    // need a call before Connect can join them again. The graph must be stopped for this.
    graph->Disconnect(out.Get());
    ComPtr<IPin> sinkIn(FirstPin(sink.Get(), PINDIR_INPUT));
    graph->Disconnect(sinkIn.Get());
    return Connect(mt, frames);
}

std::vector<ResizerEvent> CResizerGraph::RunToCompletion(DWORD timeoutMs)
{
    std::vector<ResizerEvent> seen;
    if (FAILED(control->Run()))
        return seen;
    // The timeout applies to each wait, not to the whole run, and the count bounds a graph that
    // keeps sending events. A list that does not end in EC_COMPLETE means the run did not finish.
    for (int i = 0; i < 1000; ++i) {
        ResizerEvent e = {};
        e.code = WaitForEvent(events.Get(), timeoutMs, &e.param1, &e.param2);
        if (e.code == 0)
            break;
        seen.push_back(e);
        if (e.code == EC_COMPLETE)
            break;
    }
    control->Stop();
    return seen;
}

VIDEOINFOHEADER CResizerGraph::OutputFormat()
{
    VIDEOINFOHEADER v = {};
    const SinkMediaType mt = sink->ConnectedType();
    // Without a video format block the result stays all zero.
    if (mt.VideoInfo())
        memcpy(&v, mt.VideoInfo(), sizeof(v));
    return v;
}

}  // namespace kvtest
