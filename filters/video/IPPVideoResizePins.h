// The resizer's pins: an input pin that takes a new format from its connected upstream pin
// while connected, and an output pin that delivers through a queue of its own while active,
// so the source's thread reads the next picture while the downstream filters encode this one.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <atomic>

#include "platform/dshow/dshow_base.h"
#include "platform/dshow/QueuedOutputPin.h"

class CIppVideoResizeInputPin : public CTransformInputPin {
public:
    CIppVideoResizeInputPin(CTransformFilter *pFilter, HRESULT *phr);

    // Not connected: the ordinary connection. Connected: the connected pin proposes a new
    // format, which is checked, stored and completed as a connection of the input.
    STDMETHODIMP ReceiveConnection(IPin *pConnector, const AM_MEDIA_TYPE *pmt) override;
    HRESULT SetMediaType(const CMediaType *pmt) override;
};

class CIppVideoResizeOutputPin : public CQueuedOutputPin {
public:
    // Buffers the output allocator keeps at least: one being filled, the rest queued.
    static const LONG kQueuedBuffers = 3;

    CIppVideoResizeOutputPin(CTransformFilter *pFilter, HRESULT *phr);

    // Counts the media samples passed on; the count starts again when the pin goes active.
    HRESULT Active() override;
    HRESULT Deliver(IMediaSample *pSample) override;
    LONGLONG DeliveredSamples() const { return m_delivered.load(); }

private:
    std::atomic<LONGLONG> m_delivered{0};
};
