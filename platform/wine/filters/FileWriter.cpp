/*
 * Writes an incoming byte stream to a file at given offsets. Samples arriving at Receive and calls
 * on the pin's IStream both end in CFileWriter::WriteAt. The file name must be set before Pause,
 * which opens the file when leaving the stopped state; Stop closes it, and calls that come while
 * it is closed open it briefly by name. State changes and end of stream run under m_csFilter, file
 * access under m_csFile; where both are held, m_csFilter is taken first, and that order must stay
 * to avoid a deadlock.
 */
#include "platform/wine/filters/FileWriter.h"

#include <algorithm>
#include <new>

#include "platform/wine/filters/PlatformFilterIds.h"

// ---- CFileWriterInputPin ----

CFileWriterInputPin::CFileWriterInputPin(CFileWriter *pFilter, CCritSec *pLock, HRESULT *phr)
    : CBaseInputPin(NAME("File Writer input"), pFilter, pLock, phr, L"in"), m_pWriter(pFilter), m_streamPos(0)
{
}

STDMETHODIMP CFileWriterInputPin::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IStream)
        return GetInterface(static_cast<IStream *>(this), ppv);
    if (riid == IID_ISequentialStream)
        return GetInterface(static_cast<ISequentialStream *>(this), ppv);
    return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
}

// The bytes are written as they come, so their type makes no difference.
HRESULT CFileWriterInputPin::CheckMediaType(const CMediaType *) { return S_OK; }

HRESULT CFileWriterInputPin::GetMediaType(int iPosition, CMediaType *pmt)
{
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    pmt->InitMediaType();
    pmt->SetType(&MEDIATYPE_Stream);
    return S_OK;
}

STDMETHODIMP CFileWriterInputPin::Receive(IMediaSample *pSample)
{
    // The base class checks the streaming state and fills the sample properties read below.
    // S_FALSE, as during a flush, must go back to the sender with nothing written.
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK)
        return hr;
    const AM_SAMPLE2_PROPERTIES *p = SampleProps();
    if (p->lActual <= 0)
        return S_OK;
    // Samples without a time are appended; a negative offset is refused.
    if ((p->dwSampleFlags & AM_SAMPLE_TIMEVALID) && p->tStart < 0)
        return KV_STEP(E_INVALIDARG);
    // All bits set is the mark for appending, which WriteAt replaces with its own position. A
    // sample of 512 bytes with start time 4096 fills bytes 4096 to 4607.
    return m_pWriter->WriteAt((p->dwSampleFlags & AM_SAMPLE_TIMEVALID) ? ULONGLONG(p->tStart) : ~0ULL, p->pbBuffer,
                              ULONG(p->lActual));
}

STDMETHODIMP CFileWriterInputPin::EndOfStream()
{
    // An end of stream that comes while the pin is stopped or flushing is dropped, yet still
    // answered with S_OK.
    if (CheckStreaming() == S_OK)
        m_pWriter->OnEndOfStream();
    return S_OK;
}

STDMETHODIMP CFileWriterInputPin::Read(void *, ULONG, ULONG *) { return E_NOTIMPL; }

STDMETHODIMP CFileWriterInputPin::Write(const void *pv, ULONG cb, ULONG *pcbWritten)
{
    if (!pv)
        return STG_E_INVALIDPOINTER;
    if (pcbWritten)
        *pcbWritten = 0;
    // The IStream position is separate from the append position of the samples. It moves only
    // after a successful write, so a failed call can be repeated at the same place.
    HRESULT hr = m_pWriter->WriteAt(m_streamPos, pv, cb);
    if (FAILED(hr))
        return hr;
    m_streamPos += cb;
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

STDMETHODIMP CFileWriterInputPin::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER *plibNewPosition)
{
    LONGLONG base = 0;
    if (dwOrigin == STREAM_SEEK_CUR) {
        base = LONGLONG(m_streamPos);
    } else if (dwOrigin == STREAM_SEEK_END) {
        // The size is looked up by file name, so seeking from the end fails while the file does
        // not exist.
        ULONGLONG size = 0;
        HRESULT hr = m_pWriter->FileSize(&size);
        if (FAILED(hr))
            return hr;
        base = LONGLONG(size);
    } else if (dwOrigin != STREAM_SEEK_SET) {
        return STG_E_INVALIDFUNCTION;
    }
    // From position 100 a move of -40 gives 60, while -101 is refused and leaves the position
    // alone. Moving past the end is allowed and does not touch the file until something is
    // written.
    LONGLONG to = base + dlibMove.QuadPart;
    if (to < 0)
        return STG_E_INVALIDFUNCTION;
    m_streamPos = ULONGLONG(to);
    if (plibNewPosition)
        plibNewPosition->QuadPart = m_streamPos;
    return S_OK;
}

