// CLibavFileMuxFilter: a CLibavMuxFilter that writes its own file, named through
// IFileSinkFilter (no output pin): the MP4 writer and the ASF writer. The file is created when
// the filter leaves Stopped and closed when the container is finished; the end of the file is
// the graph's end (EC_COMPLETE, raised at Run when the file ended while paused). Position and
// duration are passed upstream through whichever input carries a stream.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <string>

#include "platform/wine/filters/LibavMuxFilter.h"

class CLibavFileMuxFilter : public CLibavMuxFilter, public IFileSinkFilter, public IAMFilterMiscFlags {
public:
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    STDMETHODIMP Run(REFERENCE_TIME tStart) override;

    // IFileSinkFilter
    STDMETHODIMP SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE *pmt) override;
    STDMETHODIMP GetCurFile(LPOLESTR *ppszFileName, AM_MEDIA_TYPE *pmt) override;
    // IAMFilterMiscFlags: the file's end is the graph's end.
    STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

protected:
    CLibavFileMuxFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid, HRESULT *phr);
    ~CLibavFileMuxFilter() override;

    HRESULT WriteOutput(ULONGLONG offset, const BYTE *data, ULONG len) override;
    bool CanWriteAfterStop() override { return true; }
    HRESULT OnFileBegin() override;
    HRESULT OnFileEnd(bool endOfStream) override;

    // The file name, under the filter's lock.
    std::wstring FileName();

private:
    CPosPassThru *m_pPosition;
    std::wstring m_fileName;
    HANDLE m_hFile;
    bool m_eosPending;  // the file ended while paused: EC_COMPLETE at Run
};
