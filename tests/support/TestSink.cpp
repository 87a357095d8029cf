/*
 * Implements a rendering filter for DirectShow graphs that draws nothing and instead records what
 * reaches its input pins, so a test can read it back. The upstream output connects through
 * ReceiveConnection, then pushes samples into Receive, which admits each one, may hold it at the
 * filter's gate, and appends a record to the pin's statistics. Pins share the filter's lock, state
 * and reference count, and the filter deletes them in its destructor. When every connected pin has
 * ended and the filter is running, one EC_COMPLETE goes to the graph. Calls that leave for other
 * filters or for the graph's event sink are made outside the lock where they could come back in.
 */
#include "tests/support/TestSink.h"

#include <cstring>

#include "base/Lock.h"

namespace kvtest {

namespace {

// {6B1E5C2A-3F0D-4E7B-9A61-0C5D2E8F4A17}: identifies the sink in graph dumps only.
const CLSID kClsidTestSink = {0x6b1e5c2a, 0x3f0d, 0x4e7b, {0x9a, 0x61, 0x0c, 0x5d, 0x2e, 0x8f, 0x4a, 0x17}};

// Cuts the name to fit and always terminates it. cap counts the terminator and must be at least 1:
// with a cap of 128, a name of 200 characters is copied as 127 and a zero.
void CopyWideName(const std::wstring &name, WCHAR *out, size_t cap)
{
    size_t n = name.size() < cap - 1 ? name.size() : cap - 1;
    memcpy(out, name.c_str(), n * sizeof(WCHAR));
    out[n] = 0;
}

// Fills *dst with a deep copy whose format block is CoTaskMem-allocated, as IPin callers expect.
HRESULT CopyToCallerType(const SinkMediaType &src, AM_MEDIA_TYPE *dst)
{
    ZeroMemory(dst, sizeof(*dst));
    dst->majortype = src.majortype;
    dst->subtype = src.subtype;
    dst->formattype = src.formattype;
    dst->bFixedSizeSamples = src.fixedSizeSamples;
    dst->bTemporalCompression = src.temporalCompression;
    dst->lSampleSize = src.sampleSize;
    // cbFormat is set only once the block exists, so a failed allocation leaves a type with no
    // format and a length of 0. An empty format leaves pbFormat null.
    if (!src.format.empty()) {
        dst->pbFormat = static_cast<BYTE *>(CoTaskMemAlloc(src.format.size()));
        if (!dst->pbFormat)
            return E_OUTOFMEMORY;
        memcpy(dst->pbFormat, src.format.data(), src.format.size());
        dst->cbFormat = static_cast<ULONG>(src.format.size());
    }
    return S_OK;
}

// Releases a type that was handed over whole, as IMediaSample::GetMediaType does: the format
// block, the pUnk reference and the structure itself. CopyToCallerType's result is different,
// since there the structure belongs to the caller.
void FreeCallerType(AM_MEDIA_TYPE *mt)
{
    if (!mt)
        return;
    CoTaskMemFree(mt->pbFormat);
    if (mt->pUnk)
        mt->pUnk->Release();
    CoTaskMemFree(mt);
}

// IUnknown of a small object with one interface I besides IUnknown.
template <class I, const IID *Iid>
class CSingleInterface : public I {
public:
    // Virtual because Release deletes through this base class, and CPinEnum has references to give
    // back in its own destructor.
    virtual ~CSingleInterface() = default;
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == *Iid) {
            *ppv = static_cast<I *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&m_ref); }
    STDMETHODIMP_(ULONG) Release() override
    {
        LONG r = InterlockedDecrement(&m_ref);
        if (r == 0)
            delete this;
        return r;
    }

private:
    // Starts at 1: the creator owns the first reference, so a new enumerator can be handed out
    // without another AddRef.
    LONG m_ref = 1;
};

// Enumerates nothing: the sink proposes no types of its own.
class CEmptyTypeEnum final : public CSingleInterface<IEnumMediaTypes, &IID_IEnumMediaTypes> {
public:
    STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE **types, ULONG *fetched) override
    {
        if (!types && count)
            return E_POINTER;
        if (fetched)
            *fetched = 0;
        // S_OK means that all the requested entries were delivered, which an empty list can do
        // only for a request of 0.
        return count == 0 ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override { return count == 0 ? S_OK : S_FALSE; }
    STDMETHODIMP Reset() override { return S_OK; }
    STDMETHODIMP Clone(IEnumMediaTypes **out) override
    {
        if (!out)
            return E_POINTER;
        *out = new CEmptyTypeEnum();
        return S_OK;
    }
};

