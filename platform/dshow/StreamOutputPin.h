// CStreamOutputPin: the byte-stream output of a multiplexer (MEDIATYPE_Stream). Writes go to a
// position of the output file: through the IStream of the downstream pin when it has one (a
// file writer's input, usable to finish a file after the graph has stopped), otherwise as
// samples whose start time is the byte offset.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "platform/dshow/dshow_base.h"
#include "platform/dshow/FilterHelpers.h"
#include "base/ComRef.h"

class CStreamOutputPin : public CBaseOutputPin {
public:
    // pSeekPin: our input pin whose upstream answers IMediaSeeking for this output.
    CStreamOutputPin(CBaseFilter *pFilter, CCritSec *pLock, HRESULT *phr, LPCWSTR pName, const GUID &subtype,
                     IPin *pSeekPin);
    ~CStreamOutputPin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    HRESULT CheckMediaType(const CMediaType *pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType *pmt) override;
    HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp) override;
    HRESULT CompleteConnect(IPin *pReceivePin) override;
    HRESULT BreakConnect() override;

    // Writes len bytes at offset. The caller serialises writes.
    HRESULT WriteAt(ULONGLONG offset, const BYTE *data, ULONG len);
    // True when writes reach the file without samples, so they work after Stop as well.
    bool HasStream() const { return m_pStream != nullptr; }

private:
    HRESULT DeliverAt(ULONGLONG offset, const BYTE *data, ULONG len);

    GUID m_subtype;
    IPin *m_pSeekPin;           // not referenced: a pin of our own filter
    CComRef<IStream> m_pStream;  // the downstream pin's IStream
    CPosPassThru *m_pPosition;  // made at the first IMediaSeeking request
};
