/*
 * Streams one AVI stream downstream from a thread of its own. MediaTypeOf turns the stream's
 * header into the single type the pin offers, and the constructor takes the frame or block size
 * from it. StartThread copies the splitter's segment, then the thread announces it and pushes
 * chunks through DeliverChunkPart, stamped relative to the segment's start. Stopping needs m_stop
 * set and the allocator decommitted before the thread is waited for. The seeking methods work in
 * media time only and act on the splitter's segment, so a seek on one pin moves all streams.
 */
#include "platform/filters/AviStreamPin.h"

#include <mmreg.h>

#include <algorithm>
#include <cstring>

#include "platform/filters/AviSplitter.h"
#include "platform/filters/FilterHelpers.h"

namespace {

const LONGLONG kUnitsPerSecond = 10000000;
const uint32_t kVids = kv::AviFourCC('v', 'i', 'd', 's');
const uint32_t kAuds = kv::AviFourCC('a', 'u', 'd', 's');
const DWORD kSeekingCaps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
                           AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;

// a * b / c rounded down, for a, b >= 0 and c > 0, without overflow while (c - 1) * b fits.
int64_t ScaleDown(int64_t a, int64_t b, int64_t c)
{
    // Whole multiples of c are scaled apart from the remainder: for 7, 10 and 4 this is 1 * 10 + 3
    // * 10 / 4 = 17, the same as 70 / 4 rounded down.
    return a / c * b + a % c * b / c;
}

bool IsMediaTime(const GUID *format)
{
    return !format || *format == TIME_FORMAT_MEDIA_TIME;
}

}  // namespace

