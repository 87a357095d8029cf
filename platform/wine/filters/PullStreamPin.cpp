/*
 * Runs the delivery thread of one output pin and answers seeking calls for it. Active starts the
 * thread, which announces the segment, runs the derived Push and closes with an end of stream
 * unless it was stopped or refused. m_stop is the shared signal: Inactive, Halt and the destructor
 * raise it before joining the thread, and StartThread clears it. Halt and Resume bracket a segment
 * change, in that order. The seeking methods store no position in the pin; they read and set the
 * splitter's segment.
 */
#include "platform/wine/filters/PullStreamPin.h"

#include "platform/wine/filters/PullSplitter.h"
#include "base/ComRef.h"

namespace {

const DWORD kSeekingCaps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
                           AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;

// A null format stands for the current one, which is media time here. Callers that must refuse
// null check it first.
bool IsMediaTime(const GUID *format)
{
    return !format || *format == TIME_FORMAT_MEDIA_TIME;
}

}  // namespace

CPullStreamPin::CPullStreamPin(LPCTSTR pObjectName, CPullSplitter *pFilter, CCritSec *pLock, HRESULT *phr,
                               LPCWSTR pName, const CMediaType &mt, IAsyncReader *pReader)
    : CBaseOutputPin(pObjectName, pFilter, pLock, phr, pName), m_pSplitter(pFilter), m_pReader(pReader)
{
    HRESULT hr = m_type.Set(mt);
    // *phr is written only on failure, so an error already left there by the base constructor
    // survives a successful copy.
    if (FAILED(hr) && phr)
        *phr = hr;
}

CPullStreamPin::~CPullStreamPin()
{
    InterlockedExchange(&m_stop, 1);
    StopThread();
}

STDMETHODIMP CPullStreamPin::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IMediaSeeking)
        return GetInterface(static_cast<IMediaSeeking *>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CPullStreamPin::CheckMediaType(const CMediaType *pmt)
{
    return *pmt == m_type ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CPullStreamPin::GetMediaType(int iPosition, CMediaType *pmt)
{
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    return pmt->Set(m_type);
}

HRESULT CPullStreamPin::Active()
{
    // The base class commits the allocator, so the thread finds buffers to take. If that fails, no
    // thread is started.
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr))
        return hr;
    return StartThread();
}

HRESULT CPullStreamPin::Inactive()
{
    InterlockedExchange(&m_stop, 1);
    // Decommitting ends a wait for a free buffer, so the thread can leave.
    HRESULT hr = CBaseOutputPin::Inactive();
    StopThread();
    // Forgets an earlier Halt, so that a Resume after the stop does not start a thread on an
    // inactive pin.
    m_bHalted = false;
    return hr;
}

void CPullStreamPin::Halt()
{
    // The handle stays set after Push has returned, so a pin that already reached its end is still
    // halted here and restarted by Resume.
    if (!m_hThread)
        return;
    // The flush comes first because the thread may be blocked in Deliver; only once downstream
    // lets go of it can StopThread's join finish. The decommit below does the same for a wait in
    // GetDeliveryBuffer.
    DeliverBeginFlush();
    InterlockedExchange(&m_stop, 1);
    m_pAllocator->Decommit();
    StopThread();
    m_bHalted = true;
}

void CPullStreamPin::Resume()
{
    if (!m_bHalted)
        return;
    m_bHalted = false;
    // Buffers must be available again and the flush over before the new thread delivers, or its
    // first samples would be refused.
    KV_STEP(m_pAllocator->Commit());
    DeliverEndFlush();
    StartThread();
}

HRESULT CPullStreamPin::StartThread()
{
    // The segment is copied while no thread runs, so the thread can read its copy without a lock.
    // m_stop must be cleared before the thread exists, or its first DeliverPart would return
    // S_FALSE.
    m_pSplitter->GetSegment(&m_segStart, &m_segStop, &m_segRate);
    InterlockedExchange(&m_stop, 0);
    m_hThread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
    return m_hThread ? S_OK : KV_STEP(HRESULT_FROM_WIN32(GetLastError()));
}

void CPullStreamPin::StopThread()
{
    if (!m_hThread)
        return;
    // The wait has no time limit, so callers raise m_stop before coming here.
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
}

DWORD WINAPI CPullStreamPin::ThreadProc(LPVOID param)
{
    CPullStreamPin *pin = static_cast<CPullStreamPin *>(param);
    const HRESULT hrCom = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    pin->DeliverNewSegment(pin->m_segStart, pin->m_segStop, pin->m_segRate);
    const HRESULT hr = pin->Push();
    // S_FALSE falls through both branches: a stopped or refused delivery sends no end of stream. A
    // read error does send one, so downstream can finish, and then tells the graph why.
    if (hr == S_OK) {
        pin->DeliverEndOfStream();
    } else if (FAILED(hr)) {
        pin->DeliverEndOfStream();
        pin->m_pSplitter->NotifyEvent(EC_ERRORABORT, hr, 0);
    }
    // Only a successful CoInitializeEx, S_FALSE included, may be balanced by CoUninitialize.
    if (SUCCEEDED(hrCom))
        CoUninitialize();
    return 0;
}

