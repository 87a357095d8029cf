/*
 * Provides a scripted source filter and the helpers that build, run and watch a DirectShow graph
 * in tests. The source holds one media type and a list of frames; when its pin becomes active, a
 * worker thread copies each frame into an allocator buffer, delivers it downstream and logs the
 * result. The test thread reads that log under m_csData and waits on m_hPlayed for the end of the
 * run. The seeking methods report fixed or remembered values and do not move playback. The graph
 * helpers cover connecting pins, and waiting for events within a time limit.
 */
#include "tests/platform/dshow/DShowTestKit.h"

#include <cstring>
#include <new>

namespace kvtest {

CMediaType MakeVideoInfoType(const GUID &subtype, LONG width, LONG height, WORD bitCount,
                             REFERENCE_TIME avgTimePerFrame)
{
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&FORMAT_VideoInfo);
    VIDEOINFOHEADER *vih = reinterpret_cast<VIDEOINFOHEADER *>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    vih->AvgTimePerFrame = avgTimePerFrame;
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = width;
    vih->bmiHeader.biHeight = height;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = bitCount;
    // A subtype made from a FOURCC carries that code in Data1, which is what biCompression
    // expects; the two RGB subtypes use BI_RGB instead.
    vih->bmiHeader.biCompression = (subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB32) ? BI_RGB
                                                                                                     : subtype.Data1;
    // A negative height means a top-down image, so the size uses its absolute value. For 64x48 at
    // 24 bits, 192 bytes a row give 9216.
    vih->bmiHeader.biSizeImage = DibRowBytes(width, bitCount) * DWORD(height < 0 ? -height : height);
    mt.SetSampleSize(vih->bmiHeader.biSizeImage);
    mt.SetTemporalCompression(FALSE);
    return mt;
}

std::vector<TestFrame> MakeFrames(const CMediaType &mt, int count, REFERENCE_TIME avgTimePerFrame)
{
    ULONG size = mt.GetSampleSize();
    // The image size in a video format block takes precedence over the type's sample size; other
    // types keep the latter.
    if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER))
        size = reinterpret_cast<const VIDEOINFOHEADER *>(mt.pbFormat)->bmiHeader.biSizeImage;
    std::vector<TestFrame> frames(count);
    for (int f = 0; f < count; ++f) {
        // Each stop equals the next start: at 400000 per frame, frame 2 runs from 800000 to
        // 1200000.
        frames[f].start = f * avgTimePerFrame;
        frames[f].stop = (f + 1) * avgTimePerFrame;
        frames[f].data.resize(size);
        // The pattern depends on both frame and offset, so mixed-up frames or shifted bytes show.
        // Frame 1 begins 7, 8, 9; byte 0 of frame 37 is 259 & 255 = 3.
        for (ULONG i = 0; i < size; ++i)
            frames[f].data[i] = BYTE((f * 7 + i) & 255);
    }
    return frames;
}

// ---- CTestSourcePin ----

CTestSourcePin::CTestSourcePin(CTestSource *pFilter, CCritSec *pLock, HRESULT *phr)
    : CBaseOutputPin(NAME("Test source pin"), pFilter, pLock, phr, L"Out"),
      m_pSource(pFilter),
      m_hThread(nullptr),
      m_bStop(0)
{
}

CTestSourcePin::~CTestSourcePin()
{
    // Covers a pin destroyed without Inactive. The thread uses this object, so it must end before
    // the members go.
    if (m_hThread) {
        InterlockedExchange(&m_bStop, 1);
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
    }
}

