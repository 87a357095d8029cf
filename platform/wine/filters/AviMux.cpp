/*
 * Muxes the connected inputs into one AVI file. Pause from the stopped state calls BeginFile,
 * which numbers the inputs and measures the header; each input's Receive then hands its sample to
 * WriteChunk, which writes at m_pos and adds an entry to m_index. Finish, reached from the last
 * end of stream or from Stop, writes the index behind the chunks and then the header at offset 0.
 * The input pins' counters and the file position are shared under m_csWrite, which is taken after
 * m_csFilter where both are held.
 */
#include "platform/wine/filters/AviMux.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "platform/wine/filters/PlatformFilterIds.h"

namespace {

// RIFF sizes are 32-bit; an AVI 1.0 file stops short of what they can describe.
const ULONGLONG kMaxFileBytes = 0xFFF00000ULL;

// Decides three things for a stream: the "db" or "dc" ending of its chunk id, a zero handler in
// its header, and whether each frame counts as a key frame.
bool IsUncompressed(DWORD compression) { return compression == BI_RGB || compression == BI_BITFIELDS; }

// Euclid's algorithm. The narrowing is harmless for Header, which passes 10000000 as one argument:
// the result divides it and so fits 32 bits.
uint32_t Gcd(uint64_t a, uint64_t b)
{
    while (b) {
        uint64_t t = a % b;
        a = b;
        b = t;
    }
    return uint32_t(a);
}

// Null means "not video" to the callers, which then treat the type as audio. The length test comes
// before the cast, so a short format block is not read as a VIDEOINFOHEADER.
const VIDEOINFOHEADER *VideoInfoOf(const CMediaType &mt)
{
    if (*mt.Type() != MEDIATYPE_Video || *mt.FormatType() != FORMAT_VideoInfo ||
        mt.FormatLength() < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER *>(mt.Format());
}

}  // namespace

// ---- CAviMuxInputPin ----

CAviMuxInputPin::CAviMuxInputPin(CAviMux *pFilter, CCritSec *pLock, HRESULT *phr, LPCWSTR pName)
    : CBaseInputPin(NAME("AVI Mux input"), pFilter, pLock, phr, pName), m_pMux(pFilter)
{
}

HRESULT CAviMuxInputPin::CheckMediaType(const CMediaType *pmt)
{
    // The stream header describes one format: a type changed in the stream would corrupt the file.
    if (IsConnected() && *pmt != CurrentMediaType())
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (const VIDEOINFOHEADER *vih = VideoInfoOf(*pmt)) {
        const BITMAPINFOHEADER &bih = vih->bmiHeader;
        // Header narrows both sizes to int16_t, whose largest value is 32767. A negative height, a
        // top-down picture, is allowed within the same range.
        if (bih.biWidth <= 0 || bih.biHeight == 0 || bih.biWidth > 32767 || bih.biHeight > 32767 ||
            bih.biHeight < -32767)
            return VFW_E_TYPE_NOT_ACCEPTED;
        return S_OK;
    }
    return UsableWaveFormat(*pmt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAviMuxInputPin::CompleteConnect(IPin *pReceivePin)
{
    HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
    if (SUCCEEDED(hr))
        m_pMux->EnsureSpareInput();
    return hr;
}

STDMETHODIMP CAviMuxInputPin::Receive(IMediaSample *pSample)
{
    // The base call checks the state and fills SampleProps, so it must come first. Any result but
    // S_OK, including the S_FALSE of a flush, means the sample is not written.
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK)
        return hr;
    const AM_SAMPLE2_PROPERTIES *p = SampleProps();
    REFERENCE_TIME duration = 0;
    // Without both times the duration stays 0, which WriteChunk does not take as a first duration.
    if ((p->dwSampleFlags & AM_SAMPLE_TIMEVALID) && (p->dwSampleFlags & AM_SAMPLE_STOPVALID))
        duration = p->tStop - p->tStart;
    return m_pMux->WriteChunk(this, p->pbBuffer, ULONG(std::max(p->lActual, 0L)),
                              (p->dwSampleFlags & AM_SAMPLE_SPLICEPOINT) != 0, duration);
}

STDMETHODIMP CAviMuxInputPin::EndOfStream()
{
    // An end of stream that arrives while stopped or flushing is not counted, so it cannot finish
    // the file.
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    return m_pMux->OnEndOfStream(this);
}

// ---- CAviMux ----

CAviMux::CAviMux(LPUNKNOWN pUnk, HRESULT *phr)
    : CBaseFilter(NAME("AVI Mux"), pUnk, &m_csFilter, CLSID_AviDest, phr),
      m_pOutput(nullptr),
      m_masterStream(-1),
      m_oldIndex(TRUE),
      m_mode(INTERLEAVE_CAPTURE),
      m_interleave(10000000),
      m_preroll(0),
      m_active(false),
      m_finished(false),
      m_headerBytes(0),
      m_pos(0)
{
    // The output pin is built with m_inputs[0], so the first input has to exist before it.
    // EnsureSpareInput reports no failure, hence the test for an empty list.
    EnsureSpareInput();
    if (m_inputs.empty()) {
        if (phr)
            *phr = E_OUTOFMEMORY;
        return;
    }
    m_pOutput = new (std::nothrow) CStreamOutputPin(this, &m_csFilter, phr, L"AVI Out", MEDIASUBTYPE_Avi, m_inputs[0]);
    if (!m_pOutput && phr)
        *phr = E_OUTOFMEMORY;
}

CAviMux::~CAviMux()
{
    delete m_pOutput;
    for (CAviMuxInputPin *pin : m_inputs)
        delete pin;
}

STDMETHODIMP CAviMux::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IConfigAviMux)
        return GetInterface(static_cast<IConfigAviMux *>(this), ppv);
    if (riid == IID_IConfigInterleaving)
        return GetInterface(static_cast<IConfigInterleaving *>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CAviMux::GetPinCount()
{
    CAutoLock lock(&m_csFilter);
    return int(m_inputs.size()) + 1;
}

CBasePin *CAviMux::GetPin(int n)
{
    CAutoLock lock(&m_csFilter);
    if (n == 0)
        return m_pOutput;
    if (n > 0 && size_t(n) <= m_inputs.size())
        return m_inputs[size_t(n) - 1];
    return nullptr;
}

// Adds at most one pin per call and none while a free one exists. On failure the list stays as it
// was.
void CAviMux::EnsureSpareInput()
{
    CAutoLock lock(&m_csFilter);
    for (CAviMuxInputPin *pin : m_inputs)
        if (!pin->IsConnected())
            return;
    const size_t number = m_inputs.size() + 1;
    // Numbers from 1 and pads to two digits: "Input 01", then "Input 10".
    std::wstring name = L"Input " + std::wstring(number < 10 ? L"0" : L"") + std::to_wstring(number);
    HRESULT hr = S_OK;
    CAviMuxInputPin *pin = new (std::nothrow) CAviMuxInputPin(this, &m_csFilter, &hr, name.c_str());
    if (!pin)
        return;
    if (FAILED(hr)) {
        delete pin;
        return;
    }
    m_inputs.push_back(pin);
    // Tells pin enumerators that their view of the pins is out of date.
    IncrementPinVersion();
}

// The pins come in creation order, the order in which BeginFile numbers them, so the n-th stream
// header belongs to the chunk ids that start with n.
std::vector<CAviMuxInputPin *> CAviMux::Streams() const
{
    std::vector<CAviMuxInputPin *> streams;
    for (CAviMuxInputPin *pin : m_inputs)
        if (pin->m_stream >= 0)
            streams.push_back(pin);
    return streams;
}

STDMETHODIMP CAviMux::Pause()
{
    CAutoLock lock(&m_csFilter);
    // Only leaving the stopped state starts a file; a pause while running goes on with the same
    // one. BeginFile precedes the base Pause so that the streams are numbered before samples are
    // accepted.
    if (m_State == State_Stopped) {
        HRESULT hr = BeginFile();
        if (FAILED(hr))
            return hr;
    }
    return CBaseFilter::Pause();
}

STDMETHODIMP CAviMux::Stop()
{
    CAutoLock lock(&m_csFilter);
    HRESULT hr = CBaseFilter::Stop();
    // A stop without end of stream (a ranged conversion's end) still leaves a whole file.
    HRESULT hrFinish = Finish(true);
    return FAILED(hr) ? hr : hrFinish;
}

HRESULT CAviMux::BeginFile()
{
    CAutoLock lock(&m_csWrite);
    int stream = 0;
    // Every input is reset, connected or not, so a restart begins with fresh counters. An
    // unconnected input keeps -1 and stays out of the file.
    for (CAviMuxInputPin *pin : m_inputs) {
        pin->m_stream = -1;
        pin->m_ended = false;
        pin->m_chunks = 0;
        pin->m_bytes = 0;
        pin->m_maxChunk = 0;
        pin->m_firstDuration = 0;
        if (!pin->IsConnected())
            continue;
        pin->m_stream = stream;
        char id[3];
        // Two digits and the terminator fill the three bytes. Stream 1 becomes "01dc" for
        // compressed video, "01db" for uncompressed video and "01wb" for audio.
        snprintf(id, sizeof(id), "%02d", stream % 100);
        const CMediaType &mt = pin->CurrentMediaType();
        const VIDEOINFOHEADER *vih = VideoInfoOf(mt);
        if (vih)
            pin->m_chunkId = kvriff::FourCC(id[0], id[1], 'd', IsUncompressed(vih->bmiHeader.biCompression) ? 'b' : 'c');
        else
            pin->m_chunkId = kvriff::FourCC(id[0], id[1], 'w', 'b');
        ++stream;
    }
    m_index.clear();
    m_active = stream > 0 && m_pOutput->IsConnected();
    m_finished = false;
    if (!m_active)
        return S_OK;
    // Built only for its length, which later counts do not change. The last 12 bytes are the movi
    // list's id, size and type, so a header of 2048 bytes gives m_headerBytes 2036 and m_pos 2048.
    // The bytes before m_pos are left for Finish to write.
    m_headerBytes = ULONG(Header(0, 0).size()) - 12;
    m_pos = m_headerBytes + 12;
    return S_OK;
}

HRESULT CAviMux::WriteChunk(CAviMuxInputPin *pPin, const BYTE *data, ULONG len, bool keyFrame, REFERENCE_TIME duration)
{
    CAutoLock lock(&m_csWrite);
    if (!m_active || m_finished || pPin->m_stream < 0)
        return VFW_E_WRONG_STATE;
    // Header, data and pad byte: a len of 5 takes 14 bytes.
    const ULONGLONG chunkBytes = 8 + ULONGLONG(len) + (len & 1);
    // Keeps room for the index that Finish must still append: its 8-byte header and 16 bytes per
    // entry, this chunk's included. With 99 entries so far, 1608 bytes are held back.
    if (m_pos + chunkBytes + 8 + 16 * (m_index.size() + 1) > kMaxFileBytes) {
        NotifyEvent(EC_ERRORABORT, HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE), 0);
        return KV_STEP(HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE));
    }
    std::vector<uint8_t> chunk;
    chunk.reserve(size_t(chunkBytes));
    kvriff::PutU32(chunk, pPin->m_chunkId);
    kvriff::PutU32(chunk, len);
    chunk.insert(chunk.end(), data, data + len);
    if (len & 1)
        chunk.push_back(0);
    // The index, position and counters change only after the write succeeds, so a failed write
    // leaves them in agreement.
    HRESULT hr = m_pOutput->WriteAt(m_pos, chunk.data(), ULONG(chunk.size()));
    if (FAILED(hr))
        return hr;