HRESULT CPullStreamPin::DeliverPart(uint32_t bytes, const std::function<HRESULT(BYTE *)> &fill,
                                    const REFERENCE_TIME *start, const REFERENCE_TIME *stop, bool key,
                                    bool discontinuity)
{
    if (m_stop)
        return S_FALSE;
    CComRef<IMediaSample> sample;
    HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    // A failure while stopping, or from a decommitted allocator, is an ordinary end and not an
    // error to report.
    if (FAILED(hr))
        return m_stop || hr == VFW_E_NOT_COMMITTED ? S_FALSE : KV_STEP(hr);
    BYTE *data = nullptr;
    // The size is checked before fill runs, so fill is never handed a buffer smaller than `bytes`.
    hr = sample->GetSize() < LONG(bytes) ? KV_STEP(VFW_E_BUFFER_OVERFLOW) : KV_STEP(sample->GetPointer(&data));
    if (SUCCEEDED(hr))
        hr = fill(data);
    if (SUCCEEDED(hr)) {
        sample->SetActualDataLength(LONG(bytes));
        // A start without a stop gives an empty interval: start 400000 alone becomes 400000 to
        // 400000. Without a start neither time is set, even if a stop was given.
        REFERENCE_TIME t0 = start ? *start : 0, t1 = stop ? *stop : t0;
        sample->SetTime(start ? &t0 : nullptr, start ? &t1 : nullptr);
        sample->SetSyncPoint(key ? TRUE : FALSE);
        sample->SetDiscontinuity(discontinuity ? TRUE : FALSE);
        sample->SetPreroll(FALSE);
        // Downstream refusal or a flush ends the delivery quietly; the refusing filter reports.
        hr = Deliver(sample) == S_OK ? S_OK : S_FALSE;
    }
    return hr;
}

HRESULT CPullStreamPin::DeliverChunkPart(uint64_t fileOffset, uint32_t bytes, REFERENCE_TIME start,
                                         REFERENCE_TIME stop, bool key, bool discontinuity)
{
    return DeliverPart(
        bytes,
        [&](BYTE *data) {
            HRESULT hr = KV_STEP(m_pReader->SyncRead(LONGLONG(fileOffset), LONG(bytes), data));
            // SyncRead returns S_FALSE when the file ends early. DeliverPart would take that for
            // success and send the sample at its full length, so it becomes an error.
            return hr == S_FALSE ? KV_STEP(HRESULT_FROM_WIN32(ERROR_HANDLE_EOF)) : hr;
        },
        &start, &stop, key, discontinuity);
}

STDMETHODIMP CPullStreamPin::GetCapabilities(DWORD *pCapabilities)
{
    if (!pCapabilities)
        return E_POINTER;
    *pCapabilities = kSeekingCaps;
    return S_OK;
}

STDMETHODIMP CPullStreamPin::CheckCapabilities(DWORD *pCapabilities)
{
    if (!pCapabilities)
        return E_POINTER;
    const DWORD asked = *pCapabilities;
    *pCapabilities &= kSeekingCaps;
    // Asking for CanSeekAbsolute and CanPlayBackwards leaves only the first and returns S_FALSE;
    // if nothing asked for remains, the result is E_FAIL. A request of zero returns S_OK.
    return *pCapabilities == asked ? S_OK : *pCapabilities ? S_FALSE : E_FAIL;
}

STDMETHODIMP CPullStreamPin::IsFormatSupported(const GUID *pFormat)
{
    if (!pFormat)
        return E_POINTER;
    return IsMediaTime(pFormat) ? S_OK : S_FALSE;
}

STDMETHODIMP CPullStreamPin::QueryPreferredFormat(GUID *pFormat)
{
    return GetTimeFormat(pFormat);
}