STDMETHODIMP CTestSourcePin::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IMediaSeeking)
        return GetInterface(static_cast<IMediaSeeking *>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CTestSourcePin::CheckMediaType(const CMediaType *pmt)
{
    const CMediaType &mine = m_pSource->m_mt;
    // Compares the three GUIDs only; a different format block, such as another image size, is
    // still accepted.
    return (pmt->majortype == mine.majortype && pmt->subtype == mine.subtype && pmt->formattype == mine.formattype)
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTestSourcePin::GetMediaType(int iPosition, CMediaType *pmt)
{
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    return pmt->Set(m_pSource->m_mt);
}

HRESULT CTestSourcePin::DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp)
{
    // The buffer must hold the largest frame, which may exceed the type's sample size, and is at
    // least one byte even when there are no frames.
    LONG size = LONG(m_pSource->m_mt.GetSampleSize());
    for (const TestFrame &f : m_pSource->m_frames)
        if (LONG(f.data.size()) > size)
            size = LONG(f.data.size());
    if (size < 1)
        size = 1;
    // A larger request from downstream is kept; the source only raises the values to its own
    // minimum.
    pProp->cBuffers = pProp->cBuffers > 2 ? pProp->cBuffers : 2;
    pProp->cbBuffer = pProp->cbBuffer > size ? pProp->cbBuffer : size;
    ALLOCATOR_PROPERTIES actual;
    HRESULT hr = pAlloc->SetProperties(pProp, &actual);
    if (FAILED(hr))
        return hr;
    // SetProperties can succeed and still grant less than requested, so the actual size decides.
    return actual.cbBuffer < size ? E_FAIL : S_OK;
}

HRESULT CTestSourcePin::Active()
{
    // The base call commits the allocator, without which the thread's first GetDeliveryBuffer
    // would fail.
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr))
        return hr;
    // Both the flag and the event are cleared before the thread exists; clearing them later could
    // wipe out its finished signal or let it see the stop of an earlier run.
    InterlockedExchange(&m_bStop, 0);
    ResetEvent(m_pSource->m_hPlayed);
    m_hThread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
    return m_hThread ? S_OK : E_FAIL;
}

HRESULT CTestSourcePin::Inactive()
{
    // The flag goes first so that a thread between frames quits. The wait must come after the base
    // call: a thread blocked for a buffer would otherwise never end.
    InterlockedExchange(&m_bStop, 1);
    // Decommitting releases a thread waiting in GetBuffer.
    HRESULT hr = CBaseOutputPin::Inactive();
    if (m_hThread) {
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    return hr;
}

DWORD WINAPI CTestSourcePin::ThreadProc(LPVOID param)
{
    static_cast<CTestSourcePin *>(param)->Play();
    return 0;
}

void CTestSourcePin::Play()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    bool ok = true;
    for (const TestFrame &f : m_pSource->m_frames) {
        // Checked once a frame, so a stop takes effect after the delivery in progress returns.
        if (m_bStop)
            break;
        IMediaSample *sample = nullptr;
        HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
        // This is also the path taken when Inactive decommits the allocator during the wait.
        if (FAILED(hr)) {
            ok = false;
            break;
        }
        BYTE *p = nullptr;
        sample->GetPointer(&p);
        // A frame larger than the buffer is cut to fit. An empty frame skips the copy, since its
        // data pointer may be null.
        long n = long(f.data.size()) < sample->GetSize() ? long(f.data.size()) : sample->GetSize();
        if (n)
            memcpy(p, f.data.data(), n);
        sample->SetActualDataLength(n);
        REFERENCE_TIME start = f.start, stop = f.stop;
        // Null pointers clear the time stamps, which matters because samples are reused from the
        // allocator.
        sample->SetTime(f.hasTimes ? &start : nullptr, f.hasTimes ? &stop : nullptr);
        sample->SetSyncPoint(f.sync);
        sample->SetDiscontinuity(f.discontinuity);
        hr = Deliver(sample);
        sample->Release();
        {
            // Held only for the two appends, never during Deliver, so a test can read the log
            // while a delivery is blocked. The sample is already released: its pointer serves to
            // compare identity and must not be dereferenced.
            CAutoLock lock(&m_pSource->m_csData);
            m_pSource->m_results.push_back(hr);
            m_pSource->m_delivered.push_back(sample);
        }
        // S_FALSE ends the run too, since downstream uses it to say that it wants no more data.
        if (hr != S_OK) {
            ok = false;
            break;
        }
    }
    // End of stream follows only a full, undisturbed run; the event below is set in every case, so
    // WaitPlayed does not hang after a failure.
    if (ok && !m_bStop)
        DeliverEndOfStream();
    SetEvent(m_pSource->m_hPlayed);
    CoUninitialize();
}

