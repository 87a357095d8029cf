// CTestSink: the renderer-like sink filter of every graph test, written with plain COM so the
// tests rest on Wine's filter graph alone and not on the project's own base classes (which
// some of them test). Each input pin takes the media types its predicate accepts, records
// every sample (times, flags, bytes), signals end of stream with an event; the filter raises
// EC_COMPLETE through the graph's IMediaEventSink once every connected input has ended while
// running, hands out Wine's memory allocator, and passes IMediaSeeking upstream.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kvtest {

using MediaTypePredicate = std::function<bool(const AM_MEDIA_TYPE &)>;

MediaTypePredicate AcceptAnyType();
MediaTypePredicate AcceptMajorType(const GUID &major);
MediaTypePredicate AcceptSubtype(const GUID &major, const GUID &subtype);
// Types matching the pattern: its GUID_NULL major type, subtype or format type match any;
// a format type it names must come with the same format block.
MediaTypePredicate AcceptPartial(const AM_MEDIA_TYPE &pattern);

// An owned copy of an AM_MEDIA_TYPE (the format block lives in a vector).
struct SinkMediaType {
    GUID majortype = GUID_NULL;
    GUID subtype = GUID_NULL;
    GUID formattype = GUID_NULL;
    bool fixedSizeSamples = false;
    bool temporalCompression = false;
    ULONG sampleSize = 0;
    std::vector<uint8_t> format;

    static SinkMediaType From(const AM_MEDIA_TYPE &mt);
    // The format block when it is of that type and large enough; otherwise null.
    const VIDEOINFOHEADER *VideoInfo() const;
    const WAVEFORMATEX *WaveFormat() const;
};

struct ReceivedSample {
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool timeValid = false;
    bool stopValid = false;
    bool sync = false;
    bool discontinuity = false;
    bool preroll = false;
    LONGLONG mediaStart = 0;
    LONGLONG mediaStop = 0;
    bool mediaTimeValid = false;
    long length = 0;
    std::vector<BYTE> data;        // the bytes, when the pin keeps them
    const void *sample = nullptr;  // the sample object, to tell a sample passed on from a copy
};

struct SinkPinSpec {
    std::wstring name;
    MediaTypePredicate accept;
    bool keepData = false;  // copy every sample's bytes into its record
};

struct SinkPinStats {
    bool connected = false;
    SinkMediaType connectionType;
    std::vector<SinkMediaType> typeChanges;  // types attached to samples after the connection
    int64_t samples = 0;
    int64_t bytes = 0;
    int64_t samplesAfterEndOfStream = 0;  // recorded too
    int endOfStreamCalls = 0;  // while streaming
    int flushes = 0;
    int newSegments = 0;
    int reconnects = 0;  // new types taken while connected (see AllowReconnect)
    std::vector<ReceivedSample> records;
};

class CTestSinkPin;

