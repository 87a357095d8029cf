/*
 * Builds and inspects the graphs of the filter tests: it creates filters and joins their pins,
 * makes sound and picture samples with their media types, and picks written files apart. Functions
 * that hand back a filter through a ComPtr also add it to the graph, so a test goes on to connect
 * it with ConnectFree. That takes the first unconnected pin on each side, which makes the order of
 * connections significant. Two small pass-through filters disturb a stream on purpose, one by
 * holding back its end and one by attaching a new type to a sample. The file readers work on whole
 * files held in memory.
 */
#include "tests/platform/wine/filters/StandInTestKit.h"

#include <cstdio>
#include <new>

#include "platform/wine/filters/RiffHeaders.h"
#include "tests/platform/wine/filters/PassThroughTransform.h"
#include "tests/support/GraphRun.h"

namespace kvtest {

HRESULT AddFilter(IGraphBuilder *graph, const CLSID &clsid, LPCWSTR name, ComPtr<IBaseFilter> &filter)
{
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void **>(filter.ReleaseAndGetAddressOf()));
    if (FAILED(hr))
        return hr;
    return graph->AddFilter(filter.Get(), name);
}

// Needs IFileSinkFilter2, since the older IFileSinkFilter has no SetMode.
HRESULT SetOutputFile(IBaseFilter *writer, const std::string &path, bool overwrite)
{
    ComPtr<IFileSinkFilter2> sink;
    HRESULT hr = writer->QueryInterface(IID_IFileSinkFilter2, reinterpret_cast<void **>(sink.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    hr = sink->SetFileName(Widen(path).c_str(), nullptr);
    if (FAILED(hr))
        return hr;
    return sink->SetMode(overwrite ? AM_FILE_OVERWRITE : 0);
}

// Gives the first pin of the wanted direction, in the filter's own order, that has no peer, or
// null if there is none. Any result of ConnectedTo other than S_OK counts as unconnected.
ComPtr<IPin> FreePin(IBaseFilter *filter, PIN_DIRECTION dir)
{
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.GetAddressOf())))
        return nullptr;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION d;
        ComPtr<IPin> peer;
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == dir && pin->ConnectedTo(peer.GetAddressOf()) != S_OK)
            return pin;
    }
    return nullptr;
}

HRESULT ConnectFree(IGraphBuilder *graph, IBaseFilter *from, IBaseFilter *to)
{
    ComPtr<IPin> out = FreePin(from, PINDIR_OUTPUT), in = FreePin(to, PINDIR_INPUT);
    if (!out || !in)
        return VFW_E_NOT_FOUND;
    // ConnectDirect joins just these two pins and never puts other filters between them, so a test
    // fails when the filters do not fit. The null type leaves the choice of media type to the
    // pins.
    return graph->ConnectDirect(out.Get(), in.Get(), nullptr);
}

CMediaType PcmType(const PcmFormat &format)
{
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    mt.SetSampleSize(ULONG(format.BlockAlign()));
    WAVEFORMATEX wf = {};
    wf.wFormatTag = WAVE_FORMAT_PCM;
    wf.nChannels = WORD(format.channels);
    wf.nSamplesPerSec = DWORD(format.sampleRate);
    wf.wBitsPerSample = WORD(format.bitsPerSample);
    wf.nBlockAlign = WORD(format.BlockAlign());
    wf.nAvgBytesPerSec = DWORD(format.BytesPerSecond());
    mt.SetFormat(reinterpret_cast<const BYTE *>(&wf), sizeof(wf));
    return mt;
}

std::vector<uint8_t> PcmBytes(const PcmFormat &format, uint32_t durationMs)
{
    std::vector<uint8_t> out;
    AppendPcm(format, 0, uint64_t(durationMs) * uint64_t(format.sampleRate) / 1000, out);
    return out;
}

// Cuts the sound into pieces of chunkMs, the last one shorter if the length does not divide
// evenly: 100 ms in pieces of 30 ms at 48 kHz gives 1440, 1440, 1440 and 480 samples. A piece must
// come to at least one sample, or the loop would not advance.
std::vector<TestFrame> PcmFrames(const PcmFormat &format, uint32_t durationMs, uint32_t chunkMs)
{
    const uint64_t total = uint64_t(durationMs) * uint64_t(format.sampleRate) / 1000;
    const uint64_t chunk = uint64_t(chunkMs) * uint64_t(format.sampleRate) / 1000;
    std::vector<TestFrame> frames;
    for (uint64_t first = 0; first < total; first += chunk) {
        const uint64_t n = std::min(chunk, total - first);
        TestFrame f;
        AppendPcm(format, first, n, f.data);
        // Both times are worked out from the sample's position in the whole sound, so rounding
        // does not build up and each piece starts exactly where the one before it stops.
        f.start = REFERENCE_TIME(first * 10000000ULL / uint64_t(format.sampleRate));
        f.stop = REFERENCE_TIME((first + n) * 10000000ULL / uint64_t(format.sampleRate));
        frames.push_back(std::move(f));
    }
    return frames;
}

CMediaType Rgb24Type(int width, int height, int fps)
{
    return MakeVideoInfoType(MEDIASUBTYPE_RGB24, width, height, 24, 10000000 / fps);
}

std::vector<TestFrame> Rgb24Frames(int width, int height, int fps, int count)
{
    std::vector<TestFrame> frames;
    for (int i = 0; i < count; ++i) {
        TestFrame f;
        f.data = MakeBgr24Frame(i, width, height);
        // Multiplying before dividing keeps the error from growing. At 30 pictures per second
        // picture 3 starts at 1000000, where three rounded steps of 333333 would give 999999.
        f.start = REFERENCE_TIME(i) * 10000000 / fps;
        f.stop = REFERENCE_TIME(i + 1) * 10000000 / fps;
        frames.push_back(std::move(f));
    }
    return frames;
}

