// FLV and SWF multiplexing of VP62 frames and MP3 audio.
#include "platform/flvkit/FlashMux.h"

#include <cstring>
#include <new>

#include "platform/dshow/FilterHelpers.h"
#include "platform/flvkit/FlashTags.h"
#include "platform/flvkit/FlvKitFilters.h"

namespace {

const DWORD kVp62 = MAKEFOURCC('V', 'P', '6', '2');
const WORD kMp3Tag = 0x55;
// In 100-ns units: 40 ms, or 25 frames per second, for types that give no frame time.
const LONGLONG kDefaultFrameTime = 400000;

struct VideoShape {
    int width;
    int height;
    LONGLONG frameTime;
};

// Reads picture size and frame time from a VP62 type. The result is false for other types and for
// a width or height outside 1 to 4080; in the latter case shape has been filled all the same. The
// format length is tested before the cast because a media type may carry a shorter block.
bool VideoShapeOf(const CMediaType &mt, VideoShape *shape)
{
    DWORD fourcc = 0;
    if (*mt.Type() != MEDIATYPE_Video || !GuidToFourCC(*mt.Subtype(), &fourcc) || fourcc != kVp62 ||
        *mt.FormatType() != FORMAT_VideoInfo || mt.FormatLength() < sizeof(VIDEOINFOHEADER))
        return false;
    const auto *vih = reinterpret_cast<const VIDEOINFOHEADER *>(mt.Format());
    shape->width = vih->bmiHeader.biWidth;
    // A negative biHeight marks a top-down bitmap; its magnitude is the picture height.
    shape->height = vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
    shape->frameTime = vih->AvgTimePerFrame > 0 ? vih->AvgTimePerFrame : kDefaultFrameTime;
    return shape->width > 0 && shape->width <= 4080 && shape->height > 0 && shape->height <= 4080;
}

}  // namespace

// ---- CFlashMuxInputPin ----

CFlashMuxInputPin::CFlashMuxInputPin(CFlashMux *pMux, CCritSec *pLock, HRESULT *phr, LPCWSTR pName, bool video)
    : CBaseInputPin(NAME("Flash mux input"), pMux, pLock, phr, pName), m_pMux(pMux), m_video(video)
{
}

