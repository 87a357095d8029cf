/*
 * Stores the multiplexer's output in a file on disk and reports completion to the graph. The base
 * class drives it: OnFileBegin opens the file named by SetFileName, WriteOutput places chunks at
 * their offsets, and OnFileEnd closes it. m_eosPending links OnFileEnd to Run, carrying a
 * completion that came before the filter was running. The name and the making of the seeking
 * helper are guarded by the filter's lock.
 */
#include "platform/wine/filters/LibavFileMuxFilter.h"

#include <new>

CLibavFileMuxFilter::CLibavFileMuxFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid, HRESULT *phr)
    : CLibavMuxFilter(pName, pUnk, clsid, phr), m_pPosition(nullptr), m_hFile(INVALID_HANDLE_VALUE), m_eosPending(false)
{
}

CLibavFileMuxFilter::~CLibavFileMuxFilter()
{
    if (m_hFile != INVALID_HANDLE_VALUE)
        CloseHandle(m_hFile);
    delete m_pPosition;
}

STDMETHODIMP CLibavFileMuxFilter::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IFileSinkFilter)
        return GetInterface(static_cast<IFileSinkFilter *>(this), ppv);
    if (riid == IID_IAMFilterMiscFlags)
        return GetInterface(static_cast<IAMFilterMiscFlags *>(this), ppv);
    if (riid == IID_IMediaSeeking) {
        CAutoLock lock(&m_csFilter);
        if (!m_pPosition) {
            HRESULT hr = S_OK;
            // Made at the first request and kept, so the pin chosen then stays in use: the picture
            // input if connected, else the sound input, else whatever FirstInput gives.
            IPin *pin = InputOf(true) ? InputOf(true) : InputOf(false) ? InputOf(false) : FirstInput();
            m_pPosition = new (std::nothrow) CPosPassThru(NAME("file multiplexer seeking"), GetOwner(), &hr, pin);
            if (!m_pPosition)
                return E_OUTOFMEMORY;
        }
        return m_pPosition->NonDelegatingQueryInterface(riid, ppv);
    }
    return CLibavMuxFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CLibavFileMuxFilter::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(&m_csFilter);
    HRESULT hr = CLibavMuxFilter::Run(tStart);
    if (SUCCEEDED(hr) && m_eosPending) {
        m_eosPending = false;
        NotifyEvent(EC_COMPLETE, S_OK, 0);
    }
    return hr;
}

STDMETHODIMP CLibavFileMuxFilter::SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE *)
{
    if (!pszFileName)
        return E_POINTER;
    CAutoLock lock(&m_csFilter);
    // The name is fixed while a file may be open; OnFileBegin reads it on the way out of Stopped.
    if (m_State != State_Stopped)
        return VFW_E_NOT_STOPPED;
    m_fileName = pszFileName;
    return S_OK;
}

STDMETHODIMP CLibavFileMuxFilter::GetCurFile(LPOLESTR *ppszFileName, AM_MEDIA_TYPE *pmt)
{
    if (!ppszFileName)
        return E_POINTER;
    CAutoLock lock(&m_csFilter);
    *ppszFileName = nullptr;
    if (pmt)
        memset(pmt, 0, sizeof(*pmt));
    if (m_fileName.empty())
        return S_FALSE;
    // The size includes the terminating null: a name of 10 characters takes 22 bytes. The caller
    // frees the block with CoTaskMemFree.
    const size_t bytes = (m_fileName.size() + 1) * sizeof(WCHAR);
    *ppszFileName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!*ppszFileName)
        return E_OUTOFMEMORY;
    memcpy(*ppszFileName, m_fileName.c_str(), bytes);
    return S_OK;
}

std::wstring CLibavFileMuxFilter::FileName()
{
    CAutoLock lock(&m_csFilter);
    return m_fileName;
}

HRESULT CLibavFileMuxFilter::OnFileBegin()
{
    std::wstring name;
    {
        CAutoLock lock(&m_csFilter);
        name = m_fileName;
        m_eosPending = false;
    }
    if (name.empty())
        return KV_STEP(HRESULT_FROM_WIN32(ERROR_INVALID_NAME));
    if (m_hFile != INVALID_HANDLE_VALUE)
        CloseHandle(m_hFile);
    // CREATE_ALWAYS empties a file of the same name; other programs may read the new one while it
    // is written, but not write to it.
    m_hFile = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE)
        return KV_STEP(HRESULT_FROM_WIN32(GetLastError()));
    return S_OK;
}

HRESULT CLibavFileMuxFilter::WriteOutput(ULONGLONG offset, const BYTE *data, ULONG len)
{
    if (m_hFile == INVALID_HANDLE_VALUE)
        return VFW_E_WRONG_STATE;
    LARGE_INTEGER to;
    // Chunks need not arrive in file order, so the position is set from the offset each time
    // instead of relying on where the last write ended.
    to.QuadPart = LONGLONG(offset);
    if (!SetFilePointerEx(m_hFile, to, nullptr, FILE_BEGIN))
        return KV_STEP(HRESULT_FROM_WIN32(GetLastError()));
    while (len > 0) {
        DWORD written = 0;
        if (!WriteFile(m_hFile, data, len, &written, nullptr) || written == 0)
            return KV_STEP(HRESULT_FROM_WIN32(GetLastError()));
        data += written;
        len -= written;
    }
    return S_OK;
}

HRESULT CLibavFileMuxFilter::OnFileEnd(bool endOfStream)
{
    if (m_hFile != INVALID_HANDLE_VALUE)
        CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
    // A file cut short by Stop raises no EC_COMPLETE, now or at the next Run.
    if (!endOfStream)
        return S_OK;
    if (m_State == State_Running)
        NotifyEvent(EC_COMPLETE, S_OK, 0);
    else
        m_eosPending = true;
    return S_OK;
}
