/*
 * Implements the control and query side of the DVD navigator filter, while a separate thread does
 * the streaming. A folder is read into a layout, and the play methods check their arguments
 * against it, update domain, title and position, and pass a request to Jump. Jump raises a
 * generation counter and begins a flush, which makes the streaming thread drop its piece and pick
 * up the new one. The thread exists from the first pause until the filter stops. m_stateLock
 * guards what both sides share; where locks nest, the filter or flush lock is taken before it.
 */
#include "platform/wine/dvdnav/DvdNavigator.h"

#include <dvdevcod.h>
#include <dvdmedia.h>
#include <mmreg.h>

#include <cstring>
#include <new>

#include "platform/wine/dvdnav/DvdNavTypes.h"

namespace {

constexpr REFERENCE_TIME kUnitsPerSecond = 10000000;

// No command objects are made, so a caller that asks for one gets null and has nothing to wait on
// or release. A null ppCmd is accepted.
HRESULT NoCommand(IDvdCmd **ppCmd)
{
    if (ppCmd)
        *ppCmd = nullptr;
    return S_OK;
}

// Frames are added as a fraction of a second: 0:01:02 with frame 12 at 25 fps is 62.48 s, or
// 624800000. The rate must not be 0.
REFERENCE_TIME TimecodeTime(const DVD_HMSF_TIMECODE &t, ULONG fps)
{
    return (REFERENCE_TIME(t.bHours) * 3600 + t.bMinutes * 60 + t.bSeconds) * kUnitsPerSecond +
           REFERENCE_TIME(t.bFrames) * kUnitsPerSecond / fps;
}

}  // namespace

CDvdNavigator::CDvdNavigator(LPUNKNOWN pUnk, HRESULT *phr)
    : CDvdNavFilterStop(NAME("DVD navigator"), pUnk, &m_filterLock, CLSID_DVDNavigator, phr)
{
    HRESULT hr = S_OK;
    m_pVideo.reset(new CDvdNavPin(this, &m_filterLock, &hr, L"Video", 64 * 1024));
    m_pAudio.reset(new CDvdNavPin(this, &m_filterLock, &hr, L"Audio", 16 * 1024));
    m_pSubpicture.reset(new CDvdNavPin(this, &m_filterLock, &hr, L"SubPicture", 16 * 1024));
    // Auto-reset, so one signal releases one wait and is kept if the thread is not waiting yet.
    m_hWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_hWake)
        hr = E_OUTOFMEMORY;
    // No folder is known yet, so the pins start out with the fallback types and can offer
    // something before SetDVDDirectory.
    SetPinTypes();
    // The caller's result is overwritten only on failure, which preserves an error the base class
    // may have put there.
    if (FAILED(hr) && phr)
        *phr = hr;
}

CDvdNavigator::~CDvdNavigator()
{
    // The thread waits on m_hWake and uses the pins, so it has to be gone before either is
    // released.
    StopStreaming();
    if (m_hWake)
        CloseHandle(m_hWake);
}

STDMETHODIMP CDvdNavigator::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (riid == IID_IDvdControl2)
        return GetInterface(static_cast<IDvdControl2 *>(this), ppv);
    if (riid == IID_IDvdInfo2)
        return GetInterface(static_cast<IDvdInfo2 *>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// The pins stay owned by the filter, and the pointer carries no reference of its own. An index
// outside 0 to 2 gives null.
CBasePin *CDvdNavigator::GetPin(int n)
{
    switch (n) {
    case 0:
        return m_pVideo.get();
    case 1:
        return m_pAudio.get();
    case 2:
        return m_pSubpicture.get();
    default:
        return nullptr;
    }
}

STDMETHODIMP CDvdNavigator::Pause()
{
    CAutoLock lock(&m_filterLock);
    // Taken before the base class changes m_State. Only the step from stopped to paused starts the
    // thread; pausing a running filter keeps the one it has.
    const bool starting = m_State == State_Stopped;
    HRESULT hr = CBaseFilter::Pause();
    if (SUCCEEDED(hr) && starting)
        hr = StartStreaming();
    // Lets a timed wait in WaitUntil see the new state.
    SetEvent(m_hWake);
    return hr;
}

STDMETHODIMP CDvdNavigator::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(&m_filterLock);
    const HRESULT hr = CBaseFilter::Run(tStart);
    // A paused thread waits without a timeout, so without this signal it would not resume.
    SetEvent(m_hWake);
    return hr;
}

