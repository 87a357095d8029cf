/*
 * Streams a subclass's samples downstream from a worker thread and answers format questions with
 * the single type in m_type. Run creates the thread, whose loop takes a buffer, has the subclass
 * fill and stamp it, delivers it and counts it when downstream accepts it. Inactive and the
 * destructor both end in StopThread, which signals m_hStop and joins the thread. The
 * IAMStreamConfig calls write their line to the shared call record before they check arguments, so
 * failed calls show up there too.
 */
#include "tests/platform/capture/CapturePin.h"

#include "tests/platform/capture/AnalogPin.h"
#include "tests/platform/capture/CaptureRecord.h"

namespace kvcapture {

CCapturePin::CCapturePin(CBaseFilter *filter, CCritSec *lock, const CMediaType &type, const char *recordName)
    : CBaseOutputPin(NAME("Capture pin"), filter, lock, nullptr, L"Capture"), m_type(type), m_recordName(recordName)
{
    // Manual reset matters because Deliver polls the event and then waits on it again: one
    // SetEvent has to satisfy both.
    m_hStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CCapturePin::~CCapturePin()
{
    // The thread waits on m_hStop until its end, so it must be joined before the handle is closed.
    StopThread();
    if (m_hStop)
        CloseHandle(m_hStop);
}

STDMETHODIMP CCapturePin::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (riid == IID_IKsPropertySet)
        return GetInterface(static_cast<IKsPropertySet *>(this), ppv);
    if (riid == IID_IAMStreamConfig)
        return GetInterface(static_cast<IAMStreamConfig *>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CCapturePin::CheckMediaType(const CMediaType *pmt)
{
    // The comparison includes the format block, so another frame size or rate is refused as well
    // as another subtype.
    return pmt && *pmt == m_type ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CCapturePin::GetMediaType(int iPosition, CMediaType *pmt)
{
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    *pmt = m_type;
    return S_OK;
}

HRESULT CCapturePin::DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp)
{
    // The downstream request is raised where it is too small and never lowered.
    if (pProp->cBuffers < 4)
        pProp->cBuffers = 4;
    if (pProp->cbBuffer < BufferSize())
        pProp->cbBuffer = BufferSize();
    if (pProp->cbAlign < 1)
        pProp->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = pAlloc->SetProperties(pProp, &actual);
    if (FAILED(hr))
        return hr;
    // An allocator may succeed and still grant less than it was asked for. A buffer below
    // BufferSize() could not hold one filled sample, so the connection fails here.
    return actual.cbBuffer < BufferSize() ? E_FAIL : S_OK;
}

HRESULT CCapturePin::Run(REFERENCE_TIME)
{
    if (m_hThread)
        return S_OK;
    // Reset before the thread exists: the loop tests the event first, and a signal left by the
    // last stop would end it before the first buffer.
    ResetEvent(m_hStop);
    m_hThread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
    return m_hThread ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

HRESULT CCapturePin::Inactive()
{
    // The decommit releases a thread waiting for a buffer; then it can be joined.
    if (m_hStop)
        SetEvent(m_hStop);
    const HRESULT hr = CBaseOutputPin::Inactive();
    StopThread();
    return hr;
}

void CCapturePin::StopThread()
{
    // Inactive and the destructor may both get here. The null handle makes the second call do
    // nothing and lets a later Run start a new thread.
    if (!m_hThread)
        return;
    // Needed even when the quota is met, since the thread then sits in its last wait and the join
    // would not return.
    SetEvent(m_hStop);
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
}

DWORD WINAPI CCapturePin::ThreadProc(LPVOID param)
{
    static_cast<CCapturePin *>(param)->Deliver();
    return 0;
}

void CCapturePin::Deliver()
{
    // The zero timeout makes this a poll between buffers. n restarts at 0 with each thread, and so
    // do the buffers and stamps derived from it.
    for (LONG n = 0; WaitForSingleObject(m_hStop, 0) == WAIT_TIMEOUT; ++n) {
        IMediaSample *sample = nullptr;
        if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0)) || !sample)
            break;
        REFERENCE_TIME start = 0, stop = 0;
        const bool filled = FillBuffer(n, sample, start, stop);
        HRESULT hr = S_OK;
        if (filled) {
            sample->SetTime(&start, &stop);
            sample->SetSyncPoint(TRUE);
            sample->SetDiscontinuity(n == 0);
            // Qualified because this class's own Deliver() hides the base method. S_FALSE means
            // downstream wants no more, so anything but S_OK ends the loop and goes uncounted.
            hr = CBaseOutputPin::Deliver(sample);
            if (hr == S_OK)
                CountDelivered();
        }
        sample->Release();
        if (!filled || hr != S_OK)
            break;
    }
    // Holds like a device with nothing more to give until the graph stops.
    WaitForSingleObject(m_hStop, INFINITE);
}

STDMETHODIMP CCapturePin::Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD dataLength, DWORD *returned)
{
    // The recorded text is fixed, whatever set and id are asked for.
    Record("%s.Get(PIN_CATEGORY)", m_recordName.c_str());
    return GetPinCategory(PIN_CATEGORY_CAPTURE, set, id, data, dataLength, returned);
}

