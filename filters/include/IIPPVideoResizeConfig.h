// IIPPVideoResizeConfig: the resizer's configuration interface, methods in slot order.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "filters/include/ResizeSettings.h"
#include "filters/include/VistrelIds.h"

struct IIPPVideoResizeConfig : public IUnknown {
    // The 17 values of ResizeSettings in order, each as a 32-bit integer; value 0 carries
    // keepAspect in its low byte and letterBox in the next. E_INVALIDARG, changing nothing,
    // for a width that is no multiple of 4, a height that is no multiple of 2, an
    // interpolation outside 0..5, and values the resizer cannot work with (negative sizes or
    // margins, sides above 16384, adjustments outside -255..255).
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetParams(int keepAspectLetterBox, int width, int height, int cropEnabled,
                                                              int cropLeft, int cropTop, int cropRight, int cropBottom,
                                                              int interpolation, int deinterlace, int brightness, int contrast,
                                                              int hue, int saturation, int gamma, int avgTimePerFrame,
                                                              int offerClock) = 0;
    // Copies the 68-byte record; E_POINTER for a null pointer.
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE GetParams(ResizeSettings *pSettings) = 0;
    // The window and its client-area rectangle that the running stream is previewed into; a null
    // window switches the preview off.
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetPreviewWindow(HWND hwnd, int left, int top, int right, int bottom) = 0;
    // The connected input format (all zeros before the input connects). A format that states no
    // frame time takes the first picture's length, or once the run's first kv::kStampedPictures
    // pictures have come and the first told none, the median gap of their start times.
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE GetInputFormat(VIDEOINFOHEADER *pFormat) = 0;
    // 0 drops every picture; 1 (the default) delivers.
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE EnableDelivery(BOOL bDeliver) = 0;
    // Pictures starting before rtStart are dropped, those starting after rtStop raise
    // EC_USERABORT; delivered times are shifted by -rtStart.
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetRange(REFERENCE_TIME rtStart, REFERENCE_TIME rtStop) = 0;
    // Start time of the first picture of the streaming run; E_FAIL until it is known and positive.
    virtual HRESULT STDMETHODCALLTYPE GetFirstSampleTime(REFERENCE_TIME *pTime) = 0;
};

#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(IIPPVideoResizeConfig, 0x618c8d02, 0x3bcc, 0x4ff3, 0xb4, 0xd8, 0xd9, 0x89, 0xf1, 0xb0, 0x5f, 0x4d)
#endif
