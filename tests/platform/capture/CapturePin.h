// The capture output pin of the test devices: one media type, the capture pin category,
// IAMStreamConfig, and a thread that starts when the graph runs, delivers the device's
// buffers stamped from 0 (as fast as downstream takes them) until the device's quota is met,
// then holds until the graph stops. A live source never ends its stream by itself.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <string>

#include "platform/dshow/dshow_base.h"

namespace kvcapture {

class CCapturePin : public CBaseOutputPin, public IKsPropertySet, public IAMStreamConfig {
public:
    CCapturePin(CBaseFilter *filter, CCritSec *lock, const CMediaType &type, const char *recordName);
    ~CCapturePin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    HRESULT CheckMediaType(const CMediaType *pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType *pmt) override;
    HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp) override;
    HRESULT Run(REFERENCE_TIME tStart) override;
    HRESULT Inactive() override;

    // IKsPropertySet: the capture pin category.
    STDMETHODIMP Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_PROP_SET_UNSUPPORTED; }
    STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data, DWORD dataLength,
                     DWORD *returned) override;
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD *support) override;

    // IAMStreamConfig: the one type, recorded.
    STDMETHODIMP SetFormat(AM_MEDIA_TYPE *pmt) override;
    STDMETHODIMP GetFormat(AM_MEDIA_TYPE **ppmt) override;
    STDMETHODIMP GetNumberOfCapabilities(int *count, int *size) override;
    STDMETHODIMP GetStreamCaps(int index, AM_MEDIA_TYPE **ppmt, BYTE *caps) override;

protected:
    // Fills buffer n with its times; false once the device's quota is delivered.
    virtual bool FillBuffer(LONG n, IMediaSample *sample, REFERENCE_TIME &start, REFERENCE_TIME &stop) = 0;
    virtual void CountDelivered() = 0;
    virtual LONG BufferSize() const = 0;

    CMediaType m_type;
    std::string m_recordName;

private:
    static DWORD WINAPI ThreadProc(LPVOID param);
    void Deliver();
    void StopThread();

    HANDLE m_hThread = nullptr;
    HANDLE m_hStop = nullptr;  // manual-reset: the graph stopped
};

}  // namespace kvcapture