STDMETHODIMP CFileWriterInputPin::SetSize(ULARGE_INTEGER libNewSize) { return m_pWriter->Truncate(libNewSize.QuadPart); }

STDMETHODIMP CFileWriterInputPin::Commit(DWORD) { return m_pWriter->Flush(); }

STDMETHODIMP CFileWriterInputPin::Stat(STATSTG *pstatstg, DWORD)
{
    if (!pstatstg)
        return STG_E_INVALIDPOINTER;
    // Only the type and size are filled in. The name stays null whatever the flags ask, so the
    // caller has no string to free.
    memset(pstatstg, 0, sizeof(*pstatstg));
    pstatstg->type = STGTY_STREAM;
    ULONGLONG size = 0;
    HRESULT hr = m_pWriter->FileSize(&size);
    if (FAILED(hr))
        return hr;
    pstatstg->cbSize.QuadPart = size;
    return S_OK;
}

// ---- CFileWriter ----

CFileWriter::CFileWriter(LPUNKNOWN pUnk, HRESULT *phr)
    : CBaseFilter(NAME("File Writer"), pUnk, &m_csFilter, CLSID_FileWriter, phr),
      m_pPin(nullptr),
      m_pPosition(nullptr),
      m_mode(0),
      m_hFile(INVALID_HANDLE_VALUE),
      m_appendPos(0),
      m_eosPending(false),
      m_eosSeen(false)
{
    m_pPin = new (std::nothrow) CFileWriterInputPin(this, &m_csFilter, phr);
    if (!m_pPin && phr)
        *phr = E_OUTOFMEMORY;
    if (m_pPin) {
        HRESULT hr = S_OK;
        // The helper takes the filter's outer unknown as its owner, so references to it count on
        // the filter, which deletes it directly. If it cannot be allocated the filter still works,
        // and IMediaSeeking is left to the base class.
        m_pPosition = new (std::nothrow) CPosPassThru(NAME("File Writer seeking"), GetOwner(), &hr, m_pPin);
    }
}

CFileWriter::~CFileWriter()
{
    CloseFile();
    // The seeking helper refers to the pin, so it goes first.
    delete m_pPosition;
    delete m_pPin;
}

STDMETHODIMP CFileWriter::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IFileSinkFilter2)
        return GetInterface(static_cast<IFileSinkFilter2 *>(this), ppv);
    if (riid == IID_IFileSinkFilter)
        return GetInterface(static_cast<IFileSinkFilter *>(this), ppv);
    if (riid == IID_IAMFilterMiscFlags)
        return GetInterface(static_cast<IAMFilterMiscFlags *>(this), ppv);
    if (riid == IID_IMediaSeeking && m_pPosition)
        return m_pPosition->NonDelegatingQueryInterface(riid, ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin *CFileWriter::GetPin(int n) { return n == 0 ? m_pPin : nullptr; }

STDMETHODIMP CFileWriter::Pause()
{
    CAutoLock lock(&m_csFilter);
    // Only the step out of the stopped state opens the file. Pausing a running filter must not,
    // since opening again in overwrite mode would empty what is already written. The file is
    // opened before the base class acts, so a failure leaves the filter stopped.
    if (m_State == State_Stopped) {
        HRESULT hr = OpenForStreaming();
        if (FAILED(hr))
            return hr;
        m_eosPending = false;
        m_eosSeen = false;
    }
    return CBaseFilter::Pause();
}

STDMETHODIMP CFileWriter::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(&m_csFilter);
    HRESULT hr = CBaseFilter::Run(tStart);
    // The flag is cleared before the event goes out, so a later pause and run do not report the
    // same end again.
    if (SUCCEEDED(hr) && m_eosPending) {
        m_eosPending = false;
        NotifyEvent(EC_COMPLETE, S_OK, 0);
    }
    return hr;
}