    // Audio chunks and uncompressed frames can each be decoded alone, so they are key frames
    // whatever the sample's flag says.
    const VIDEOINFOHEADER *vih = VideoInfoOf(pPin->CurrentMediaType());
    if (vih && IsUncompressed(vih->bmiHeader.biCompression))
        keyFrame = true;
    if (!vih)
        keyFrame = true;
    kvriff::AviIndexEntry entry;
    entry.chunkId = pPin->m_chunkId;
    entry.flags = keyFrame ? kvriff::kAviKeyFrame : 0;
    // Counts from the "movi" type, 8 bytes into the list, so the first chunk gets 4. The file size
    // limit keeps the result within 32 bits.
    entry.offset = uint32_t(m_pos - (m_headerBytes + 8));
    entry.size = len;
    m_index.push_back(entry);
    m_pos += chunkBytes;
    ++pPin->m_chunks;
    pPin->m_bytes += len;
    pPin->m_maxChunk = std::max(pPin->m_maxChunk, uint32_t(len));
    if (pPin->m_firstDuration == 0 && duration > 0)
        pPin->m_firstDuration = duration;
    return S_OK;
}

HRESULT CAviMux::OnEndOfStream(CAviMuxInputPin *pPin)
{
    {
        CAutoLock lock(&m_csWrite);
        // A repeated end of stream from one input must not finish the file or pass downstream
        // again.
        if (pPin->m_ended)
            return S_OK;
        pPin->m_ended = true;
        for (CAviMuxInputPin *pin : m_inputs)
            if (pin->m_stream >= 0 && !pin->m_ended)
                return S_OK;
    }
    // The inner scope has released m_csWrite, so it is not held during the downstream call. End of
    // stream is delivered even if Finish failed, and the Finish error is the one returned.
    HRESULT hr = Finish(false);
    HRESULT hrEos = m_pOutput->IsConnected() ? m_pOutput->DeliverEndOfStream() : S_OK;
    return FAILED(hr) ? hr : hrEos;
}

