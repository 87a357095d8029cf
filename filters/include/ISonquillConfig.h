// ISonquillConfig: configuration of the audio filter (CLSID_Sonquill). Methods in slot order
// after IUnknown; all return S_OK unless stated, E_POINTER for a null pointer argument.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <strmif.h>

#include "filters/include/SonquillIds.h"

// Stereo channel modes; any other value leaves the channels as they are.
enum SonquillChannelMode {
    SonquillNoSwap = 0,     // "No swap"
    SonquillSwap = 1,       // "L<->R"
    SonquillLeftBoth = 2,   // "L->L, L->R"
    SonquillRightBoth = 3,  // "R->L, R->R"
};

struct ISonquillConfig : public IUnknown {
    // Output format for the next output connection. channels 0 with a connected input takes
    // the input's whole format; otherwise each argument above 0 replaces the stored value.
    // E_INVALIDARG (nothing changed) for more than 2 channels, bits other than 8/16/24/32 or
    // a rate above 1,000,000 Hz. The new format is offered at the next output connection; a
    // connected output keeps converting to the format its connection announces.
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetOutputFormat(LONG sampleRate, LONG channels, LONG bitsPerSample) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE GetOutputFormat(LONG *sampleRate, LONG *channels, LONG *bitsPerSample) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetChannelMode(LONG mode) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE GetChannelMode(LONG *mode) = 0;
    // The 18 bytes of the connected input format (all zero before the first connection).
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE GetInputFormat(WAVEFORMATEX *format) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE EnableDelivery(BOOL enable) = 0;
    // Samples starting before `start` are dropped, those starting after `stop` raise
    // EC_USERABORT; delivered times are shifted by -start when start is positive.
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetRange(REFERENCE_TIME start, REFERENCE_TIME stop) = 0;
    // E_FAIL until the first sample of the streaming run has arrived.
    virtual HRESULT STDMETHODCALLTYPE GetFirstSampleTime(REFERENCE_TIME *time) = 0;
};