STDMETHODIMP CTestSourcePin::GetCapabilities(DWORD *p)
{
    if (!p)
        return E_POINTER;
    *p = AM_SEEKING_CanGetDuration | AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetStopPos |
         AM_SEEKING_CanGetCurrentPos;
    return S_OK;
}

STDMETHODIMP CTestSourcePin::CheckCapabilities(DWORD *p)
{
    if (!p)
        return E_POINTER;
    // Leaves in *p only the supported bits: S_OK if all of those asked for remain, S_FALSE if some
    // do, E_FAIL if none. Duration together with forward seeking gives S_FALSE, with only the
    // duration bit left.
    DWORD mine = 0;
    GetCapabilities(&mine);
    DWORD asked = *p;
    *p &= mine;
    return *p == asked ? S_OK : (*p ? S_FALSE : E_FAIL);
}

STDMETHODIMP CTestSourcePin::IsFormatSupported(const GUID *p)
{
    if (!p)
        return E_POINTER;
    return *p == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

STDMETHODIMP CTestSourcePin::QueryPreferredFormat(GUID *p)
{
    if (!p)
        return E_POINTER;
    *p = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

STDMETHODIMP CTestSourcePin::GetTimeFormat(GUID *p) { return QueryPreferredFormat(p); }

STDMETHODIMP CTestSourcePin::IsUsingTimeFormat(const GUID *p) { return IsFormatSupported(p); }

STDMETHODIMP CTestSourcePin::SetTimeFormat(const GUID *p)
{
    if (!p)
        return E_POINTER;
    return *p == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CTestSourcePin::GetDuration(LONGLONG *p)
{
    if (!p)
        return E_POINTER;
    // Counted atomically, as queries may come from different threads.
    InterlockedIncrement(&m_pSource->m_cDurationQueries);
    *p = m_pSource->m_rtDuration;
    return S_OK;
}

STDMETHODIMP CTestSourcePin::GetStopPosition(LONGLONG *p)
{
    if (!p)
        return E_POINTER;
    *p = m_pSource->m_rtDuration;
    return S_OK;
}

STDMETHODIMP CTestSourcePin::GetCurrentPosition(LONGLONG *p)
{
    if (!p)
        return E_POINTER;
    *p = m_pSource->m_llSetCurrent;
    return S_OK;
}

STDMETHODIMP CTestSourcePin::ConvertTimeFormat(LONGLONG *pTarget, const GUID *pTargetFormat, LONGLONG Source,
                                               const GUID *pSourceFormat)
{
    if (!pTarget)
        return E_POINTER;
    // A null format means the current one, which here is always media time, so a valid conversion
    // is a plain copy.
    bool targetOk = !pTargetFormat || *pTargetFormat == TIME_FORMAT_MEDIA_TIME;
    bool sourceOk = !pSourceFormat || *pSourceFormat == TIME_FORMAT_MEDIA_TIME;
    if (!targetOk || !sourceOk)
        return E_INVALIDARG;
    *pTarget = Source;
    return S_OK;
}

STDMETHODIMP CTestSourcePin::SetPositions(LONGLONG *pCurrent, DWORD dwCurrentFlags, LONGLONG *, DWORD)
{
    // Remembers an absolute position for GetCurrentPosition and GetPositions to report; other
    // positioning modes and the stop position are ignored, and Play still starts at the first
    // frame.
    if (pCurrent && (dwCurrentFlags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_AbsolutePositioning)
        m_pSource->m_llSetCurrent = *pCurrent;
    return S_OK;
}

STDMETHODIMP CTestSourcePin::GetPositions(LONGLONG *pCurrent, LONGLONG *pStop)
{
    if (pCurrent)
        *pCurrent = m_pSource->m_llSetCurrent;
    if (pStop)
        *pStop = m_pSource->m_rtDuration;
    return S_OK;
}

STDMETHODIMP CTestSourcePin::GetAvailable(LONGLONG *pEarliest, LONGLONG *pLatest)
{
    if (pEarliest)
        *pEarliest = 0;
    if (pLatest)
        *pLatest = m_pSource->m_rtDuration;
    return S_OK;
}

STDMETHODIMP CTestSourcePin::SetRate(double dRate) { return dRate == 1.0 ? S_OK : E_INVALIDARG; }

STDMETHODIMP CTestSourcePin::GetRate(double *p)
{
    if (!p)
        return E_POINTER;
    *p = 1.0;
    return S_OK;
}

STDMETHODIMP CTestSourcePin::GetPreroll(LONGLONG *p)
{
    if (!p)
        return E_POINTER;
    *p = 0;
    return S_OK;
}

// ---- CTestSource ----

// {1606CA11-5E2D-4B3A-8B0B-72FA6CB8862F}
static const GUID CLSID_KvTestSource = {0x1606ca11, 0x5e2d, 0x4b3a, {0x8b, 0x0b, 0x72, 0xfa, 0x6c, 0xb8, 0x86, 0x2f}};

namespace {

// A freshly made filter with one reference, or null when construction failed.
template <class T>
T *Referenced(T *p, HRESULT hr)
{
    if (!p)
        return nullptr;
    if (FAILED(hr)) {
        delete static_cast<CUnknown *>(p);  // the filters' own destructors are private
        return nullptr;
    }
    p->AddRef();
    return p;
}

}  // namespace

CTestSource *CTestSource::Create(const CMediaType &mt, std::vector<TestFrame> frames, REFERENCE_TIME duration)
{
    HRESULT hr = S_OK;
    return Referenced(new (std::nothrow) CTestSource(mt, std::move(frames), duration, &hr), hr);
}

CTestSource::CTestSource(const CMediaType &mt, std::vector<TestFrame> frames, REFERENCE_TIME duration, HRESULT *phr)
    : CBaseFilter(NAME("Test source"), nullptr, &m_csFilter, CLSID_KvTestSource),
      m_mt(mt),
      m_frames(std::move(frames)),
      m_rtDuration(duration),
      m_pPin(nullptr),
      m_cDurationQueries(0),
      m_llSetCurrent(0),
      m_hPlayed(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    m_pPin = new (std::nothrow) CTestSourcePin(this, &m_csFilter, phr);
    if (!m_pPin)
        *phr = E_OUTOFMEMORY;
}

CTestSource::~CTestSource()
{
    // The pin goes first because its destructor waits for the thread, which still uses the event
    // closed next.
    delete m_pPin;
    CloseHandle(m_hPlayed);
}

// The pointer is borrowed: the source owns the pin and no reference is added.
CBasePin *CTestSource::GetPin(int n) { return n == 0 ? m_pPin : nullptr; }

std::vector<HRESULT> CTestSource::DeliverResults()
{
    CAutoLock lock(&m_csData);
    return m_results;
}

std::vector<const void *> CTestSource::DeliveredSamples()
{
    CAutoLock lock(&m_csData);
    return m_delivered;
}

// The event is manual-reset, so repeated waits keep succeeding until the next Active resets it.
bool CTestSource::WaitPlayed(DWORD ms) { return WaitForSingleObject(m_hPlayed, ms) == WAIT_OBJECT_0; }

// ---- helpers ----

bool WaitUntil(const std::function<bool()> &done, DWORD ms)
{
    const DWORD begin = GetTickCount();
    while (!done()) {
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // is 32 ms. The condition is tested before the time, so it is checked at least once even
        // with ms at 0.
        if (GetTickCount() - begin > ms)
            return false;
        Sleep(2);
    }
    return true;
}

HRESULT TestGraph::Create(const CLSID &clsid)
{
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void **>(graph.ReleaseAndGetAddressOf()));
    // Each query runs only if everything before it succeeded, so the first failure is the one
    // returned.
    if (SUCCEEDED(hr))
        hr = graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void **>(control.ReleaseAndGetAddressOf()));
    if (SUCCEEDED(hr))
        hr = graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void **>(events.ReleaseAndGetAddressOf()));
    if (SUCCEEDED(hr))
        hr = graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void **>(seeking.ReleaseAndGetAddressOf()));
    return hr;
}