// The filter lock is held until the thread has ended, so the streaming thread must never wait for
// that lock, or the two would block each other.
HRESULT CDvdNavigator::FilterStop()
{
    CAutoLock lock(&m_filterLock);
    // Set before the base class stops the pins. A Send that fails because of the stop is then
    // taken as an interruption and not as a pin refusing data.
    InterlockedExchange(&m_leave, 1);
    SetEvent(m_hWake);
    // Decommitting the allocators (pins' Inactive) ends a wait for a buffer.
    const HRESULT hr = CBaseFilter::Stop();
    StopStreaming();
    return hr;
}

void CDvdNavigator::Raise(long code, LONG_PTR param1, LONG_PTR param2)
{
    NotifyEvent(code, param1, param2);
}

// Titles count from 1, so 0, a number past the end and a navigator without a folder all give null.
// The pointer leads into m_pLayout, which SetDVDDirectory replaces, so hold m_stateLock while
// using it.
const KvDvdTitle *CDvdNavigator::Title(ULONG title) const
{
    return m_pLayout && title >= 1 && title <= m_pLayout->titles ? &m_pLayout->title[title - 1] : nullptr;
}

// Describes the streams by title 1, since one type per pin has to be settled before connecting.
// Without a layout it assumes 720 x 576 at 25 frames a second and two-channel AC-3 at 48 kHz.
void CDvdNavigator::SetPinTypes()
{
    const KvDvdTitle *first = Title(1);
    const bool ntsc = first && first->fieldRate == 60;

    CMediaType video;
    MPEG2VIDEOINFO *info = reinterpret_cast<MPEG2VIDEOINFO *>(video.AllocFormatBuffer(sizeof(MPEG2VIDEOINFO)));
    // If the format block could not be allocated, the type is still set, just without these
    // details.
    if (info) {
        std::memset(info, 0, sizeof(*info));
        const LONG width = first ? LONG(first->width) : 720;
        const LONG height = first ? LONG(first->height) : 576;
        info->hdr.rcSource = {0, 0, width, height};
        info->hdr.rcTarget = info->hdr.rcSource;
        // Frame duration in 100 ns units: 333667 is 1001/30000 s (29.97 frames a second), 400000
        // is 1/25 s.
        info->hdr.AvgTimePerFrame = ntsc ? 333667 : 400000;
        info->hdr.dwPictAspectRatioX = 4;
        info->hdr.dwPictAspectRatioY = 3;
        info->hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info->hdr.bmiHeader.biWidth = width;
        info->hdr.bmiHeader.biHeight = height;
        info->dwProfile = 4;  // main
        info->dwLevel = 8;    // main
    }
    video.SetType(&MEDIATYPE_Video);
    video.SetSubtype(&kSubtypeMpeg2Video);
    video.SetFormatType(&kFormatMpeg2Video);
    video.SetTemporalCompression(TRUE);
    video.SetVariableSize();
    m_pVideo->SetType(video);

    const uint32_t format = first && first->audioStreams > 0 ? first->audioFormat[0] : 0;
    WAVEFORMATEX wfx = {};
    wfx.nChannels = WORD(first && first->audioStreams > 0 ? first->audioChannels[0] : 2);
    wfx.nSamplesPerSec = first && first->audioStreams > 0 ? first->audioFrequency[0] : 48000;
    CMediaType audio;
    audio.SetType(&MEDIATYPE_Audio);
    if (format == 4) {  // LPCM
        wfx.wFormatTag = WAVE_FORMAT_PCM;
        wfx.wBitsPerSample = 16;
        // Two bytes per 16-bit sample and channel: stereo at 48000 Hz gives blocks of 4 bytes and
        // 192000 bytes a second.
        wfx.nBlockAlign = WORD(wfx.nChannels * 2);
        wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * wfx.nBlockAlign;
        audio.SetSubtype(&kSubtypeDvdLpcm);
    } else if (format == 2 || format == 3) {  // MPEG-1 or MPEG-2 audio
        wfx.wFormatTag = WAVE_FORMAT_MPEG;
        // A fixed nominal rate in bytes, 48000 a second, not one read from the disc. The AC-3
        // branch does the same with 56000.
        wfx.nAvgBytesPerSec = 384000 / 8;
        wfx.nBlockAlign = 1;
        audio.SetSubtype(&kSubtypeMpeg2Audio);
    } else {
        wfx.wFormatTag = 0x2000;  // AC-3
        wfx.nAvgBytesPerSec = 448000 / 8;
        wfx.nBlockAlign = 1;
        audio.SetSubtype(&kSubtypeDolbyAc3);
    }
    audio.SetFormatType(&FORMAT_WaveFormatEx);
    audio.SetFormat(reinterpret_cast<const BYTE *>(&wfx), sizeof(wfx));
    audio.SetVariableSize();
    m_pAudio->SetType(audio);

    CMediaType subpicture;
    subpicture.SetType(&MEDIATYPE_Video);
    subpicture.SetSubtype(&kSubtypeDvdSubpicture);
    subpicture.SetFormatType(&FORMAT_None);
    subpicture.SetVariableSize();
    m_pSubpicture->SetType(subpicture);
}

