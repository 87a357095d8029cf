/*
 * Turns picture and 16-bit PCM inputs into an encoded file whose container follows the file name's
 * extension. The name, codings and bit rates are set while the filter is stopped; CheckInput uses
 * the codings to accept or refuse a type, and PlanStream turns them into encoder settings.
 * OnFileBegin has to open the file before WriteOutput can place bytes in it, and OnFileEnd closes
 * it. Completion is reported there, or held in m_eosPending until Run when the filter is not
 * running. Settings are guarded by m_csFilter.
 */
#include "platform/filters/Mp4Writer.h"

#include <algorithm>
#include <cwctype>
#include <new>

namespace {

// AMR narrowband is defined for 8 kHz, and CheckInput also asks for mono.
const LONG kAmrRate = 8000;

// Width and height must match as a pair, so 176x144 passes and 144x176 does not.
bool IsH263Size(LONG width, LONG height)
{
    static const LONG sizes[][2] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};
    for (const auto &s : sizes)
        if (s[0] == width && s[1] == height)
            return true;
    return false;
}

}  // namespace

std::string Mp4ContainerOf(const std::wstring &fileName)
{
    // A dot before the last slash belongs to a folder: "C:\v1.2\clip" has no extension and gives
    // "mp4", while "clip.3GP" gives "3gp". Either slash counts.
    const size_t dot = fileName.find_last_of(L'.');
    const size_t slash = fileName.find_last_of(L"\\/");
    std::wstring ext = dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)
                           ? std::wstring()
                           : fileName.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](wchar_t c) { return wchar_t(std::towlower(c)); });
    if (ext == L"3gp")
        return "3gp";
    if (ext == L"3g2")
        return "3g2";
    if (ext == L"m4a")
        return "ipod";
    return "mp4";
}

// Starts with MPEG-4 video (2) and AAC sound (1). A bit rate of 0 means unset, and PlanStream then
// picks its own figure.
CMp4Writer::CMp4Writer(LPUNKNOWN pUnk, HRESULT *phr)
    : CLibavMuxFilter(NAME("MP4 writer"), pUnk, CLSID_KvMp4Muxer, phr),
      m_pPosition(nullptr),
      m_hFile(INVALID_HANDLE_VALUE),
      m_videoCoding(2),
      m_videoBitrate(0),
      m_audioCoding(1),
      m_audioBitrate(0),
      m_eosPending(false)
{
}

CMp4Writer::~CMp4Writer()
{
    if (m_hFile != INVALID_HANDLE_VALUE)
        CloseHandle(m_hFile);
    // Deleted directly, since the helper was built with the filter's owner and keeps no lifetime
    // of its own.
    delete m_pPosition;
}

