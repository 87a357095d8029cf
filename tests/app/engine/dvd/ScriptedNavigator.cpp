/*
 * Plays a DVD from a script: control calls are written as text to the call list of a shared
 * ScriptedDisc, and queries are answered from that disc's titles. The playback state is just a
 * domain and a title number. PlayTitle and PlayChapterInTitle set it and raise the matching
 * events, and the location and length queries fail until a title is playing. Titles come from the
 * test or, if the disc asks for it, from the folder passed to SetDVDDirectory. Code under test
 * gets the filter through ordinary COM creation, because the registration object at the end
 * installs a class factory for as long as it lives.
 */
#include "ScriptedNavigator.h"

#include <dvdevcod.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "KvDvdRead.h"

namespace kvtest {

// {B1C9A3F2-5D27-4E61-9A0B-3C5E7D2F1A64}
static const CLSID CLSID_ScriptedNavigatorInstance = {0xb1c9a3f2, 0x5d27, 0x4e61, {0x9a, 0x0b, 0x3c, 0x5e, 0x7d, 0x2f, 0x1a, 0x64}};

CScriptedNavigator::CScriptedNavigator(ScriptedDisc* disc)
    : CBaseFilter(NAME("Scripted DVD navigator"), nullptr, &m_lock, CLSID_ScriptedNavigatorInstance), m_pDisc(disc)
{
}

CScriptedNavigator::~CScriptedNavigator() = default;

STDMETHODIMP CScriptedNavigator::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    // The casts pick the right base: the class has several COM interfaces as bases, and each needs
    // its own vtable pointer. Interfaces not listed here are left to CBaseFilter.
    if (riid == IID_IDvdControl2)
        return GetInterface(static_cast<IDvdControl2*>(this), ppv);
    if (riid == IID_IDvdInfo2)
        return GetInterface(static_cast<IDvdInfo2*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CScriptedNavigator::Pause()
{
    // Has to be tested before the base call, which changes m_State. Pausing a running graph skips
    // the reset and so keeps the current title.
    if (m_State == State_Stopped) {
        m_domain = DVD_DOMAIN_Stop;
        m_title = 0;
    }
    return CBaseFilter::Pause();
}

void CScriptedNavigator::Record(const char* format, ...)
{
    // Longer texts are cut to 255 characters; vsnprintf still terminates them.
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    m_pDisc->calls.push_back(text);
}

// Titles count from 1, so title 1 is titles[0], and 0, the value of m_title before anything plays,
// gives null. The pointer goes stale when the disc's title list changes, so use it only within one
// call.
const ScriptedTitle* CScriptedNavigator::Title(ULONG title) const
{
    return title >= 1 && title <= m_pDisc->titles.size() ? &m_pDisc->titles[title - 1] : nullptr;
}

// The domain is stored before the event goes out, so a receiver that asks GetCurrentDomain already
// sees the new one. This also holds for domain changes raised by a test.
void CScriptedNavigator::Raise(long code, LONG_PTR param1, LONG_PTR param2)
{
    if (code == EC_DVD_DOMAIN_CHANGE)
        m_domain = static_cast<DVD_DOMAIN>(param1);
    NotifyEvent(code, param1, param2);
}

void CScriptedNavigator::RaiseTime(const HmsfTime& time, ULONG flags)
{
    DVD_HMSF_TIMECODE timecode = {time.bHours, time.bMinutes, time.bSeconds, time.bFrames};
    DWORD packed = 0;
    // Copies the four one-byte fields as they lie in memory, hours in the lowest byte: 1:02:03
    // frame 4 becomes 0x04030201.
    std::memcpy(&packed, &timecode, sizeof(packed));
    Raise(EC_DVD_CURRENT_HMSF_TIME, static_cast<LONG_PTR>(packed), static_cast<LONG_PTR>(flags));
}

// The call is recorded before any check, so failed attempts appear in the list too. An unknown
// title or a scripted failure returns before the state changes or an event is raised.
STDMETHODIMP CScriptedNavigator::PlayTitle(ULONG ulTitle, DWORD dwFlags, IDvdCmd** ppCmd)
{
    Record("PlayTitle %lu %lu", ulTitle, dwFlags);
    if (ppCmd)
        *ppCmd = nullptr;
    const ScriptedTitle* title = Title(ulTitle);
    if (!title)
        return VFW_E_DVD_INVALIDDOMAIN;
    if (FAILED(title->playResult))
        return title->playResult;
    // Going from one title to another stays in the title domain and raises only the title change.
    if (m_domain != DVD_DOMAIN_Title)
        Raise(EC_DVD_DOMAIN_CHANGE, DVD_DOMAIN_Title);
    m_title = ulTitle;
    Raise(EC_DVD_TITLE_CHANGE, static_cast<LONG_PTR>(ulTitle));
    return S_OK;
}

// Starts the title first if it is not the current one, then reports the chapter. From a stopped
// disc, title 2 chapter 3 raises the domain change, title change 2 and chapter start 3, while the
// call list gains just the one PlayChapterInTitle entry.
STDMETHODIMP CScriptedNavigator::PlayChapterInTitle(ULONG ulTitle, ULONG ulChapter, DWORD dwFlags, IDvdCmd** ppCmd)
{
    Record("PlayChapterInTitle %lu %lu %lu", ulTitle, ulChapter, dwFlags);
    if (ppCmd)
        *ppCmd = nullptr;
    const ScriptedTitle* title = Title(ulTitle);
    if (!title || ulChapter < 1 || ulChapter > title->chapters)
        return VFW_E_DVD_INVALIDDOMAIN;
    if (ulTitle != m_title) {
        const HRESULT hr = PlayTitle(ulTitle, dwFlags, nullptr);
        // PlayTitle records itself exactly once on every path, so this removes that entry and
        // leaves the caller's own. It has to come before the failure check, or a failed start
        // would leave an extra entry.
        m_pDisc->calls.pop_back();
        if (FAILED(hr))
            return hr;
    }
    // The scripted event takes the place of the chapter start, but the title is already current by
    // then. PlayTitle on its own does not look at eventOnPlay.
    if (title->eventOnPlay)
        Raise(title->eventOnPlay, 0, 0);
    else
        Raise(EC_DVD_CHAPTER_START, static_cast<LONG_PTR>(ulChapter));
    return S_OK;
}

// Records the time, for example "PlayAtTime 0:01:05.12 0", and returns the scripted result. It
// does not move the position: GetCurrentLocation keeps reporting the disc's location field. pTime
// must not be null.
STDMETHODIMP CScriptedNavigator::PlayAtTime(DVD_HMSF_TIMECODE* pTime, DWORD dwFlags, IDvdCmd** ppCmd)
{
    Record("PlayAtTime %u:%02u:%02u.%u %lu", pTime->bHours, pTime->bMinutes, pTime->bSeconds, pTime->bFrames, dwFlags);
    if (ppCmd)
        *ppCmd = nullptr;
    return m_pDisc->playAtTimeResult;
}

// Reached through IDvdControl2::Stop only; stopping the filter itself goes to CBaseFilter. The
// domain and title stay as they are.
HRESULT CScriptedNavigator::DvdStop()
{
    Record("Stop");
    return S_OK;
}

STDMETHODIMP CScriptedNavigator::ActivateButton()
{
    Record("ActivateButton");
    return S_OK;
}

STDMETHODIMP CScriptedNavigator::StillOff()
{
    Record("StillOff");
    return S_OK;
}

STDMETHODIMP CScriptedNavigator::SelectAudioStream(ULONG ulAudio, DWORD dwFlags, IDvdCmd** ppCmd)
{
    Record("SelectAudioStream %lu %lu", ulAudio, dwFlags);
    if (ppCmd)
        *ppCmd = nullptr;
    return S_OK;
}

STDMETHODIMP CScriptedNavigator::SelectSubpictureStream(ULONG ulSubPicture, DWORD dwFlags, IDvdCmd** ppCmd)
{
    Record("SelectSubpictureStream %lu %lu", ulSubPicture, dwFlags);
    if (ppCmd)
        *ppCmd = nullptr;
    return S_OK;
}

STDMETHODIMP CScriptedNavigator::SetSubpictureState(BOOL bState, DWORD dwFlags, IDvdCmd** ppCmd)
{
    // Any nonzero BOOL is written as 1, so expected call texts do not depend on which true value
    // the caller passed.
    Record("SetSubpictureState %d %lu", bState ? 1 : 0, dwFlags);
    if (ppCmd)
        *ppCmd = nullptr;
    return S_OK;
}

STDMETHODIMP CScriptedNavigator::AcceptParentalLevelChange(BOOL bAccept)
{
    Record("AcceptParentalLevelChange %d", bAccept ? 1 : 0);
    return S_OK;
}

STDMETHODIMP CScriptedNavigator::SetDVDDirectory(LPCWSTR pszwPath)
{
    char path[MAX_PATH] = {};
    // The zeroed buffer and the byte held back keep the path terminated even when it does not fit.
    WideCharToMultiByte(CP_ACP, 0, pszwPath, -1, path, MAX_PATH - 1, nullptr, nullptr);
    Record("SetDVDDirectory %s", path);
    // Reading comes before the scripted result: an unreadable folder gives E_FAIL whatever
    // directoryResult says. With a readable one the titles are replaced even if directoryResult is
    // a failure, but the directory is remembered only on success.
    if (m_pDisc->readFolder && !ReadFolderTitles(pszwPath, m_pDisc->titles))
        return E_FAIL;
    if (SUCCEEDED(m_pDisc->directoryResult))
        m_pDisc->directory = pszwPath;
    return m_pDisc->directoryResult;
}

STDMETHODIMP CScriptedNavigator::SetOption(DVD_OPTION_FLAG flag, BOOL fState)
{
    Record("SetOption %d %d", static_cast<int>(flag), fState ? 1 : 0);
    return S_OK;
}

STDMETHODIMP CScriptedNavigator::SelectDefaultMenuLanguage(LCID Language)
{
    Record("SelectDefaultMenuLanguage %lu", static_cast<unsigned long>(Language));
    return S_OK;
}

STDMETHODIMP CScriptedNavigator::GetCurrentDomain(DVD_DOMAIN* pDomain)
{
    *pDomain = m_domain;
    return S_OK;
}

STDMETHODIMP CScriptedNavigator::GetCurrentLocation(DVD_PLAYBACK_LOCATION2* pLocation)
{
    const ScriptedTitle* title = Title(m_title);
    if (!title || m_domain != DVD_DOMAIN_Title)
        return VFW_E_DVD_INVALIDDOMAIN;
    // Fields not set below, such as the chapter number, read as 0. The time comes from the disc,
    // the frame rate flags from the playing title.
    std::memset(pLocation, 0, sizeof(*pLocation));
    pLocation->TitleNum = m_title;
    pLocation->TimeCode = {m_pDisc->location.bHours, m_pDisc->location.bMinutes, m_pDisc->location.bSeconds,
                           m_pDisc->location.bFrames};
    pLocation->TimeCodeFlags = title->timecodeFlags;
    return S_OK;
}

// Takes no title number: it answers for the playing title, so a caller has to start each title
// before asking for its length.
STDMETHODIMP CScriptedNavigator::GetTotalTitleTime(DVD_HMSF_TIMECODE* pTotalTime, ULONG* ulTimeCodeFlags)
{
    const ScriptedTitle* title = Title(m_title);
    if (!title || m_domain != DVD_DOMAIN_Title)
        return VFW_E_DVD_INVALIDDOMAIN;
    *pTotalTime = {title->length.bHours, title->length.bMinutes, title->length.bSeconds, title->length.bFrames};
    *ulTimeCodeFlags = title->timecodeFlags;
    return S_OK;
}

STDMETHODIMP CScriptedNavigator::GetTitleAttributes(ULONG ulTitle, DVD_MenuAttributes* pMenu, DVD_TitleAttributes* pTitle)
{
    const ScriptedTitle* title = Title(ulTitle);
    if (!title)
        return E_INVALIDARG;
    std::memset(pMenu, 0, sizeof(*pMenu));
    std::memset(pTitle, 0, sizeof(*pTitle));
    pTitle->VideoAttributes.ulFrameRate = title->frameRate;
    pTitle->VideoAttributes.ulSourceResolutionX = title->width;
    pTitle->VideoAttributes.ulSourceResolutionY = title->height;
    pTitle->ulNumberOfAudioStreams = static_cast<ULONG>(title->audio.size());
    // DVD_TitleAttributes has room for 8 audio and 32 sub-picture entries; the bounds here and
    // below keep longer scripted lists from writing past those arrays.
    for (size_t i = 0; i < title->audio.size() && i < 8; ++i) {
        pTitle->AudioAttributes[i].AudioFormat = DVD_AudioFormat_AC3;
        pTitle->AudioAttributes[i].Language = title->audio[i];
        pTitle->AudioAttributes[i].dwFrequency = 48000;
        pTitle->AudioAttributes[i].bQuantization = 16;
        pTitle->AudioAttributes[i].bNumberOfChannels = 2;
    }
    pTitle->ulNumberOfSubpictureStreams = static_cast<ULONG>(title->subpictures.size());
    for (size_t i = 0; i < title->subpictures.size() && i < 32; ++i) {
        pTitle->SubpictureAttributes[i].Type = title->subpictures[i].first;
        pTitle->SubpictureAttributes[i].Language = title->subpictures[i].second;
    }
    return S_OK;
}

STDMETHODIMP CScriptedNavigator::GetDVDVolumeInfo(ULONG* pulNumOfVolumes, ULONG* pulVolume, DVD_DISC_SIDE* pSide,
                                                  ULONG* pulNumOfTitles)
{
    *pulNumOfVolumes = 1;
    *pulVolume = 1;
    *pSide = DVD_SIDE_A;
    *pulNumOfTitles = static_cast<ULONG>(m_pDisc->titles.size());
    return S_OK;
}

STDMETHODIMP CScriptedNavigator::GetNumberOfChapters(ULONG ulTitle, ULONG* pulNumOfChapters)
{
    const ScriptedTitle* title = Title(ulTitle);
    if (!title)
        return E_INVALIDARG;
    *pulNumOfChapters = title->chapters;
    return S_OK;
}

STDMETHODIMP CScriptedNavigator::GetDVDDirectory(LPWSTR pszwPath, ULONG ulMaxSize, ULONG* pulActualSize)
{
    const std::wstring& dir = m_pDisc->directory;
    // Sizes count characters including the terminator: "X:\VIDEO_TS" has 11, so it needs room for
    // 12. Before any directory is set the answer is an empty string of size 1.
    if (dir.size() + 1 > ulMaxSize)
        return E_INVALIDARG;
    std::memcpy(pszwPath, dir.c_str(), (dir.size() + 1) * sizeof(WCHAR));
    *pulActualSize = static_cast<ULONG>(dir.size() + 1);
    return S_OK;
}

// Gives the same number for every path and disc, so it cannot be used to tell two scripted discs
// apart.
STDMETHODIMP CScriptedNavigator::GetDiscID(LPCWSTR pszwPath, ULONGLONG* pullDiscID)
{
    (void)pszwPath;
    *pullDiscID = 0x1234567890ABCDEFULL;
    return S_OK;
}

bool ReadFolderTitles(const wchar_t* folder, std::vector<ScriptedTitle>& titles)
{
    static KvDvdLayout layout;  // large; tests run on one thread
    // A failed read returns before the clear, so the caller's titles stay untouched.
    if (KvDvdReadLayout(folder, &layout) != 0)
        return false;
    titles.clear();
    for (uint32_t i = 0; i < layout.titles; ++i) {
        const KvDvdTitle& t = layout.title[i];
        // Starts from the struct's defaults, so playResult and eventOnPlay set by a test on
        // earlier titles are lost when a folder is read.
        ScriptedTitle title;
        title.length = {t.hours, t.minutes, t.seconds, t.frames};
        // 25 frames per second gives flag 1 and 30 gives flag 2; other rates give 0.
        title.timecodeFlags = t.framesPerSecond == 25 ? 1 : t.framesPerSecond == 30 ? 2 : 0;
        title.chapters = t.chapters;
        title.audio.assign(t.audioLanguage, t.audioLanguage + t.audioStreams);
        for (uint32_t s = 0; s < t.subpictures; ++s)
            title.subpictures.push_back({static_cast<DVD_SUBPICTURE_TYPE>(t.subpictureType[s]), t.subpictureLanguage[s]});
        // This is the field rate, not framesPerSecond, in line with the struct's default of 50
        // beside a 25 fps flag.
        title.frameRate = t.fieldRate;
        title.width = t.width;
        title.height = t.height;
        titles.push_back(title);
    }
    return true;
}

// Makes a new navigator for each request, all on one disc, and leaves the newest in the owner's
// m_pLast so that the test can raise events on it.
class CScriptedNavigatorRegistration::CFactory : public CSingleInterface<IClassFactory> {
public:
    CFactory(CScriptedNavigatorRegistration* owner, ScriptedDisc* disc)
        : CSingleInterface<IClassFactory>(NAME("Scripted navigator factory"), IID_IClassFactory, 1), m_pOwner(owner), m_pDisc(disc)
    {
    }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        CScriptedNavigator* navigator = new CScriptedNavigator(m_pDisc);
        // Keeps the object alive during the query and is then either handed to m_pLast or given
        // back on failure. The caller's own reference comes from the query.
        navigator->NonDelegatingAddRef();
        const HRESULT hr = navigator->NonDelegatingQueryInterface(riid, ppv);
        if (SUCCEEDED(hr)) {
            // Drops only the registration's hold on the previous navigator; a graph that still
            // uses it keeps it alive.
            if (m_pOwner->m_pLast)
                m_pOwner->m_pLast->NonDelegatingRelease();
            m_pOwner->m_pLast = navigator;
        } else {
            navigator->NonDelegatingRelease();
        }
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    CScriptedNavigatorRegistration* m_pOwner;
    ScriptedDisc* m_pDisc;
};

CScriptedNavigatorRegistration::CScriptedNavigatorRegistration(ScriptedDisc* disc)
{
    m_pFactory = new CFactory(this, disc);
    // Multiple use lets one registration serve repeated creations. A failure is kept in m_hr, so
    // tests should check Ok() before creating a navigator.
    m_hr = CoRegisterClassObject(CLSID_DVDNavigator, m_pFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie);
}

CScriptedNavigatorRegistration::~CScriptedNavigatorRegistration()
{
    // Revoking comes first so that COM can make no more navigators through a factory whose owner
    // is going away. The cookie is only valid if the registration succeeded.
    if (SUCCEEDED(m_hr))
        CoRevokeClassObject(m_cookie);
    if (m_pLast)
        m_pLast->NonDelegatingRelease();
    m_pFactory->Release();
}

}  // namespace kvtest