// Checks the stored format and builds the pin's media type from it. On false, why holds the reason
// that the splitter logs when it refuses the file.
bool CAviStreamPin::MediaTypeOf(const kv::AviStream &stream, CMediaType *pmt, std::string *why)
{
    if (stream.type == kVids) {
        BITMAPINFOHEADER bih = {};
        if (stream.format.size() < sizeof(bih)) {
            *why = "video format too short";
            return false;
        }
        std::memcpy(&bih, stream.format.data(), sizeof(bih));
        const LONG height = bih.biHeight < 0 ? -bih.biHeight : bih.biHeight;
        // At the limits, 16384 by 16384 in 32 bits, a picture takes 65536 * 16384 = 2^30 bytes,
        // which still fits the LONG used for buffer sizes. A negative height marks a top-down
        // picture and keeps its sign in the media type.
        if (bih.biCompression != BI_RGB || (bih.biBitCount != 24 && bih.biBitCount != 32) || bih.biWidth <= 0 ||
            bih.biWidth > 16384 || height == 0 || height > 16384) {
            *why = "video is not uncompressed 24- or 32-bit RGB";
            return false;
        }
        if (stream.scale == 0 || stream.rate == 0) {
            *why = "video has no frame rate";
            return false;
        }
        // Rows of a DIB are padded to four bytes: a 24-bit row of 5 pixels has 15 bytes and takes
        // (15 + 3) & ~3 = 16.
        const DWORD stride = (DWORD(bih.biWidth) * (bih.biBitCount / 8) + 3) & ~DWORD(3);
        VIDEOINFOHEADER *vih = reinterpret_cast<VIDEOINFOHEADER *>(pmt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
        if (!vih) {
            *why = "out of memory";
            return false;
        }
        std::memset(vih, 0, sizeof(*vih));
        vih->bmiHeader = bih;
        // The stored header may be followed by more data, but this format block ends with the
        // header. The size and colour count are set to match that, and the image size is computed
        // instead of taken from the file.
        vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        vih->bmiHeader.biSizeImage = stride * DWORD(height);
        vih->bmiHeader.biClrUsed = 0;
        // In 100 ns units: scale 1 and rate 25 give 400000, scale 1001 and rate 30000 give 333666.
        // Sample times come from FrameTime instead, so this rounding does not add up.
        vih->AvgTimePerFrame = ScaleDown(stream.scale, kUnitsPerSecond, stream.rate);
        vih->dwBitRate = DWORD(std::min<uint64_t>(0xFFFFFFFFu, uint64_t(vih->bmiHeader.biSizeImage) * 8 * stream.rate /
                                                                   stream.scale));
        pmt->SetType(&MEDIATYPE_Video);
        pmt->SetSubtype(bih.biBitCount == 24 ? &MEDIASUBTYPE_RGB24 : &MEDIASUBTYPE_RGB32);
        pmt->SetFormatType(&FORMAT_VideoInfo);
        pmt->SetSampleSize(vih->bmiHeader.biSizeImage);
        pmt->SetTemporalCompression(FALSE);
        return true;
    }
    if (stream.type == kAuds) {
        WAVEFORMATEX wfx = {};
        // A plain PCM format may end after its first 16 bytes, before cbSize, which then stays
        // zero from the initialisation.
        if (stream.format.size() < 16) {
            *why = "sound format too short";
            return false;
        }
        std::memcpy(&wfx, stream.format.data(), 16);
        // Sound of more than two channels is stored as extensible PCM, with its speakers.
        WAVEFORMATEXTENSIBLE ext = {};
        const bool extensible = wfx.wFormatTag == WAVE_FORMAT_EXTENSIBLE && stream.format.size() >= sizeof(ext);
        if (extensible)
            std::memcpy(&ext, stream.format.data(), sizeof(ext));
        const bool pcm = wfx.wFormatTag == WAVE_FORMAT_PCM || (extensible && ext.SubFormat == MEDIASUBTYPE_PCM);
        // The block must hold whole bytes per sample: 16-bit stereo needs 2 * 2 = 4, 20-bit stereo
        // 2 * 3 = 6. As channels and bits are not zero, neither is the block size, which
        // DecideBufferSize and PushAudio divide by.
        if (!pcm || wfx.nChannels == 0 || wfx.nSamplesPerSec == 0 || wfx.wBitsPerSample == 0 ||
            wfx.nBlockAlign != wfx.nChannels * ((wfx.wBitsPerSample + 7) / 8)) {
            *why = "sound is not PCM";
            return false;
        }
        // Recomputed because ByteTime and the seek arithmetic depend on it: 44100 Hz with 4-byte
        // blocks gives 176400.
        wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * wfx.nBlockAlign;
        wfx.cbSize = 0;
        ext.Format = wfx;
        // The extension's 22 bytes follow the 18 of WAVEFORMATEX. The copy read from the file
        // keeps its speaker mask and subformat; only the Format part is replaced.
        ext.Format.cbSize = sizeof(ext) - sizeof(WAVEFORMATEX);
        const bool stored = extensible ? pmt->SetFormat(reinterpret_cast<const BYTE *>(&ext), sizeof(ext))
                                       : pmt->SetFormat(reinterpret_cast<const BYTE *>(&wfx), sizeof(wfx));
        if (!stored) {
            *why = "out of memory";
            return false;
        }
        pmt->SetType(&MEDIATYPE_Audio);
        pmt->SetSubtype(&MEDIASUBTYPE_PCM);
        pmt->SetFormatType(&FORMAT_WaveFormatEx);
        pmt->SetSampleSize(wfx.nBlockAlign);
        pmt->SetTemporalCompression(FALSE);
        return true;
    }
    *why = "neither video nor sound";
    return false;
}

CAviStreamPin::CAviStreamPin(CAviSplitter *pFilter, CCritSec *pLock, HRESULT *phr, LPCWSTR pName,
                             const kv::AviStream &stream, const CMediaType &mt, IAsyncReader *pReader)
    : CBaseOutputPin(NAME("AVI splitter output"), pFilter, pLock, phr, pName), m_pSplitter(pFilter),
      m_stream(stream), m_pReader(pReader), m_bVideo(*mt.Type() == MEDIATYPE_Video)
{
    // The pin keeps its own copy of the type. If that fails, the format block is not read below,
    // and the failure in phr makes the splitter drop the pin.
    HRESULT hr = m_type.Set(mt);
    if (FAILED(hr) && phr)
        *phr = hr;
    if (SUCCEEDED(hr) && m_bVideo) {
        m_frameBytes = reinterpret_cast<const VIDEOINFOHEADER *>(m_type.Format())->bmiHeader.biSizeImage;
    } else if (SUCCEEDED(hr)) {
        const WAVEFORMATEX *wfx = reinterpret_cast<const WAVEFORMATEX *>(m_type.Format());
        m_blockAlign = wfx->nBlockAlign;
        m_bytesPerSecond = wfx->nAvgBytesPerSec;
    }
}

CAviStreamPin::~CAviStreamPin()
{
    InterlockedExchange(&m_stop, 1);
    StopThread();
}

STDMETHODIMP CAviStreamPin::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IMediaSeeking)
        return GetInterface(static_cast<IMediaSeeking *>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CAviStreamPin::CheckMediaType(const CMediaType *pmt)
{
    // The bytes go out as stored, so no type but the stream's own can be agreed on.
    return *pmt == m_type ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAviStreamPin::GetMediaType(int iPosition, CMediaType *pmt)
{
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    return pmt->Set(m_type);
}

HRESULT CAviStreamPin::DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp)
{
    if (m_bVideo)
        return SizeAllocator(pAlloc, pProp, 3, LONG(m_frameBytes));
    uint32_t largest = 0;
    for (const kv::AviChunkRef &chunk : m_stream.chunks)
        largest = std::max(largest, chunk.size);
    // Chunks larger than a second of sound are handed out in parts.
    const uint32_t part = std::max(m_blockAlign, std::min(largest, m_bytesPerSecond) / m_blockAlign * m_blockAlign);
    return SizeAllocator(pAlloc, pProp, 4, LONG(part));
}

HRESULT CAviStreamPin::Active()
{
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr))
        return hr;
    return StartThread();
}

