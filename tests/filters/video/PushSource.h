// CPushSource: a source filter whose pictures the test pushes from its own thread while the
// graph runs, so a test can change the filter under test between two pictures. It can also
// flush (as a seek does) and propose a new format to the connected pin.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <vector>

#include "platform/dshow/dshow_base.h"

namespace kvtest {

class CPushSource;

class CPushSourcePin : public CBaseOutputPin {
public:
    CPushSourcePin(CPushSource *pFilter, CCritSec *pLock, HRESULT *phr);

    HRESULT CheckMediaType(const CMediaType *pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType *pmt) override;
    HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp) override;

private:
    CPushSource *m_pSource;
};

class CPushSource : public CBaseFilter {
public:
    // One output pin offering `mt`; its buffers hold `bufferBytes` so later formats fit.
    // Returns the filter with one reference, or null.
    static CPushSource *Create(const CMediaType &mt, LONG bufferBytes);

    int GetPinCount() override { return 1; }
    CBasePin *GetPin(int n) override;

    // Delivers one picture with these times; the downstream filter's answer.
    HRESULT Push(REFERENCE_TIME start, REFERENCE_TIME stop, const std::vector<BYTE> &data);
    HRESULT EndStream();
    // BeginFlush, EndFlush and a new segment from 0, as after a seek.
    HRESULT Flush();
    // Proposes a new type to the connected pin; on success it is this pin's type too.
    HRESULT ChangeFormat(const CMediaType &mt);

private:
    friend class CPushSourcePin;
    CPushSource(const CMediaType &mt, LONG bufferBytes, HRESULT *phr);
    ~CPushSource() override;

    CCritSec m_csFilter;
    CMediaType m_mt;
    LONG m_bufferBytes;
    CPushSourcePin *m_pPin;
};

}  // namespace kvtest
