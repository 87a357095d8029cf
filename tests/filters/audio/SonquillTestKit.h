// Helpers for the Sonquill tests under wine64: PCM types and samples, the filter created
// through COM, and graphs of a test source (or a generated AVI read by Wine's splitter)
// through Sonquill into the test sink.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <mmreg.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "filters/include/ISonquillConfig.h"
#include "tests/platform/dshow/DShowTestKit.h"

namespace sqtest {

using Microsoft::WRL::ComPtr;

// Audio / PCM / WaveFormatEx with a plain WAVEFORMATEX block (fixed-size samples of one block).
CMediaType PcmType(DWORD rate, WORD channels, WORD bits);
// The same stream described as WAVE_FORMAT_EXTENSIBLE (40-byte block, PCM sub-format).
CMediaType ExtensiblePcmType(DWORD rate, WORD channels, WORD bits);

// Interleaved 16-bit stereo samples: left = +1000 + i, right = -1000 - i (frame i from `first`).
std::vector<BYTE> StereoRamp16(size_t frames, size_t first = 0);
// A sample of `bytes` bytes of `fill` from `start` lasting `duration`.
kvtest::TestFrame Frame(REFERENCE_TIME start, REFERENCE_TIME duration, std::vector<BYTE> data);

// Sonquill created through COM (registered by the prefix fixture).
HRESULT CreateSonquill(IBaseFilter **filter);

// A graph test source -> Sonquill -> sink; each step is its own call so a test may configure
// the filter between them.
class CSonquillGraph {
public:
    CSonquillGraph();
    ~CSonquillGraph();

    HRESULT Init();
    // Adds the source with `type` and `frames` and connects it to Sonquill's input.
    HRESULT ConnectSource(const CMediaType &type, std::vector<kvtest::TestFrame> frames);
    // Adds a generated AVI file (Wine's async reader and AVI splitter) before Sonquill.
    HRESULT ConnectAviFile(const std::wstring &path);
    // Adds the sink and connects Sonquill's output to it.
    HRESULT ConnectSink();
    // Runs until the sink saw the end of the stream (or the deadline); collects events.
    HRESULT RunToEnd(DWORD timeoutMs = 20000);
    HRESULT Stop();

    IGraphBuilder *Graph() { return m_graph.Get(); }
    IBaseFilter *Filter() { return m_filter.Get(); }
    ISonquillConfig *Config() { return m_config.Get(); }
    kvtest::CTestSink *Sink() { return m_sink.Get(); }
    IPin *SonquillPin(PIN_DIRECTION dir);  // referenced
    const std::vector<long> &Events() const { return m_events; }
    int CountEvents(long code) const;
    // The wave format of the sink's connection.
    WAVEFORMATEX OutputFormat();
    // Every delivered byte, in order.
    std::vector<BYTE> DeliveredBytes();
    long long DeliveredByteCount();

private:
    ComPtr<IGraphBuilder> m_graph;
    ComPtr<IMediaControl> m_control;
    ComPtr<IMediaEventEx> m_eventsItf;
    ComPtr<IBaseFilter> m_filter;
    ComPtr<ISonquillConfig> m_config;
    ComPtr<kvtest::CTestSource> m_source;
    ComPtr<kvtest::CTestSink> m_sink;
    ComPtr<IBaseFilter> m_upstream;  // the filter feeding Sonquill
    std::vector<long> m_events;
};

}  // namespace sqtest
