// CDvdNavigator: a DVD navigator for the test and run prefix, where Wine's own answers
// E_NOTIMPL and has no pins. It plays a VIDEO_TS folder read by Debian's libdvdread (through
// kvdvdread.dll): titles, chapters and time jumps, stream choice, location and title times
// answered from the folder's IFO files; the EC_DVD_* events of domain, title, chapter and
// time changes; the title's MPEG-2 video, chosen audio stream (AC-3, MPEG or LPCM) and
// sub-picture on pins 0, 1 and 2. Menus are not played: a disc starts stopped and a title
// plays only when asked for, then stops at its end.
//
// Timing: every piece played after a jump has sample times that start at one second, and it
// is played at the disc's pace (a sample goes out no earlier than its time after the piece
// began, half a second later), so the application can react to the chapter-start event that
// precedes the piece before the piece's data arrives.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <memory>
#include <string>

#include "platform/dshow/dshow_base.h"
#include "platform/wine/dvdnav/DvdNavPin.h"
#include "platform/wine/dvdnav/DvdPack.h"
#include "KvDvdRead.h"

// IMediaFilter::Stop and IDvdControl2::Stop share one signature: each gets its own name.
class CDvdNavFilterStop : public CBaseFilter {
public:
    using CBaseFilter::CBaseFilter;
    STDMETHODIMP Stop() final { return FilterStop(); }
    virtual HRESULT FilterStop() = 0;
};

class CDvdControlStop : public IDvdControl2 {
public:
    STDMETHODIMP Stop() final { return DvdStop(); }
    virtual HRESULT DvdStop() = 0;
};

// The calls a conversion never makes answer E_NOTIMPL and keep their parameter names.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

class CDvdNavigator : public CDvdNavFilterStop, public CDvdControlStop, public IDvdInfo2 {
public:
    CDvdNavigator(LPUNKNOWN pUnk, HRESULT *phr);
    ~CDvdNavigator() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;
    int GetPinCount() override { return 3; }
    CBasePin *GetPin(int n) override;

    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    HRESULT FilterStop() override;
    HRESULT DvdStop() override;