// Walks a copy of the pin list taken at construction. Since a pin's AddRef counts on its filter, a
// live enumerator keeps the filter, and with it the pins, from being destroyed.
class CPinEnum final : public CSingleInterface<IEnumPins, &IID_IEnumPins> {
public:
    explicit CPinEnum(std::vector<IPin *> pins, size_t pos = 0) : m_pins(std::move(pins)), m_pos(pos)
    {
        for (IPin *p : m_pins)
            p->AddRef();
    }
    ~CPinEnum() override
    {
        for (IPin *p : m_pins)
            p->Release();
    }
    STDMETHODIMP Next(ULONG count, IPin **pins, ULONG *fetched) override
    {
        if (!pins)
            return E_POINTER;
        // Without fetched the caller can't learn of a partial result, so it may be null only when
        // at most one pin is asked for.
        if (count > 1 && !fetched)
            return E_INVALIDARG;
        ULONG n = 0;
        // Each pin handed out carries a reference for the caller to release. With two pins and a
        // request for three, two are stored, fetched becomes 2 and the result is S_FALSE.
        while (n < count && m_pos < m_pins.size()) {
            pins[n] = m_pins[m_pos++];
            pins[n]->AddRef();
            ++n;
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override
    {
        // Going past the end stops at the end. With two pins and the position at 1, Skip(1)
        // reaches 2 and gives S_OK, while Skip(2) also ends at 2 but gives S_FALSE.
        if (m_pos + count > m_pins.size()) {
            m_pos = m_pins.size();
            return S_FALSE;
        }
        m_pos += count;
        return S_OK;
    }
    STDMETHODIMP Reset() override
    {
        m_pos = 0;
        return S_OK;
    }
    // The copy starts at the current position, moves on its own from there, and takes its own
    // references to the pins.
    STDMETHODIMP Clone(IEnumPins **out) override
    {
        if (!out)
            return E_POINTER;
        *out = new CPinEnum(m_pins, m_pos);
        return S_OK;
    }

private:
    std::vector<IPin *> m_pins;
    size_t m_pos;
};

}  // namespace

MediaTypePredicate AcceptAnyType()
{
    return [](const AM_MEDIA_TYPE &) { return true; };
}

MediaTypePredicate AcceptMajorType(const GUID &major)
{
    return [major](const AM_MEDIA_TYPE &mt) { return mt.majortype == major; };
}

MediaTypePredicate AcceptSubtype(const GUID &major, const GUID &subtype)
{
    return [major, subtype](const AM_MEDIA_TYPE &mt) { return mt.majortype == major && mt.subtype == subtype; };
}

SinkMediaType SinkMediaType::From(const AM_MEDIA_TYPE &mt)
{
    SinkMediaType t;
    t.majortype = mt.majortype;
    t.subtype = mt.subtype;
    t.formattype = mt.formattype;
    t.fixedSizeSamples = mt.bFixedSizeSamples != FALSE;
    t.temporalCompression = mt.bTemporalCompression != FALSE;
    t.sampleSize = mt.lSampleSize;
    // The bytes are copied, so the result stays valid after the caller frees its type. A null
    // block or a zero length gives an empty format.
    if (mt.pbFormat && mt.cbFormat)
        t.format.assign(mt.pbFormat, mt.pbFormat + mt.cbFormat);
    return t;
}

// Returns a view into the format bytes, valid only as long as this object and its format stay
// unchanged. Null when the format GUID differs or the block is too short to hold the header.
const VIDEOINFOHEADER *SinkMediaType::VideoInfo() const
{
    if (formattype != FORMAT_VideoInfo || format.size() < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER *>(format.data());
}

const WAVEFORMATEX *SinkMediaType::WaveFormat() const
{
    // The smallest block accepted is PCMWAVEFORMAT, 16 bytes, which plain PCM types may use. Such
    // a block ends before cbSize, so a reader must check format.size() before touching that field.
    if (formattype != FORMAT_WaveFormatEx || format.size() < sizeof(PCMWAVEFORMAT))
        return nullptr;
    return reinterpret_cast<const WAVEFORMATEX *>(format.data());
}

// Builds a predicate in which GUID_NULL in the pattern's major type, subtype or format type
// matches anything. The pattern is copied into the predicate, so the caller may free it at once.
MediaTypePredicate AcceptPartial(const AM_MEDIA_TYPE &pattern)
{
    const SinkMediaType want = SinkMediaType::From(pattern);
    return [want](const AM_MEDIA_TYPE &mt) {
        if (want.majortype != GUID_NULL && want.majortype != mt.majortype)
            return false;
        if (want.subtype != GUID_NULL && want.subtype != mt.subtype)
            return false;
        if (want.formattype == GUID_NULL)
            return true;
        // Once a format type is given, the block must match byte for byte, length included. A
        // pattern with FORMAT_VideoInfo but no block therefore refuses a type that carries the 88
        // bytes of a VIDEOINFOHEADER.
        if (want.formattype != mt.formattype || want.format.size() != mt.cbFormat)
            return false;
        // The lengths are equal here, so an empty pattern means an empty candidate, and memcmp is
        // not called with a pointer that may be null.
        return want.format.empty() || memcmp(want.format.data(), mt.pbFormat, want.format.size()) == 0;
    };
}

// One input pin. Its references are the filter's: the filter owns its pins.
class CTestSinkPin final : public IPin, public IMemInputPin {
public:
    CTestSinkPin(CTestSink *filter, const SinkPinSpec &spec)
        : m_filter(filter), m_spec(spec), m_ended(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }
    ~CTestSinkPin()
    {
        if (m_peer)
            m_peer->Release();
        if (m_allocator)
            m_allocator->Release();
        CloseHandle(m_ended);
    }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (!ppv)
            return E_POINTER;
        // Both bases derive from IUnknown, so one of them has to be chosen. COM compares objects
        // by their IUnknown pointer, and answering with the IPin side each time keeps that
        // identity stable.
        if (riid == IID_IUnknown || riid == IID_IPin)
            *ppv = static_cast<IPin *>(this);
        else if (riid == IID_IMemInputPin)
            *ppv = static_cast<IMemInputPin *>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    // Counted on the filter: whoever holds a pin holds the whole filter. m_filter itself is a
    // plain pointer, as a counted one would form a cycle that never frees.
    STDMETHODIMP_(ULONG) AddRef() override { return m_filter->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_filter->Release(); }

    // IPin
    STDMETHODIMP Connect(IPin *, const AM_MEDIA_TYPE *) override { return E_UNEXPECTED; }
    STDMETHODIMP ReceiveConnection(IPin *connector, const AM_MEDIA_TYPE *mt) override
    {
        if (!connector || !mt)
            return E_POINTER;
        // Asked before our lock: the peer's filter may be locked by the caller.
        const bool peerAllowed = m_filter->PeerAllowed(connector);
        // The filter methods called below, such as IsStopped, take the lock again. That works
        // because a critical section can be re-entered by the thread that owns it.
        CLockGuard lock(*m_filter->Lock());
        if (m_peer) {
            // A renegotiation by the connected output, when the test allows it.
            if (connector != m_peer || !m_filter->ReconnectAllowed())
                return VFW_E_ALREADY_CONNECTED;
            if (!Accepts(*mt))
                return VFW_E_TYPE_NOT_ACCEPTED;
            // Only the type changes: the peer is already referenced and the records go on. This
            // path is not limited to the stopped state, so a type can change in the middle of a
            // stream.
            m_stats.connectionType = SinkMediaType::From(*mt);
            ++m_stats.reconnects;
            return S_OK;
        }
        if (!m_filter->IsStopped())
            return VFW_E_NOT_STOPPED;
        PIN_DIRECTION dir;
        if (FAILED(connector->QueryDirection(&dir)) || dir != PINDIR_OUTPUT)
            return VFW_E_INVALID_DIRECTION;
        // The peer's verdict was obtained before the lock but is applied only to a new connection.
        // A refused peer looks like a refused type to the output.
        if (!Accepts(*mt) || !peerAllowed)
            return VFW_E_TYPE_NOT_ACCEPTED;
        // This reference is given back by Disconnect, or by the destructor if the pin is still
        // connected then.
        m_peer = connector;
        m_peer->AddRef();
        m_stats.connected = true;
        m_stats.connectionType = SinkMediaType::From(*mt);
        return S_OK;
    }
    STDMETHODIMP Disconnect() override
    {
        CLockGuard lock(*m_filter->Lock());
        if (!m_filter->IsStopped())
            return VFW_E_NOT_STOPPED;
        if (!m_peer)
            return S_FALSE;
        m_peer->Release();
        m_peer = nullptr;
        // The allocator belongs to the connection that agreed on it, so the next connection starts
        // without one.
        if (m_allocator) {
            m_allocator->Release();
            m_allocator = nullptr;
        }
        // connectionType and the records stay, so a test can still read them after the graph has
        // been taken apart.
        m_stats.connected = false;
        return S_OK;
    }
    STDMETHODIMP ConnectedTo(IPin **pin) override
    {
        if (!pin)
            return E_POINTER;
        CLockGuard lock(*m_filter->Lock());
        *pin = m_peer;
        if (!m_peer)
            return VFW_E_NOT_CONNECTED;
        m_peer->AddRef();
        return S_OK;
    }
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE *mt) override
    {
        if (!mt)
            return E_POINTER;
        CLockGuard lock(*m_filter->Lock());
        if (!m_peer) {
            // Cleared so that a caller which frees the type in spite of the error finds no stray
            // pointers.
            ZeroMemory(mt, sizeof(*mt));
            return VFW_E_NOT_CONNECTED;
        }
        return CopyToCallerType(m_stats.connectionType, mt);
    }
    STDMETHODIMP QueryPinInfo(PIN_INFO *info) override
    {
        if (!info)
            return E_POINTER;
        info->pFilter = m_filter;
        // The caller receives a counted filter pointer and must release it, as PeerAllowed does
        // with the one it gets from the other side.
        m_filter->AddRef();
        info->dir = PINDIR_INPUT;
        CopyWideName(m_spec.name, info->achName, MAX_PIN_NAME);
        return S_OK;
    }
    STDMETHODIMP QueryDirection(PIN_DIRECTION *dir) override
    {
        if (!dir)
            return E_POINTER;
        *dir = PINDIR_INPUT;
        return S_OK;
    }
    STDMETHODIMP QueryId(LPWSTR *id) override
    {
        if (!id)
            return E_POINTER;
        // The name doubles as the pin's id, which FindPin compares against. The extra character is
        // the terminator, and the caller frees the block with CoTaskMemFree.
        size_t bytes = (m_spec.name.size() + 1) * sizeof(WCHAR);
        *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        if (!*id)
            return E_OUTOFMEMORY;
        memcpy(*id, m_spec.name.c_str(), bytes);
        return S_OK;
    }
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE *mt) override
    {
        if (!mt)
            return E_POINTER;
        return Accepts(*mt) ? S_OK : S_FALSE;
    }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes **types) override
    {
        if (!types)
            return E_POINTER;
        *types = new CEmptyTypeEnum();
        return S_OK;
    }
    STDMETHODIMP QueryInternalConnections(IPin **, ULONG *) override { return E_NOTIMPL; }
    STDMETHODIMP EndOfStream() override
    {
        {
            CLockGuard lock(*m_filter->Lock());
            HRESULT hr = StreamingLocked();
            // S_FALSE during a flush also returns here, so an end of stream that arrives then is
            // neither counted nor remembered.
            if (hr != S_OK)
                return hr;
            ++m_stats.endOfStreamCalls;
            m_endOfStream = true;
            SetEvent(m_ended);
        }
        // Called with the lock released, because it may send EC_COMPLETE to the graph. Repeated
        // calls are counted on the pin, but the filter's m_completeSent keeps the notification
        // from going out twice.
        m_filter->OnPinEnded();
        return S_OK;
    }
    STDMETHODIMP BeginFlush() override
    {
        CLockGuard lock(*m_filter->Lock());
        // From here until EndFlush, samples and ends of stream are answered with S_FALSE and leave
        // no record.
        m_flushing = true;
        ++m_stats.flushes;
        return S_OK;
    }
    STDMETHODIMP EndFlush() override
    {
        CLockGuard lock(*m_filter->Lock());
        m_flushing = false;
        // The data after a flush, for example after a seek, belongs to a stream that has not ended
        // yet, so the pin's end mark and its event are cleared together.
        m_endOfStream = false;
        ResetEvent(m_ended);
        return S_OK;
    }
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override
    {
        CLockGuard lock(*m_filter->Lock());
        ++m_stats.newSegments;
        return S_OK;
    }

    // IMemInputPin: the allocator offered is Wine's own memory allocator.
    STDMETHODIMP GetAllocator(IMemAllocator **allocator) override
    {
        if (!allocator)
            return E_POINTER;
        *allocator = nullptr;
        CLockGuard lock(*m_filter->Lock());
        // Created on first request and then kept, so later calls return the same object until
        // NotifyAllocator replaces it or Disconnect drops it.
        if (!m_allocator) {
            HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                          reinterpret_cast<void **>(&m_allocator));
            if (FAILED(hr))
                return hr;
        }
        *allocator = m_allocator;
        m_allocator->AddRef();
        return S_OK;
    }
    STDMETHODIMP NotifyAllocator(IMemAllocator *allocator, BOOL) override
    {
        if (!allocator)
            return E_POINTER;
        CLockGuard lock(*m_filter->Lock());
        // Referenced before the old one is released: the output may name the very allocator it got
        // from GetAllocator, and releasing first could destroy it.
        allocator->AddRef();
        if (m_allocator)
            m_allocator->Release();
        m_allocator = allocator;
        return S_OK;
    }
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES *) override { return E_NOTIMPL; }
    // Works in three steps: Admit decides under the lock, OnReceiveEntered may hold the call
    // without it, and the record is then filled and stored. A sample held at the gate is thus
    // missing from the statistics until it is let go.
    STDMETHODIMP Receive(IMediaSample *sample) override
    {
        if (!sample)
            return E_POINTER;
        HRESULT hr = Admit(sample);
        if (hr != S_OK) {
            // The graph is told to abort just once per failure: Admit has set m_runTimeError, so
            // later samples get VFW_E_RUNTIME_ERROR and skip this branch.
            if (hr == VFW_E_INVALIDMEDIATYPE)
                m_filter->NotifyAbort(VFW_E_TYPE_NOT_ACCEPTED);
            return hr;
        }
        // Held outside the lock, so Stop and the test side are never blocked by a held call.
        m_filter->OnReceiveEntered();
        ReceivedSample rec;
        // VFW_S_NO_STOP_TIME is a success code meaning that only the start is known, so timeValid
        // and stopValid are kept apart. For such a sample the first is true and the second false.
        HRESULT timeHr = sample->GetTime(&rec.start, &rec.stop);
        rec.timeValid = timeHr == S_OK || timeHr == VFW_S_NO_STOP_TIME;
        rec.stopValid = timeHr == S_OK;
        // These queries answer no with S_FALSE, which SUCCEEDED would count as a yes, hence the
        // comparisons with S_OK.
        rec.sync = sample->IsSyncPoint() == S_OK;
        rec.discontinuity = sample->IsDiscontinuity() == S_OK;
        rec.preroll = sample->IsPreroll() == S_OK;
        rec.mediaTimeValid = sample->GetMediaTime(&rec.mediaStart, &rec.mediaStop) == S_OK;
        rec.length = sample->GetActualDataLength();
        rec.sample = sample;
        CLockGuard lock(*m_filter->Lock());
        // Read under the lock because KeepData may switch it from the test's thread. The length
        // and the byte total are recorded even when the bytes are not kept.
        if (m_spec.keepData) {
            BYTE *data = nullptr;
            if (SUCCEEDED(sample->GetPointer(&data)) && data && rec.length > 0)
                rec.data.assign(data, data + rec.length);
        }
        m_stats.samples += 1;
        m_stats.bytes += rec.length;
        m_stats.records.push_back(std::move(rec));
        return S_OK;
    }
    STDMETHODIMP ReceiveMultiple(IMediaSample **samples, long count, long *processed) override
    {
        if (!samples || !processed)
            return E_POINTER;
        *processed = 0;
        HRESULT hr = S_OK;
        // Stops at the first sample that is not taken and returns its result. If the second of
        // three is refused, processed is 1; the counter doubles as the index of the next sample.
        while (*processed < count && (hr = Receive(samples[*processed])) == S_OK)
            ++*processed;
        return hr;
    }
    STDMETHODIMP ReceiveCanBlock() override { return S_FALSE; }

    // Under the filter lock.
    bool Connected() const { return m_peer != nullptr; }
    IPin *Peer() const { return m_peer; }
    bool Ended() const { return m_endOfStream; }
    HANDLE EndedEvent() const { return m_ended; }
    const SinkPinStats &Stats() const { return m_stats; }
    const std::wstring &Name() const { return m_spec.name; }
    void SetKeepData(bool keep) { m_spec.keepData = keep; }
    // Clears what belongs to one stream, including a refused type change, but leaves the
    // statistics, so several runs add up until ResetCounts.
    void RestartStream()
    {
        m_endOfStream = false;
        m_flushing = false;
        m_runTimeError = false;
        ResetEvent(m_ended);
    }
    void ResetCounts()
    {
        // The connection outlives a reset of the counts, so its two fields are carried over into
        // the fresh statistics.
        bool connected = m_stats.connected;
        SinkMediaType type = m_stats.connectionType;
        m_stats = SinkPinStats();
        m_stats.connected = connected;
        m_stats.connectionType = type;
        RestartStream();
    }

