// CIPPVideoResize: the RGB24 resizer filter "IPP Video Resizer (C)". Every input picture
// passes the range and delivery gate, is optionally deinterlaced, corrected to square pixels,
// cropped, scaled (keeping the aspect, with black bars for a letter box), adjusted, and drawn
// into the preview window. Configured through IIPPVideoResizeConfig.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <cstdint>
#include <vector>

#include "filters/include/IIPPVideoResizeConfig.h"
#include "filters/video/picture/PictureAdjust.h"
#include "filters/video/picture/PictureGeometry.h"
#include "platform/dshow/dshow_base.h"

class CIPPVideoResize : public CTransformFilter, public IIPPVideoResizeConfig {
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
    virtual HRESULT CheckOutputType(const CMediaType *mtOut);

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

private:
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
    // Under m_csSettings: steps from the gate to the adjustments.
    HRESULT TransformLocked(IMediaSample *pIn, IMediaSample *pOut, PreviewRequest *preview);
    HRESULT CopySampleProperties(IMediaSample *pIn, IMediaSample *pOut);
    void DrawPreview(const PreviewRequest &request);

    VIDEOINFOHEADER m_inFormat;
    VIDEOINFOHEADER m_outFormat;
    CMediaType m_outMediaType;  // the output connection type, attached to every picture
    std::vector<BYTE> m_aspectBuf;  // the square-pixel intermediate picture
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

    REFERENCE_TIME m_rtFirstSample;
    bool m_bFirstSampleSeen;  // a timed picture has set m_rtFirstSample in this run
    LONG m_nSamples;

    std::vector<BYTE> m_previewBits;
    BITMAPINFOHEADER m_bmiPreview;
    bool m_bPreviewStarted;  // the window was invalidated for this run

    REFERENCE_TIME m_rtLastStop;
    REFERENCE_TIME m_rtFrameTarget;

    kv::CHueSaturationLightness m_hsl;
};