    // IDvdControl2
    STDMETHODIMP PlayTitle(ULONG ulTitle, DWORD dwFlags, IDvdCmd **ppCmd) override;
    STDMETHODIMP PlayChapterInTitle(ULONG ulTitle, ULONG ulChapter, DWORD dwFlags, IDvdCmd **ppCmd) override;
    STDMETHODIMP PlayAtTimeInTitle(ULONG ulTitle, DVD_HMSF_TIMECODE *pStartTime, DWORD dwFlags, IDvdCmd **ppCmd) override;
    STDMETHODIMP ReturnFromSubmenu(DWORD dwFlags, IDvdCmd **ppCmd) override { return E_NOTIMPL; }
    STDMETHODIMP PlayAtTime(DVD_HMSF_TIMECODE *pTime, DWORD dwFlags, IDvdCmd **ppCmd) override;
    STDMETHODIMP PlayChapter(ULONG ulChapter, DWORD dwFlags, IDvdCmd **ppCmd) override;
    STDMETHODIMP PlayPrevChapter(DWORD dwFlags, IDvdCmd **ppCmd) override { return E_NOTIMPL; }
    STDMETHODIMP ReplayChapter(DWORD dwFlags, IDvdCmd **ppCmd) override { return E_NOTIMPL; }
    STDMETHODIMP PlayNextChapter(DWORD dwFlags, IDvdCmd **ppCmd) override { return E_NOTIMPL; }
    STDMETHODIMP PlayForwards(double dSpeed, DWORD dwFlags, IDvdCmd **ppCmd) override { return E_NOTIMPL; }
    STDMETHODIMP PlayBackwards(double dSpeed, DWORD dwFlags, IDvdCmd **ppCmd) override { return E_NOTIMPL; }
    STDMETHODIMP ShowMenu(DVD_MENU_ID MenuID, DWORD dwFlags, IDvdCmd **ppCmd) override { return VFW_E_DVD_INVALIDDOMAIN; }
    STDMETHODIMP Resume(DWORD dwFlags, IDvdCmd **ppCmd) override { return E_NOTIMPL; }
    STDMETHODIMP SelectRelativeButton(DVD_RELATIVE_BUTTON buttonDir) override { return VFW_E_DVD_INVALIDDOMAIN; }
    STDMETHODIMP ActivateButton(void) override { return VFW_E_DVD_INVALIDDOMAIN; }
    STDMETHODIMP SelectButton(ULONG ulButton) override { return VFW_E_DVD_INVALIDDOMAIN; }
    STDMETHODIMP SelectAndActivateButton(ULONG ulButton) override { return VFW_E_DVD_INVALIDDOMAIN; }
    STDMETHODIMP StillOff(void) override { return S_OK; }
    STDMETHODIMP Pause(BOOL bState) override { return E_NOTIMPL; }
    STDMETHODIMP SelectAudioStream(ULONG ulAudio, DWORD dwFlags, IDvdCmd **ppCmd) override;
    STDMETHODIMP SelectSubpictureStream(ULONG ulSubPicture, DWORD dwFlags, IDvdCmd **ppCmd) override;
    STDMETHODIMP SetSubpictureState(BOOL bState, DWORD dwFlags, IDvdCmd **ppCmd) override;
    STDMETHODIMP SelectAngle(ULONG ulAngle, DWORD dwFlags, IDvdCmd **ppCmd) override { return E_NOTIMPL; }
    STDMETHODIMP SelectParentalLevel(ULONG ulParentalLevel) override { return E_NOTIMPL; }
    STDMETHODIMP SelectParentalCountry(BYTE bCountry[2]) override { return E_NOTIMPL; }
    STDMETHODIMP SelectKaraokeAudioPresentationMode(ULONG ulMode) override { return E_NOTIMPL; }
    STDMETHODIMP SelectVideoModePreference(ULONG ulPreferredDisplayMode) override { return E_NOTIMPL; }
    STDMETHODIMP SetDVDDirectory(LPCWSTR pszwPath) override;
    STDMETHODIMP ActivateAtPosition(POINT point) override { return VFW_E_DVD_INVALIDDOMAIN; }
    STDMETHODIMP SelectAtPosition(POINT point) override { return VFW_E_DVD_INVALIDDOMAIN; }
    STDMETHODIMP PlayChaptersAutoStop(ULONG ulTitle, ULONG ulChapter, ULONG ulChaptersToPlay, DWORD dwFlags, IDvdCmd **ppCmd) override { return E_NOTIMPL; }
    STDMETHODIMP AcceptParentalLevelChange(BOOL bAccept) override { return S_OK; }
    STDMETHODIMP SetOption(DVD_OPTION_FLAG flag, BOOL fState) override;
    STDMETHODIMP SetState(IDvdState *pState, DWORD dwFlags, IDvdCmd **ppCmd) override { return E_NOTIMPL; }
    STDMETHODIMP PlayPeriodInTitleAutoStop(ULONG ulTitle, DVD_HMSF_TIMECODE *pStartTime, DVD_HMSF_TIMECODE *pEndTime, DWORD dwFlags, IDvdCmd **ppCmd) override { return E_NOTIMPL; }
    STDMETHODIMP SetGPRM(ULONG ulIndex, WORD wValue, DWORD dwFlags, IDvdCmd **ppCmd) override { return E_NOTIMPL; }
    STDMETHODIMP SelectDefaultMenuLanguage(LCID Language) override;
    STDMETHODIMP SelectDefaultAudioLanguage(LCID Language, DVD_AUDIO_LANG_EXT audioExtension) override { return S_OK; }
    STDMETHODIMP SelectDefaultSubpictureLanguage(LCID Language, DVD_SUBPICTURE_LANG_EXT subpictureExtension) override { return S_OK; }

