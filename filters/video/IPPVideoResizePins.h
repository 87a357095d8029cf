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
    HRESULT DeliverEndOfStream() override;
    LONGLONG DeliveredSamples() const { return m_delivered.load(); }
    // The end time of the last sample passed on (-1 before the first) and whether the stream
    // has ended since the pin went active.
    REFERENCE_TIME DeliveredEnd() const { return m_deliveredEnd.load(); }
    bool StreamEnded() const { return m_ended.load(); }

private:
    std::atomic<LONGLONG> m_delivered{0};
    std::atomic<REFERENCE_TIME> m_deliveredEnd{-1};
    std::atomic<bool> m_ended{false};
};