private:
    // A spec with an empty predicate accepts nothing; testing it first avoids calling an empty
    // function.
    bool Accepts(const AM_MEDIA_TYPE &mt) const { return m_spec.accept && m_spec.accept(mt); }

    // Under the filter lock: S_OK while samples and ends of stream are taken.
    HRESULT StreamingLocked() const
    {
        if (!m_peer)
            return VFW_E_NOT_CONNECTED;
        if (m_filter->IsStopped())
            return VFW_E_WRONG_STATE;
        if (m_flushing)
            return S_FALSE;
        if (m_runTimeError)
            return VFW_E_RUNTIME_ERROR;
        return S_OK;
    }

    // S_OK when the sample is to be recorded; a type change the pin refuses stops the stream.
    HRESULT Admit(IMediaSample *sample)
    {
        CLockGuard lock(*m_filter->Lock());
        HRESULT hr = StreamingLocked();
        if (hr != S_OK)
            return hr;
        // Recorded all the same: tests push samples of their own into a filter whose stream
        // has ended, and read what it makes of them.
        if (m_endOfStream)
            ++m_stats.samplesAfterEndOfStream;
        AM_MEDIA_TYPE *changed = nullptr;
        // A sample carries a type only when the format changes at that point; otherwise the call
        // gives S_FALSE and no type, and the sample goes through.
        if (sample->GetMediaType(&changed) != S_OK || !changed)
            return S_OK;
        const bool accepted = Accepts(*changed);
        // Logged in typeChanges only; connectionType keeps the type agreed when the pins were
        // connected or reconnected.
        if (accepted)
            m_stats.typeChanges.push_back(SinkMediaType::From(*changed));
        // GetMediaType hands over ownership, so the type is freed whether or not it was accepted.
        FreeCallerType(changed);
        if (accepted)
            return S_OK;
        // Latched so that the rest of the stream is refused as well, until RestartStream clears
        // it.
        m_runTimeError = true;
        return VFW_E_INVALIDMEDIATYPE;
    }

    CTestSink *m_filter;
    SinkPinSpec m_spec;
    HANDLE m_ended;
    IPin *m_peer = nullptr;
    IMemAllocator *m_allocator = nullptr;
    bool m_flushing = false;
    bool m_endOfStream = false;
    bool m_runTimeError = false;
    SinkPinStats m_stats;
};