// Reads the new folder into a separate layout before taking any lock, so a slow disc holds nobody
// up and a failed read leaves the current folder in place.
STDMETHODIMP CDvdNavigator::SetDVDDirectory(LPCWSTR pszwPath)
{
    if (!pszwPath)
        return E_POINTER;
    std::unique_ptr<KvDvdLayout> layout(new (std::nothrow) KvDvdLayout);
    if (!layout)
        return E_OUTOFMEMORY;
    const int read = KvDvdReadLayout(pszwPath, layout.get());
    if (read == KV_DVD_DAMAGED) {
        // The caller logs the code; this line names the file and its fault.
        KV_PROGRESS("%s", layout->damage);
        return HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
    }
    if (read != 0)
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    CAutoLock lock(&m_filterLock);
    // Replacing the layout needs a stopped filter. The filter lock is held from here on, so Pause
    // cannot start the thread in between.
    if (!IsStopped())
        return VFW_E_WRONG_STATE;
    CAutoLock state(&m_stateLock);
    m_folder = pszwPath;
    m_pLayout = std::move(layout);
    // Title numbers, position and stream choices refer to the old folder and would mean nothing in
    // the new one.
    m_domain = DVD_DOMAIN_Stop;
    m_title = m_chapter = 0;
    m_titleTime = 0;
    m_audioStream = m_subpictureStream = 0;
    // A connected pin has agreed on its type with the pin downstream, so the types are renewed
    // only while none is connected.
    if (!m_pVideo->IsConnected() && !m_pAudio->IsConnected() && !m_pSubpicture->IsConnected())
        SetPinTypes();
    return S_OK;
}

// Other flags are accepted without effect, so callers that set them do not fail. A piece already
// playing keeps the setting it started with.
STDMETHODIMP CDvdNavigator::SetOption(DVD_OPTION_FLAG flag, BOOL fState)
{
    CAutoLock state(&m_stateLock);
    if (flag == DVD_HMSF_TimeCodeEvents)
        m_timeEvents = fState;
    return S_OK;
}

STDMETHODIMP CDvdNavigator::SelectDefaultMenuLanguage(LCID Language)
{
    CAutoLock state(&m_stateLock);
    m_menuLanguage = Language;
    return S_OK;
}

