// Test source built on platform/dshow and graph helpers, for filter tests in Wine's graphs.
//
// CTestSource plays a list of frames from its own thread once paused (one output pin "Out",
// one media type, IMediaSeeking on the pin with a fixed duration) and then ends the stream.
// The sink of these graphs is tests/support's CTestSink, the one sink of every graph test.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <string>
#include <functional>
#include <vector>

#include "platform/dshow/dshow_base.h"
#include "tests/support/TestSink.h"

namespace kvtest {

struct TestFrame {
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool hasTimes = true;
    bool sync = true;
    bool discontinuity = false;
    std::vector<BYTE> data;
};

// A video type: RGB24 (or another uncompressed subtype) with a VIDEOINFOHEADER block.
CMediaType MakeVideoInfoType(const GUID &subtype, LONG width, LONG height, WORD bitCount,
                             REFERENCE_TIME avgTimePerFrame);
// `count` frames of the type's image size at `avgTimePerFrame`; byte i of frame f is (f*7 + i) & 255.
std::vector<TestFrame> MakeFrames(const CMediaType &mt, int count, REFERENCE_TIME avgTimePerFrame);

class CTestSource;

class CTestSourcePin : public CBaseOutputPin, public IMediaSeeking {
public:
    CTestSourcePin(CTestSource *pFilter, CCritSec *pLock, HRESULT *phr);
    ~CTestSourcePin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    HRESULT CheckMediaType(const CMediaType *pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType *pmt) override;
    HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // IMediaSeeking: media time only; duration fixed; positions stored.
    STDMETHODIMP GetCapabilities(DWORD *pCapabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD *pCapabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID *pFormat) override;
    STDMETHODIMP QueryPreferredFormat(GUID *pFormat) override;
    STDMETHODIMP GetTimeFormat(GUID *pFormat) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID *pFormat) override;
    STDMETHODIMP SetTimeFormat(const GUID *pFormat) override;
    STDMETHODIMP GetDuration(LONGLONG *pDuration) override;
    STDMETHODIMP GetStopPosition(LONGLONG *pStop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG *pCurrent) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG *pTarget, const GUID *pTargetFormat, LONGLONG Source,
                                   const GUID *pSourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG *pCurrent, DWORD dwCurrentFlags, LONGLONG *pStop,
                              DWORD dwStopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG *pCurrent, LONGLONG *pStop) override;
    STDMETHODIMP GetAvailable(LONGLONG *pEarliest, LONGLONG *pLatest) override;
    STDMETHODIMP SetRate(double dRate) override;
    STDMETHODIMP GetRate(double *pdRate) override;
    STDMETHODIMP GetPreroll(LONGLONG *pllPreroll) override;

private:
    static DWORD WINAPI ThreadProc(LPVOID param);
    void Play();

    CTestSource *m_pSource;
    HANDLE m_hThread;
    volatile LONG m_bStop;
};

class CTestSource : public CBaseFilter {
public:
    // Returns the filter with one reference, or null.
    static CTestSource *Create(const CMediaType &mt, std::vector<TestFrame> frames, REFERENCE_TIME duration);

    int GetPinCount() override { return 1; }
    CBasePin *GetPin(int n) override;

    // Results of the Deliver calls, and the samples delivered, in order.
    std::vector<HRESULT> DeliverResults();
    std::vector<const void *> DeliveredSamples();
    LONG DurationQueries() const { return m_cDurationQueries; }
    LONGLONG LastSetCurrent() const { return m_llSetCurrent; }
    // Waits until the play thread has delivered everything (or stopped); false on timeout.
    bool WaitPlayed(DWORD ms);

private:
    friend class CTestSourcePin;
    CTestSource(const CMediaType &mt, std::vector<TestFrame> frames, REFERENCE_TIME duration, HRESULT *phr);
    ~CTestSource() override;

    CCritSec m_csFilter;
    CCritSec m_csData;
    CMediaType m_mt;
    std::vector<TestFrame> m_frames;
    REFERENCE_TIME m_rtDuration;
    CTestSourcePin *m_pPin;
    std::vector<HRESULT> m_results;
    std::vector<const void *> m_delivered;
    volatile LONG m_cDurationQueries;
    LONGLONG m_llSetCurrent;
    HANDLE m_hPlayed;  // manual-reset, set when the play thread is done
};

// A Wine filter graph and the interfaces tests drive it with; test fixtures derive from it.
struct TestGraph {
    // CLSID_FilterGraph or CLSID_FilterGraphNoThread.
    HRESULT Create(const CLSID &clsid);
    // Stops the graph and lets go of it.
    void Reset();

    Microsoft::WRL::ComPtr<IGraphBuilder> graph;
    Microsoft::WRL::ComPtr<IMediaControl> control;
    Microsoft::WRL::ComPtr<IMediaEventEx> events;
    Microsoft::WRL::ComPtr<IMediaSeeking> seeking;
};

// Connects out -> in directly (no intermediate filters) with an optional type.
HRESULT ConnectPins(IGraphBuilder *graph, IBaseFilter *from, IBaseFilter *to, const AM_MEDIA_TYPE *pmt = nullptr);
// The first pin of the filter in the given direction (referenced), or null.
IPin *FirstPin(IBaseFilter *filter, PIN_DIRECTION dir);
// Polls until done() is true; false when ms passed first.
bool WaitUntil(const std::function<bool()> &done, DWORD ms);

// Waits for an event code from the graph; returns it (0 on timeout) with its parameters.
long WaitForEvent(IMediaEventEx *events, DWORD ms, LONG_PTR *p1 = nullptr, LONG_PTR *p2 = nullptr);
// Waits for one particular event code, dropping others; false on timeout.
bool WaitForEventCode(IMediaEventEx *events, long code, DWORD ms, LONG_PTR *p1 = nullptr, LONG_PTR *p2 = nullptr);
// Collects all queued events without waiting.
std::vector<long> DrainEvents(IMediaEventEx *events);

}  // namespace kvtest
