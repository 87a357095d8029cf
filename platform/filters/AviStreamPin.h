// CAviStreamPin: one stream of the AVI splitter. Hands the stream's chunks out as stored, on a
// thread of its own from Pause to Stop, timed from the stream header (video) or the byte rate
// (sound) and relative to the segment start. Its IMediaSeeking moves the splitter as a whole.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <string>

#include "platform/dshow/dshow_base.h"
#include "platform/filters/AviIndex.h"

class CAviSplitter;

class CAviStreamPin : public CBaseOutputPin, public IMediaSeeking {
public:
    // The output type of a stream: uncompressed RGB video (24 or 32 bits) or PCM sound; false
    // with *why set for any other stream.
    static bool MediaTypeOf(const kv::AviStream &stream, CMediaType *pmt, std::string *why);

    CAviStreamPin(CAviSplitter *pFilter, CCritSec *pLock, HRESULT *phr, LPCWSTR pName, const kv::AviStream &stream,
                  const CMediaType &mt, IAsyncReader *pReader);
    ~CAviStreamPin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    HRESULT CheckMediaType(const CMediaType *pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType *pmt) override;
    HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // The stream's length in media time.
    REFERENCE_TIME Duration() const;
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

private:
    static DWORD WINAPI ThreadProc(LPVOID param);
    HRESULT StartThread();
    void StopThread();
    // S_OK at the end of the segment, S_FALSE when told to stop or refused downstream, an
    // error when the file cannot be read.
    HRESULT PushVideo();
    HRESULT PushAudio();
    HRESULT DeliverChunkPart(uint64_t fileOffset, uint32_t bytes, REFERENCE_TIME start, REFERENCE_TIME stop, bool key,
                             bool discontinuity);
    REFERENCE_TIME FrameTime(uint64_t frame) const;
    REFERENCE_TIME ByteTime(uint64_t bytes) const;

    CAviSplitter *m_pSplitter;
    kv::AviStream m_stream;
    CMediaType m_type;
    IAsyncReader *m_pReader;  // not referenced: the splitter holds it while we exist connected
    bool m_bVideo;
    uint32_t m_frameBytes = 0;  // video: bytes of one picture
    uint32_t m_blockAlign = 1, m_bytesPerSecond = 0;  // sound
    HANDLE m_hThread = nullptr;
    bool m_bHalted = false;
    volatile LONG m_stop = 0;
    REFERENCE_TIME m_segStart = 0, m_segStop = 0;  // the segment this thread delivers
    double m_segRate = 1.0;
};