CTestSink::CTestSink()
{
    InitializeCriticalSection(&m_lock);
    // Both events are manual-reset. m_allEnded begins unset; m_released begins set, so samples
    // pass the gate until a test calls HoldReceives(true).
    m_allEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_released = CreateEventW(nullptr, TRUE, TRUE, nullptr);
}

CTestSink::~CTestSink()
{
    // Deleted directly, not released, because a pin's Release would count on this filter, which is
    // already being destroyed.
    for (CTestSinkPin *p : m_pins)
        delete p;
    if (m_clock)
        m_clock->Release();
    if (m_allEnded)
        CloseHandle(m_allEnded);
    if (m_released)
        CloseHandle(m_released);
    DeleteCriticalSection(&m_lock);
}

// Builds the filter with one pin per spec, in the given order, which is also the index used by
// Pin, Stats and the waits. On failure *sink stays null.
HRESULT CTestSink::Create(const std::vector<SinkPinSpec> &pins, CTestSink **sink)
{
    if (!sink)
        return E_POINTER;
    *sink = nullptr;
    if (pins.empty())
        return E_INVALIDARG;
    CTestSink *s = new CTestSink();
    if (!s->m_allEnded || !s->m_released) {
        s->Release();
        return E_OUTOFMEMORY;
    }
    for (const SinkPinSpec &spec : pins) {
        CTestSinkPin *pin = new CTestSinkPin(s, spec);
        // Stored before its event is checked, so that a failure leaves the pin to the filter's
        // destructor.
        s->m_pins.push_back(pin);
        if (!pin->EndedEvent()) {
            s->Release();
            return E_OUTOFMEMORY;
        }
    }
    *sink = s;
    return S_OK;
}