STDMETHODIMP CDvdNavigator::GetDefaultMenuLanguage(LCID *pLanguage)
{
    if (!pLanguage)
        return E_POINTER;
    CAutoLock state(&m_stateLock);
    *pLanguage = m_menuLanguage;
    return S_OK;
}

// Call with m_stateLock held. The domain event goes out before the title event. A stop sets
// m_title to 0, so playing the same title again announces it again, while a chapter jump within a
// title raises neither.
void CDvdNavigator::EnterTitle(ULONG title)
{
    if (m_domain != DVD_DOMAIN_Title) {
        m_domain = DVD_DOMAIN_Title;
        Raise(EC_DVD_DOMAIN_CHANGE, DVD_DOMAIN_Title);
    }
    if (m_title != title) {
        m_title = title;
        // The new title may have fewer audio streams, so the old choice could be out of range.
        m_audioStream = 0;
        Raise(EC_DVD_TITLE_CHANGE, LONG_PTR(title));
    }
}

// Replaces whatever is playing. Call it without m_stateLock: the flush lock is taken first here,
// and the reverse order could deadlock with another jump.
void CDvdNavigator::Jump(const PlayRequest &request)
{
    CAutoLock flush(&m_flushLock);
    {
        CAutoLock state(&m_stateLock);
        m_request = request;
        // Raised before the flush begins. A Send that the flush breaks off then finds its piece
        // outdated, and the streaming thread leaves it instead of marking the pin as refusing.
        InterlockedIncrement(&m_generation);
    }
    // Whatever is on its way downstream belongs to the piece left behind; the streaming
    // thread ends the flush before it delivers the next piece.
    if (m_hThread && !m_flushing) {
        // Done once for several jumps in quick succession, because m_flushing stays set until the
        // thread ends the flush. Without a thread there is nothing in transit and nobody to end
        // it.
        for (CDvdNavPin *pin : {m_pVideo.get(), m_pAudio.get(), m_pSubpicture.get()}) {
            if (pin->IsConnected())
                pin->DeliverBeginFlush();
        }
        m_flushing = true;
    }
    // Wakes the thread whether it is idle or waiting for a sample's due time.
    SetEvent(m_hWake);
}

STDMETHODIMP CDvdNavigator::PlayTitle(ULONG ulTitle, DWORD dwFlags, IDvdCmd **ppCmd)
{
    return PlayChapterInTitle(ulTitle, 1, dwFlags, ppCmd);
}

// Returns as soon as the request is handed over and does not wait for the first sample. The flags
// are ignored.
STDMETHODIMP CDvdNavigator::PlayChapterInTitle(ULONG ulTitle, ULONG ulChapter, DWORD dwFlags, IDvdCmd **ppCmd)
{
    (void)dwFlags;
    NoCommand(ppCmd);
    PlayRequest request;
    {
        CAutoLock state(&m_stateLock);
        const KvDvdTitle *title = Title(ulTitle);
        // Tells a wrong title number apart from having no folder at all. The same pair of answers
        // is used wherever a title is looked up by number.
        if (!title)
            return m_pLayout ? E_INVALIDARG : VFW_E_DVD_INVALIDDOMAIN;
        if (ulChapter < 1 || ulChapter > title->chapters)
            return E_INVALIDARG;
        EnterTitle(ulTitle);
        request.title = ulTitle;
        request.chapter = ulChapter;
        // Set at once, so GetCurrentLocation already names the new chapter before the thread gets
        // there.
        m_chapter = ulChapter;
    }
    // The block above has released m_stateLock by now, as Jump's lock order requires.
    Jump(request);
    return S_OK;
}

STDMETHODIMP CDvdNavigator::PlayChapter(ULONG ulChapter, DWORD dwFlags, IDvdCmd **ppCmd)
{
    ULONG title = 0;
    {
        // The title is copied and the lock released before the call, which takes the lock itself
        // and checks the number again.
        CAutoLock state(&m_stateLock);
        if (m_domain != DVD_DOMAIN_Title)
            return VFW_E_DVD_INVALIDDOMAIN;
        title = m_title;
    }
    return PlayChapterInTitle(title, ulChapter, dwFlags, ppCmd);
}