STDMETHODIMP CMp4Writer::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IFileSinkFilter)
        return GetInterface(static_cast<IFileSinkFilter *>(this), ppv);
    if (riid == IID_IKvMp4MuxerConfig)
        return GetInterface(static_cast<IKvMp4MuxerConfig *>(this), ppv);
    if (riid == IID_IKvCallRecord)
        return GetInterface(static_cast<IKvCallRecord *>(this), ppv);
    if (riid == IID_IAMFilterMiscFlags)
        return GetInterface(static_cast<IAMFilterMiscFlags *>(this), ppv);
    if (riid == IID_IMediaSeeking) {
        // Progress and duration come from upstream through whichever input carries a stream.
        CAutoLock lock(&m_csFilter);
        // Built on the first request and then kept, so the pin chosen at that moment stays in use.
        if (!m_pPosition) {
            HRESULT hr = S_OK;
            IPin *pin = InputOf(true) ? InputOf(true) : InputOf(false) ? InputOf(false) : FirstInput();
            m_pPosition = new (std::nothrow) CPosPassThru(NAME("MP4 writer seeking"), GetOwner(), &hr, pin);
            if (!m_pPosition)
                return E_OUTOFMEMORY;
        }
        // The non-delegating call is needed: a plain QueryInterface would go to the owner and come
        // back here.
        return m_pPosition->NonDelegatingQueryInterface(riid, ppv);
    }
    return CLibavMuxFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CMp4Writer::CheckInput(bool video, const CMediaType *pmt)
{
    CAutoLock lock(&m_csFilter);
    if (video) {
        // The layout test comes before the format block is read as a VIDEOINFOHEADER.
        if (PictureLayoutOf(*pmt) < 0)
            return VFW_E_TYPE_NOT_ACCEPTED;
        const BITMAPINFOHEADER &bih = reinterpret_cast<const VIDEOINFOHEADER *>(pmt->Format())->bmiHeader;
        // A negative height marks a top-down picture, so -144 is checked as 144.
        const LONG height = bih.biHeight < 0 ? -bih.biHeight : bih.biHeight;
        if (bih.biWidth % 2 || height % 2)
            return VFW_E_TYPE_NOT_ACCEPTED;
        // H.263 has five picture sizes only.
        if (m_videoCoding == 0 && !IsH263Size(bih.biWidth, height))
            return VFW_E_TYPE_NOT_ACCEPTED;
        return S_OK;
    }
    const WAVEFORMATEX *wf = Pcm16Format(*pmt);
    if (!wf)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (m_audioCoding == 0 && (wf->nSamplesPerSec != kAmrRate || wf->nChannels != 1))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

STDMETHODIMP CMp4Writer::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(&m_csFilter);
    HRESULT hr = CLibavMuxFilter::Run(tStart);
    // An end of stream that arrived before running is reported once the base class has started;
    // clearing the flag keeps a later Run from reporting it again.
    if (SUCCEEDED(hr) && m_eosPending) {
        m_eosPending = false;
        NotifyEvent(EC_COMPLETE, S_OK, 0);
    }
    return hr;
}

STDMETHODIMP CMp4Writer::SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE *)
{
    if (!pszFileName)
        return E_POINTER;
    CAutoLock lock(&m_csFilter);
    if (m_State != State_Stopped)
        return VFW_E_NOT_STOPPED;
    m_fileName = pszFileName;
    return S_OK;
}

STDMETHODIMP CMp4Writer::GetCurFile(LPOLESTR *ppszFileName, AM_MEDIA_TYPE *pmt)
{
    if (!ppszFileName)
        return E_POINTER;
    CAutoLock lock(&m_csFilter);
    *ppszFileName = nullptr;
    // A zeroed type tells the caller that no media type is known for the file.
    if (pmt)
        memset(pmt, 0, sizeof(*pmt));
    if (m_fileName.empty())
        return S_FALSE;
    // Room for the terminator is included: "a.mp4" takes (5 + 1) * 2 = 12 bytes. The caller frees
    // the block with CoTaskMemFree.
    const size_t bytes = (m_fileName.size() + 1) * sizeof(WCHAR);
    *ppszFileName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!*ppszFileName)
        return E_OUTOFMEMORY;
    memcpy(*ppszFileName, m_fileName.c_str(), bytes);
    return S_OK;
}

// Each call is recorded before the state test, so one refused with VFW_E_NOT_STOPPED still shows
// in the record. Values are stored unchecked; PlanStream gives meaning to odd ones.
#define KV_MP4_SETTER(method, slot, member)             \
    STDMETHODIMP CMp4Writer::method(LONG value)        \
    {                                                  \
        CAutoLock lock(&m_csFilter);                   \
        m_record.Add(slot, std::to_string(value));     \
        if (m_State != State_Stopped)                  \
            return VFW_E_NOT_STOPPED;                  \
        member = value;                                \
        return S_OK;                                   \
    }

// The numbers are the methods' slots in IKvMp4MuxerConfig and must stay in step with it, since the
// record names calls by slot.
KV_MP4_SETTER(SetVideoCoding, 4, m_videoCoding)
KV_MP4_SETTER(SetVideoBitrate, 6, m_videoBitrate)
KV_MP4_SETTER(SetAudioCoding, 8, m_audioCoding)
KV_MP4_SETTER(SetAudioBitrate, 10, m_audioBitrate)

std::string CMp4Writer::MuxerFormat()
{
    CAutoLock lock(&m_csFilter);
    return Mp4ContainerOf(m_fileName);
}