    // IDvdInfo2
    STDMETHODIMP GetCurrentDomain(DVD_DOMAIN *pDomain) override;
    STDMETHODIMP GetCurrentLocation(DVD_PLAYBACK_LOCATION2 *pLocation) override;
    STDMETHODIMP GetTotalTitleTime(DVD_HMSF_TIMECODE *pTotalTime, ULONG *ulTimeCodeFlags) override;
    STDMETHODIMP GetCurrentButton(ULONG *pulButtonsAvailable, ULONG *pulCurrentButton) override { return VFW_E_DVD_INVALIDDOMAIN; }
    STDMETHODIMP GetCurrentAngle(ULONG *pulAnglesAvailable, ULONG *pulCurrentAngle) override { return E_NOTIMPL; }
    STDMETHODIMP GetCurrentAudio(ULONG *pulStreamsAvailable, ULONG *pulCurrentStream) override;
    STDMETHODIMP GetCurrentSubpicture(ULONG *pulStreamsAvailable, ULONG *pulCurrentStream, BOOL *pbIsDisabled) override;
    STDMETHODIMP GetCurrentUOPS(ULONG *pulUOPs) override { return E_NOTIMPL; }
    STDMETHODIMP GetAllSPRMs(SPRMARRAY *pRegisterArray) override { return E_NOTIMPL; }
    STDMETHODIMP GetAllGPRMs(GPRMARRAY *pRegisterArray) override { return E_NOTIMPL; }
    STDMETHODIMP GetAudioLanguage(ULONG ulStream, LCID *pLanguage) override;
    STDMETHODIMP GetSubpictureLanguage(ULONG ulStream, LCID *pLanguage) override;
    STDMETHODIMP GetTitleAttributes(ULONG ulTitle, DVD_MenuAttributes *pMenu, DVD_TitleAttributes *pTitle) override;
    STDMETHODIMP GetVMGAttributes(DVD_MenuAttributes *pATR) override { return E_NOTIMPL; }
    STDMETHODIMP GetCurrentVideoAttributes(DVD_VideoAttributes *pATR) override { return E_NOTIMPL; }
    STDMETHODIMP GetAudioAttributes(ULONG ulStream, DVD_AudioAttributes *pATR) override { return E_NOTIMPL; }
    STDMETHODIMP GetKaraokeAttributes(ULONG ulStream, DVD_KaraokeAttributes *pAttributes) override { return E_NOTIMPL; }
    STDMETHODIMP GetSubpictureAttributes(ULONG ulStream, DVD_SubpictureAttributes *pATR) override { return E_NOTIMPL; }
    STDMETHODIMP GetDVDVolumeInfo(ULONG *pulNumOfVolumes, ULONG *pulVolume, DVD_DISC_SIDE *pSide, ULONG *pulNumOfTitles) override;
    STDMETHODIMP GetDVDTextNumberOfLanguages(ULONG *pulNumOfLangs) override { return E_NOTIMPL; }
    STDMETHODIMP GetDVDTextLanguageInfo(ULONG ulLangIndex, ULONG *pulNumOfStrings, LCID *pLangCode, DVD_TextCharSet *pbCharacterSet) override { return E_NOTIMPL; }
    STDMETHODIMP GetDVDTextStringAsNative(ULONG ulLangIndex, ULONG ulStringIndex, BYTE *pbBuffer, ULONG ulMaxBufferSize, ULONG *pulActualSize, DVD_TextStringType *pType) override { return E_NOTIMPL; }
    STDMETHODIMP GetDVDTextStringAsUnicode(ULONG ulLangIndex, ULONG ulStringIndex, WCHAR *pchwBuffer, ULONG ulMaxBufferSize, ULONG *pulActualSize, DVD_TextStringType *pType) override { return E_NOTIMPL; }
    STDMETHODIMP GetPlayerParentalLevel(ULONG *pulParentalLevel, BYTE pbCountryCode[2]) override { return E_NOTIMPL; }
    STDMETHODIMP GetNumberOfChapters(ULONG ulTitle, ULONG *pulNumOfChapters) override;
    STDMETHODIMP GetTitleParentalLevels(ULONG ulTitle, ULONG *pulParentalLevels) override { return E_NOTIMPL; }
    STDMETHODIMP GetDVDDirectory(LPWSTR pszwPath, ULONG ulMaxSize, ULONG *pulActualSize) override;
    STDMETHODIMP IsAudioStreamEnabled(ULONG ulStreamNum, BOOL *pbEnabled) override;
    STDMETHODIMP GetDiscID(LPCWSTR pszwPath, ULONGLONG *pullDiscID) override;
    STDMETHODIMP GetState(IDvdState **pStateData) override { return E_NOTIMPL; }
    STDMETHODIMP GetMenuLanguages(LCID *pLanguages, ULONG ulMaxLanguages, ULONG *pulActualLanguages) override { return E_NOTIMPL; }
    STDMETHODIMP GetButtonAtPosition(POINT point, ULONG *pulButtonIndex) override { return VFW_E_DVD_INVALIDDOMAIN; }
    STDMETHODIMP GetCmdFromEvent(LONG_PTR lParam1, IDvdCmd **pCmdObj) override { return E_NOTIMPL; }
    STDMETHODIMP GetDefaultMenuLanguage(LCID *pLanguage) override;
    STDMETHODIMP GetDefaultAudioLanguage(LCID *pLanguage, DVD_AUDIO_LANG_EXT *pAudioExtension) override { return E_NOTIMPL; }
    STDMETHODIMP GetDefaultSubpictureLanguage(LCID *pLanguage, DVD_SUBPICTURE_LANG_EXT *pSubpictureExtension) override { return E_NOTIMPL; }
    STDMETHODIMP GetDecoderCaps(DVD_DECODER_CAPS *pCaps) override { return E_NOTIMPL; }
    STDMETHODIMP GetButtonRect(ULONG ulButton, RECT *pRect) override { return VFW_E_DVD_INVALIDDOMAIN; }
    STDMETHODIMP IsSubpictureStreamEnabled(ULONG ulStreamNum, BOOL *pbEnabled) override;

private:
    // What the streaming thread is asked to play: a title from a chapter or a title time.
    struct PlayRequest {
        ULONG title = 0;
        ULONG chapter = 0;         // 0: from `time`
        REFERENCE_TIME time = 0;   // title time, 100 ns
    };