STDMETHODIMP CDvdNavigator::PlayAtTimeInTitle(ULONG ulTitle, DVD_HMSF_TIMECODE *pStartTime, DWORD dwFlags,
                                              IDvdCmd **ppCmd)
{
    (void)dwFlags;
    NoCommand(ppCmd);
    if (!pStartTime)
        return E_POINTER;
    PlayRequest request;
    {
        CAutoLock state(&m_stateLock);
        const KvDvdTitle *title = Title(ulTitle);
        if (!title)
            return m_pLayout ? E_INVALIDARG : VFW_E_DVD_INVALIDDOMAIN;
        const REFERENCE_TIME time = TimecodeTime(*pStartTime, TimecodeFps(*title));
        DVD_HMSF_TIMECODE length = {title->hours, title->minutes, title->seconds, title->frames};
        // The title's length is itself out of range. For one hour at 25 fps, 0:59:59 with frame 24
        // is accepted and 1:00:00 with frame 0 is not.
        if (time < 0 || time >= TimecodeTime(length, TimecodeFps(*title)))
            return E_INVALIDARG;
        EnterTitle(ulTitle);
        request.title = ulTitle;
        // The chapter is left at its default, since a non-zero chapter would make PlayPiece ignore
        // the time.
        request.time = time;
        m_titleTime = time;
    }
    Jump(request);
    return S_OK;
}

STDMETHODIMP CDvdNavigator::PlayAtTime(DVD_HMSF_TIMECODE *pTime, DWORD dwFlags, IDvdCmd **ppCmd)
{
    ULONG title = 0;
    {
        CAutoLock state(&m_stateLock);
        if (m_domain != DVD_DOMAIN_Title)
            return VFW_E_DVD_INVALIDDOMAIN;
        title = m_title;
    }
    return PlayAtTimeInTitle(title, pTime, dwFlags, ppCmd);
}

// Stops the title, not the filter: the thread stays and waits. The flush begun by Jump remains
// open until the next piece starts or the filter stops.
HRESULT CDvdNavigator::DvdStop()
{
    {
        CAutoLock state(&m_stateLock);
        m_domain = DVD_DOMAIN_Stop;
        m_title = m_chapter = 0;
    }
    // A request without a title still raises the generation, which makes the thread give up its
    // piece.
    Jump(PlayRequest());
    return S_OK;
}

// Streams count from 0. No jump is made: RouteOf compares each following packet with the new
// number.
STDMETHODIMP CDvdNavigator::SelectAudioStream(ULONG ulAudio, DWORD dwFlags, IDvdCmd **ppCmd)
{
    (void)dwFlags;
    NoCommand(ppCmd);
    return WithPlayingTitle([&](const KvDvdTitle *title) -> HRESULT {
        if (ulAudio >= title->audioStreams)
            return E_INVALIDARG;
        m_audioStream = ulAudio;
        return S_OK;
    });
}

// Choosing a stream does not show it. RouteOf lets subpictures through only while
// SetSubpictureState has them switched on.
STDMETHODIMP CDvdNavigator::SelectSubpictureStream(ULONG ulSubPicture, DWORD dwFlags, IDvdCmd **ppCmd)
{
    (void)dwFlags;
    NoCommand(ppCmd);
    return WithPlayingTitle([&](const KvDvdTitle *title) -> HRESULT {
        if (ulSubPicture >= title->subpictures)
            return E_INVALIDARG;
        m_subpictureStream = ulSubPicture;
        return S_OK;
    });
}

// Does not depend on a title, so it can be set before playback.
STDMETHODIMP CDvdNavigator::SetSubpictureState(BOOL bState, DWORD dwFlags, IDvdCmd **ppCmd)
{
    (void)dwFlags;
    NoCommand(ppCmd);
    CAutoLock state(&m_stateLock);
    m_subpictureOn = bState;
    return S_OK;
}