HRESULT CTestSink::Create(const AM_MEDIA_TYPE &accept, CTestSink **sink)
{
    // One pin named "In" that takes whatever matches the partly filled type.
    return Create({{L"In", AcceptPartial(accept), true}}, sink);
}

STDMETHODIMP CTestSink::QueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IMediaFilter || riid == IID_IBaseFilter)
        *ppv = static_cast<IBaseFilter *>(this);
    else if (riid == IID_IAMFilterMiscFlags)
        *ppv = static_cast<IAMFilterMiscFlags *>(this);
    else if (riid == IID_IMediaSeeking)
        *ppv = static_cast<IMediaSeeking *>(this);
    else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CTestSink::AddRef()
{
    return InterlockedIncrement(&m_ref);
}

STDMETHODIMP_(ULONG) CTestSink::Release()
{
    LONG r = InterlockedDecrement(&m_ref);
    if (r == 0)
        delete this;
    return r;
}

STDMETHODIMP CTestSink::GetClassID(CLSID *clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = kClsidTestSink;
    return S_OK;
}

STDMETHODIMP CTestSink::Stop()
{
    CLockGuard lock(m_lock);
    // Samples arriving after this are refused by StreamingLocked. End marks and records stay
    // readable until the next start, and the lock is free even while a Receive is held at the
    // gate.
    m_state = State_Stopped;
    return S_OK;
}