STDMETHODIMP CFileWriter::Stop()
{
    CAutoLock lock(&m_csFilter);
    // The base class stops streaming before the handle is closed.
    HRESULT hr = CBaseFilter::Stop();
    CloseFile();
    return hr;
}

void CFileWriter::OnEndOfStream()
{
    // The lock ties the state test to the pending flag. Without it, Run on another thread could
    // check the flag just before it is set, and the event would be lost.
    CAutoLock lock(&m_csFilter);
    if (m_eosSeen)
        return;
    m_eosSeen = true;
    // What is written is there for every reader once WriteFile returns; forcing it onto the
    // disk here would hold EC_COMPLETE for the disk's flush. IStream::Commit asks for that.
    if (m_State == State_Running)
        NotifyEvent(EC_COMPLETE, S_OK, 0);
    else
        m_eosPending = true;
}

HRESULT CFileWriter::OpenForStreaming()
{
    CAutoLock lock(&m_csFile);
    CloseFile();
    if (m_fileName.empty())
        return KV_STEP(HRESULT_FROM_WIN32(ERROR_INVALID_NAME));
    // Without AM_FILE_OVERWRITE an existing file is written into, never cut short.
    DWORD disposition = (m_mode & AM_FILE_OVERWRITE) ? CREATE_ALWAYS : OPEN_ALWAYS;
    m_hFile = CreateFileW(m_fileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE)
        return KV_STEP(HRESULT_FROM_WIN32(GetLastError()));
    // This also holds for an existing file that was kept: samples without a time then write over
    // it from its beginning.
    m_appendPos = 0;
    return S_OK;
}

void CFileWriter::CloseFile()
{
    // OpenForStreaming calls this with m_csFile already held, which works because a thread may
    // enter its own critical section again.
    CAutoLock lock(&m_csFile);
    if (m_hFile != INVALID_HANDLE_VALUE) {
        CloseHandle(m_hFile);
        m_hFile = INVALID_HANDLE_VALUE;
    }
}