std::vector<uint8_t> CAviMux::Header(ULONGLONG fileEnd, ULONGLONG moviEnd) const
{
    kvriff::AviMain main;
    std::vector<kvriff::AviStream> streams;
    for (CAviMuxInputPin *pin : Streams()) {
        const CMediaType &mt = pin->CurrentMediaType();
        kvriff::AviStream s;
        s.suggestedBuffer = pin->m_maxChunk;
        if (const VIDEOINFOHEADER *vih = VideoInfoOf(mt)) {
            const BITMAPINFOHEADER &bih = vih->bmiHeader;
            // The type's frame time is preferred, then the first positive sample duration. The
            // latter is still 0 when BeginFile measures the header, but only the values change
            // with it, not the length.
            REFERENCE_TIME frame = vih->AvgTimePerFrame > 0 ? vih->AvgTimePerFrame : pin->m_firstDuration;
            if (frame <= 0)
                frame = 400000;  // nothing tells the rate: 25 frames per second
            // rate / scale is frames per second in lowest terms: 400000 units of 100 ns share the
            // divisor 400000 with 10000000, giving 25 / 1.
            uint32_t g = Gcd(uint64_t(frame), 10000000);
            s.video = true;
            s.fccHandler = IsUncompressed(bih.biCompression) ? 0 : bih.biCompression;
            s.scale = uint32_t(uint64_t(frame) / g);
            s.rate = 10000000u / g;
            s.length = pin->m_chunks;
            s.width = int16_t(bih.biWidth);
            s.height = int16_t(bih.biHeight < 0 ? -bih.biHeight : bih.biHeight);
            const BYTE *b = reinterpret_cast<const BYTE *>(&vih->bmiHeader);
            // Copies to the end of the format block, not just the BITMAPINFOHEADER, so a palette
            // or codec data behind it is kept.
            s.format.assign(b, static_cast<const BYTE *>(mt.Format() + mt.FormatLength()));
            // The first video stream fills the main header. Zero works as "not set" because
            // CheckMediaType refuses a width of 0 or less.
            if (main.width == 0) {
                main.microSecPerFrame = uint32_t(frame / 10);
                main.totalFrames = pin->m_chunks;
                main.width = uint32_t(bih.biWidth);
                main.height = uint32_t(s.height);
            }
        } else {
            const WAVEFORMATEX *wf = UsableWaveFormat(mt);
            // Audio is counted in blocks: with 4-byte blocks at 176400 bytes per second, rate /
            // scale is 44100 and 176400 bytes make a length of 44100.
            s.scale = wf->nBlockAlign;
            s.rate = wf->nAvgBytesPerSec;
            s.sampleSize = wf->nBlockAlign;
            s.length = uint32_t(pin->m_bytes / wf->nBlockAlign);
            s.format = WaveFormatBlock(mt);
        }
        main.suggestedBuffer = std::max(main.suggestedBuffer, s.suggestedBuffer + 8);
        streams.push_back(s);
    }
    // RIFF sizes leave out their own 8 bytes of id and size. The tests give 0 instead of a wrapped
    // value for the measuring call Header(0, 0).
    const uint32_t riff = fileEnd >= 8 ? uint32_t(fileEnd - 8) : 0;
    const uint32_t movi = moviEnd >= m_headerBytes + 8 ? uint32_t(moviEnd - m_headerBytes - 8) : 0;
    return kvriff::BuildAviHeader(main, streams, riff, movi);
}