void TestGraph::Reset()
{
    // Stopping first ends streaming before the references go; a graph that was never created is
    // skipped.
    if (control)
        control->Stop();
    control.Reset();
    events.Reset();
    seeking.Reset();
    graph.Reset();
}

IPin *FirstPin(IBaseFilter *filter, PIN_DIRECTION dir)
{
    IEnumPins *pins = nullptr;
    if (FAILED(filter->EnumPins(&pins)))
        return nullptr;
    IPin *pin = nullptr;
    IPin *found = nullptr;
    // Pins that do not match are released at once, while the match keeps its reference for the
    // caller. Connected pins count too.
    while (!found && pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION d;
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == dir)
            found = pin;
        else
            pin->Release();
    }
    pins->Release();
    return found;
}

HRESULT ConnectPins(IGraphBuilder *graph, IBaseFilter *from, IBaseFilter *to, const AM_MEDIA_TYPE *pmt)
{
    IPin *out = FirstPin(from, PINDIR_OUTPUT);
    IPin *in = FirstPin(to, PINDIR_INPUT);
    // ConnectDirect inserts no filters between the pins. A missing pin gives E_FAIL, and the pin
    // references are dropped on every path.
    HRESULT hr = (out && in) ? graph->ConnectDirect(out, in, pmt) : E_FAIL;
    if (out)
        out->Release();
    if (in)
        in->Release();
    return hr;
}