class CTestSink final : public IBaseFilter, public IAMFilterMiscFlags, public IMediaSeeking {
public:
    // Creates the filter with one input pin per spec; *sink holds the only reference.
    static HRESULT Create(const std::vector<SinkPinSpec> &pins, CTestSink **sink);
    // One pin "In" taking AcceptPartial(accept) and keeping the sample bytes.
    static HRESULT Create(const AM_MEDIA_TYPE &accept, CTestSink **sink);

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // IPersist
    STDMETHODIMP GetClassID(CLSID *clsid) override;
    // IMediaFilter
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;
    STDMETHODIMP GetState(DWORD timeoutMs, FILTER_STATE *state) override;
    STDMETHODIMP SetSyncSource(IReferenceClock *clock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock **clock) override;
    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins **pins) override;
    STDMETHODIMP FindPin(LPCWSTR id, IPin **pin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO *info) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph *graph, LPCWSTR name) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR *info) override;
    // IAMFilterMiscFlags
    STDMETHODIMP_(ULONG) GetMiscFlags() override;
    // IMediaSeeking, passed to the filter upstream of the first connected pin.
    STDMETHODIMP GetCapabilities(DWORD *caps) override;
    STDMETHODIMP CheckCapabilities(DWORD *caps) override;
    STDMETHODIMP IsFormatSupported(const GUID *format) override;
    STDMETHODIMP QueryPreferredFormat(GUID *format) override;
    STDMETHODIMP GetTimeFormat(GUID *format) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID *format) override;
    STDMETHODIMP SetTimeFormat(const GUID *format) override;
    STDMETHODIMP GetDuration(LONGLONG *duration) override;
    STDMETHODIMP GetStopPosition(LONGLONG *stop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG *current) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG *target, const GUID *targetFormat, LONGLONG source,
                                   const GUID *sourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG *current, DWORD currentFlags, LONGLONG *stop, DWORD stopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG *current, LONGLONG *stop) override;
    STDMETHODIMP GetAvailable(LONGLONG *earliest, LONGLONG *latest) override;
    STDMETHODIMP SetRate(double rate) override;
    STDMETHODIMP GetRate(double *rate) override;
    STDMETHODIMP GetPreroll(LONGLONG *preroll) override;

    // Test side. Pins are numbered in creation order.
    int PinCount() const { return static_cast<int>(m_pins.size()); }
    IPin *Pin(int index) const;  // no reference added
    SinkPinStats Stats(int index) const;
    std::vector<ReceivedSample> Samples(int index = 0) const { return Stats(index).records; }
    // The samples once at least n have arrived (a filter may deliver from a thread of its
    // own), or what arrived within ms.
    std::vector<ReceivedSample> WaitSamples(size_t n, DWORD ms = 5000, int index = 0) const;
    SinkMediaType ConnectedType(int index = 0) const { return Stats(index).connectionType; }
    int EndOfStreamCount(int index = 0) const { return Stats(index).endOfStreamCalls; }
    int ReconnectCount(int index = 0) const { return Stats(index).reconnects; }
    // Manual-reset events, cleared when the filter starts streaming again.
    HANDLE EndOfStreamEvent(int index) const;
    bool WaitEndOfStream(DWORD ms, int index = 0) const;
    HANDLE AllEndedEvent() const { return m_allEnded; }
    // Waits for the end of stream of every connected pin; false on timeout.
    bool WaitAllEnded(DWORD timeoutMs) const;
    int CompleteNotifications() const;
    FILTER_STATE State() const;
    // Forgets counts, records and end-of-stream state (connections stay).
    void ResetCounts();

    // When set, a connected pin takes a new type from its peer's ReceiveConnection (output
    // renegotiation).
    void AllowReconnect(bool allow);
    // When set, the pins connect only to pins of that filter (so a graph's automatic building
    // cannot bypass the filter under test). Not referenced.
    void RequirePeer(IBaseFilter *filter);
    // Whether every pin copies sample bytes into its records.
    void KeepData(bool keep);
    // While held, Receive waits before it records, as a renderer holding a picture does (at
    // most 10 s, so a broken test cannot hang); EnteredCount says how many calls have begun.
    void HoldReceives(bool hold);
    int EnteredCount() const { return static_cast<int>(m_entered); }

    // Called by the pins.
    void OnPinEnded();
    void OnReceiveEntered();
    bool IsStopped() const;
    bool ReconnectAllowed() const;
    bool PeerAllowed(IPin *peer) const;
    void NotifyAbort(HRESULT hr);
    CRITICAL_SECTION *Lock() { return &m_lock; }

private:
    CTestSink();
    ~CTestSink();
    // Under m_lock: every connected pin has ended (and at least one is connected).
    bool AllConnectedEndedLocked() const;
    void NotifyCompleteIfDue();
    void RestartStreamsLocked();
    HRESULT Upstream(IMediaSeeking **seeking) const;

    LONG m_ref = 1;
    mutable CRITICAL_SECTION m_lock;
    FILTER_STATE m_state = State_Stopped;
    IReferenceClock *m_clock = nullptr;
    IFilterGraph *m_graph = nullptr;         // weak: the graph owns us
    IMediaEventSink *m_eventSink = nullptr;  // weak, from the graph
    std::wstring m_name;
    std::vector<CTestSinkPin *> m_pins;
    HANDLE m_allEnded = nullptr;
    HANDLE m_released = nullptr;  // manual-reset: set while receives are not held
    volatile LONG m_entered = 0;
    bool m_completeSent = false;
    int m_completeCount = 0;
    bool m_allowReconnect = false;
    IBaseFilter *m_requiredPeer = nullptr;
};

}  // namespace kvtest
