// A scripted DVD navigator for tests: a filter registered in the test's apartment under the
// platform's DVD Navigator class id, that answers IDvdControl2 and IDvdInfo2 from a disc
// description, records every control call and raises the EC_DVD_* events a real navigator
// raises when it starts a title or chapter. Tests raise the other events (errors, ejected
// disc, domain changes, time) themselves. It has no pins unless the script gives it some.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <string>
#include <utility>
#include <vector>

#include "app/engine/model/TimeCode.h"
#include "platform/dshow/dshow_base.h"

namespace kvtest {

struct ScriptedTitle {
    HmsfTime length = {0, 1, 0, 0};
    ULONG timecodeFlags = 1;  // DVD_TC_FLAG_25fps
    ULONG chapters = 1;
    std::vector<LCID> audio;
    std::vector<std::pair<DVD_SUBPICTURE_TYPE, LCID>> subpictures;
    ULONG frameRate = 50;
    ULONG width = 720;
    ULONG height = 576;
    // The answer to PlayTitle of this title; a failure plays nothing.
    HRESULT playResult = S_OK;
    // Raised instead of the chapter start when this title is played (0: none).
    long eventOnPlay = 0;
};

struct ScriptedDisc {
    std::vector<ScriptedTitle> titles;
    HRESULT directoryResult = S_OK;
    HRESULT playAtTimeResult = S_OK;
    // The title time GetCurrentLocation reports.
    HmsfTime location = {0, 0, 0, 0};
    // Every control call, as "PlayTitle 2 5" and the like.
    std::vector<std::string> calls;
    std::wstring directory;
    // The titles come from the folder given to SetDVDDirectory, read by libdvdread (through
    // the kvdvdread bridge): the navigator then plays that disc's layout.
    bool readFolder = false;
};

// IDvdControl2::Stop has the signature of IMediaFilter::Stop; this gives it its own name.
class CDvdControlStop : public IDvdControl2 {
public:
    STDMETHODIMP Stop() final { return DvdStop(); }
    virtual HRESULT DvdStop() = 0;
};

// The calls this test navigator does not answer keep their parameter names.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

class CScriptedNavigator : public CBaseFilter, public CDvdControlStop, public IDvdInfo2 {
public:
    explicit CScriptedNavigator(ScriptedDisc* disc);
    ~CScriptedNavigator() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }
    // Started from a stopped graph, playback begins outside any domain.
    STDMETHODIMP Pause() override;

    // Raises an event as the navigator would.
    void Raise(long code, LONG_PTR param1 = 0, LONG_PTR param2 = 0);
    // EC_DVD_CURRENT_HMSF_TIME with the timecode packed as the navigator packs it.
    void RaiseTime(const HmsfTime& time, ULONG flags = 1);

