// CMemAllocator and CMediaSample: a memory allocator of fixed-size samples in one block, as the
// base classes provide. Waits for a free sample sleep on a condition variable: under Wine a
// semaphore wait or release is a round trip to the server, twice per sample and connection.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <vector>

#include "platform/dshow/ComBase.h"
#include "platform/dshow/CritSec.h"

class CMemAllocator;

class CMediaSample : public IMediaSample2 {
public:
    CMediaSample(CMemAllocator *pAllocator, BYTE *pBuffer, LONG cbBuffer);
    virtual ~CMediaSample();
    CMediaSample(const CMediaSample &) = delete;
    CMediaSample &operator=(const CMediaSample &) = delete;

    // IUnknown: the last Release hands the sample back to its allocator.
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IMediaSample
    STDMETHODIMP GetPointer(BYTE **ppBuffer) override;
    STDMETHODIMP_(LONG) GetSize() override;
    STDMETHODIMP GetTime(REFERENCE_TIME *pTimeStart, REFERENCE_TIME *pTimeEnd) override;
    STDMETHODIMP SetTime(REFERENCE_TIME *pTimeStart, REFERENCE_TIME *pTimeEnd) override;
    STDMETHODIMP IsSyncPoint() override;
    STDMETHODIMP SetSyncPoint(BOOL bIsSyncPoint) override;
    STDMETHODIMP IsPreroll() override;
    STDMETHODIMP SetPreroll(BOOL bIsPreroll) override;
    STDMETHODIMP_(LONG) GetActualDataLength() override;
    STDMETHODIMP SetActualDataLength(LONG lLen) override;
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE **ppMediaType) override;
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE *pMediaType) override;
    STDMETHODIMP IsDiscontinuity() override;
    STDMETHODIMP SetDiscontinuity(BOOL bDiscontinuity) override;
    STDMETHODIMP GetMediaTime(LONGLONG *pTimeStart, LONGLONG *pTimeEnd) override;
    STDMETHODIMP SetMediaTime(LONGLONG *pTimeStart, LONGLONG *pTimeEnd) override;
    // IMediaSample2
    STDMETHODIMP GetProperties(DWORD cbProperties, BYTE *pbProperties) override;
    STDMETHODIMP SetProperties(DWORD cbProperties, const BYTE *pbProperties) override;

    // By the allocator: a fresh start for a sample handed out.
    void Prepare();

private:
    void SetFlag(DWORD flag, BOOL on);
    void ClearProperties();

    CMemAllocator *m_pAllocator;  // not referenced: an outstanding sample holds the allocator
    volatile LONG m_cRef;
    AM_SAMPLE2_PROPERTIES m_props;  // pMediaType is owned
    bool m_bMediaTimeValid;
    LONGLONG m_mediaStart, m_mediaStop;
};

class CMemAllocator : public IMemAllocator, public CBaseObject {
public:
    // A new allocator with one reference.
    static HRESULT Create(IMemAllocator **ppAllocator);

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES *pRequest, ALLOCATOR_PROPERTIES *pActual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES *pProps) override;
    // Commit makes the samples; Decommit ends every wait for one and frees the memory once
    // all samples are back.
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    STDMETHODIMP GetBuffer(IMediaSample **ppBuffer, REFERENCE_TIME *pStartTime, REFERENCE_TIME *pEndTime,
                           DWORD dwFlags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample *pBuffer) override;

private:
    CMemAllocator();
    ~CMemAllocator() override;
    bool AllFree() const { return m_free.size() == m_samples.size(); }  // under m_cs
    void FreeMemory();                                                   // under m_cs, all free

    volatile LONG m_cRef;
    CCritSec m_cs;
    CONDITION_VARIABLE m_cvFree;
    ALLOCATOR_PROPERTIES m_props;
    bool m_bCommitted;
    BYTE *m_pMemory;
    std::vector<CMediaSample *> m_samples;  // owned
    std::vector<CMediaSample *> m_free;
};
