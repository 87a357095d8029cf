/*
 * Provides a pool of equally sized media samples cut from one VirtualAlloc block. SetProperties
 * fixes the layout, Commit builds the samples, GetBuffer hands out a free one or waits, and the
 * sample's last Release returns it through ReleaseBuffer. Each sample handed out holds a reference
 * on the allocator, so the pool outlives its users. Decommit stops new hand-outs at once, but the
 * memory goes only when the last sample is back. The allocator's lists and state are guarded by
 * m_cs; the samples' own properties are not locked.
 */
#include "platform/dshow/MemAllocator.h"

#include <cstring>
#include <new>

#include "base/log/StepLog.h"
#include "platform/dshow/MediaType.h"

// ---- CMediaSample ----

CMediaSample::CMediaSample(CMemAllocator *pAllocator, BYTE *pBuffer, LONG cbBuffer)
    : m_pAllocator(pAllocator), m_cRef(0), m_props(), m_bMediaTimeValid(false), m_mediaStart(0), m_mediaStop(0)
{
    // The reference count starts at 0 because a new sample lies on the free list; Prepare sets it
    // to 1 on hand-out.
    m_props.cbData = sizeof(m_props);
    m_props.dwStreamId = AM_STREAM_MEDIA;
    m_props.pbBuffer = pBuffer;
    m_props.cbBuffer = cbBuffer;
    m_props.lActual = cbBuffer;
}

CMediaSample::~CMediaSample()
{
    DeleteMediaType(m_props.pMediaType);
}

