// CRecordingSink: a renderer-like sink filter written with plain COM, so graph tests rest on
// Wine's filter graph alone and not on the project's own base classes. Each input pin takes
// the media types its predicate accepts, counts samples and bytes, records media types and
// times, signals end of stream with an event, and the filter raises EC_COMPLETE through the
// graph's IMediaEventSink once every connected input has ended while running.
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

struct SinkSample {
    long bytes = 0;
    bool hasStart = false;
    bool hasStop = false;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool syncPoint = false;
    bool discontinuity = false;
    bool preroll = false;
};

struct SinkPinSpec {
    std::wstring name;
    MediaTypePredicate accept;
    bool keepData = false;  // copy every sample's bytes into SinkPinStats::data
};

struct SinkPinStats {
    bool connected = false;
    SinkMediaType connectionType;
    std::vector<SinkMediaType> typeChanges;  // types attached to samples after the connection
    int64_t samples = 0;
    int64_t bytes = 0;
    int64_t samplesAfterEndOfStream = 0;
    int endOfStreamCalls = 0;
    int flushes = 0;
    int newSegments = 0;
    std::vector<SinkSample> records;
    std::vector<std::vector<uint8_t>> data;
};

class CRecordingSinkPin;

class CRecordingSink final : public IBaseFilter, public IAMFilterMiscFlags {
public:
    // Creates the filter with one input pin per spec; *sink holds the only reference.
    static HRESULT Create(const std::vector<SinkPinSpec> &pins, CRecordingSink **sink);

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

    // Test side. Pins are numbered in creation order.
    int PinCount() const { return static_cast<int>(m_pins.size()); }
    IPin *Pin(int index) const;  // no reference added
    SinkPinStats Stats(int index) const;
    // Manual-reset events, cleared when the filter starts streaming again.
    HANDLE EndOfStreamEvent(int index) const;
    HANDLE AllEndedEvent() const { return m_allEnded; }
    // Waits for the end of stream of every connected pin; false on timeout.
    bool WaitAllEnded(DWORD timeoutMs) const;
    int CompleteNotifications() const;
    FILTER_STATE State() const;
    // Forgets counts, records and end-of-stream state (connections stay).
    void ResetCounts();

    // Called by the pins.
    void OnPinEnded();
    bool IsStopped() const;
    CRITICAL_SECTION *Lock() { return &m_lock; }

private:
    CRecordingSink();
    ~CRecordingSink();
    // Under m_lock: every connected pin has ended (and at least one is connected).
    bool AllConnectedEndedLocked() const;
    void NotifyCompleteIfDue();
    void RestartStreamsLocked();

    LONG m_ref = 1;
    mutable CRITICAL_SECTION m_lock;
    FILTER_STATE m_state = State_Stopped;
    IReferenceClock *m_clock = nullptr;
    IFilterGraph *m_graph = nullptr;         // weak: the graph owns us
    IMediaEventSink *m_eventSink = nullptr;  // weak, from the graph
    std::wstring m_name;
    std::vector<CRecordingSinkPin *> m_pins;
    HANDLE m_allEnded = nullptr;
    bool m_completeSent = false;
    int m_completeCount = 0;
};

}  // namespace kvtest