    HRESULT DvdStop() override;
    // IDvdControl2
    STDMETHODIMP PlayTitle(ULONG ulTitle,DWORD dwFlags,IDvdCmd **ppCmd) override;
    STDMETHODIMP PlayChapterInTitle(ULONG ulTitle,ULONG ulChapter,DWORD dwFlags,IDvdCmd **ppCmd) override;
    STDMETHODIMP PlayAtTimeInTitle(ULONG ulTitle,DVD_HMSF_TIMECODE *pStartTime,DWORD dwFlags,IDvdCmd **ppCmd) override { return E_NOTIMPL; }
    STDMETHODIMP ReturnFromSubmenu(DWORD dwFlags,IDvdCmd **ppCmd) override { return E_NOTIMPL; }
    STDMETHODIMP PlayAtTime(DVD_HMSF_TIMECODE *pTime,DWORD dwFlags,IDvdCmd **ppCmd) override;
    STDMETHODIMP PlayChapter(ULONG ulChapter,DWORD dwFlags,IDvdCmd **ppCmd) override { return E_NOTIMPL; }
    STDMETHODIMP PlayPrevChapter(DWORD dwFlags,IDvdCmd **ppCmd) override { return E_NOTIMPL; }
    STDMETHODIMP ReplayChapter(DWORD dwFlags,IDvdCmd **ppCmd) override { return E_NOTIMPL; }
    STDMETHODIMP PlayNextChapter(DWORD dwFlags,IDvdCmd **ppCmd) override { return E_NOTIMPL; }
    STDMETHODIMP PlayForwards(double dSpeed,DWORD dwFlags,IDvdCmd **ppCmd) override { return E_NOTIMPL; }
    STDMETHODIMP PlayBackwards(double dSpeed,DWORD dwFlags,IDvdCmd **ppCmd) override { return E_NOTIMPL; }
    STDMETHODIMP ShowMenu(DVD_MENU_ID MenuID,DWORD dwFlags,IDvdCmd **ppCmd) override { return E_NOTIMPL; }
    STDMETHODIMP Resume(DWORD dwFlags,IDvdCmd **ppCmd) override { return E_NOTIMPL; }
    STDMETHODIMP SelectRelativeButton(DVD_RELATIVE_BUTTON buttonDir) override { return E_NOTIMPL; }
    STDMETHODIMP ActivateButton(void) override;
    STDMETHODIMP SelectButton(ULONG ulButton) override { return E_NOTIMPL; }
    STDMETHODIMP SelectAndActivateButton(ULONG ulButton) override { return E_NOTIMPL; }
    STDMETHODIMP StillOff(void) override;
    STDMETHODIMP Pause(BOOL bState) override { return E_NOTIMPL; }
    STDMETHODIMP SelectAudioStream(ULONG ulAudio,DWORD dwFlags,IDvdCmd **ppCmd) override;
    STDMETHODIMP SelectSubpictureStream(ULONG ulSubPicture,DWORD dwFlags,IDvdCmd **ppCmd) override;
    STDMETHODIMP SetSubpictureState(BOOL bState,DWORD dwFlags,IDvdCmd **ppCmd) override;
    STDMETHODIMP SelectAngle(ULONG ulAngle,DWORD dwFlags,IDvdCmd **ppCmd) override { return E_NOTIMPL; }
    STDMETHODIMP SelectParentalLevel(ULONG ulParentalLevel) override { return E_NOTIMPL; }
    STDMETHODIMP SelectParentalCountry(BYTE bCountry[2]) override { return E_NOTIMPL; }
    STDMETHODIMP SelectKaraokeAudioPresentationMode(ULONG ulMode) override { return E_NOTIMPL; }
    STDMETHODIMP SelectVideoModePreference(ULONG ulPreferredDisplayMode) override { return E_NOTIMPL; }
    STDMETHODIMP SetDVDDirectory(LPCWSTR pszwPath) override;
    STDMETHODIMP ActivateAtPosition(POINT point) override { return E_NOTIMPL; }
    STDMETHODIMP SelectAtPosition(POINT point) override { return E_NOTIMPL; }
    STDMETHODIMP PlayChaptersAutoStop(ULONG ulTitle,ULONG ulChapter,ULONG ulChaptersToPlay,DWORD dwFlags,IDvdCmd **ppCmd) override { return E_NOTIMPL; }
    STDMETHODIMP AcceptParentalLevelChange(BOOL bAccept) override;
    STDMETHODIMP SetOption(DVD_OPTION_FLAG flag,BOOL fState) override;
    STDMETHODIMP SetState(IDvdState *pState,DWORD dwFlags,IDvdCmd **ppCmd) override { return E_NOTIMPL; }
    STDMETHODIMP PlayPeriodInTitleAutoStop(ULONG ulTitle,DVD_HMSF_TIMECODE *pStartTime,DVD_HMSF_TIMECODE *pEndTime,DWORD dwFlags,IDvdCmd **ppCmd) override { return E_NOTIMPL; }
    STDMETHODIMP SetGPRM(ULONG ulIndex,WORD wValue,DWORD dwFlags,IDvdCmd **ppCmd) override { return E_NOTIMPL; }
    STDMETHODIMP SelectDefaultMenuLanguage(LCID Language) override;
    STDMETHODIMP SelectDefaultAudioLanguage(LCID Language,DVD_AUDIO_LANG_EXT audioExtension) override { return E_NOTIMPL; }
    STDMETHODIMP SelectDefaultSubpictureLanguage(LCID Language,DVD_SUBPICTURE_LANG_EXT subpictureExtension) override { return E_NOTIMPL; }
    // IDvdInfo2
    STDMETHODIMP GetCurrentDomain(DVD_DOMAIN *pDomain) override;
    STDMETHODIMP GetCurrentLocation(DVD_PLAYBACK_LOCATION2 *pLocation) override;
    STDMETHODIMP GetTotalTitleTime(DVD_HMSF_TIMECODE *pTotalTime,ULONG *ulTimeCodeFlags) override;
    STDMETHODIMP GetCurrentButton(ULONG *pulButtonsAvailable,ULONG *pulCurrentButton) override { return E_NOTIMPL; }
    STDMETHODIMP GetCurrentAngle(ULONG *pulAnglesAvailable,ULONG *pulCurrentAngle) override { return E_NOTIMPL; }
    STDMETHODIMP GetCurrentAudio(ULONG *pulStreamsAvailable,ULONG *pulCurrentStream) override { return E_NOTIMPL; }
    STDMETHODIMP GetCurrentSubpicture(ULONG *pulStreamsAvailable,ULONG *pulCurrentStream,BOOL *pbIsDisabled) override { return E_NOTIMPL; }
    STDMETHODIMP GetCurrentUOPS(ULONG *pulUOPs) override { return E_NOTIMPL; }
    STDMETHODIMP GetAllSPRMs(SPRMARRAY *pRegisterArray) override { return E_NOTIMPL; }
    STDMETHODIMP GetAllGPRMs(GPRMARRAY *pRegisterArray) override { return E_NOTIMPL; }
    STDMETHODIMP GetAudioLanguage(ULONG ulStream,LCID *pLanguage) override { return E_NOTIMPL; }
    STDMETHODIMP GetSubpictureLanguage(ULONG ulStream,LCID *pLanguage) override { return E_NOTIMPL; }
    STDMETHODIMP GetTitleAttributes(ULONG ulTitle,DVD_MenuAttributes *pMenu,DVD_TitleAttributes *pTitle) override;
    STDMETHODIMP GetVMGAttributes(DVD_MenuAttributes *pATR) override { return E_NOTIMPL; }
    STDMETHODIMP GetCurrentVideoAttributes(DVD_VideoAttributes *pATR) override { return E_NOTIMPL; }
    STDMETHODIMP GetAudioAttributes(ULONG ulStream,DVD_AudioAttributes *pATR) override { return E_NOTIMPL; }
    STDMETHODIMP GetKaraokeAttributes(ULONG ulStream,DVD_KaraokeAttributes *pAttributes) override { return E_NOTIMPL; }
    STDMETHODIMP GetSubpictureAttributes(ULONG ulStream,DVD_SubpictureAttributes *pATR) override { return E_NOTIMPL; }
    STDMETHODIMP GetDVDVolumeInfo(ULONG *pulNumOfVolumes,ULONG *pulVolume,DVD_DISC_SIDE *pSide,ULONG *pulNumOfTitles) override;
    STDMETHODIMP GetDVDTextNumberOfLanguages(ULONG *pulNumOfLangs) override { return E_NOTIMPL; }
    STDMETHODIMP GetDVDTextLanguageInfo(ULONG ulLangIndex,ULONG *pulNumOfStrings,LCID *pLangCode,DVD_TextCharSet *pbCharacterSet) override { return E_NOTIMPL; }
    STDMETHODIMP GetDVDTextStringAsNative(ULONG ulLangIndex,ULONG ulStringIndex,BYTE *pbBuffer,ULONG ulMaxBufferSize,ULONG *pulActualSize,DVD_TextStringType *pType) override { return E_NOTIMPL; }
    STDMETHODIMP GetDVDTextStringAsUnicode(ULONG ulLangIndex,ULONG ulStringIndex,WCHAR *pchwBuffer,ULONG ulMaxBufferSize,ULONG *pulActualSize,DVD_TextStringType *pType) override { return E_NOTIMPL; }
    STDMETHODIMP GetPlayerParentalLevel(ULONG *pulParentalLevel,BYTE pbCountryCode[2]) override { return E_NOTIMPL; }
    STDMETHODIMP GetNumberOfChapters(ULONG ulTitle,ULONG *pulNumOfChapters) override;
    STDMETHODIMP GetTitleParentalLevels(ULONG ulTitle,ULONG *pulParentalLevels) override { return E_NOTIMPL; }
    STDMETHODIMP GetDVDDirectory(LPWSTR pszwPath,ULONG ulMaxSize,ULONG *pulActualSize) override;
    STDMETHODIMP IsAudioStreamEnabled(ULONG ulStreamNum,BOOL *pbEnabled) override { return E_NOTIMPL; }
    STDMETHODIMP GetDiscID(LPCWSTR pszwPath,ULONGLONG *pullDiscID) override;
    STDMETHODIMP GetState(IDvdState **pStateData) override { return E_NOTIMPL; }
    STDMETHODIMP GetMenuLanguages(LCID *pLanguages,ULONG ulMaxLanguages,ULONG *pulActualLanguages) override { return E_NOTIMPL; }
    STDMETHODIMP GetButtonAtPosition(POINT point,ULONG *pulButtonIndex) override { return E_NOTIMPL; }
    STDMETHODIMP GetCmdFromEvent(LONG_PTR lParam1,IDvdCmd **pCmdObj) override { return E_NOTIMPL; }
    STDMETHODIMP GetDefaultMenuLanguage(LCID *pLanguage) override { return E_NOTIMPL; }
    STDMETHODIMP GetDefaultAudioLanguage(LCID *pLanguage,DVD_AUDIO_LANG_EXT *pAudioExtension) override { return E_NOTIMPL; }
    STDMETHODIMP GetDefaultSubpictureLanguage(LCID *pLanguage,DVD_SUBPICTURE_LANG_EXT *pSubpictureExtension) override { return E_NOTIMPL; }
    STDMETHODIMP GetDecoderCaps(DVD_DECODER_CAPS *pCaps) override { return E_NOTIMPL; }
    STDMETHODIMP GetButtonRect(ULONG ulButton,RECT *pRect) override { return E_NOTIMPL; }
    STDMETHODIMP IsSubpictureStreamEnabled(ULONG ulStreamNum,BOOL *pbEnabled) override { return E_NOTIMPL; }

private:
    void Record(const char* format, ...);
    const ScriptedTitle* Title(ULONG title) const;

    CCritSec m_lock;
    ScriptedDisc* m_pDisc;  // the test's, outlives the filter
    DVD_DOMAIN m_domain = DVD_DOMAIN_Stop;
    ULONG m_title = 0;
};

#pragma GCC diagnostic pop

// The titles of a folder's layout as the navigator plays them; false when the folder holds
// no DVD-Video disc.
bool ReadFolderTitles(const wchar_t* folder, std::vector<ScriptedTitle>& titles);

// Registers a factory for the scripted navigator under CLSID_DVDNavigator in the calling
// apartment for the object's lifetime; every navigator it makes plays the same disc.
class CScriptedNavigatorRegistration {
public:
    explicit CScriptedNavigatorRegistration(ScriptedDisc* disc);
    ~CScriptedNavigatorRegistration();
    bool Ok() const { return SUCCEEDED(m_hr); }
    // The navigator made last (a reference held here), or null.
    CScriptedNavigator* Last() const { return m_pLast; }

private:
    class CFactory;
    HRESULT m_hr;
    DWORD m_cookie = 0;
    CFactory* m_pFactory = nullptr;
    CScriptedNavigator* m_pLast = nullptr;
};

}  // namespace kvtest