HRESULT CAviStreamPin::Inactive()
{
    // The flag goes up before the decommit, so that the thread takes a failed buffer request as a
    // stop and not as an error.
    InterlockedExchange(&m_stop, 1);
    // Decommitting ends a wait for a free buffer, so the thread can leave.
    HRESULT hr = CBaseOutputPin::Inactive();
    StopThread();
    // Clears a halt left open, so that a later Resume does not start a thread on an inactive pin.
    m_bHalted = false;
    return hr;
}

void CAviStreamPin::Halt()
{
    // The handle stays set after the thread has run to its end, so a seek after the end of the
    // stream also restarts the pin.
    if (!m_hThread)
        return;
    // The flush comes first because the thread may be blocked inside Deliver, for instance by a
    // paused renderer; StopThread would then wait for ever.
    DeliverBeginFlush();
    InterlockedExchange(&m_stop, 1);
    m_pAllocator->Decommit();
    StopThread();
    m_bHalted = true;
}

void CAviStreamPin::Resume()
{
    if (!m_bHalted)
        return;
    m_bHalted = false;
    // Undoes Halt in the order the new thread needs: buffers are available again and the flush is
    // over before the new segment and its first sample go downstream.
    KV_DS_HR(m_pAllocator->Commit());
    DeliverEndFlush();
    StartThread();
}

HRESULT CAviStreamPin::StartThread()
{
    // Call this only while no thread runs. The copied segment is then the thread's own and is read
    // without the splitter's lock, which a seek holds while it waits for the thread. The flag must
    // be cleared before the thread starts, or its first delivery would end at once.
    m_pSplitter->GetSegment(&m_segStart, &m_segStop, &m_segRate);
    InterlockedExchange(&m_stop, 0);
    m_hThread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
    return m_hThread ? S_OK : KV_DS_HR(HRESULT_FROM_WIN32(GetLastError()));
}

void CAviStreamPin::StopThread()
{
    if (!m_hThread)
        return;
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
}

DWORD WINAPI CAviStreamPin::ThreadProc(LPVOID param)
{
    CAviStreamPin *pin = static_cast<CAviStreamPin *>(param);
    const HRESULT hrCom = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    pin->DeliverNewSegment(pin->m_segStart, pin->m_segStop, pin->m_segRate);
    const HRESULT hr = pin->m_bVideo ? pin->PushVideo() : pin->PushAudio();
    // S_OK means the range was played out. S_FALSE means a stop, a flush or a refusal downstream,
    // and no end of stream is sent. A failure sends it too, so that downstream does not wait for
    // more data, and then aborts the graph.
    if (hr == S_OK) {
        pin->DeliverEndOfStream();
    } else if (FAILED(hr)) {
        pin->DeliverEndOfStream();
        pin->m_pSplitter->NotifyEvent(EC_ERRORABORT, hr, 0);
    }
    if (SUCCEEDED(hrCom))
        CoUninitialize();
    return 0;
}