STDMETHODIMP CTestSink::Pause()
{
    CLockGuard lock(m_lock);
    // Only a start from the stopped state begins a new stream. Going from running to paused must
    // keep the end marks, or a stream that has already ended would seem unfinished.
    if (m_state == State_Stopped)
        RestartStreamsLocked();
    m_state = State_Paused;
    return S_OK;
}

STDMETHODIMP CTestSink::Run(REFERENCE_TIME)
{
    {
        CLockGuard lock(m_lock);
        if (m_state == State_Stopped)
            RestartStreamsLocked();
        m_state = State_Running;
    }
    // Streams that ended while paused complete now: EC_COMPLETE belongs to the running state.
    NotifyCompleteIfDue();
    return S_OK;
}

STDMETHODIMP CTestSink::GetState(DWORD, FILTER_STATE *state)
{
    if (!state)
        return E_POINTER;
    // State changes take effect at once, without waiting for a first sample, so the answer is
    // never an intermediate state and the timeout is not used.
    CLockGuard lock(m_lock);
    *state = m_state;
    return S_OK;
}

STDMETHODIMP CTestSink::SetSyncSource(IReferenceClock *clock)
{
    CLockGuard lock(m_lock);
    // The new clock is referenced before the old one is released, so setting the same clock again
    // can't destroy it.
    if (clock)
        clock->AddRef();
    if (m_clock)
        m_clock->Release();
    m_clock = clock;
    return S_OK;
}

STDMETHODIMP CTestSink::GetSyncSource(IReferenceClock **clock)
{
    if (!clock)
        return E_POINTER;
    CLockGuard lock(m_lock);
    *clock = m_clock;
    if (m_clock)
        m_clock->AddRef();
    return S_OK;
}

STDMETHODIMP CTestSink::EnumPins(IEnumPins **pins)
{
    if (!pins)
        return E_POINTER;
    // Read without the lock: the pin list is filled in Create and not changed after that.
    std::vector<IPin *> list(m_pins.begin(), m_pins.end());
    *pins = new CPinEnum(list);
    return S_OK;
}

STDMETHODIMP CTestSink::FindPin(LPCWSTR id, IPin **pin)
{
    if (!id || !pin)
        return E_POINTER;
    for (CTestSinkPin *p : m_pins) {
        if (p->Name() == id) {
            *pin = p;
            p->AddRef();
            return S_OK;
        }
    }
    *pin = nullptr;
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CTestSink::QueryFilterInfo(FILTER_INFO *info)
{
    if (!info)
        return E_POINTER;
    CLockGuard lock(m_lock);
    CopyWideName(m_name, info->achName, MAX_FILTER_NAME);
    info->pGraph = m_graph;
    if (m_graph)
        m_graph->AddRef();
    return S_OK;
}

STDMETHODIMP CTestSink::JoinFilterGraph(IFilterGraph *graph, LPCWSTR name)
{
    CLockGuard lock(m_lock);
    // Kept without a reference, since the graph holds its filters and a counted pointer back would
    // be a cycle. Leaving the graph comes in as a null graph and clears both pointers.
    m_graph = graph;
    m_name = name ? name : L"";
    m_eventSink = nullptr;
    if (graph) {
        IMediaEventSink *sink = nullptr;
        if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void **>(&sink)))) {
            // Held without a reference: the graph outlives its filters' membership.
            m_eventSink = sink;
            sink->Release();
        }
    }
    return S_OK;
}

STDMETHODIMP CTestSink::QueryVendorInfo(LPWSTR *info)
{
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP_(ULONG) CTestSink::GetMiscFlags()
{
    // Marks the filter as a renderer, which tells the graph to expect an EC_COMPLETE from it.
    return AM_FILTER_MISC_FLAGS_IS_RENDERER;
}

// Finds the seeking interface of the first connected pin's peer, so with several connected pins
// only the first in order is asked. The caller releases the result.
HRESULT CTestSink::Upstream(IMediaSeeking **seeking) const
{
    *seeking = nullptr;
    IPin *peer = nullptr;
    {
        CLockGuard lock(m_lock);
        for (CTestSinkPin *p : m_pins) {
            if (p->Peer()) {
                peer = p->Peer();
                // Referenced under the lock so the peer survives a disconnection on another
                // thread, while the query itself runs outside the lock because it enters another
                // filter.
                peer->AddRef();
                break;
            }
        }
    }
    if (!peer)
        return VFW_E_NOT_CONNECTED;
    HRESULT hr = peer->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void **>(seeking));
    peer->Release();
    return FAILED(hr) ? E_NOTIMPL : hr;
}

