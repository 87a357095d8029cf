// Helpers for the resizer's tests: the filter made through COM, settings applied from a
// record, VideoInfo2 types and a Wine graph of test source -> resizer -> test sink.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "filters/include/IIPPVideoResizeConfig.h"
#include "tests/filters/video/PushSource.h"
#include "tests/platform/dshow/DShowTestKit.h"

namespace kvtest {

// The record after construction.
ResizeSettings DefaultResizeSettings();
// A valid record whose every value differs from the defaults and from each other.
ResizeSettings DistinctSettings();
// IIPPVideoResizeConfig::SetParams with the record's 17 values.
HRESULT ApplySettings(IIPPVideoResizeConfig *config, const ResizeSettings &s);

// A VideoInfo2 RGB24 type with a picture aspect ratio.
CMediaType MakeVideoInfo2Type(LONG width, LONG height, DWORD aspectX, DWORD aspectY, REFERENCE_TIME avgTimePerFrame);
// One picture of the given size filled with one colour (blue, green, red), padding zero.
std::vector<BYTE> UniformPicture(int width, int height, BYTE b, BYTE g, BYTE r);

struct ResizerEvent {
    long code;
    LONG_PTR param1;
    LONG_PTR param2;
};

// Wine's filter graph with a test source, the resizer made by class id, and a test sink.
class CResizerGraph : public TestGraph {
public:
    CResizerGraph();
    ~CResizerGraph();

    // Creates the graph, the resizer (added as "Vistrel", as the engine does) and, unless told
    // otherwise, the sink; false with a message on failure.
    bool Create(const CLSID &graphClass = CLSID_FilterGraph, bool withSink = true);
    // Adds the sink (when Create left it out) and connects the resizer's output to it.
    HRESULT ConnectSink();
    // Adds a source with the frames and connects source -> resizer -> sink.
    HRESULT Connect(const CMediaType &mt, const std::vector<TestFrame> &frames);
    // Adds a push source with the type (buffers of `bufferBytes`) and connects
    // push source -> resizer -> sink.
    HRESULT ConnectPush(const CMediaType &mt, LONG bufferBytes);
    // Replaces the source (the resizer's input is reconnected to the new one).
    HRESULT ReplaceSource(const CMediaType &mt, const std::vector<TestFrame> &frames);
    // Runs to EC_COMPLETE and returns every event seen (EC_COMPLETE last), then stops.
    std::vector<ResizerEvent> RunToCompletion(DWORD timeoutMs = 20000);
    // The output pin's connected type as a VIDEOINFOHEADER.
    VIDEOINFOHEADER OutputFormat();

    Microsoft::WRL::ComPtr<IBaseFilter> resizer;
    Microsoft::WRL::ComPtr<IIPPVideoResizeConfig> config;
    Microsoft::WRL::ComPtr<CTestSource> source;
    Microsoft::WRL::ComPtr<CPushSource> push;
    Microsoft::WRL::ComPtr<CTestSink> sink;
    std::string error;
};

}  // namespace kvtest
