// CPullStreamPin: one output stream of a CPullSplitter. Delivers on a thread of its own from
// Pause to Stop (the derived pin's Push), within the splitter's segment; its IMediaSeeking
// moves the splitter as a whole, in media time.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <cstdint>
#include <functional>

#include "platform/dshow/dshow_base.h"

class CPullSplitter;

class CPullStreamPin : public CBaseOutputPin, public IMediaSeeking {
public:
    CPullStreamPin(LPCTSTR pObjectName, CPullSplitter *pFilter, CCritSec *pLock, HRESULT *phr, LPCWSTR pName,
                   const CMediaType &mt, IAsyncReader *pReader);
    ~CPullStreamPin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    HRESULT CheckMediaType(const CMediaType *pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType *pmt) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // The stream's length in media time.
    virtual REFERENCE_TIME Duration() const = 0;
    // A new segment, with the filter locked: Halt begins a flush downstream and stops the
    // delivery; Resume ends the flush and delivers from the filter's segment. Both do nothing
    // when the pin is not streaming.
    void Halt();
    void Resume();

    // IMediaSeeking, in media time only.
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
    STDMETHODIMP SetPositions(LONGLONG *pCurrent, DWORD dwCurrentFlags, LONGLONG *pStop, DWORD dwStopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG *pCurrent, LONGLONG *pStop) override;
    STDMETHODIMP GetAvailable(LONGLONG *pEarliest, LONGLONG *pLatest) override;
    STDMETHODIMP SetRate(double dRate) override;
    STDMETHODIMP GetRate(double *pdRate) override;
    STDMETHODIMP GetPreroll(LONGLONG *pllPreroll) override;

protected:
    // Delivers the segment from m_segStart to m_segStop: S_OK at its end, S_FALSE when told to
    // stop or refused downstream, an error when the file cannot be read.
    virtual HRESULT Push() = 0;

    // One sample of `bytes` filled by `fill` (which returns a failure when it cannot),
    // with the times when given. S_FALSE when told to stop or refused downstream.
    HRESULT DeliverPart(uint32_t bytes, const std::function<HRESULT(BYTE *)> &fill, const REFERENCE_TIME *start,
                        const REFERENCE_TIME *stop, bool key, bool discontinuity);
    // One sample of `bytes` read from the file at fileOffset.
    HRESULT DeliverChunkPart(uint64_t fileOffset, uint32_t bytes, REFERENCE_TIME start, REFERENCE_TIME stop, bool key,
                             bool discontinuity);

    CPullSplitter *m_pSplitter;
    CMediaType m_type;
    IAsyncReader *m_pReader;  // not referenced: the splitter holds it while we exist connected
    volatile LONG m_stop = 0;
    REFERENCE_TIME m_segStart = 0, m_segStop = 0;  // the segment this thread delivers
    double m_segRate = 1.0;

private:
    static DWORD WINAPI ThreadProc(LPVOID param);
    HRESULT StartThread();
    void StopThread();

    HANDLE m_hThread = nullptr;
    bool m_bHalted = false;
};
