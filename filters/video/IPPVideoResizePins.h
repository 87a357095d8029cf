// The resizer's pins: an input pin that takes a new format from its connected upstream pin
// while connected, and the plain transform output pin.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "platform/dshow/dshow_base.h"

class CIppVideoResizeInputPin : public CTransformInputPin {
public:
    CIppVideoResizeInputPin(CTransformFilter *pFilter, HRESULT *phr);

    // Not connected: the ordinary connection. Connected: the connected pin proposes a new
    // format, which is checked, stored and completed as a connection of the input.
    STDMETHODIMP ReceiveConnection(IPin *pConnector, const AM_MEDIA_TYPE *pmt) override;
    HRESULT SetMediaType(const CMediaType *pmt) override;
};

class CIppVideoResizeOutputPin : public CTransformOutputPin {
public:
    CIppVideoResizeOutputPin(CTransformFilter *pFilter, HRESULT *phr);
};