HRESULT CFlashMuxInputPin::CheckMediaType(const CMediaType *pmt)
{
    if (m_video) {
        VideoShape shape;
        return VideoShapeOf(*pmt, &shape) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    if (*pmt->Type() != MEDIATYPE_Audio)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const WAVEFORMATEX *wf = UsableWaveFormat(*pmt);
    return wf && wf->wFormatTag == kMp3Tag ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// The pin proposes no types of its own: upstream has to offer one that CheckMediaType accepts.
HRESULT CFlashMuxInputPin::GetMediaType(int iPosition, CMediaType *pmt)
{
    (void)pmt;
    return iPosition < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

STDMETHODIMP CFlashMuxInputPin::Receive(IMediaSample *pSample)
{
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK)
        return hr;
    return m_pMux->OnSample(this, pSample);
}

STDMETHODIMP CFlashMuxInputPin::EndOfStream()
{
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    return m_pMux->OnEndOfStream(this);
}

// ---- CFlashMuxOutputPin ----

CFlashMuxOutputPin::CFlashMuxOutputPin(CFlashMux *pMux, CCritSec *pLock, HRESULT *phr, IPin *pSeekPin, bool metadata)
    : CStreamOutputPin(pMux, pLock, phr, L"Out", MEDIASUBTYPE_NULL, pSeekPin), m_pMux(pMux), m_metadata(metadata)
{
}

// Only the FLV mux builds this pin with m_metadata set; on the SWF mux a query for IMetadata goes
// to the base class like any other.
STDMETHODIMP CFlashMuxOutputPin::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (m_metadata && riid == FlashKit::IID_IMetadata)
        return GetInterface(static_cast<FlashKit::IMetadata *>(this), ppv);
    return CStreamOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CFlashMuxOutputPin::PutString(LPCSTR name, LPCSTR value)
{
    // Only numbers reach the record.
    return name && value ? S_FALSE : E_POINTER;
}

STDMETHODIMP CFlashMuxOutputPin::PutNumber(LPCSTR name, double value)
{
    if (!name)
        return E_POINTER;
    // FlvMetadataTag writes the duration entry itself and Finish patches it, so a caller may not
    // add a second one.
    if (!*name || std::strlen(name) > 255 || std::strcmp(name, "duration") == 0)
        return E_INVALIDARG;
    CAutoLock lock(&m_csNumbers);
    // Putting a name again replaces its value, so the list holds a name once, at its first
    // position.
    for (auto &n : m_numbers)
        if (n.first == name) {
            n.second = value;
            return S_OK;
        }
    m_numbers.emplace_back(name, value);
    return S_OK;
}

// Returns a copy, so Start can walk the list without holding m_csNumbers while a client is still
// putting numbers. Values put after Start has run do not reach the current file.
std::vector<std::pair<std::string, double>> CFlashMuxOutputPin::Numbers()
{
    CAutoLock lock(&m_csNumbers);
    return m_numbers;
}

// ---- CFlashMux ----

CFlashMux::CFlashMux(LPUNKNOWN pUnk, HRESULT *phr, bool swf)
    : CBaseFilter(NAME("Mux"), pUnk, &m_csFilter, swf ? CLSID_FlvKitSwfMux : CLSID_FlvKitFlvMux, phr),
      m_swf(swf),
      m_pVideo(nullptr),
      m_pAudio(nullptr),
      m_pOutput(nullptr),
      m_offset(0),
      m_active(false),
      m_started(false),
      m_videoEnded(false),
      m_audioEnded(false),
      m_durationAt(0),
      m_frameCountAt(0),
      m_frames(0),
      m_endTime(0),
      m_audioBytes(0)
{
    m_pVideo = new (std::nothrow) CFlashMuxInputPin(this, &m_csFilter, phr, L"Video", true);
    m_pAudio = new (std::nothrow) CFlashMuxInputPin(this, &m_csFilter, phr, L"Audio", false);
    // The output pin takes the video pin as its seek pin, so that one must exist first; the
    // destructor deletes in the reverse order.
    if (m_pVideo)
        m_pOutput = new (std::nothrow) CFlashMuxOutputPin(this, &m_csFilter, phr, m_pVideo, !swf);
    if ((!m_pVideo || !m_pAudio || !m_pOutput) && phr)
        *phr = E_OUTOFMEMORY;
}

CFlashMux::~CFlashMux()
{
    delete m_pOutput;
    delete m_pAudio;
    delete m_pVideo;
}

CBasePin *CFlashMux::GetPin(int n)
{
    switch (n) {
    case 0:
        return m_pVideo;
    case 1:
        return m_pAudio;
    case 2:
        return m_pOutput;
    default:
        return nullptr;
    }
}

STDMETHODIMP CFlashMux::Pause()
{
    CAutoLock lock(&m_csFilter);
    // Only leaving the stopped state begins a new file. A pause while running must keep the offset
    // and counters, or the next tag would overwrite the start of the file.
    if (m_State == State_Stopped) {
        CAutoLock write(&m_csWrite);
        m_offset = 0;
        m_active = true;
        m_started = false;
        // An unconnected input counts as ended from the outset; otherwise the end of the only
        // connected one would not finish the file.
        m_videoEnded = !m_pVideo->IsConnected();
        m_audioEnded = !m_pAudio->IsConnected();
        m_frames = 0;
        m_endTime = 0;
        m_audioBytes = 0;
    }
    return CBaseFilter::Pause();
}

STDMETHODIMP CFlashMux::Stop()
{
    CAutoLock lock(&m_csFilter);
    HRESULT hr = CBaseFilter::Stop();
    HRESULT hrFinish = Finish(true);
    return FAILED(hr) ? hr : hrFinish;
}

// Appends at m_offset, which moves on only when the write succeeds. Patches to earlier bytes call
// WriteAt directly and leave it alone. Callers hold m_csWrite.
HRESULT CFlashMux::WriteBytes(const std::vector<uint8_t> &bytes)
{
    HRESULT hr = m_pOutput->WriteAt(m_offset, bytes.data(), ULONG(bytes.size()));
    if (SUCCEEDED(hr))
        m_offset += bytes.size();
    return hr;
}

// Writes what precedes the first sample and notes the offsets that Finish patches later. It runs
// under m_csWrite, from the first OnSample or, when no sample came, from Finish, so numbers put
// between Pause and that moment still get in.
HRESULT CFlashMux::Start()
{
    VideoShape shape = {0, 0, kDefaultFrameTime};
    const bool video = m_pVideo->IsConnected() && VideoShapeOf(m_pVideo->CurrentMediaType(), &shape);
    const WAVEFORMATEX *wf = m_pAudio->IsConnected() ? UsableWaveFormat(m_pAudio->CurrentMediaType()) : nullptr;
    const double frameRate = 10000000.0 / double(shape.frameTime);
    std::vector<uint8_t> head;
    if (m_swf) {
        head = flashtags::SwfHeader(shape.width, shape.height, frameRate, &m_frameCountAt);
        if (wf) {
            // The last argument is the audio samples per video frame, rounded: 44100 Hz at 25
            // frames per second gives 1764.
            const std::vector<uint8_t> s =
                flashtags::SwfMp3StreamHead(int(wf->nSamplesPerSec), wf->nChannels,
                                            uint16_t(double(wf->nSamplesPerSec) / frameRate + 0.5));
            head.insert(head.end(), s.begin(), s.end());
        }
        // The stream has to be defined before it is placed, and both come before the first frame
        // that refers to it.
        if (video) {
            const std::vector<uint8_t> d = flashtags::SwfDefineVideo(0, shape.width, shape.height);
            const std::vector<uint8_t> p = flashtags::SwfPlaceVideo();
            head.insert(head.end(), d.begin(), d.end());
            head.insert(head.end(), p.begin(), p.end());
        }
    } else {
        head = flashtags::FlvHeader(video, wf != nullptr);
        std::vector<std::pair<std::string, double>> numbers;
        if (video) {
            numbers = {{"width", shape.width}, {"height", shape.height}, {"framerate", frameRate}, {"videocodecid", 4}};
        }
        if (wf) {
            numbers.emplace_back("audiocodecid", 2);
            numbers.emplace_back("audiosamplerate", wf->nSamplesPerSec);
            numbers.emplace_back("stereo", wf->nChannels > 1 ? 1 : 0);
        }
        for (const auto &n : m_pOutput->Numbers())
            if (wf || n.first != "audiodatarate")
                numbers.push_back(n);
        const std::vector<uint8_t> meta = flashtags::FlvMetadataTag(numbers, &m_durationAt);
        // FlvMetadataTag counts from the start of its own tag. The 13 bytes of FlvHeader come
        // first, which turns its 40 into file offset 53.
        m_durationAt += head.size();
        head.insert(head.end(), meta.begin(), meta.end());
    }
    m_started = true;
    return WriteBytes(head);
}

// Wraps one sample in its container's tags and appends it. Both inputs may deliver at once, so
// m_csWrite is held from the state check to the write: tags don't interleave, and m_offset and the
// counters stay in step.
HRESULT CFlashMux::OnSample(CFlashMuxInputPin *pin, IMediaSample *sample)
{
    CAutoLock lock(&m_csWrite);
    if (!m_active)
        return VFW_E_WRONG_STATE;
    // This comes before the data is looked at, so even an empty first sample brings out the file's
    // head.
    HRESULT hr = m_started ? S_OK : Start();
    if (FAILED(hr))
        return hr;
    BYTE *data = nullptr;
    const LONG bytes = sample->GetActualDataLength();
    if (bytes <= 0 || FAILED(sample->GetPointer(&data)))
        return S_OK;
    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    if (pin->IsVideo()) {
        VideoShape shape;
        if (!VideoShapeOf(pin->CurrentMediaType(), &shape))
            return E_UNEXPECTED;
        // An unstamped frame gets its time from its number: frame 10 at 400000 units per frame
        // starts at 4000000, which is 400 ms in the FLV tag.
        if (!timed)
            start = LONGLONG(m_frames) * shape.frameTime;
        if (start < 0)
            start = 0;
        // S_FALSE, the answer for a frame that is no sync point, is also a success code, so the
        // comparison has to be with S_OK.
        const bool key = sample->IsSyncPoint() == S_OK;
        std::vector<uint8_t> out;
        if (m_swf) {
            // The SWF tags carry no time stamp. Each frame is followed by a ShowFrame, and the
            // frame rate in the header sets the pace.
            out = flashtags::SwfVideoFrame(uint16_t(m_frames), data, size_t(bytes));
            const std::vector<uint8_t> show = flashtags::SwfShowFrame();
            out.insert(out.end(), show.begin(), show.end());
        } else {
            std::vector<uint8_t> body = flashtags::FlvVp6Prefix(key, shape.width, shape.height);
            body.insert(body.end(), data, data + bytes);
            out = flashtags::FlvTag(9, uint32_t(start / 10000), body);
        }
        ++m_frames;
        // Keeps the latest end seen, since audio may already reach further than this frame.
        if (start + shape.frameTime > m_endTime)
            m_endTime = start + shape.frameTime;
        return WriteBytes(out);
    }
    const WAVEFORMATEX *wf = UsableWaveFormat(pin->CurrentMediaType());
    if (!wf)
        return E_UNEXPECTED;
    // Time of the bytes taken so far: at 16000 bytes per second, 4000 bytes make 2500000 units, or
    // 250 ms. It replaces a missing or negative stamp.
    const LONGLONG position = m_audioBytes * 10000000 / LONGLONG(wf->nAvgBytesPerSec);
    if (!timed || start < 0)
        start = position;
    m_audioBytes += bytes;
    // The end follows from the byte count even for stamped samples, so gaps between audio stamps
    // add nothing to it.
    const LONGLONG end = m_audioBytes * 10000000 / LONGLONG(wf->nAvgBytesPerSec);
    if (end > m_endTime)
        m_endTime = end;
    std::vector<uint8_t> out;
    if (m_swf) {
        // Samples this block plays for: 4000 bytes at 16000 bytes per second and 44100 Hz give
        // 11025.
        const LONGLONG samples = LONGLONG(bytes) * wf->nSamplesPerSec / wf->nAvgBytesPerSec;
        out = flashtags::SwfMp3Block(uint16_t(samples), data, size_t(bytes));
    } else {
        std::vector<uint8_t> body = {flashtags::FlvMp3Flags(int(wf->nSamplesPerSec), wf->nChannels)};
        body.insert(body.end(), data, data + bytes);
        out = flashtags::FlvTag(8, uint32_t(start / 10000), body);
    }
    return WriteBytes(out);
}

// The file is finished when the last connected input ends; until then an end is only recorded. The
// lock is dropped before Finish takes it again, and end of stream goes downstream without it, even
// if Finish failed.
HRESULT CFlashMux::OnEndOfStream(CFlashMuxInputPin *pin)
{
    bool all;
    {
        CAutoLock lock(&m_csWrite);
        (pin->IsVideo() ? m_videoEnded : m_audioEnded) = true;
        all = m_videoEnded && m_audioEnded;
    }
    if (!all)
        return S_OK;
    HRESULT hr = Finish(false);
    HRESULT hrEos = m_pOutput->DeliverEndOfStream();
    return FAILED(hr) ? hr : hrEos;
}

HRESULT CFlashMux::Finish(bool stopped)
{
    CAutoLock lock(&m_csWrite);
    if (!m_active)
        return S_OK;
    // Cleared before the writes, so whichever of end of stream and Stop comes first closes the
    // file, and samples that arrive later are refused.
    m_active = false;
    if (!m_pOutput->IsConnected() || (stopped && !m_pOutput->HasStream()))
        return S_OK;
    // Inputs that ended without a sample still yield a file with its head, and the patch offsets
    // used below are set.
    HRESULT hr = m_started ? S_OK : Start();
    if (FAILED(hr))
        return hr;
    if (m_swf) {
        hr = WriteBytes(flashtags::SwfEnd());
        uint8_t count[2] = {uint8_t(m_frames), uint8_t(m_frames >> 8)};
        // Read after the end tag was appended, so the length covers the whole file.
        const ULONGLONG length = m_offset;
        uint8_t size[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
        if (SUCCEEDED(hr))
            hr = m_pOutput->WriteAt(m_frameCountAt, count, 2);
        // SwfHeader left these four bytes zero, behind the signature letters and the version byte.
        if (SUCCEEDED(hr))
            hr = m_pOutput->WriteAt(4, size, 4);
        return hr;
    }
    uint8_t duration[8];
    // The record holds seconds: an m_endTime of 25000000 becomes 2.5 and replaces the zero
    // FlvMetadataTag wrote.
    flashtags::PutDoubleBE(duration, double(m_endTime) / 10000000.0);
    return m_pOutput->WriteAt(m_durationAt, duration, 8);
}

HRESULT FlvMuxCreateInstance(IUnknown *outer, REFIID riid, void **ppv)
{
    return MakeKitFilter<CFlvMux>(outer, riid, ppv);
}

HRESULT SwfMuxCreateInstance(IUnknown *outer, REFIID riid, void **ppv)
{
    return MakeKitFilter<CSwfMux>(outer, riid, ppv);
}
