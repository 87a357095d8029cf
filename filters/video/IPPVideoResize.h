// CIPPVideoResize: the RGB24 resizer filter "IPP Video Resizer (C)". It takes 24- or 32-bit
// RGB, bottom-up or top-down, and makes bottom-up RGB24. Every input picture passes the range
// and delivery gate, is optionally deinterlaced, corrected to square pixels, cropped, scaled
// (keeping the aspect, with black bars for a letter box), adjusted, drawn into the preview
// window and, with a frame target, slotted to a constant frame rate. A new configured size is
// renegotiated with the downstream filter while running. Configured through
// IIPPVideoResizeConfig, shown by its property page, saved through IPersistStream, and it
// offers its processing-time clock when the settings ask for it.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <cstdint>
#include <vector>

#include "filters/common/FirstSampleGate.h"
#include "filters/include/IDeliveryCount.h"
#include "filters/include/IIPPVideoResizeConfig.h"
#include "filters/video/FrameSlots.h"
#include "filters/video/MyRefClock.h"
#include "filters/video/picture/PictureAdjust.h"
#include "filters/video/picture/PictureGeometry.h"
#include "platform/dshow/dshow_base.h"

class CIppVideoResizeOutputPin;

class CIPPVideoResize : public CTransformFilter,
                        public ISpecifyPropertyPages,
                        public CPersistStream,
                        public IIPPVideoResizeConfig,
                        public IDeliveryCount,
                        public kv::CFirstSampleGate {
public:
    static CUnknown *WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT *phr);
    ~CIPPVideoResize() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    // CTransformFilter
    HRESULT Transform(IMediaSample *pIn, IMediaSample *pOut) override;
    HRESULT CheckInputType(const CMediaType *mtIn) override;
    HRESULT CheckTransform(const CMediaType *mtIn, const CMediaType *mtOut) override;
    HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp) override;
    HRESULT GetMediaType(int iPosition, CMediaType *pMediaType) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType *pmt) override;
    HRESULT CompleteConnect(PIN_DIRECTION direction, IPin *pReceivePin) override;
    // The output renegotiation, then the transform; with a frame target the pictures the
    // transform planned are delivered afterwards, each in a buffer of its own. From the
    // range's end on the clock moves after the output queue has drained.
    HRESULT Receive(IMediaSample *pSample) override;
    // A flush or a new segment is a seek: the frame slots restart at the next picture.
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
    virtual HRESULT CheckOutputType(const CMediaType *mtOut);

    // IPersist (for the filter and its persistence)
    STDMETHODIMP GetClassID(CLSID *pClsid) override;
    // CPersistStream: the 68-byte settings record
    HRESULT WriteToStream(IStream *pStream) override;
    // A record SetParams would refuse, or a short one, is refused and changes nothing.
    HRESULT ReadFromStream(IStream *pStream) override;
    int SizeMax() override;

    // ISpecifyPropertyPages
    STDMETHODIMP GetPages(CAUUID *pPages) override;

    // IIPPVideoResizeConfig
    STDMETHODIMP SetParams(int keepAspectLetterBox, int width, int height, int cropEnabled, int cropLeft, int cropTop,
                           int cropRight, int cropBottom, int interpolation, int deinterlace, int brightness,
                           int contrast, int hue, int saturation, int gamma, int avgTimePerFrame,
                           int offerClock) override;
    STDMETHODIMP GetParams(ResizeSettings *pSettings) override;
    STDMETHODIMP SetPreviewWindow(HWND hwnd, int left, int top, int right, int bottom) override;
    STDMETHODIMP GetInputFormat(VIDEOINFOHEADER *pFormat) override;
    STDMETHODIMP EnableDelivery(BOOL bDeliver) override;
    STDMETHODIMP SetRange(REFERENCE_TIME rtStart, REFERENCE_TIME rtStop) override;
    STDMETHODIMP GetFirstSampleTime(REFERENCE_TIME *pTime) override;

    // IDeliveryCount
    STDMETHODIMP GetDeliveredSamples(LONGLONG *count) override;
    STDMETHODIMP EndDelivery() override;
    STDMETHODIMP GetDeliveredEnd(REFERENCE_TIME *end) override;
    STDMETHODIMP PaceBehind(IDeliveryCount *leader, REFERENCE_TIME lead) override;

protected:
    // The resizer's own pins (IPPVideoResizePins.h).
    CTransformInputPin *CreateInputPin(HRESULT *phr) override;
    CTransformOutputPin *CreateOutputPin(HRESULT *phr) override;