HRESULT AddSource(IGraphBuilder *graph, const CMediaType &mt, std::vector<TestFrame> frames, LPCWSTR name,
                  CTestSource **source)
{
    // The duration has to be read before the frames are moved into the source on the next line.
    REFERENCE_TIME duration = frames.empty() ? 0 : frames.back().stop;
    *source = CTestSource::Create(mt, std::move(frames), duration);
    if (!*source)
        return E_OUTOFMEMORY;
    return graph->AddFilter(*source, name);
}

namespace {

// Copies each sample through; end of stream stops here.
class CEosBlocker : public CPassThroughTransform {
public:
    CEosBlocker() : CPassThroughTransform(NAME("EOS blocker"), nullptr, GUID_NULL) {}
    // Reports success without passing the call on, so upstream carries on as normal while the
    // filters downstream never hear of the end.
    HRESULT EndOfStream() override { return S_OK; }
};

// Attaches a new media type to one output sample, as a filter does when its format changes in
// mid-stream. The bytes are copied as they are, so the test has to choose a type that suits them.
class CTypeChanger : public CPassThroughTransform {
public:
    CTypeChanger(const CMediaType &changed, int at)
        : CPassThroughTransform(NAME("Type changer"), nullptr, GUID_NULL), m_changed(changed), m_at(at)
    {
    }
    HRESULT Transform(IMediaSample *pIn, IMediaSample *pOut) override
    {
        HRESULT hr = CPassThroughTransform::Transform(pIn, pOut);
        // Samples count from 0, so an m_at of 2 marks the third. The count moves on only after a
        // successful copy, because the second half of the condition is skipped otherwise.
        if (SUCCEEDED(hr) && m_count++ == m_at)
            hr = pOut->SetMediaType(&m_changed);
        return hr;
    }

private:
    CMediaType m_changed;
    int m_at;
    int m_count = 0;
};

}  // namespace

HRESULT AddTypeChanger(IGraphBuilder *graph, const CMediaType &changed, int at, ComPtr<IBaseFilter> &filter)
{
    CTypeChanger *changer = new (std::nothrow) CTypeChanger(changed, at);
    if (!changer)
        return E_OUTOFMEMORY;
    // The filter has no owner yet. The query below takes the reference that the smart pointer will
    // release, and anything the pointer held before is let go first.
    filter.Reset();
    changer->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void **>(filter.GetAddressOf()));
    return graph->AddFilter(filter.Get(), L"Type changer");
}

HRESULT AddEosBlocker(IGraphBuilder *graph, ComPtr<IBaseFilter> &filter)
{
    CEosBlocker *blocker = new (std::nothrow) CEosBlocker();
    if (!blocker)
        return E_OUTOFMEMORY;
    filter.Reset();
    blocker->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void **>(filter.GetAddressOf()));
    return graph->AddFilter(filter.Get(), L"EOS blocker");
}

// Counts connected and free pins alike, unlike FreePin. A filter that cannot list its pins gives
// 0, the same as one without any in this direction.
int CountPins(IBaseFilter *filter, PIN_DIRECTION dir)
{
    int n = 0;
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.GetAddressOf())))
        return 0;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION d;
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == dir)
            ++n;
    }
    return n;
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> ReadFileBytes(const std::string &path)
{
    std::vector<uint8_t> out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    fclose(f);
    return out;
}

uint32_t ReadU32(const std::vector<uint8_t> &b, size_t at)
{
    if (at + 4 > b.size())
        return 0;
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}

// Returns the data of the first chunk with this id. The search starts after the 12-byte RIFF
// header and steps over whole chunks, so anything nested in a LIST is not found. The offset is
// written only when the chunk is found.
std::vector<uint8_t> RiffChunk(const std::vector<uint8_t> &file, uint32_t id, size_t *offset)
{
    size_t at = 12;
    while (at + 8 <= file.size()) {
        uint32_t ck = ReadU32(file, at), size = ReadU32(file, at + 4);
        if (ck == id) {
            if (offset)
                *offset = at + 8;
            // A stated size that runs past the end of the file is cut to the bytes that are there.
            size_t end = std::min(file.size(), at + 8 + size_t(size));
            return std::vector<uint8_t>(file.begin() + std::ptrdiff_t(at + 8), file.begin() + std::ptrdiff_t(end));
        }
        // Chunks start at even distances: one of 5 bytes at position 12 is followed by the next at
        // 12 + 8 + 5 + 1 = 26.
        at += 8 + size_t(size) + (size & 1);
    }
    return {};
}

// Gives the bit rate in kbit/s from the first header bytes of a Layer III frame. The bytes FF FB
// 90 hold version 3, layer 1 and index 9, hence 128; with F3 as the second byte the version is 2
// and the result 80. Data that is no such header gives 0, and so do index 0, where the stream
// states no rate, and the invalid index 15.
int Mp3FrameBitrate(const uint8_t *data, size_t size)
{
    static const int kMpeg1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int kMpeg2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    if (size < 4 || data[0] != 0xFF || (data[1] & 0xE0) != 0xE0)
        return 0;
    const int version = (data[1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (data[1] >> 1) & 3;    // 1: Layer III
    if (layer != 1 || version == 1)
        return 0;
    const int index = data[2] >> 4;
    return version == 3 ? kMpeg1[index] : kMpeg2[index];
}

}  // namespace kvtest