STDMETHODIMP CDvdNavigator::GetCurrentDomain(DVD_DOMAIN *pDomain)
{
    if (!pDomain)
        return E_POINTER;
    CAutoLock state(&m_stateLock);
    *pDomain = m_domain;
    return S_OK;
}

STDMETHODIMP CDvdNavigator::GetCurrentLocation(DVD_PLAYBACK_LOCATION2 *pLocation)
{
    if (!pLocation)
        return E_POINTER;
    return WithPlayingTitle([&](const KvDvdTitle *title) -> HRESULT {
        // Cleared first, so members not filled in below read as 0.
        std::memset(pLocation, 0, sizeof(*pLocation));
        pLocation->TitleNum = m_title;
        pLocation->ChapterNum = m_chapter;
        const ULONG fps = TimecodeFps(*title);
        // m_titleTime advances with the video samples handed out. At 25 fps, 90.2 s is reported as
        // 0:01:30 with frame 5.
        const REFERENCE_TIME seconds = m_titleTime / kUnitsPerSecond;
        pLocation->TimeCode.bHours = BYTE(seconds / 3600);
        pLocation->TimeCode.bMinutes = BYTE(seconds / 60 % 60);
        pLocation->TimeCode.bSeconds = BYTE(seconds % 60);
        pLocation->TimeCode.bFrames = BYTE(m_titleTime % kUnitsPerSecond * fps / kUnitsPerSecond);
        pLocation->TimeCodeFlags = TimecodeFlags(*title);
        return S_OK;
    });
}

STDMETHODIMP CDvdNavigator::GetTotalTitleTime(DVD_HMSF_TIMECODE *pTotalTime, ULONG *ulTimeCodeFlags)
{
    if (!pTotalTime)
        return E_POINTER;
    return WithPlayingTitle([&](const KvDvdTitle *title) -> HRESULT {
        *pTotalTime = {title->hours, title->minutes, title->seconds, title->frames};
        // The flags are optional; only the time pointer is required.
        if (ulTimeCodeFlags)
            *ulTimeCodeFlags = TimecodeFlags(*title);
        return S_OK;
    });
}

STDMETHODIMP CDvdNavigator::GetCurrentAudio(ULONG *pulStreamsAvailable, ULONG *pulCurrentStream)
{
    if (!pulStreamsAvailable || !pulCurrentStream)
        return E_POINTER;
    return WithPlayingTitle([&](const KvDvdTitle *title) -> HRESULT {
        *pulStreamsAvailable = title->audioStreams;
        *pulCurrentStream = m_audioStream;
        return S_OK;
    });
}

// The third value is inverted: it says that subpictures are off, whereas m_subpictureOn says that
// they are on.
STDMETHODIMP CDvdNavigator::GetCurrentSubpicture(ULONG *pulStreamsAvailable, ULONG *pulCurrentStream,
                                                 BOOL *pbIsDisabled)
{
    if (!pulStreamsAvailable || !pulCurrentStream || !pbIsDisabled)
        return E_POINTER;
    return WithPlayingTitle([&](const KvDvdTitle *title) -> HRESULT {
        *pulStreamsAvailable = title->subpictures;
        *pulCurrentStream = m_subpictureStream;
        *pbIsDisabled = m_subpictureOn ? FALSE : TRUE;
        return S_OK;
    });
}

// Answers for any stream of the title, selected or not. A number past the last one is an error
// here, unlike in IsAudioStreamEnabled.
STDMETHODIMP CDvdNavigator::GetAudioLanguage(ULONG ulStream, LCID *pLanguage)
{
    if (!pLanguage)
        return E_POINTER;
    return WithPlayingTitle([&](const KvDvdTitle *title) -> HRESULT {
        if (ulStream >= title->audioStreams)
            return E_INVALIDARG;
        *pLanguage = title->audioLanguage[ulStream];
        return S_OK;
    });
}

STDMETHODIMP CDvdNavigator::GetSubpictureLanguage(ULONG ulStream, LCID *pLanguage)
{
    if (!pLanguage)
        return E_POINTER;
    return WithPlayingTitle([&](const KvDvdTitle *title) -> HRESULT {
        if (ulStream >= title->subpictures)
            return E_INVALIDARG;
        *pLanguage = title->subpictureLanguage[ulStream];
        return S_OK;
    });
}