    const KvDvdTitle *Title(ULONG title) const;
    // Answers from the title playing, under the state lock; outside the title domain
    // VFW_E_DVD_INVALIDDOMAIN.
    template <class Answer>
    HRESULT WithPlayingTitle(Answer answer)
    {
        CAutoLock state(&m_stateLock);
        const KvDvdTitle *title = m_domain == DVD_DOMAIN_Title ? Title(m_title) : nullptr;
        return title ? answer(title) : VFW_E_DVD_INVALIDDOMAIN;
    }
    // The frame rate of the title's time codes and the flag saying it.
    static ULONG TimecodeFps(const KvDvdTitle &t) { return t.framesPerSecond == 30 ? 30 : 25; }
    static ULONG TimecodeFlags(const KvDvdTitle &t) { return t.framesPerSecond == 30 ? DVD_TC_FLAG_30fps : DVD_TC_FLAG_25fps; }
    void SetPinTypes();
    // With m_stateLock held: enters the title domain and the title, raising their events.
    void EnterTitle(ULONG title);
    // Hands a new request to the streaming thread, flushing what is on its way downstream.
    void Jump(const PlayRequest &request);
    void Raise(long code, LONG_PTR param1, LONG_PTR param2 = 0);

    // Streaming (DvdNavStream.cpp).
    HRESULT StartStreaming();
    void StopStreaming();
    static DWORD WINAPI StreamThread(LPVOID param);
    void StreamLoop();
    // Plays a request until the title ends, another request comes or the thread is told to
    // leave.
    void PlayPiece(const PlayRequest &request, LONG generation);
    // False when a newer request or the end of streaming interrupts the wait.
    bool WaitUntil(ULONGLONG dueMs, LONG generation);
    bool Interrupted(LONG generation) const;
    // Ends a flush a jump began, then starts a new segment downstream.
    void EndJumpFlush();
    // The pin of a packet when it belongs to the chosen streams, else null.
    CDvdNavPin *RouteOf(const kv::DvdPacket &packet, const KvDvdTitle &title);

    CCritSec m_filterLock;
    CCritSec m_flushLock;    // a flush begun by a jump and ended by the streaming thread
    bool m_flushing = false;
    CCritSec m_stateLock;  // everything below
    std::unique_ptr<CDvdNavPin> m_pVideo, m_pAudio, m_pSubpicture;
    std::wstring m_folder;
    std::unique_ptr<KvDvdLayout> m_pLayout;
    BOOL m_timeEvents = FALSE;
    LCID m_menuLanguage = 0;
    DVD_DOMAIN m_domain = DVD_DOMAIN_Stop;
    ULONG m_title = 0;
    ULONG m_chapter = 0;
    REFERENCE_TIME m_titleTime = 0;
    ULONG m_audioStream = 0;
    ULONG m_subpictureStream = 0;
    BOOL m_subpictureOn = FALSE;
    PlayRequest m_request;
    volatile LONG m_generation = 0;  // of m_request; 0 before the first
    volatile LONG m_leave = 0;
    HANDLE m_hWake = nullptr;        // auto-reset: a request, the run state or leave changed
    HANDLE m_hThread = nullptr;
};

#pragma GCC diagnostic pop
