/*
 * Builds a source, encoder and sink graph for the tests and reads back what came out of it. Create
 * has to succeed first, as it fills the encoder, configuration and sink pointers the other methods
 * use. The input is connected before the output, because the encoder has no output type to offer
 * until it knows its input. A run then leaves the encoded samples in the sink, where Bitstream
 * joins them, while OutputFormat and OutputAllocator look at the sink's side of the connection.
 */
#include "tests/filters/video/mp4enc/Mp4EncoderTestKit.h"

#include <cstring>
#include <fstream>

#include "tests/support/MediaPattern.h"

using Microsoft::WRL::ComPtr;

namespace kvtest {

// Reads exactly four characters, so the string must have at least that many. Their case is kept
// and makes a different GUID.
GUID FourCCSubtypeOf(const char *fourcc)
{
    return FourCCToGuid(MakeFourCC(fourcc[0], fourcc[1], fourcc[2], fourcc[3]));
}

CMediaType MakeMpeg4Type(const char *fourcc, LONG width, LONG height)
{
    // Starts from an RGB24 type and changes just the subtype and the compression code, so the 24
    // bits, the picture size and the 25 frames per second stay.
    CMediaType mt = MakeVideoInfoType(MEDIASUBTYPE_RGB24, width, height, 24, kFrame25);
    const GUID subtype = FourCCSubtypeOf(fourcc);
    mt.SetSubtype(&subtype);
    reinterpret_cast<VIDEOINFOHEADER *>(mt.Format())->bmiHeader.biCompression =
        MakeFourCC(fourcc[0], fourcc[1], fourcc[2], fourcc[3]);
    return mt;
}

std::vector<TestFrame> PatternFrames(int width, int height, int count, REFERENCE_TIME avgTimePerFrame)
{
    std::vector<TestFrame> frames(count);
    for (int f = 0; f < count; ++f) {
        // Each frame stops where the next one starts: at 400000 a frame, frame 2 runs from 800000
        // to 1200000.
        frames[f].start = f * avgTimePerFrame;
        frames[f].stop = (f + 1) * avgTimePerFrame;
        std::vector<uint8_t> bits = MakeBgr24Frame(f, width, height);
        frames[f].data.assign(bits.begin(), bits.end());
    }
    return frames;
}

bool WriteBytes(const std::string &path, const std::vector<BYTE> &bytes)
{
    // Binary mode matters on Windows, where text mode would add a byte before each 0x0A in the
    // stream.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

CEncoderGraph::CEncoderGraph() = default;

CEncoderGraph::~CEncoderGraph() { Reset(); }

// Stops at the first step that fails, and `error` names that step for the test's message.
bool CEncoderGraph::Create()
{
    if (FAILED(TestGraph::Create(CLSID_FilterGraph))) {
        error = "no filter graph";
        return false;
    }
    HRESULT hr = CoCreateInstance(CLSID_MP4Encoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void **>(encoder.GetAddressOf()));
    if (FAILED(hr)) {
        error = "the encoder cannot be created (is Vistrel.ax registered?)";
        return false;
    }
    if (FAILED(encoder.As(&config)) || FAILED(graph->AddFilter(encoder.Get(), L"Video Encoder"))) {
        error = "the encoder has no configuration interface or cannot join the graph";
        return false;
    }
    // The sink is given just the major type Video, which leaves subtype and format to the
    // encoder's offer.
    CTestSink::Create(CMediaType(&MEDIATYPE_Video), sink.ReleaseAndGetAddressOf());
    if (!sink || FAILED(graph->AddFilter(sink.Get(), L"Sink"))) {
        error = "no test sink";
        return false;
    }
    sink->RequirePeer(encoder.Get());
    return true;
}

HRESULT CEncoderGraph::ConnectInput(const CMediaType &mt, const std::vector<TestFrame> &frames)
{
    // The stream lasts until the last frame stops; without frames the duration is 0, and `back()`
    // is not called on an empty vector.
    REFERENCE_TIME duration = frames.empty() ? 0 : frames.back().stop;
    // Attach releases a source from an earlier call but does not take it out of the graph, so a
    // caller that connects again removes the old one first.
    source.Attach(CTestSource::Create(mt, frames, duration));
    if (!source)
        return E_OUTOFMEMORY;
    HRESULT hr = graph->AddFilter(source.Get(), L"Source");
    if (FAILED(hr))
        return hr;
    return ConnectPins(graph.Get(), source.Get(), encoder.Get());
}

HRESULT CEncoderGraph::ConnectOutput() { return ConnectPins(graph.Get(), encoder.Get(), sink.Get()); }

HRESULT CEncoderGraph::Connect(const CMediaType &mt, const std::vector<TestFrame> &frames)
{
    HRESULT hr = ConnectInput(mt, frames);
    // The output is tried after the input has connected, and an input failure is returned
    // unchanged.
    return FAILED(hr) ? hr : ConnectOutput();
}

bool CEncoderGraph::RunToCompletion(DWORD timeoutMs)
{
    if (FAILED(control->Run()))
        return false;
    bool completed = WaitForEventCode(events.Get(), EC_COMPLETE, timeoutMs);
    // Once the graph has started it is stopped on a timeout too, so it is not left running for the
    // next step of the test.
    control->Stop();
    return completed;
}

bool CEncoderGraph::Config(int *bitrate, int *frameRate)
{
    // The interface fills an array of two in a fixed order, bit rate then frame rate. On failure
    // the caller's variables are left alone.
    int values[2] = {-1, -1};
    if (config->GetEncoderConfig(values) != S_OK)
        return false;
    *bitrate = values[0];
    *frameRate = values[1];
    return true;
}

VIDEOINFOHEADER CEncoderGraph::OutputFormat()
{
    // Zeroed first, so a sink without a VideoInfo block yields a size and bit rate of 0 and not
    // leftover memory.
    VIDEOINFOHEADER v = {};
    const SinkMediaType mt = sink->ConnectedType();
    if (mt.VideoInfo())
        memcpy(&v, mt.VideoInfo(), sizeof(v));
    return v;
}

ALLOCATOR_PROPERTIES CEncoderGraph::OutputAllocator()
{
    ALLOCATOR_PROPERTIES props = {};
    ComPtr<IPin> in(FirstPin(sink.Get(), PINDIR_INPUT));
    ComPtr<IMemInputPin> mem;
    ComPtr<IMemAllocator> alloc;
    // The steps run left to right and stop at the first failure, in which case the properties stay
    // zero.
    if (in && SUCCEEDED(in.As(&mem)) && SUCCEEDED(mem->GetAllocator(alloc.GetAddressOf())))
        alloc->GetProperties(&props);
    return props;
}

std::vector<BYTE> CEncoderGraph::Bitstream()
{
    std::vector<BYTE> all;
    for (const ReceivedSample &s : sink->Samples())
        all.insert(all.end(), s.data.begin(), s.data.end());
    return all;
}

ComPtr<IPin> CEncoderGraph::EncoderPin(PIN_DIRECTION dir)
{
    ComPtr<IPin> pin;
    pin.Attach(FirstPin(encoder.Get(), dir));
    return pin;
}

}  // namespace kvtest