private:
    CIppVideoResizeOutputPin *QueuedOutput();
    explicit CIPPVideoResize(LPUNKNOWN pUnk);

    // What the preview of one picture needs once the settings lock is released.
    struct PreviewRequest {
        bool wanted;
        HWND hwnd;
        RECT area;
        const BYTE *bits;
        kv::PictureSize size;
    };

    // Under m_csSettings: the size part of m_outFormat from the settings and the input.
    void RecomputeOutputFormat();
    // Under m_csSettings: S_OK and the record stored when SetParams would take it.
    HRESULT StoreSettingsLocked(const ResizeSettings &s);
    // Asks the allocator for one buffer of `bytes`.
    HRESULT SizeAllocator(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp, LONG bytes);
    // When the configured size differs from the output connection: reconnect the downstream
    // pin with it and raise EC_VIDEO_SIZE_CHANGED, or keep the size it accepts.
    void RenegotiateOutput();
    HRESULT ReconnectOutput(const CMediaType &mt, LONG imageBytes);
    // Under m_csSettings: the finished picture is planned into frame slots (S_FALSE).
    HRESULT PlanFrameRate(IMediaSample *pOut, uint32_t outBytes, REFERENCE_TIME start, REFERENCE_TIME stop);
    void DeliverPlannedSlots();
    void ResetFrameRate();
    // Under m_csSettings: steps from the gate to the adjustments.
    HRESULT TransformLocked(IMediaSample *pIn, IMediaSample *pOut, PreviewRequest *preview);
    // Under m_csSettings: the range and delivery gate and the clock; S_FALSE drops the picture.
    // Shifted times go to both samples (pOut may be null).
    HRESULT GateLocked(IMediaSample *pIn, IMediaSample *pOut, REFERENCE_TIME *pStart, REFERENCE_TIME *pStop,
                       HRESULT *pTimeHr);
    // Under m_csSettings: the part of a source picture the crop keeps and where the scaling
    // puts it in the output.
    void PlaceLocked(int srcWidth, int srcHeight, kv::PictureSize outSize, int outStride, kv::PictureRegion *pRegion,
                     kv::Placement *pPlacement) const;
    // True when the transform would hand the picture on byte for byte: same size and layout,
    // no crop, deinterlace, adjustment, square-pixel step, preview or frame target other than
    // the input's own.
    bool PassesUntouched(IMediaSample *pIn);
    // The untouched picture goes downstream in its own sample, through the gate.
    HRESULT PassThrough(IMediaSample *pIn);
    HRESULT PlaceOnSlots(IMediaSample *pIn, REFERENCE_TIME start, REFERENCE_TIME stop);
    HRESULT CopySampleProperties(IMediaSample *pIn, IMediaSample *pOut);
    void DrawPreview(const PreviewRequest &request);

    VIDEOINFOHEADER m_inFormat;
    VIDEOINFOHEADER m_outFormat;
    CMediaType m_outMediaType;  // the output connection type, attached to every picture
    std::vector<BYTE> m_aspectBuf;  // the square-pixel intermediate picture
    std::vector<BYTE> m_unpackBuf;  // a top-down or 32-bit source picture in the path's layout
    ResizeSettings m_settings;
    CCritSec m_csSettings;

    // Plain values set without the settings lock; m_csValues keeps the 64-bit range whole on
    // the 32-bit build, and the four are read together once per picture.
    CCritSec m_csValues;
    BOOL m_bDeliver;
    REFERENCE_TIME m_rtRangeStart;
    REFERENCE_TIME m_rtRangeStop;
    HWND m_hPreviewWnd;
    RECT m_rcPreview;

    // Settings lock: the start times of the run's first pictures, which tell its frame time.
    int64_t m_rtFirstStarts[kv::kStampedPictures];
    size_t m_nFirstStarts;
    LONG m_nSamples;
    bool m_bRangeEndDue;  // streaming thread: the picture in hand starts past the range
    bool m_bClockDue;     // streaming thread: the clock moves to m_rtClockDue once the queue drained
    REFERENCE_TIME m_rtClockDue;

    std::vector<BYTE> m_previewBits;
    BITMAPINFOHEADER m_bmiPreview;
    bool m_bPreviewStarted;  // the window was invalidated for this run

    REFERENCE_TIME m_rtFrameTarget;
    // The frame-rate conversion: slot state, the last picture (repeated into gaps) and the
    // one in hand, and what the transform planned for the streaming thread to deliver.
    kv::FrameSlotState m_slots;
    std::vector<BYTE> m_heldFrame;
    std::vector<BYTE> m_newFrame;
    std::vector<kv::FrameSlot> m_plannedSlots;
    BOOL m_bPlannedSync;
    BOOL m_bPlannedDiscontinuity;
    BOOL m_bPlannedPreroll;
    volatile LONG m_bRestartSlots;  // set by a flush or new segment

    CMyRefClock *m_pClock;  // owned; part of this object

    kv::CHueSaturationLightness m_hsl;
};