REFERENCE_TIME CAviStreamPin::FrameTime(uint64_t frame) const
{
    // Computed from the frame number, so rounding does not build up: at 30000/1001, frame 30000
    // starts at 10010000000, while 30000 steps of 333666 would end 20000 units short.
    return ScaleDown(int64_t(frame) * m_stream.scale, kUnitsPerSecond, m_stream.rate);
}

REFERENCE_TIME CAviStreamPin::ByteTime(uint64_t bytes) const
{
    return ScaleDown(int64_t(bytes), kUnitsPerSecond, m_bytesPerSecond);
}

REFERENCE_TIME CAviStreamPin::Duration() const
{
    // Counts every chunk, also those PushVideo skips as too small, because their time passes all
    // the same.
    if (m_bVideo)
        return FrameTime(m_stream.chunks.size());
    uint64_t total = 0;
    for (const kv::AviChunkRef &chunk : m_stream.chunks)
        total += chunk.size;
    return ByteTime(total);
}

HRESULT CAviStreamPin::PushVideo()
{
    const uint64_t count = m_stream.chunks.size();
    uint64_t k = 0;
    if (m_segStart > 0) {
        // The floating-point result is only a first guess. The two loops settle it with FrameTime
        // on the last frame starting at or before the segment's start: at 25 frames a second,
        // 1000000 gives 2.5, so frame 2, which starts at 800000 and is stamped -200000. A start
        // past the end leaves no frames, only the end of stream.
        k = uint64_t(double(m_segStart) * m_stream.rate / (double(m_stream.scale) * kUnitsPerSecond));
        while (k > 0 && FrameTime(k) > m_segStart)
            --k;
        while (k < count && FrameTime(k + 1) <= m_segStart)
            ++k;
    }
    bool discontinuity = true;
    for (; k < count; ++k) {
        const REFERENCE_TIME start = FrameTime(k);
        if (start >= m_segStop)
            break;
        const kv::AviChunkRef &chunk = m_stream.chunks[size_t(k)];
        if (chunk.size < m_frameBytes)
            continue;  // a dropped or damaged picture: its time passes without one
        const HRESULT hr = DeliverChunkPart(chunk.offset, m_frameBytes, start - m_segStart,
                                            FrameTime(k + 1) - m_segStart, chunk.key, discontinuity);
        if (hr != S_OK)
            return hr;
        discontinuity = false;
    }
    return S_OK;
}

HRESULT CAviStreamPin::PushAudio()
{
    const uint64_t block = m_blockAlign;
    // Positions are bytes of sound counted over all chunks. The start is rounded down to a block
    // and the stop up: at 176400 bytes a second and 4-byte blocks, time 1234567 is byte 21777,
    // giving 21776 as a start and 21780 as a stop.
    const uint64_t first = uint64_t(ScaleDown(m_segStart, m_bytesPerSecond, kUnitsPerSecond)) / block * block;
    // Times are rounded down, so converting the full duration back to bytes could lose the last
    // ones. A stop at or past the end therefore sets no limit.
    const uint64_t last = m_segStop >= Duration()
                              ? UINT64_MAX
                              : (uint64_t(ScaleDown(m_segStop, m_bytesPerSecond, kUnitsPerSecond)) + block - 1) / block * block;
    ALLOCATOR_PROPERTIES props = {};
    // The size comes from the allocator finally agreed on. With less than one block in a buffer,
    // the part size below would be zero and the loop would not advance.
    if (FAILED(KV_DS_HR(m_pAllocator->GetProperties(&props))) || props.cbBuffer < LONG(block))
        return VFW_E_SIZENOTSET;
    const uint64_t most = uint64_t(props.cbBuffer) / block * block;
    bool discontinuity = true;
    uint64_t pos = 0;
    for (const kv::AviChunkRef &chunk : m_stream.chunks) {
        const uint64_t end = pos + chunk.size, until = std::min(end, last);
        // With two chunks of 1000 bytes and a start at 1200, the first chunk is passed over and
        // the second is read from 200 bytes in. A chunk of 400000 with parts of at most 176400
        // goes out as 176400, 176400 and 47200.
        for (uint64_t from = std::max(pos, first); from < until;) {
            const uint32_t bytes = uint32_t(std::min(until - from, most));
            const HRESULT hr = DeliverChunkPart(chunk.offset + (from - pos), bytes, ByteTime(from) - m_segStart,
                                                ByteTime(from + bytes) - m_segStart, true, discontinuity);
            if (hr != S_OK)
                return hr;
            discontinuity = false;
            from += bytes;
        }
        if (end >= last)
            break;
        pos = end;
    }
    return S_OK;
}