HRESULT CAviMux::Finish(bool stopped)
{
    CAutoLock lock(&m_csWrite);
    // A Stop after a completed end of stream ends here, so the index is written once.
    if (!m_active || m_finished)
        return S_OK;
    m_finished = true;
    m_active = false;
    // After Stop only an IStream reaches the file; without one it cannot be finished now.
    if (!m_pOutput->IsConnected() || (stopped && !m_pOutput->HasStream()))
        return S_OK;
    std::vector<uint8_t> index = kvriff::BuildAviIndex(m_index);
    HRESULT hr = m_pOutput->WriteAt(m_pos, index.data(), ULONG(index.size()));
    if (FAILED(hr))
        return hr;
    // The header comes last because it needs the index size. The movi list ends at m_pos, where
    // idx1 begins, and the file ends behind idx1.
    std::vector<uint8_t> header = Header(m_pos + index.size(), m_pos);
    return m_pOutput->WriteAt(0, header.data(), ULONG(header.size()));
}

// Like SetOutputCompatibilityIndex, this is refused unless the filter is stopped, whereas the
// interleaving setters accept values in any state.
STDMETHODIMP CAviMux::SetMasterStream(LONG iStream)
{
    CAutoLock lock(&m_csFilter);
    if (m_State != State_Stopped)
        return VFW_E_NOT_STOPPED;
    m_masterStream = iStream;
    return S_OK;
}