long WaitForEvent(IMediaEventEx *events, DWORD ms, LONG_PTR *p1, LONG_PTR *p2)
{
    // Wine's GetEvent may return E_ABORT at once when its event handle is still set from an
    // event already taken, so retry until the time is up.
    DWORD begin = GetTickCount();
    for (;;) {
        DWORD spent = GetTickCount() - begin;
        // Clamped to zero, since the unsigned subtraction would otherwise wrap into a huge wait.
        // With ms at 0 the queue is still polled once.
        DWORD left = spent >= ms ? 0 : ms - spent;
        long code = 0;
        LONG_PTR a = 0, b = 0;
        if (events->GetEvent(&code, &a, &b, long(left)) == S_OK) {
            // This may free strings or release objects behind the parameters, so what the caller
            // gets in p1 and p2 is good as a plain number only.
            events->FreeEventParams(code, a, b);
            if (p1)
                *p1 = a;
            if (p2)
                *p2 = b;
            return code;
        }
        if (left == 0)
            return 0;
        Sleep(1);
    }
}

bool WaitForEventCode(IMediaEventEx *events, long code, DWORD ms, LONG_PTR *p1, LONG_PTR *p2)
{
    DWORD begin = GetTickCount();
    for (;;) {
        DWORD spent = GetTickCount() - begin;
        if (spent >= ms)
            return false;
        // Events with other codes are consumed and lost, and share one time limit: if one arrives
        // after 5000 of 20000 ms, the next wait gets 15000. p1 and p2 may hold the values of a
        // skipped event.
        long got = WaitForEvent(events, ms - spent, p1, p2);
        if (got == code)
            return true;
        if (got == 0)
            return false;
    }
}

std::vector<long> DrainEvents(IMediaEventEx *events)
{
    std::vector<long> codes;
    long code;
    // Zero marks an empty queue, so this takes what is pending without waiting for more.
    while ((code = WaitForEvent(events, 0)) != 0)
        codes.push_back(code);
    return codes;
}

}  // namespace kvtest