// Reads one piece of the file into a fresh sample and delivers it. S_OK lets the push loop go on,
// S_FALSE ends it quietly, and a failure makes ThreadProc abort the graph.
HRESULT CAviStreamPin::DeliverChunkPart(uint64_t fileOffset, uint32_t bytes, REFERENCE_TIME start,
                                        REFERENCE_TIME stop, bool key, bool discontinuity)
{
    if (m_stop)
        return S_FALSE;
    IMediaSample *sample = nullptr;
    HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr))
        return m_stop || hr == VFW_E_NOT_COMMITTED ? S_FALSE : KV_DS_HR(hr);
    BYTE *data = nullptr;
    // The size is checked before the read, which would otherwise run past the end of a smaller
    // buffer.
    hr = sample->GetSize() < LONG(bytes) ? KV_DS_HR(VFW_E_BUFFER_OVERFLOW) : KV_DS_HR(sample->GetPointer(&data));
    if (SUCCEEDED(hr)) {
        hr = KV_DS_HR(m_pReader->SyncRead(LONGLONG(fileOffset), LONG(bytes), data));
        // A read cut short by the end of the file returns S_FALSE, which the callers would take
        // for a quiet stop, so it is turned into a failure.
        if (hr == S_FALSE)
            hr = KV_DS_HR(HRESULT_FROM_WIN32(ERROR_HANDLE_EOF));
    }
    if (SUCCEEDED(hr)) {
        sample->SetActualDataLength(LONG(bytes));
        sample->SetTime(&start, &stop);
        sample->SetSyncPoint(key ? TRUE : FALSE);
        sample->SetDiscontinuity(discontinuity ? TRUE : FALSE);
        sample->SetPreroll(FALSE);
        // Downstream refusal or a flush ends the delivery quietly; the refusing filter reports.
        hr = Deliver(sample) == S_OK ? S_OK : S_FALSE;
    }
    sample->Release();
    return hr;
}

STDMETHODIMP CAviStreamPin::GetCapabilities(DWORD *pCapabilities)
{
    if (!pCapabilities)
        return E_POINTER;
    *pCapabilities = kSeekingCaps;
    return S_OK;
}

STDMETHODIMP CAviStreamPin::CheckCapabilities(DWORD *pCapabilities)
{
    if (!pCapabilities)
        return E_POINTER;
    const DWORD asked = *pCapabilities;
    *pCapabilities &= kSeekingCaps;
    // S_OK when everything asked for is offered, S_FALSE when only part is, E_FAIL when nothing
    // is. Asking for nothing gives S_OK.
    return *pCapabilities == asked ? S_OK : *pCapabilities ? S_FALSE : E_FAIL;
}

STDMETHODIMP CAviStreamPin::IsFormatSupported(const GUID *pFormat)
{
    if (!pFormat)
        return E_POINTER;
    return IsMediaTime(pFormat) ? S_OK : S_FALSE;
}

STDMETHODIMP CAviStreamPin::QueryPreferredFormat(GUID *pFormat)
{
    return GetTimeFormat(pFormat);
}