// Each IMediaSeeking call goes to the upstream pin unchanged.
#define KV_SINK_FORWARD_SEEKING(call)              \
    IMediaSeeking *up = nullptr;                   \
    HRESULT hr = Upstream(&up);                    \
    if (FAILED(hr))                                \
        return hr;                                 \
    hr = up->call;                                 \
    up->Release();                                 \
    return hr

// Upstream is looked up anew for each call, so nothing goes stale after a reconnection. An
// unconnected sink answers VFW_E_NOT_CONNECTED, and a peer without seeking gives E_NOTIMPL.
STDMETHODIMP CTestSink::GetCapabilities(DWORD *caps) { KV_SINK_FORWARD_SEEKING(GetCapabilities(caps)); }
STDMETHODIMP CTestSink::CheckCapabilities(DWORD *caps) { KV_SINK_FORWARD_SEEKING(CheckCapabilities(caps)); }
STDMETHODIMP CTestSink::IsFormatSupported(const GUID *format) { KV_SINK_FORWARD_SEEKING(IsFormatSupported(format)); }
STDMETHODIMP CTestSink::QueryPreferredFormat(GUID *format) { KV_SINK_FORWARD_SEEKING(QueryPreferredFormat(format)); }
STDMETHODIMP CTestSink::GetTimeFormat(GUID *format) { KV_SINK_FORWARD_SEEKING(GetTimeFormat(format)); }
STDMETHODIMP CTestSink::IsUsingTimeFormat(const GUID *format) { KV_SINK_FORWARD_SEEKING(IsUsingTimeFormat(format)); }
STDMETHODIMP CTestSink::SetTimeFormat(const GUID *format) { KV_SINK_FORWARD_SEEKING(SetTimeFormat(format)); }
STDMETHODIMP CTestSink::GetDuration(LONGLONG *duration) { KV_SINK_FORWARD_SEEKING(GetDuration(duration)); }
STDMETHODIMP CTestSink::GetStopPosition(LONGLONG *stop) { KV_SINK_FORWARD_SEEKING(GetStopPosition(stop)); }
STDMETHODIMP CTestSink::GetCurrentPosition(LONGLONG *current) { KV_SINK_FORWARD_SEEKING(GetCurrentPosition(current)); }
STDMETHODIMP CTestSink::ConvertTimeFormat(LONGLONG *target, const GUID *targetFormat, LONGLONG source,
                                          const GUID *sourceFormat)
{
    KV_SINK_FORWARD_SEEKING(ConvertTimeFormat(target, targetFormat, source, sourceFormat));
}
STDMETHODIMP CTestSink::SetPositions(LONGLONG *current, DWORD currentFlags, LONGLONG *stop, DWORD stopFlags)
{
    KV_SINK_FORWARD_SEEKING(SetPositions(current, currentFlags, stop, stopFlags));
}
STDMETHODIMP CTestSink::GetPositions(LONGLONG *current, LONGLONG *stop) { KV_SINK_FORWARD_SEEKING(GetPositions(current, stop)); }
STDMETHODIMP CTestSink::GetAvailable(LONGLONG *earliest, LONGLONG *latest)
{
    KV_SINK_FORWARD_SEEKING(GetAvailable(earliest, latest));
}
STDMETHODIMP CTestSink::SetRate(double rate) { KV_SINK_FORWARD_SEEKING(SetRate(rate)); }
STDMETHODIMP CTestSink::GetRate(double *rate) { KV_SINK_FORWARD_SEEKING(GetRate(rate)); }
STDMETHODIMP CTestSink::GetPreroll(LONGLONG *preroll) { KV_SINK_FORWARD_SEEKING(GetPreroll(preroll)); }

#undef KV_SINK_FORWARD_SEEKING

// The pointer comes without a reference and is valid as long as the filter lives; an index out of
// range gives null.
IPin *CTestSink::Pin(int index) const
{
    return index >= 0 && index < PinCount() ? m_pins[index] : nullptr;
}

// Returns a copy made under the lock, so it is a consistent snapshot while samples keep arriving.
SinkPinStats CTestSink::Stats(int index) const
{
    CLockGuard lock(m_lock);
    return index >= 0 && index < PinCount() ? m_pins[index]->Stats() : SinkPinStats();
}

// Polls until the pin has at least n records or the time is up, then returns whatever is there;
// the caller must check the size. An invalid index ends the wait at once.
std::vector<ReceivedSample> CTestSink::WaitSamples(size_t n, DWORD ms, int index) const
{
    const DWORD begin = GetTickCount();
    for (;;) {
        {
            CLockGuard lock(m_lock);
            if (index < 0 || index >= PinCount() || m_pins[index]->Stats().records.size() >= n)
                break;
        }
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it is 0x20, or 32 ms.
        if (GetTickCount() - begin > ms)
            break;
        // Sleeps with the lock released, since Receive needs it to add the records being waited
        // for.
        Sleep(2);
    }
    return Samples(index);
}

// The handle remains the pin's: callers may wait on it but must not close it.
HANDLE CTestSink::EndOfStreamEvent(int index) const
{
    return index >= 0 && index < PinCount() ? m_pins[index]->EndedEvent() : nullptr;
}

bool CTestSink::WaitEndOfStream(DWORD ms, int index) const
{
    HANDLE ended = EndOfStreamEvent(index);
    return ended && WaitForSingleObject(ended, ms) == WAIT_OBJECT_0;
}