// Enabled means that the title has such a stream, not that it is selected. A number past the end
// is a valid question and gets FALSE with S_OK.
STDMETHODIMP CDvdNavigator::IsAudioStreamEnabled(ULONG ulStreamNum, BOOL *pbEnabled)
{
    if (!pbEnabled)
        return E_POINTER;
    return WithPlayingTitle([&](const KvDvdTitle *title) -> HRESULT {
        *pbEnabled = ulStreamNum < title->audioStreams ? TRUE : FALSE;
        return S_OK;
    });
}

STDMETHODIMP CDvdNavigator::IsSubpictureStreamEnabled(ULONG ulStreamNum, BOOL *pbEnabled)
{
    if (!pbEnabled)
        return E_POINTER;
    return WithPlayingTitle([&](const KvDvdTitle *title) -> HRESULT {
        *pbEnabled = ulStreamNum < title->subpictures ? TRUE : FALSE;
        return S_OK;
    });
}

// Works for any title in the folder, playing or not, so it looks the title up itself under the
// lock. The menu part is optional and comes back zeroed.
STDMETHODIMP CDvdNavigator::GetTitleAttributes(ULONG ulTitle, DVD_MenuAttributes *pMenu, DVD_TitleAttributes *pTitle)
{
    if (!pTitle)
        return E_POINTER;
    CAutoLock state(&m_stateLock);
    const KvDvdTitle *title = Title(ulTitle);
    if (!title)
        return m_pLayout ? E_INVALIDARG : VFW_E_DVD_INVALIDDOMAIN;
    if (pMenu)
        std::memset(pMenu, 0, sizeof(*pMenu));
    std::memset(pTitle, 0, sizeof(*pTitle));
    pTitle->AppMode = DVD_AppMode_Not_Specified;
    DVD_VideoAttributes &video = pTitle->VideoAttributes;
    video.ulFrameRate = title->fieldRate;
    video.ulFrameHeight = title->height;
    video.ulSourceResolutionX = title->width;
    video.ulSourceResolutionY = title->height;
    video.Compression = DVD_VideoCompression_MPEG2;
    video.ulAspectX = 4;
    video.ulAspectY = 3;
    pTitle->ulNumberOfAudioStreams = title->audioStreams;
    // Eight is the size of the audio array in DVD_TitleAttributes; the bound keeps a larger count
    // from writing past it. The subpicture loop does the same with 32.
    for (ULONG i = 0; i < title->audioStreams && i < 8; ++i) {
        DVD_AudioAttributes &audio = pTitle->AudioAttributes[i];
        // These are the format codes that RouteOf and SetPinTypes also test, so a change has to be
        // made in all three. Codes not listed are reported as AC-3.
        switch (title->audioFormat[i]) {
        case 2:
            audio.AudioFormat = DVD_AudioFormat_MPEG1;
            break;
        case 3:
            audio.AudioFormat = DVD_AudioFormat_MPEG2;
            break;
        case 4:
            audio.AudioFormat = DVD_AudioFormat_LPCM;
            break;
        case 6:
            audio.AudioFormat = DVD_AudioFormat_DTS;
            break;
        default:
            audio.AudioFormat = DVD_AudioFormat_AC3;
            break;
        }
        audio.Language = title->audioLanguage[i];
        audio.dwFrequency = title->audioFrequency[i];
        audio.bQuantization = 16;
        audio.bNumberOfChannels = BYTE(title->audioChannels[i]);
    }
    pTitle->ulNumberOfSubpictureStreams = title->subpictures;
    for (ULONG i = 0; i < title->subpictures && i < 32; ++i) {
        pTitle->SubpictureAttributes[i].Type =
            title->subpictureType[i] == 1 ? DVD_SPType_Language : DVD_SPType_NotSpecified;
        pTitle->SubpictureAttributes[i].CodingMode = DVD_SPCoding_RunLength;
        pTitle->SubpictureAttributes[i].Language = title->subpictureLanguage[i];
    }
    return S_OK;
}