STDMETHODIMP CMediaSample::QueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMediaSample || riid == IID_IMediaSample2)
        return GetInterface(static_cast<IMediaSample2 *>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CMediaSample::AddRef()
{
    return ULONG(InterlockedIncrement(&m_cRef));
}

// Reaching zero recycles the sample instead of deleting it.
STDMETHODIMP_(ULONG) CMediaSample::Release()
{
    const LONG ref = InterlockedDecrement(&m_cRef);
    if (ref == 0) {
        // Must precede ReleaseBuffer: once on the free list the sample can be taken by another
        // thread, or be deleted if the allocator is decommitted. For the same reason only the
        // local ref is used afterwards.
        ClearProperties();
        m_pAllocator->ReleaseBuffer(this);
    }
    return ULONG(ref);
}

// Sets the count directly, which is sound because nobody else holds a sample just taken off the
// free list. The flags were already reset by ClearProperties on the last Release.
void CMediaSample::Prepare()
{
    m_cRef = 1;
    m_props.lActual = m_props.cbBuffer;
}

// Clearing the flags is enough to invalidate the times; the old tStart and tStop values stay but
// are no longer reported by GetTime.
void CMediaSample::ClearProperties()
{
    DeleteMediaType(m_props.pMediaType);
    m_props.pMediaType = nullptr;
    m_props.dwSampleFlags = 0;
    m_props.dwTypeSpecificFlags = 0;
    m_props.dwStreamId = AM_STREAM_MEDIA;
    m_bMediaTimeValid = false;
}

void CMediaSample::SetFlag(DWORD flag, BOOL on)
{
    if (on)
        m_props.dwSampleFlags |= flag;
    else
        m_props.dwSampleFlags &= ~flag;
}

STDMETHODIMP CMediaSample::GetPointer(BYTE **ppBuffer)
{
    if (!ppBuffer)
        return E_POINTER;
    *ppBuffer = m_props.pbBuffer;
    return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetSize()
{
    return m_props.cbBuffer;
}

// With only a start time set, the end is reported as start + 1 together with VFW_S_NO_STOP_TIME: a
// start of 500 gives 500 and 501. Both pointers are required.
STDMETHODIMP CMediaSample::GetTime(REFERENCE_TIME *pTimeStart, REFERENCE_TIME *pTimeEnd)
{
    if (!pTimeStart || !pTimeEnd)
        return E_POINTER;
    if (!(m_props.dwSampleFlags & AM_SAMPLE_TIMEVALID))
        return VFW_E_SAMPLE_TIME_NOT_SET;
    *pTimeStart = m_props.tStart;
    if (m_props.dwSampleFlags & AM_SAMPLE_STOPVALID) {
        *pTimeEnd = m_props.tStop;
        return S_OK;
    }
    *pTimeEnd = m_props.tStart + 1;
    return VFW_S_NO_STOP_TIME;
}

STDMETHODIMP CMediaSample::SetTime(REFERENCE_TIME *pTimeStart, REFERENCE_TIME *pTimeEnd)
{
    // Both flags are dropped first, so a null start clears the times and a null end leaves only
    // the start valid.
    m_props.dwSampleFlags &= ~(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
    if (!pTimeStart)
        return S_OK;
    m_props.tStart = *pTimeStart;
    m_props.dwSampleFlags |= AM_SAMPLE_TIMEVALID;
    if (pTimeEnd) {
        m_props.tStop = *pTimeEnd;
        m_props.dwSampleFlags |= AM_SAMPLE_STOPVALID;
    }
    return S_OK;
}

STDMETHODIMP CMediaSample::IsSyncPoint()
{
    return (m_props.dwSampleFlags & AM_SAMPLE_SPLICEPOINT) ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetSyncPoint(BOOL bIsSyncPoint)
{
    SetFlag(AM_SAMPLE_SPLICEPOINT, bIsSyncPoint);
    return S_OK;
}

STDMETHODIMP CMediaSample::IsPreroll()
{
    return (m_props.dwSampleFlags & AM_SAMPLE_PREROLL) ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetPreroll(BOOL bIsPreroll)
{
    SetFlag(AM_SAMPLE_PREROLL, bIsPreroll);
    return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetActualDataLength()
{
    return m_props.lActual;
}

STDMETHODIMP CMediaSample::SetActualDataLength(LONG lLen)
{
    // Zero and the full buffer size are both allowed; a refused length leaves the old one in
    // place.
    if (lLen < 0 || lLen > m_props.cbBuffer)
        return VFW_E_BUFFER_OVERFLOW;
    m_props.lActual = lLen;
    return S_OK;
}

// Hands out a copy that the caller must free, or S_FALSE with a null pointer when the sample
// carries no type change.
STDMETHODIMP CMediaSample::GetMediaType(AM_MEDIA_TYPE **ppMediaType)
{
    if (!ppMediaType)
        return E_POINTER;
    *ppMediaType = nullptr;
    if (!(m_props.dwSampleFlags & AM_SAMPLE_TYPECHANGED) || !m_props.pMediaType)
        return S_FALSE;
    *ppMediaType = CreateMediaType(m_props.pMediaType);
    return *ppMediaType ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CMediaSample::SetMediaType(AM_MEDIA_TYPE *pMediaType)
{
    DeleteMediaType(m_props.pMediaType);
    m_props.pMediaType = nullptr;
    // The flag is set again only after the copy succeeds, so it never announces a type that is not
    // there; when memory runs out the sample is left without one.
    m_props.dwSampleFlags &= ~AM_SAMPLE_TYPECHANGED;
    if (!pMediaType)
        return S_OK;
    m_props.pMediaType = CreateMediaType(pMediaType);
    if (!m_props.pMediaType)
        return E_OUTOFMEMORY;
    m_props.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
    return S_OK;
}

STDMETHODIMP CMediaSample::IsDiscontinuity()
{
    return (m_props.dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetDiscontinuity(BOOL bDiscontinuity)
{
    SetFlag(AM_SAMPLE_DATADISCONTINUITY, bDiscontinuity);
    return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaTime(LONGLONG *pTimeStart, LONGLONG *pTimeEnd)
{
    if (!pTimeStart || !pTimeEnd)
        return E_POINTER;
    if (!m_bMediaTimeValid)
        return VFW_E_MEDIA_TIME_NOT_SET;
    *pTimeStart = m_mediaStart;
    *pTimeEnd = m_mediaStop;
    return S_OK;
}

// A null start clears the media times. A start without an end is refused and leaves the earlier
// pair as it was.
STDMETHODIMP CMediaSample::SetMediaTime(LONGLONG *pTimeStart, LONGLONG *pTimeEnd)
{
    if (!pTimeStart) {
        m_bMediaTimeValid = false;
        return S_OK;
    }
    if (!pTimeEnd)
        return E_POINTER;
    m_mediaStart = *pTimeStart;
    m_mediaStop = *pTimeEnd;
    m_bMediaTimeValid = true;
    return S_OK;
}

// A caller may ask for just the leading part of the structure, and cbData then reports that size.
// The pMediaType handed out is still the sample's own: the caller must not free it or use it after
// releasing the sample.
STDMETHODIMP CMediaSample::GetProperties(DWORD cbProperties, BYTE *pbProperties)
{
    if (!pbProperties)
        return E_POINTER;
    if (cbProperties > sizeof(m_props))
        return E_INVALIDARG;
    AM_SAMPLE2_PROPERTIES props = m_props;
    props.cbData = cbProperties;
    std::memcpy(pbProperties, &props, cbProperties);
    return S_OK;
}

STDMETHODIMP CMediaSample::SetProperties(DWORD cbProperties, const BYTE *pbProperties)
{
    if (!pbProperties)
        return E_POINTER;
    // Starts from the current values, so fields beyond cbProperties keep theirs and the checks
    // below work on a complete structure.
    AM_SAMPLE2_PROPERTIES props = m_props;
    if (cbProperties > sizeof(props) || cbProperties < sizeof(DWORD))
        return E_INVALIDARG;
    std::memcpy(&props, pbProperties, cbProperties);
    // The buffer is the allocator's: it cannot be moved or resized.
    if (props.pbBuffer != m_props.pbBuffer || props.cbBuffer != m_props.cbBuffer)
        return E_INVALIDARG;
    if (props.lActual < 0 || props.lActual > props.cbBuffer)
        return VFW_E_BUFFER_OVERFLOW;
    // The new type is copied before the old one is deleted, because the caller may pass back the
    // very pointer that GetProperties returned. It also means running out of memory leaves the
    // sample unchanged.
    AM_MEDIA_TYPE *type = nullptr;
    if ((props.dwSampleFlags & AM_SAMPLE_TYPECHANGED) && props.pMediaType) {
        type = CreateMediaType(props.pMediaType);
        if (!type)
            return E_OUTOFMEMORY;
    }
    DeleteMediaType(m_props.pMediaType);
    props.pMediaType = type;
    // Keeps the change flag and the type pointer in agreement; a type passed without the flag is
    // dropped likewise.
    if (!type)
        props.dwSampleFlags &= ~AM_SAMPLE_TYPECHANGED;
    // The caller's cbData may describe a shorter structure, while the stored one is complete.
    props.cbData = sizeof(props);
    m_props = props;
    return S_OK;
}

// ---- CMemAllocator ----

HRESULT CMemAllocator::Create(IMemAllocator **ppAllocator)
{
    if (!ppAllocator)
        return E_POINTER;
    *ppAllocator = new (std::nothrow) CMemAllocator();
    return *ppAllocator ? S_OK : E_OUTOFMEMORY;
}

// The count starts at 1, which is the reference Create passes to its caller.
CMemAllocator::CMemAllocator()
    : CBaseObject(NAME("Memory allocator")), m_cRef(1), m_cvFree(CONDITION_VARIABLE_INIT), m_props(),
      m_bCommitted(false), m_pMemory(nullptr)
{
}

CMemAllocator::~CMemAllocator()
{
    // Samples in use hold references, so all of them are back by now; the lock is taken to meet
    // FreeMemory's rule.
    CAutoLock lock(&m_cs);
    FreeMemory();
}

STDMETHODIMP CMemAllocator::QueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMemAllocator)
        return GetInterface(static_cast<IMemAllocator *>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CMemAllocator::AddRef()
{
    return ULONG(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CMemAllocator::Release()
{
    const LONG ref = InterlockedDecrement(&m_cRef);
    if (ref == 0)
        delete this;
    return ULONG(ref);
}

// Allowed only while decommitted and with no sample outstanding, since it discards the block that
// the samples point into. *pActual receives the granted values, whose buffer size may exceed the
// request.
STDMETHODIMP CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES *pRequest, ALLOCATOR_PROPERTIES *pActual)
{
    if (!pRequest || !pActual)
        return E_POINTER;
    CAutoLock lock(&m_cs);
    if (m_bCommitted)
        return VFW_E_ALREADY_COMMITTED;
    if (!AllFree())
        return VFW_E_BUFFERS_OUTSTANDING;
    const LONG align = pRequest->cbAlign;
    // A power of two has a single bit set, so align & (align - 1) is 0: 16 & 15 is 0, but 24 & 23
    // is 16. The upper limit matches the 64 KB boundary on which VirtualAlloc places a new block.
    if (align <= 0 || (align & (align - 1)) || align > 65536)
        return VFW_E_BADALIGN;
    // The size limits also keep the rounding sum below within a LONG. A buffer count or size of 0
    // passes here and is refused by Commit.
    if (pRequest->cBuffers < 0 || pRequest->cbBuffer < 0 || pRequest->cbPrefix < 0 ||
        pRequest->cbBuffer > 0x40000000 || pRequest->cbPrefix > 0x10000)
        return E_INVALIDARG;
    FreeMemory();
    m_props = *pRequest;
    // Each buffer with its prefix takes a whole number of alignment units; the rest of the
    // last unit is usable.
    const LONG unit = (m_props.cbBuffer + m_props.cbPrefix + align - 1) & ~(align - 1);
    // A request of 1001 bytes with prefix 8 and alignment 16 makes a unit of 1024, so the buffer
    // grows to 1016.
    m_props.cbBuffer = unit - m_props.cbPrefix;
    *pActual = m_props;
    return S_OK;
}

STDMETHODIMP CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES *pProps)
{
    if (!pProps)
        return E_POINTER;
    CAutoLock lock(&m_cs);
    *pProps = m_props;
    return S_OK;
}

STDMETHODIMP CMemAllocator::Commit()
{
    CAutoLock lock(&m_cs);
    if (m_props.cBuffers <= 0 || m_props.cbBuffer <= 0)
        return VFW_E_SIZENOTSET;
    if (m_bCommitted)
        return S_OK;
    // A block still here means samples were outstanding at the last Decommit; it is reused as it
    // stands, since SetProperties cannot have changed the layout meanwhile.
    if (!m_pMemory) {
        const SIZE_T unit = SIZE_T(m_props.cbBuffer) + SIZE_T(m_props.cbPrefix);
        const SIZE_T total = unit * SIZE_T(m_props.cBuffers);
        // Dividing back detects a product that wrapped, which would otherwise reserve too little
        // memory.
        if (total / SIZE_T(m_props.cBuffers) != unit)
            return E_OUTOFMEMORY;
        m_pMemory = static_cast<BYTE *>(VirtualAlloc(nullptr, total, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (!m_pMemory)
            return E_OUTOFMEMORY;
        try {
            for (LONG i = 0; i < m_props.cBuffers; ++i) {
                // Unit i starts at i * unit with the prefix, and the sample's pointer is placed
                // just behind it. The alignment therefore applies to the start of the prefix.
                m_samples.push_back(new CMediaSample(this, m_pMemory + unit * SIZE_T(i) + m_props.cbPrefix,
                                                     m_props.cbBuffer));
                m_free.push_back(m_samples.back());
            }
        } catch (const std::bad_alloc &) {
            FreeMemory();
            return E_OUTOFMEMORY;
        }
    }
    m_bCommitted = true;
    return S_OK;
}

STDMETHODIMP CMemAllocator::Decommit()
{
    CAutoLock lock(&m_cs);
    if (!m_bCommitted)
        return S_OK;
    // Cleared before the wake-up, so that each waiter in GetBuffer finds it false and returns
    // VFW_E_NOT_COMMITTED.
    m_bCommitted = false;
    WakeAllConditionVariable(&m_cvFree);
    // With samples still out, the memory stays and the last ReleaseBuffer frees it.
    if (AllFree())
        FreeMemory();
    return S_OK;
}

// Blocks without a time limit until a sample is free or the allocator is decommitted, unless
// AM_GBF_NOWAIT is given. The two time arguments are ignored.
STDMETHODIMP CMemAllocator::GetBuffer(IMediaSample **ppBuffer, REFERENCE_TIME *, REFERENCE_TIME *, DWORD dwFlags)
{
    if (!ppBuffer)
        return E_POINTER;
    *ppBuffer = nullptr;
    CMediaSample *sample = nullptr;
    {
        CAutoLock lock(&m_cs);
        // The state is tested again after each wake-up, because waits can end spuriously and
        // another thread may have taken the sample first.
        for (;;) {
            if (!m_bCommitted)
                return VFW_E_NOT_COMMITTED;
            if (!m_free.empty())
                break;
            if (dwFlags & AM_GBF_NOWAIT)
                return VFW_E_TIMEOUT;
            // Gives up the lock while asleep, which lets ReleaseBuffer and Decommit get in, and
            // holds it again on return.
            SleepConditionVariableCS(&m_cvFree, m_cs.Native(), INFINITE);
        }
        // The most recently returned sample goes out first.
        sample = m_free.back();
        m_free.pop_back();
    }
    // An outstanding sample keeps its allocator alive.
    AddRef();
    sample->Prepare();
    *ppBuffer = sample;
    return S_OK;
}

STDMETHODIMP CMemAllocator::ReleaseBuffer(IMediaSample *pBuffer)
{
    if (!pBuffer)
        return E_POINTER;
    {
        CAutoLock lock(&m_cs);
        CMediaSample *sample = nullptr;
        // Only pointers found in this allocator's own list are accepted; a foreign sample gets
        // E_INVALIDARG and no reference is dropped.
        for (CMediaSample *own : m_samples)
            if (static_cast<IMediaSample *>(own) == pBuffer)
                sample = own;
        if (!sample)
            return E_INVALIDARG;
        m_free.push_back(sample);
        WakeConditionVariable(&m_cvFree);
        // Completes a Decommit that had to wait for this sample. FreeMemory deletes the sample
        // too, so pBuffer is not touched after this.
        if (!m_bCommitted && AllFree())
            FreeMemory();
    }
    // Gives back the reference taken in GetBuffer. It stands outside the locked block because it
    // may delete the allocator together with m_cs.
    Release();
    return S_OK;
}

void CMemAllocator::FreeMemory()
{
    for (CMediaSample *sample : m_samples)
        delete sample;
    m_samples.clear();
    m_free.clear();
    if (m_pMemory) {
        VirtualFree(m_pMemory, 0, MEM_RELEASE);
        // A null pointer is what tells the next Commit to build the block and samples anew.
        m_pMemory = nullptr;
    }
}