STDMETHODIMP CPullStreamPin::GetTimeFormat(GUID *pFormat)
{
    if (!pFormat)
        return E_POINTER;
    *pFormat = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

STDMETHODIMP CPullStreamPin::IsUsingTimeFormat(const GUID *pFormat)
{
    if (!pFormat)
        return E_POINTER;
    return IsMediaTime(pFormat) ? S_OK : S_FALSE;
}

STDMETHODIMP CPullStreamPin::SetTimeFormat(const GUID *pFormat)
{
    // Null is accepted by IsMediaTime, so *pFormat is not read through a null pointer.
    // TIME_FORMAT_NONE is accepted but changes nothing: GetTimeFormat still answers media time.
    return IsMediaTime(pFormat) || *pFormat == TIME_FORMAT_NONE ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CPullStreamPin::GetDuration(LONGLONG *pDuration)
{
    if (!pDuration)
        return E_POINTER;
    *pDuration = m_pSplitter->Duration();
    return S_OK;
}

STDMETHODIMP CPullStreamPin::GetStopPosition(LONGLONG *pStop)
{
    return GetPositions(nullptr, pStop);
}

STDMETHODIMP CPullStreamPin::GetCurrentPosition(LONGLONG *pCurrent)
{
    return GetPositions(pCurrent, nullptr);
}

STDMETHODIMP CPullStreamPin::ConvertTimeFormat(LONGLONG *pTarget, const GUID *pTargetFormat, LONGLONG Source,
                                              const GUID *pSourceFormat)
{
    if (!pTarget)
        return E_POINTER;
    if (!IsMediaTime(pTargetFormat) || !IsMediaTime(pSourceFormat))
        return E_INVALIDARG;
    *pTarget = Source;
    return S_OK;
}

STDMETHODIMP CPullStreamPin::SetPositions(LONGLONG *pCurrent, DWORD dwCurrentFlags, LONGLONG *pStop, DWORD dwStopFlags)
{
    const DWORD current = dwCurrentFlags & AM_SEEKING_PositioningBitsMask;
    const DWORD stopping = dwStopFlags & AM_SEEKING_PositioningBitsMask;
    if ((current && !pCurrent) || (stopping && !pStop))
        return E_POINTER;
    // An incremental position is measured from the start, so it has no meaning for the start
    // itself.
    if (current == AM_SEEKING_IncrementalPositioning)
        return E_INVALIDARG;
    REFERENCE_TIME start = 0, stop = 0;
    double rate = 1.0;
    // The present segment is the base for relative moves, and supplies whichever end the caller
    // leaves alone.
    m_pSplitter->GetSegment(&start, &stop, &rate);
    if (current == AM_SEEKING_AbsolutePositioning)
        start = *pCurrent;
    else if (current == AM_SEEKING_RelativePositioning)
        start += *pCurrent;
    // The start is settled by now, as an incremental stop counts from the new one. From a segment
    // of 0 to 1000, an absolute start of 200 with an incremental stop of 300 gives 200 to 500; a
    // relative stop of -300 would give 700.
    if (stopping == AM_SEEKING_AbsolutePositioning)
        stop = *pStop;
    else if (stopping == AM_SEEKING_RelativePositioning)
        stop += *pStop;
    else if (stopping == AM_SEEKING_IncrementalPositioning)
        stop = start + *pStop;
    // With neither end being positioned, the splitter is left undisturbed.
    if (current || stopping) {
        HRESULT hr = m_pSplitter->SetSegment(start, stop);
        if (FAILED(hr))
            return hr;
        // Read back so that ReturnTime reports the segment the splitter now holds, not the one
        // requested.
        m_pSplitter->GetSegment(&start, &stop, &rate);
    }
    if (current && (dwCurrentFlags & AM_SEEKING_ReturnTime))
        *pCurrent = start;
    if (stopping && (dwStopFlags & AM_SEEKING_ReturnTime))
        *pStop = stop;
    return S_OK;
}

STDMETHODIMP CPullStreamPin::GetPositions(LONGLONG *pCurrent, LONGLONG *pStop)
{
    REFERENCE_TIME start = 0, stop = 0;
    double rate = 1.0;
    // The current position is the segment's start as the splitter gives it; this pin's delivery
    // progress is not added.
    m_pSplitter->GetSegment(&start, &stop, &rate);
    if (pCurrent)
        *pCurrent = start;
    if (pStop)
        *pStop = stop;
    return S_OK;
}

STDMETHODIMP CPullStreamPin::GetAvailable(LONGLONG *pEarliest, LONGLONG *pLatest)
{
    if (pEarliest)
        *pEarliest = 0;
    if (pLatest)
        *pLatest = m_pSplitter->Duration();
    return S_OK;
}

STDMETHODIMP CPullStreamPin::SetRate(double dRate)
{
    return m_pSplitter->SetRate(dRate);
}

STDMETHODIMP CPullStreamPin::GetRate(double *pdRate)
{
    if (!pdRate)
        return E_POINTER;
    REFERENCE_TIME start = 0, stop = 0;
    m_pSplitter->GetSegment(&start, &stop, pdRate);
    return S_OK;
}

STDMETHODIMP CPullStreamPin::GetPreroll(LONGLONG *pllPreroll)
{
    if (!pllPreroll)
        return E_POINTER;
    *pllPreroll = 0;
    return S_OK;
}