STDMETHODIMP CAviMux::GetMasterStream(LONG *pStream)
{
    if (!pStream)
        return E_POINTER;
    *pStream = m_masterStream;
    return S_OK;
}

STDMETHODIMP CAviMux::SetOutputCompatibilityIndex(BOOL fOldIndex)
{
    CAutoLock lock(&m_csFilter);
    if (m_State != State_Stopped)
        return VFW_E_NOT_STOPPED;
    m_oldIndex = fOldIndex;
    return S_OK;
}

STDMETHODIMP CAviMux::GetOutputCompatibilityIndex(BOOL *pfOldIndex)
{
    if (!pfOldIndex)
        return E_POINTER;
    *pfOldIndex = m_oldIndex;
    return S_OK;
}

STDMETHODIMP CAviMux::put_Mode(InterleavingMode mode)
{
    if (mode < INTERLEAVE_NONE || mode > INTERLEAVE_NONE_BUFFERED)
        return E_INVALIDARG;
    CAutoLock lock(&m_csFilter);
    m_mode = mode;
    return S_OK;
}

STDMETHODIMP CAviMux::get_Mode(InterleavingMode *pMode)
{
    if (!pMode)
        return E_POINTER;
    *pMode = m_mode;
    return S_OK;
}

STDMETHODIMP CAviMux::put_Interleaving(const REFERENCE_TIME *prtInterleave, const REFERENCE_TIME *prtPreroll)
{
    // Either pointer may be null, which leaves that value unchanged; get_Interleaving requires
    // both.
    CAutoLock lock(&m_csFilter);
    if (prtInterleave)
        m_interleave = *prtInterleave;
    if (prtPreroll)
        m_preroll = *prtPreroll;
    return S_OK;
}

STDMETHODIMP CAviMux::get_Interleaving(REFERENCE_TIME *prtInterleave, REFERENCE_TIME *prtPreroll)
{
    if (!prtInterleave || !prtPreroll)
        return E_POINTER;
    *prtInterleave = m_interleave;
    *prtPreroll = m_preroll;
    return S_OK;
}
