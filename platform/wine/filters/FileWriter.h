// File Writer stand-in: one input pin taking any byte stream, written to the file named
// through IFileSinkFilter2. A sample's start time is its byte offset. The input pin also
// answers IStream, which stays writable after Stop (the file is opened again for each call,
// without truncation) so a multiplexer can finish its file whichever filter stops first.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <string>

#include "platform/dshow/dshow_base.h"
#include "platform/dshow/FilterHelpers.h"

class CFileWriter;

class CFileWriterInputPin : public CBaseInputPin, public IStream {
public:
    CFileWriterInputPin(CFileWriter *pFilter, CCritSec *pLock, HRESULT *phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    HRESULT CheckMediaType(const CMediaType *pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType *pmt) override;
    STDMETHODIMP Receive(IMediaSample *pSample) override;
    STDMETHODIMP EndOfStream() override;

    // ISequentialStream / IStream: positioned writes into the output file.
    STDMETHODIMP Read(void *pv, ULONG cb, ULONG *pcbRead) override;
    STDMETHODIMP Write(const void *pv, ULONG cb, ULONG *pcbWritten) override;
    STDMETHODIMP Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER *plibNewPosition) override;
    STDMETHODIMP SetSize(ULARGE_INTEGER libNewSize) override;
    STDMETHODIMP CopyTo(IStream *, ULARGE_INTEGER, ULARGE_INTEGER *, ULARGE_INTEGER *) override { return E_NOTIMPL; }
    STDMETHODIMP Commit(DWORD grfCommitFlags) override;
    STDMETHODIMP Revert() override { return E_NOTIMPL; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP Stat(STATSTG *pstatstg, DWORD grfStatFlag) override;
    STDMETHODIMP Clone(IStream **) override { return E_NOTIMPL; }

private:
    CFileWriter *m_pWriter;
    ULONGLONG m_streamPos;  // IStream position
};

class CFileWriter : public CBaseFilter, public IFileSinkFilter2, public IAMFilterMiscFlags {
public:
    template <class T>
    friend CUnknown *WINAPI NewFilter(LPUNKNOWN pUnk, HRESULT *phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    int GetPinCount() override { return 1; }
    CBasePin *GetPin(int n) override;

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;

    // IFileSinkFilter2
    STDMETHODIMP SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE *pmt) override;
    STDMETHODIMP GetCurFile(LPOLESTR *ppszFileName, AM_MEDIA_TYPE *pmt) override;
    STDMETHODIMP SetMode(DWORD dwFlags) override;
    STDMETHODIMP GetMode(DWORD *pdwFlags) override;
    // IAMFilterMiscFlags
    STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    // Called by the input pin. WriteAt works while streaming, and after Stop by opening the
    // file for the call.
    HRESULT WriteAt(ULONGLONG offset, const void *data, ULONG len);
    HRESULT FileSize(ULONGLONG *size);
    HRESULT Truncate(ULONGLONG size);
    HRESULT Flush();
    void OnEndOfStream();

private:
    CFileWriter(LPUNKNOWN pUnk, HRESULT *phr);
    ~CFileWriter() override;
    HRESULT OpenForStreaming();
    void CloseFile();
    // The open handle, or one opened now (without truncation) into *pTemp.
    HRESULT Handle(HANDLE *ph, HANDLE *pTemp);

    CCritSec m_csFilter;
    CCritSec m_csFile;
    CFileWriterInputPin *m_pPin;
    CPosPassThru *m_pPosition;
    std::wstring m_fileName;
    CMediaType m_fileType;
    DWORD m_mode;
    HANDLE m_hFile;
    ULONGLONG m_appendPos;  // where a sample without times goes
    bool m_eosPending;      // end of stream while paused: EC_COMPLETE at Run
    bool m_eosSeen;
};