STDMETHODIMP CAviStreamPin::GetTimeFormat(GUID *pFormat)
{
    if (!pFormat)
        return E_POINTER;
    *pFormat = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

STDMETHODIMP CAviStreamPin::IsUsingTimeFormat(const GUID *pFormat)
{
    if (!pFormat)
        return E_POINTER;
    return IsMediaTime(pFormat) ? S_OK : S_FALSE;
}

STDMETHODIMP CAviStreamPin::SetTimeFormat(const GUID *pFormat)
{
    // IsMediaTime also accepts null and is tested first, so the second comparison has a GUID to
    // read. Nothing is stored, and GetTimeFormat goes on reporting media time.
    return IsMediaTime(pFormat) || *pFormat == TIME_FORMAT_NONE ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CAviStreamPin::GetDuration(LONGLONG *pDuration)
{
    if (!pDuration)
        return E_POINTER;
    *pDuration = m_pSplitter->Duration();
    return S_OK;
}

STDMETHODIMP CAviStreamPin::GetStopPosition(LONGLONG *pStop)
{
    return GetPositions(nullptr, pStop);
}

STDMETHODIMP CAviStreamPin::GetCurrentPosition(LONGLONG *pCurrent)
{
    return GetPositions(pCurrent, nullptr);
}

STDMETHODIMP CAviStreamPin::ConvertTimeFormat(LONGLONG *pTarget, const GUID *pTargetFormat, LONGLONG Source,
                                              const GUID *pSourceFormat)
{
    if (!pTarget)
        return E_POINTER;
    // A null format stands for the current one, which is media time, so the conversion is a plain
    // copy.
    if (!IsMediaTime(pTargetFormat) || !IsMediaTime(pSourceFormat))
        return E_INVALIDARG;
    *pTarget = Source;
    return S_OK;
}

STDMETHODIMP CAviStreamPin::SetPositions(LONGLONG *pCurrent, DWORD dwCurrentFlags, LONGLONG *pStop, DWORD dwStopFlags)
{
    // The mask leaves the kind of positioning and strips modifiers such as AM_SEEKING_ReturnTime,
    // which are looked at in the full flags at the end.
    const DWORD current = dwCurrentFlags & AM_SEEKING_PositioningBitsMask;
    const DWORD stopping = dwStopFlags & AM_SEEKING_PositioningBitsMask;
    if ((current && !pCurrent) || (stopping && !pStop))
        return E_POINTER;
    if (current == AM_SEEKING_IncrementalPositioning)
        return E_INVALIDARG;
    REFERENCE_TIME start = 0, stop = 0;
    double rate = 1.0;
    // Starting from the present segment keeps whichever end the caller does not set.
    m_pSplitter->GetSegment(&start, &stop, &rate);
    if (current == AM_SEEKING_AbsolutePositioning)
        start = *pCurrent;
    else if (current == AM_SEEKING_RelativePositioning)
        start += *pCurrent;
    // The start has to be settled first, because an incremental stop counts from the new one:
    // start 20000000 with an increment of 30000000 stops at 50000000.
    if (stopping == AM_SEEKING_AbsolutePositioning)
        stop = *pStop;
    else if (stopping == AM_SEEKING_RelativePositioning)
        stop += *pStop;
    else if (stopping == AM_SEEKING_IncrementalPositioning)
        stop = start + *pStop;
    if (current || stopping) {
        HRESULT hr = m_pSplitter->SetSegment(start, stop);
        if (FAILED(hr))
            return hr;
        // SetSegment may have clamped the values, so the segment is read back and the caller gets
        // the positions in force.
        m_pSplitter->GetSegment(&start, &stop, &rate);
    }
    if (current && (dwCurrentFlags & AM_SEEKING_ReturnTime))
        *pCurrent = start;
    if (stopping && (dwStopFlags & AM_SEEKING_ReturnTime))
        *pStop = stop;
    return S_OK;
}

STDMETHODIMP CAviStreamPin::GetPositions(LONGLONG *pCurrent, LONGLONG *pStop)
{
    REFERENCE_TIME start = 0, stop = 0;
    double rate = 1.0;
    m_pSplitter->GetSegment(&start, &stop, &rate);
    // The current position reported is the segment's start, not how far the thread has got.
    if (pCurrent)
        *pCurrent = start;
    if (pStop)
        *pStop = stop;
    return S_OK;
}

STDMETHODIMP CAviStreamPin::GetAvailable(LONGLONG *pEarliest, LONGLONG *pLatest)
{
    if (pEarliest)
        *pEarliest = 0;
    if (pLatest)
        *pLatest = m_pSplitter->Duration();
    return S_OK;
}

STDMETHODIMP CAviStreamPin::SetRate(double dRate)
{
    return m_pSplitter->SetRate(dRate);
}

STDMETHODIMP CAviStreamPin::GetRate(double *pdRate)
{
    if (!pdRate)
        return E_POINTER;
    REFERENCE_TIME start = 0, stop = 0;
    m_pSplitter->GetSegment(&start, &stop, pdRate);
    return S_OK;
}

STDMETHODIMP CAviStreamPin::GetPreroll(LONGLONG *pllPreroll)
{
    // Each picture is stored whole and sound can start at any block, so no data is needed ahead of
    // a seek position.
    if (!pllPreroll)
        return E_POINTER;
    *pllPreroll = 0;
    return S_OK;
}