// Each output is optional. The volume and side are fixed answers, as a folder is treated as a
// single one-sided disc; only the number of titles comes from the layout.
STDMETHODIMP CDvdNavigator::GetDVDVolumeInfo(ULONG *pulNumOfVolumes, ULONG *pulVolume, DVD_DISC_SIDE *pSide,
                                             ULONG *pulNumOfTitles)
{
    CAutoLock state(&m_stateLock);
    if (!m_pLayout)
        return VFW_E_DVD_INVALIDDOMAIN;
    if (pulNumOfVolumes)
        *pulNumOfVolumes = 1;
    if (pulVolume)
        *pulVolume = 1;
    if (pSide)
        *pSide = DVD_SIDE_A;
    if (pulNumOfTitles)
        *pulNumOfTitles = m_pLayout->titles;
    return S_OK;
}

STDMETHODIMP CDvdNavigator::GetNumberOfChapters(ULONG ulTitle, ULONG *pulNumOfChapters)
{
    if (!pulNumOfChapters)
        return E_POINTER;
    CAutoLock state(&m_stateLock);
    const KvDvdTitle *title = Title(ulTitle);
    if (!title)
        return m_pLayout ? E_INVALIDARG : VFW_E_DVD_INVALIDDOMAIN;
    *pulNumOfChapters = title->chapters;
    return S_OK;
}

// Sizes count characters including the terminator. The needed size is stored even when the buffer
// is too small, so the caller can try again: an 11-character path needs 12, and a buffer of 11
// gets E_INVALIDARG with 12 reported.
STDMETHODIMP CDvdNavigator::GetDVDDirectory(LPWSTR pszwPath, ULONG ulMaxSize, ULONG *pulActualSize)
{
    if (!pszwPath || !pulActualSize)
        return E_POINTER;
    CAutoLock state(&m_stateLock);
    if (!m_pLayout)
        return VFW_E_DVD_INVALIDDOMAIN;
    *pulActualSize = ULONG(m_folder.size() + 1);
    if (m_folder.size() + 1 > ulMaxSize)
        return E_INVALIDARG;
    std::memcpy(pszwPath, m_folder.c_str(), (m_folder.size() + 1) * sizeof(WCHAR));
    return S_OK;
}

// Identifies the given folder, or the current one when the path is null. Reading another folder
// leaves the navigator's own layout untouched.
STDMETHODIMP CDvdNavigator::GetDiscID(LPCWSTR pszwPath, ULONGLONG *pullDiscID)
{
    if (!pullDiscID)
        return E_POINTER;
    std::unique_ptr<KvDvdLayout> other;
    const KvDvdLayout *layout = nullptr;
    // Held to the end, because layout may point into m_pLayout while its bytes are hashed.
    CAutoLock state(&m_stateLock);
    if (pszwPath) {
        other.reset(new (std::nothrow) KvDvdLayout);
        if (!other)
            return E_OUTOFMEMORY;
        if (KvDvdReadLayout(pszwPath, other.get()) != 0)
            return E_FAIL;
        layout = other.get();
    } else if (m_pLayout) {
        layout = m_pLayout.get();
    } else {
        return VFW_E_DVD_INVALIDDOMAIN;
    }
    // FNV-1a over what the IFO files say of the titles: equal discs, equal ids.
    ULONGLONG id = 1469598103934665603ULL;
    // Hashes the raw memory of the title entries in use, so changing the fields of KvDvdTitle also
    // changes the ids of discs already known to a caller.
    const BYTE *bytes = reinterpret_cast<const BYTE *>(layout->title);
    for (size_t i = 0; i < sizeof(KvDvdTitle) * layout->titles; ++i)
        id = (id ^ bytes[i]) * 1099511628211ULL;
    *pullDiscID = id ^ layout->titles;
    return S_OK;
}