// The caller must hold m_csFile throughout its use of the handle, and must close *pTemp if it was
// set. It must not close *ph by itself, which may be the lasting handle.
HRESULT CFileWriter::Handle(HANDLE *ph, HANDLE *pTemp)
{
    *pTemp = INVALID_HANDLE_VALUE;
    // An open handle has to be reused: it shares the file for reading only, so a second open for
    // writing would fail.
    if (m_hFile != INVALID_HANDLE_VALUE) {
        *ph = m_hFile;
        return S_OK;
    }
    if (m_fileName.empty())
        return KV_STEP(HRESULT_FROM_WIN32(ERROR_INVALID_NAME));
    *pTemp = CreateFileW(m_fileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (*pTemp == INVALID_HANDLE_VALUE)
        return KV_STEP(HRESULT_FROM_WIN32(GetLastError()));
    *ph = *pTemp;
    return S_OK;
}

HRESULT CFileWriter::WriteAt(ULONGLONG offset, const void *data, ULONG len)
{
    CAutoLock lock(&m_csFile);
    HANDLE h = INVALID_HANDLE_VALUE, temp = INVALID_HANDLE_VALUE;
    HRESULT hr = Handle(&h, &temp);
    if (FAILED(hr))
        return hr;
    if (offset == ~0ULL)
        offset = m_appendPos;
    LARGE_INTEGER to;
    to.QuadPart = LONGLONG(offset);
    DWORD written = 0;
    // Seek and write share one file pointer, so the lock must cover both. An offset beyond the end
    // makes the file grow.
    if (!SetFilePointerEx(h, to, nullptr, FILE_BEGIN) || !WriteFile(h, data, len, &written, nullptr))
        hr = KV_STEP(HRESULT_FROM_WIN32(GetLastError()));
    else if (written != len)
        hr = KV_STEP(STG_E_MEDIUMFULL);
    // Taking the larger value keeps a rewritten header from pulling the append position back:
    // after 5000 bytes, writing 100 at offset 0 leaves it at 5000.
    if (SUCCEEDED(hr))
        m_appendPos = std::max(m_appendPos, offset + len);
    if (temp != INVALID_HANDLE_VALUE)
        CloseHandle(temp);
    return hr;
}

HRESULT CFileWriter::FileSize(ULONGLONG *size)
{
    CAutoLock lock(&m_csFile);
    // Looked up by name, which needs no open handle. The size comes in two halves: high 1 and low
    // 16 make 4294967312.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (m_fileName.empty() || !GetFileAttributesExW(m_fileName.c_str(), GetFileExInfoStandard, &data))
        return KV_STEP(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    *size = (ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return S_OK;
}

HRESULT CFileWriter::Truncate(ULONGLONG size)
{
    CAutoLock lock(&m_csFile);
    // Only a file we were told to overwrite may be cut short.
    if (!(m_mode & AM_FILE_OVERWRITE))
        return STG_E_ACCESSDENIED;
    HANDLE h = INVALID_HANDLE_VALUE, temp = INVALID_HANDLE_VALUE;
    HRESULT hr = Handle(&h, &temp);
    if (FAILED(hr))
        return hr;
    LARGE_INTEGER to;
    to.QuadPart = LONGLONG(size);
    // SetEndOfFile cuts or extends the file at the current file pointer, so the pointer has to
    // move first.
    if (!SetFilePointerEx(h, to, nullptr, FILE_BEGIN) || !SetEndOfFile(h))
        hr = KV_STEP(HRESULT_FROM_WIN32(GetLastError()));
    if (temp != INVALID_HANDLE_VALUE)
        CloseHandle(temp);
    return hr;
}

HRESULT CFileWriter::Flush()
{
    CAutoLock lock(&m_csFile);
    // Only the handle kept for streaming is flushed; after Stop the call succeeds without doing
    // anything.
    if (m_hFile != INVALID_HANDLE_VALUE)
        FlushFileBuffers(m_hFile);
    return S_OK;
}

STDMETHODIMP CFileWriter::SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE *pmt)
{
    if (!pszFileName)
        return E_POINTER;
    // With the terminator the name must fit in MAX_PATH, 260 characters, so it may have at most
    // 259.
    if (!*pszFileName || wcslen(pszFileName) >= MAX_PATH)
        return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    CAutoLock lock(&m_csFilter);
    if (m_State != State_Stopped)
        return VFW_E_NOT_STOPPED;
    CloseFile();
    m_fileName = pszFileName;
    m_fileType.InitMediaType();
    m_fileType.ResetFormatBuffer();
    if (pmt)
        return m_fileType.Set(*pmt);
    return S_OK;
}

STDMETHODIMP CFileWriter::GetCurFile(LPOLESTR *ppszFileName, AM_MEDIA_TYPE *pmt)
{
    if (!ppszFileName)
        return E_POINTER;
    CAutoLock lock(&m_csFilter);
    *ppszFileName = nullptr;
    // Having no name yet is not an error: the caller gets S_FALSE, a null name and an empty type.
    if (m_fileName.empty()) {
        if (pmt) {
            memset(pmt, 0, sizeof(*pmt));
            pmt->majortype = GUID_NULL;
        }
        return S_FALSE;
    }
    // The size includes the terminator, so a name of five characters takes 12 bytes. The caller
    // frees the copy with CoTaskMemFree.
    size_t cb = (m_fileName.size() + 1) * sizeof(WCHAR);
    *ppszFileName = static_cast<LPOLESTR>(CoTaskMemAlloc(cb));
    if (!*ppszFileName)
        return E_OUTOFMEMORY;
    memcpy(*ppszFileName, m_fileName.c_str(), cb);
    if (pmt) {
        HRESULT hr = CopyMediaType(pmt, &m_fileType);
        if (FAILED(hr)) {
            // On failure the name is taken back too, so the caller has nothing to free.
            CoTaskMemFree(*ppszFileName);
            *ppszFileName = nullptr;
            return hr;
        }
    }
    return S_OK;
}

STDMETHODIMP CFileWriter::SetMode(DWORD dwFlags)
{
    if (dwFlags & ~DWORD(AM_FILE_OVERWRITE))
        return E_INVALIDARG;
    CAutoLock lock(&m_csFilter);
    // The mode decides how the file is opened at the next Pause from the stopped state, but
    // Truncate obeys it at once.
    m_mode = dwFlags;
    return S_OK;
}

STDMETHODIMP CFileWriter::GetMode(DWORD *pdwFlags)
{
    if (!pdwFlags)
        return E_POINTER;
    *pdwFlags = m_mode;
    return S_OK;
}
