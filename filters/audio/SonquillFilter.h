// CSonquillFilter: PCM to PCM conversion of sample rate, channels and sample size through the
// Audio Compression Manager, with stereo channel modes, a delivery flag and a time range,
// leading silence and the first-sample time for source analysis. Sound of more than two
// channels is folded into stereo (Downmix.h) before the conversion.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <msacm.h>
#include <dshow.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "filters/audio/pcm/Downmix.h"
#include "filters/audio/pcm/FormatChoices.h"
#include "filters/common/FirstSampleGate.h"
#include "filters/include/IDeliveryCount.h"
#include "filters/include/ISonquillConfig.h"
#include "platform/dshow/dshow_base.h"
#include "base/ComRef.h"

class CSonquillFilter : public CTransformFilter,
                        public ISpecifyPropertyPages,
                        public ISonquillConfig,
                        public IDeliveryCount,
                        public kv::CFirstSampleGate {
public:
    static CUnknown *WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT *phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;
    ~CSonquillFilter() override;

    HRESULT CheckInputType(const CMediaType *mtIn) override;
    HRESULT CheckTransform(const CMediaType *mtIn, const CMediaType *mtOut) override;
    HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp) override;
    HRESULT GetMediaType(int iPosition, CMediaType *pmt) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT CompleteConnect(PIN_DIRECTION dir, IPin *pReceivePin) override;
    HRESULT EndOfStream() override;
    // One input sample may give several output samples (silence ahead of it, and more than
    // one buffer of converted audio), so the filter delivers them itself.
    HRESULT Receive(IMediaSample *pSample) override;

    // ISpecifyPropertyPages
    STDMETHODIMP GetPages(CAUUID *pPages) override;

    // ISonquillConfig
    STDMETHODIMP SetOutputFormat(LONG sampleRate, LONG channels, LONG bitsPerSample) override;
    STDMETHODIMP GetOutputFormat(LONG *sampleRate, LONG *channels, LONG *bitsPerSample) override;
    STDMETHODIMP SetChannelMode(LONG mode) override;
    STDMETHODIMP GetChannelMode(LONG *mode) override;
    STDMETHODIMP GetInputFormat(WAVEFORMATEX *format) override;
    STDMETHODIMP EnableDelivery(BOOL enable) override;
    STDMETHODIMP SetRange(REFERENCE_TIME start, REFERENCE_TIME stop) override;
    STDMETHODIMP GetFirstSampleTime(REFERENCE_TIME *time) override;

    // IDeliveryCount
    STDMETHODIMP GetDeliveredSamples(LONGLONG *count) override;
    STDMETHODIMP EndDelivery() override;
    STDMETHODIMP GetDeliveredEnd(REFERENCE_TIME *end) override;
    STDMETHODIMP PaceBehind(IDeliveryCount *leader, REFERENCE_TIME lead) override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Stop() override;

protected:
    // The pins are named "SQ_in" and "SQ_out".
    CTransformInputPin *CreateInputPin(HRESULT *phr) override;
    CTransformOutputPin *CreateOutputPin(HRESULT *phr) override;

private:
    CSonquillFilter(LPUNKNOWN pUnk, HRESULT *phr);

    // The times of one input sample, before and after the range shift.
    struct SampleTimes {
        REFERENCE_TIME start;
        REFERENCE_TIME stop;
    };

    // Under m_csSettings: a new input format and the mix of its channels.
    void SetInputFormat(const WAVEFORMATEX &wfx, uint32_t channelMask);
    HRESULT OpenStream();
    void CloseStream();
    // Re-reads the input format (from the sample's attached type or the upstream connection)
    // and reopens the conversion when it changed.
    HRESULT RecheckInputFormat(const AM_MEDIA_TYPE *pSampleType);
    HRESULT DeliverLeadingSilence(REFERENCE_TIME start);
    // One conversion call into one output buffer; false when the converter failed.
    bool ConvertPiece(const BYTE *pSrc, long cbSrc, BYTE *pDst, long cbDst, long *pUsed, long *pMade);
    HRESULT ConvertAndDeliver(const BYTE *pIn, long cbIn, const SampleTimes &times, BOOL bDiscontinuity,
                              BOOL bPreroll);
    HRESULT GetOutputSample(REFERENCE_TIME start, REFERENCE_TIME stop, BOOL bDiscontinuity, BOOL bPreroll,
                            IMediaSample **ppOut);
    void NoteSkipped();

    WAVEFORMATEX m_wfxIn;      // connected input format, as plain PCM
    uint32_t m_channelMask;    // its speaker positions; 0 when it states none
    WAVEFORMATEX m_wfxSource;  // what the converter reads: m_wfxIn, or its stereo fold
    sonquill::StereoMix m_mix; // the fold of more than two channels (channels 0: none)
    std::vector<BYTE> m_mixBuf;
    WAVEFORMATEX m_wfxOut;     // offered output format
    // The parts of it the engine left to the source: the output also offers the nearest
    // formats that differ in them, for an encoder that refuses the source's own.
    sonquill::FreeParts m_freeParts;
    HACMSTREAM m_hStream;      // open only while streaming with differing formats
    BOOL m_bDeliver;           // guarded by m_csGate
    REFERENCE_TIME m_rtRangeStart;
    REFERENCE_TIME m_rtRangeStop;
    CCritSec m_csSettings;     // output format, channel mode and the whole of every sample
    LONG m_nSampleRate;
    LONG m_nChannels;
    LONG m_nBitsPerSample;
    LONG m_nChannelMode;
    BOOL m_bCheckFormat;
    LONGLONG m_cbIn;
    LONGLONG m_cbOut;
    std::atomic<LONGLONG> m_nSamplesOut;  // read by the engine's thread too
    REFERENCE_TIME m_rtLastStart;
    REFERENCE_TIME m_rtLastStop;
    BYTE m_bLeadingSilence;

    // The 64-bit range is read and written whole under this lock, so
    // neither thread ever sees half of a value on the 32-bit build.
    CCritSec m_csGate;

    // Pacing behind the pictures (PaceBehind). The wait runs on the streaming thread before a
    // sample is converted; a stop, a flush or the end of delivery lets it go at once.
    void WaitForPictures(REFERENCE_TIME start);
    CCritSec m_csPace;
    CComRef<IDeliveryCount> m_pPaceLeader;
    REFERENCE_TIME m_rtPaceLead = 0;
    std::atomic<bool> m_paceReleased{false};
    bool m_paceGaveUp = false;  // streaming thread: the pictures stalled, this run is unpaced
    std::atomic<REFERENCE_TIME> m_rtDeliveredEnd{-1};
    WAVEFORMATEX m_wfxStream;  // what this run converts to: the output connection's format
    REFERENCE_TIME m_rtNextIn; // where an untimed input sample starts (input timeline)
};