// Signalled as soon as the connected pins have ended, even while paused, whereas
// CompleteNotifications grows only once the filter is running.
bool CTestSink::WaitAllEnded(DWORD timeoutMs) const
{
    return WaitForSingleObject(m_allEnded, timeoutMs) == WAIT_OBJECT_0;
}

int CTestSink::CompleteNotifications() const
{
    CLockGuard lock(m_lock);
    return m_completeCount;
}

FILTER_STATE CTestSink::State() const
{
    CLockGuard lock(m_lock);
    return m_state;
}

// Starts counting afresh without touching connections or state. As the end marks go too, a filter
// that keeps running can report completion once more.
void CTestSink::ResetCounts()
{
    CLockGuard lock(m_lock);
    for (CTestSinkPin *p : m_pins)
        p->ResetCounts();
    RestartStreamsLocked();
    m_completeCount = 0;
    m_entered = 0;
}

void CTestSink::AllowReconnect(bool allow)
{
    CLockGuard lock(m_lock);
    m_allowReconnect = allow;
}

void CTestSink::RequirePeer(IBaseFilter *filter)
{
    CLockGuard lock(m_lock);
    // Stored without a reference, so the filter must live as long as connections are being checked
    // against it. Null lifts the restriction.
    m_requiredPeer = filter;
}

void CTestSink::KeepData(bool keep)
{
    CLockGuard lock(m_lock);
    for (CTestSinkPin *p : m_pins)
        p->SetKeepData(keep);
}

// The event is manual-reset, so one release lets all held calls through, and later ones pass
// freely until the next hold.
void CTestSink::HoldReceives(bool hold)
{
    if (hold)
        ResetEvent(m_released);
    else
        SetEvent(m_released);
}

void CTestSink::OnReceiveEntered()
{
    // Counted before the wait, so the count already includes a call that is still being held.
    InterlockedIncrement(&m_entered);
    // The wait is limited to 10 seconds and its result ignored: a test that forgets to release
    // delays the stream but does not hang it, and the sample is recorded anyway.
    WaitForSingleObject(m_released, 10000);
}

bool CTestSink::ReconnectAllowed() const
{
    CLockGuard lock(m_lock);
    return m_allowReconnect;
}

// Tells whether the pin belongs to the filter set by RequirePeer. It calls into the other filter,
// so only the stored pointer is read under the lock.
bool CTestSink::PeerAllowed(IPin *peer) const
{
    IBaseFilter *required = nullptr;
    {
        CLockGuard lock(m_lock);
        required = m_requiredPeer;
    }
    if (!required)
        return true;
    PIN_INFO info;
    if (FAILED(peer->QueryPinInfo(&info)) || !info.pFilter)
        return false;
    // Interface pointers to one object may differ, but its IUnknown pointer is always the same, so
    // both sides are reduced to that before comparing.
    IUnknown *a = nullptr, *b = nullptr;
    info.pFilter->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&a));
    required->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&b));
    const bool same = a && a == b;
    if (a)
        a->Release();
    if (b)
        b->Release();
    // QueryPinInfo returned this filter with a reference of its own.
    info.pFilter->Release();
    return same;
}

// Reports a failure to the graph as EC_ERRORABORT with hr as its first parameter. Outside a graph
// there is no event sink and nothing is sent.
void CTestSink::NotifyAbort(HRESULT hr)
{
    IMediaEventSink *sink = nullptr;
    {
        CLockGuard lock(m_lock);
        sink = m_eventSink;
    }
    if (sink)
        sink->Notify(EC_ERRORABORT, hr, 0);
}

void CTestSink::RestartStreamsLocked()
{
    // A new stream: what ended before belongs to the last run.
    for (CTestSinkPin *p : m_pins)
        p->RestartStream();
    ResetEvent(m_allEnded);
    // Allows the new stream its own EC_COMPLETE; m_completeCount is left alone and so adds up over
    // the runs.
    m_completeSent = false;
}

bool CTestSink::IsStopped() const
{
    CLockGuard lock(m_lock);
    return m_state == State_Stopped;
}

bool CTestSink::AllConnectedEndedLocked() const
{
    // Unconnected pins don't count, but at least one connected pin is needed. With two pins, one
    // ended and the other unconnected gives true; both connected and only one ended gives false.
    bool any = false;
    for (CTestSinkPin *p : m_pins) {
        if (!p->Connected())
            continue;
        if (!p->Ended())
            return false;
        any = true;
    }
    return any;
}

void CTestSink::OnPinEnded()
{
    {
        CLockGuard lock(m_lock);
        if (AllConnectedEndedLocked())
            SetEvent(m_allEnded);
    }
    NotifyCompleteIfDue();
}

// Reached from both Run and OnPinEnded, since the last end of stream and the running state may
// come in either order; whichever comes second sends the event.
void CTestSink::NotifyCompleteIfDue()
{
    IMediaEventSink *sink = nullptr;
    {
        CLockGuard lock(m_lock);
        if (m_state != State_Running || m_completeSent || !AllConnectedEndedLocked())
            return;
        // Set in the same locked section as the test, so two threads arriving together can't both
        // send. The count goes up even when the filter has no event sink.
        m_completeSent = true;
        ++m_completeCount;
        sink = m_eventSink;
    }
    // Outside our lock: the graph may call back into the filter while handling the event.
    if (sink)
        sink->Notify(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter *>(this)));
}

}  // namespace kvtest
