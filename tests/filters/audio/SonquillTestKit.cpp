/*
 * Builds PCM media types, ramp data and DirectShow graphs that push audio through the Sonquill
 * filter, then gathers what arrived at a test sink. The graph's steps share the COM pointers that
 * earlier steps filled in: Init comes first, then one of the two upstream connections, then
 * ConnectSink, then RunToEnd. Event codes pile up in one list during a run, while the output
 * format and bytes are read from the sink on request.
 */
#include "tests/filters/audio/SonquillTestKit.h"

#include <cstring>

using namespace kvtest;

namespace sqtest {

CMediaType PcmType(DWORD rate, WORD channels, WORD bits)
{
    // Zeroing also sets cbSize to 0, which says that no extra format bytes follow the structure.
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = channels;
    wfx.nSamplesPerSec = rate;
    wfx.wBitsPerSample = bits;
    // For 2 channels of 16 bits this is 2 * 16 / 8 = 4 bytes, so 48000 Hz gives 192000 bytes per
    // second.
    wfx.nBlockAlign = WORD(channels * bits / 8);
    wfx.nAvgBytesPerSec = rate * wfx.nBlockAlign;
    CMediaType mt(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    mt.SetFormat(reinterpret_cast<const BYTE *>(&wfx), sizeof(wfx));
    // The division above can round down to zero, as for 1 channel of 4 bits; the sample size is
    // then 1.
    mt.SetSampleSize(wfx.nBlockAlign ? wfx.nBlockAlign : 1);
    return mt;
}

CMediaType ExtensiblePcmType(DWORD rate, WORD channels, WORD bits)
{
    WAVEFORMATEXTENSIBLE ext = {};
    ext.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    ext.Format.nChannels = channels;
    ext.Format.nSamplesPerSec = rate;
    ext.Format.wBitsPerSample = bits;
    ext.Format.nBlockAlign = WORD(channels * bits / 8);
    ext.Format.nAvgBytesPerSec = rate * ext.Format.nBlockAlign;
    // cbSize counts only the bytes after the basic structure: 40 - 18 = 22.
    ext.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    ext.Samples.wValidBitsPerSample = bits;
    // One speaker bit for mono, two otherwise, which agrees with nChannels for one or two
    // channels.
    ext.dwChannelMask = channels == 1 ? SPEAKER_FRONT_CENTER : (SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT);
    ext.SubFormat = MEDIASUBTYPE_PCM;
    CMediaType mt(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    mt.SetFormat(reinterpret_cast<const BYTE *>(&ext), sizeof(ext));
    mt.SetSampleSize(ext.Format.nBlockAlign);
    return mt;
}

std::vector<BYTE> StereoRamp16(size_t frames, size_t first)
{
    std::vector<BYTE> out(frames * 4);
    for (size_t i = 0; i < frames; ++i) {
        // The modulo keeps left within 1000..20999 and right at its exact negative, so both fit 16
        // bits. Position 20000 wraps back to 1000. Passing the number of frames already made as
        // `first` continues the ramp across buffers.
        int16_t l = int16_t(1000 + (first + i) % 20000), r = int16_t(-1000 - int((first + i) % 20000));
        memcpy(&out[i * 4], &l, 2);
        memcpy(&out[i * 4 + 2], &r, 2);
    }
    return out;
}

TestFrame Frame(REFERENCE_TIME start, REFERENCE_TIME duration, std::vector<BYTE> data)
{
    TestFrame f;
    f.start = start;
    f.stop = start + duration;
    f.data = std::move(data);
    return f;
}

HRESULT CreateSonquill(IBaseFilter **filter)
{
    return CoCreateInstance(CLSID_Sonquill, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                            reinterpret_cast<void **>(filter));
}

CSonquillGraph::CSonquillGraph() = default;

CSonquillGraph::~CSonquillGraph()
{
    // The control pointer is null if Init never got as far as the graph. Stopping here happens
    // before the members release their filters.
    if (m_control)
        m_control->Stop();
}

HRESULT CSonquillGraph::Init()
{
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void **>(m_graph.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    m_graph.As(&m_control);
    m_graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void **>(m_eventsItf.GetAddressOf()));
    hr = CreateSonquill(m_filter.GetAddressOf());
    if (FAILED(hr))
        return hr;
    hr = m_filter->QueryInterface(IID_ISonquillConfig, reinterpret_cast<void **>(m_config.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    return m_graph->AddFilter(m_filter.Get(), L"Sonquill");
}

HRESULT CSonquillGraph::ConnectSource(const CMediaType &type, std::vector<TestFrame> frames)
{
    // Taken before the frames are moved away on the next line. The last frame's stop counts as the
    // total, so frames are expected in time order.
    REFERENCE_TIME duration = frames.empty() ? 0 : frames.back().stop;
    // Attach takes over the reference without adding another.
    m_source.Attach(CTestSource::Create(type, std::move(frames), duration));
    if (!m_source)
        return E_OUTOFMEMORY;
    HRESULT hr = m_graph->AddFilter(m_source.Get(), L"Source");
    if (FAILED(hr))
        return hr;
    m_upstream = m_source;
    return ConnectPins(m_graph.Get(), m_source.Get(), m_filter.Get(), &type);
}

HRESULT CSonquillGraph::ConnectAviFile(const std::wstring &path)
{
    ComPtr<IBaseFilter> reader, splitter;
    HRESULT hr = m_graph->AddSourceFilter(path.c_str(), L"Reader", reader.GetAddressOf());
    if (FAILED(hr))
        return hr;
    hr = CoCreateInstance(CLSID_AviSplitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          reinterpret_cast<void **>(splitter.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    hr = m_graph->AddFilter(splitter.Get(), L"Splitter");
    if (FAILED(hr))
        return hr;
    // An AVI splitter offers output pins only once its input is connected and the headers are
    // read, so this link must precede the one to Sonquill.
    hr = ConnectPins(m_graph.Get(), reader.Get(), splitter.Get());
    if (FAILED(hr))
        return hr;
    m_upstream = splitter;
    return ConnectPins(m_graph.Get(), splitter.Get(), m_filter.Get());
}

HRESULT CSonquillGraph::ConnectSink()
{
    CMediaType accept(&MEDIATYPE_Audio);
    CTestSink::Create(accept, m_sink.ReleaseAndGetAddressOf());
    // The result of Create is not looked at; a null pointer is what signals failure.
    if (!m_sink)
        return E_OUTOFMEMORY;
    HRESULT hr = m_graph->AddFilter(m_sink.Get(), L"Sink");
    if (FAILED(hr))
        return hr;
    return ConnectPins(m_graph.Get(), m_filter.Get(), m_sink.Get());
}

HRESULT CSonquillGraph::RunToEnd(DWORD timeoutMs)
{
    // The sink wait and the event wait each get the full timeout, so a call can last about twice
    // timeoutMs.
    HRESULT hr = m_control->Run();
    if (FAILED(hr))
        return hr;
    bool ended = m_sink->WaitEndOfStream(timeoutMs);
    // Events raised with the last samples are queued before the graph's EC_COMPLETE, which
    // follows the sink's end of stream: take events until it has come.
    const DWORD begin = GetTickCount();
    while (ended) {
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms.
        const DWORD spent = GetTickCount() - begin;
        // The comparison keeps timeoutMs - spent from wrapping to a huge wait. Code 0 stands for
        // no event in time.
        const long code = spent < timeoutMs ? WaitForEvent(m_eventsItf.Get(), timeoutMs - spent) : 0;
        if (code == 0) {
            ended = false;
            break;
        }
        m_events.push_back(code);
        if (code == EC_COMPLETE)
            break;
    }
    // Runs after a timeout too, so Events() also shows what a failed run raised. The list is not
    // cleared between runs.
    for (long code : DrainEvents(m_eventsItf.Get()))
        m_events.push_back(code);
    return ended ? S_OK : E_ABORT;
}

HRESULT CSonquillGraph::Stop() { return m_control->Stop(); }

IPin *CSonquillGraph::SonquillPin(PIN_DIRECTION dir) { return FirstPin(m_filter.Get(), dir); }

int CSonquillGraph::CountEvents(long code) const
{
    int n = 0;
    for (long c : m_events)
        n += c == code;
    return n;
}

WAVEFORMATEX CSonquillGraph::OutputFormat()
{
    WAVEFORMATEX wfx = {};
    const SinkMediaType mt = m_sink->ConnectedType();
    // A format block shorter than the structure yields an all-zero result; from a longer one, such
    // as the 40-byte extensible block, only the leading 18 bytes are copied.
    if (mt.WaveFormat() && mt.format.size() >= sizeof(wfx))
        memcpy(&wfx, mt.WaveFormat(), sizeof(wfx));
    return wfx;
}

std::vector<BYTE> CSonquillGraph::DeliveredBytes()
{
    std::vector<BYTE> all;
    for (const ReceivedSample &s : m_sink->Samples())
        all.insert(all.end(), s.data.begin(), s.data.end());
    return all;
}

long long CSonquillGraph::DeliveredByteCount()
{
    long long n = 0;
    for (const ReceivedSample &s : m_sink->Samples())
        n += s.length;
    return n;
}

}  // namespace sqtest