STDMETHODIMP CCapturePin::QuerySupported(REFGUID set, DWORD id, DWORD *support)
{
    return QueryPinCategorySupport(set, id, support);
}

STDMETHODIMP CCapturePin::SetFormat(AM_MEDIA_TYPE *pmt)
{
    Record("%s.SetFormat", m_recordName.c_str());
    if (!pmt)
        return E_POINTER;
    // The downcast relies on CMediaType adding no data to AM_MEDIA_TYPE. An accepted type already
    // equals m_type, so nothing is stored.
    return CheckMediaType(static_cast<CMediaType *>(pmt)) == S_OK ? S_OK : VFW_E_INVALIDMEDIATYPE;
}

STDMETHODIMP CCapturePin::GetFormat(AM_MEDIA_TYPE **ppmt)
{
    Record("%s.GetFormat", m_recordName.c_str());
    if (!ppmt)
        return E_POINTER;
    *ppmt = CreateMediaType(&m_type);
    // The copy belongs to the caller, who frees it with DeleteMediaType.
    return *ppmt ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CCapturePin::GetNumberOfCapabilities(int *count, int *size)
{
    Record("%s.GetNumberOfCapabilities", m_recordName.c_str());
    if (!count || !size)
        return E_POINTER;
    *count = 1;
    *size = m_type.majortype == MEDIATYPE_Video ? sizeof(VIDEO_STREAM_CONFIG_CAPS) : sizeof(AUDIO_STREAM_CONFIG_CAPS);
    return S_OK;
}

STDMETHODIMP CCapturePin::GetStreamCaps(int index, AM_MEDIA_TYPE **ppmt, BYTE *caps)
{
    Record("%s.GetStreamCaps(%d)", m_recordName.c_str(), index);
    if (!ppmt || !caps)
        return E_POINTER;
    // S_FALSE marks an index past the last capability; *ppmt is left untouched.
    if (index != 0)
        return S_FALSE;
    *ppmt = CreateMediaType(&m_type);
    if (!*ppmt)
        return E_OUTOFMEMORY;
    if (m_type.majortype == MEDIATYPE_Video) {
        const VIDEOINFOHEADER *vih = reinterpret_cast<const VIDEOINFOHEADER *>(m_type.Format());
        VIDEO_STREAM_CONFIG_CAPS c = {};
        c.guid = FORMAT_VideoInfo;
        // Minimum and maximum are equal throughout, which tells the caller that the format has no
        // adjustable range.
        c.InputSize.cx = c.MinCroppingSize.cx = c.MaxCroppingSize.cx = c.MinOutputSize.cx = c.MaxOutputSize.cx =
            vih->bmiHeader.biWidth;
        c.InputSize.cy = c.MinCroppingSize.cy = c.MaxCroppingSize.cy = c.MinOutputSize.cy = c.MaxOutputSize.cy =
            vih->bmiHeader.biHeight;
        c.MinFrameInterval = c.MaxFrameInterval = vih->AvgTimePerFrame;
        memcpy(caps, &c, sizeof c);
    } else {
        const WAVEFORMATEX *wf = reinterpret_cast<const WAVEFORMATEX *>(m_type.Format());
        AUDIO_STREAM_CONFIG_CAPS c = {};
        c.guid = MEDIATYPE_Audio;
        c.MinimumChannels = c.MaximumChannels = wf->nChannels;
        c.MinimumBitsPerSample = c.MaximumBitsPerSample = wf->wBitsPerSample;
        c.MinimumSampleFrequency = c.MaximumSampleFrequency = wf->nSamplesPerSec;
        memcpy(caps, &c, sizeof c);
    }
    return S_OK;
}

}  // namespace kvcapture