HRESULT CMp4Writer::PlanStream(CLibavMuxInputPin *pPin, LibavStreamPlan *plan)
{
    CAutoLock lock(&m_csFilter);
    const CMediaType &mt = pPin->CurrentMediaType();
    plan->encode = true;
    // MP4 keeps the codec configuration in the file's header rather than repeating it in the
    // stream.
    plan->encoder.flags = KV_AV_GLOBAL_HEADER;
    plan->encoder.maxBFrames = -1;
    if (pPin->IsVideo()) {
        const VIDEOINFOHEADER *vih = reinterpret_cast<const VIDEOINFOHEADER *>(mt.Format());
        // Values other than 0 and 1 fall through to MPEG-4.
        plan->codec = m_videoCoding == 0 ? "h263" : m_videoCoding == 1 ? "libx264" : "mpeg4";
        // Zero and negative rates both select 1.2 Mbit/s.
        plan->encoder.bitRate = m_videoBitrate > 0 ? m_videoBitrate : 1200000;
        plan->encoder.width = vih->bmiHeader.biWidth;
        plan->encoder.height = vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
        plan->encoder.pictureLayout = PictureLayoutOf(mt);
        LONG num = 25, den = 1;
        FrameRateFraction(FramesPerSecondOf(vih->AvgTimePerFrame), &num, &den);
        plan->encoder.frameRateNum = num;
        plan->encoder.frameRateDen = den;
        return S_OK;
    }
    // The result is used without a null test, so the pin's type must be one that CheckInput
    // accepts.
    const WAVEFORMATEX *wf = Pcm16Format(mt);
    plan->codec = m_audioCoding == 0 ? "amr_nb" : "aac";
    plan->encoder.bitRate = m_audioBitrate > 0 ? m_audioBitrate : 128000;
    plan->encoder.sampleRate = int(wf->nSamplesPerSec);
    plan->encoder.channels = wf->nChannels;
    return S_OK;
}

HRESULT CMp4Writer::OnFileBegin()
{
    std::wstring name;
    {
        // The name is copied so that the lock is not held while the file is opened. An end left
        // pending by an earlier file is dropped here.
        CAutoLock lock(&m_csFilter);
        name = m_fileName;
        m_eosPending = false;
    }
    if (name.empty())
        return KV_DS_HR(HRESULT_FROM_WIN32(ERROR_INVALID_NAME));
    if (m_hFile != INVALID_HANDLE_VALUE)
        CloseHandle(m_hFile);
    // An existing file is emptied, and others may read while it is written. On failure m_hFile
    // stays invalid, which makes WriteOutput answer VFW_E_WRONG_STATE.
    m_hFile = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE)
        return KV_DS_HR(HRESULT_FROM_WIN32(GetLastError()));
    return S_OK;
}

HRESULT CMp4Writer::WriteOutput(ULONGLONG offset, const BYTE *data, ULONG len)
{
    if (m_hFile == INVALID_HANDLE_VALUE)
        return VFW_E_WRONG_STATE;
    LARGE_INTEGER to;
    // Offsets count from the start of the file, so the muxer can go back and fill in sizes it
    // learns late.
    to.QuadPart = LONGLONG(offset);
    if (!SetFilePointerEx(m_hFile, to, nullptr, FILE_BEGIN))
        return KV_DS_HR(HRESULT_FROM_WIN32(GetLastError()));
    while (len > 0) {
        DWORD written = 0;
        if (!WriteFile(m_hFile, data, len, &written, nullptr) || written == 0)
            return KV_DS_HR(HRESULT_FROM_WIN32(GetLastError()));
        // A write may take less than asked: with 1000 of 4096 bytes taken, the next pass writes
        // the remaining 3096.
        data += written;
        len -= written;
    }
    return S_OK;
}

HRESULT CMp4Writer::OnFileEnd(bool endOfStream)
{
    if (m_hFile != INVALID_HANDLE_VALUE)
        CloseHandle(m_hFile);
    // The file is closed before completion is reported, so whoever receives EC_COMPLETE no longer
    // finds it held open here.
    m_hFile = INVALID_HANDLE_VALUE;
    // A file ended for another reason, such as a stop, reports no completion.
    if (!endOfStream)
        return S_OK;
    if (m_State == State_Running)
        NotifyEvent(EC_COMPLETE, S_OK, 0);
    else
        m_eosPending = true;
    return S_OK;
}
