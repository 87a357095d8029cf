// The manager of a DVD task: a graph around the DVD navigator with the own filters "Vistrel"
// and "Sonquill" behind its decoders, completed like a file conversion. The navigator plays
// the disc; the manager steers it to the chosen title and chapter, switches the own filters
// on with the task's range when that chapter begins, and ends the conversion when playback
// leaves it (DvdPlayback.cpp).
//
// The driver's order: copy the task's CnvParams and CnvMediaInfo in, set the handler and
// preview window, PrepareTask (the title choice when there is none yet, the DVD choices and
// the chosen title's description copied in, PrepareDVDConvert), Run; then every graph event
// other than EC_COMPLETE, EC_USERABORT and EC_ERRORABORT goes to OnDvdEvent.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "app/engine/conversion/CnvManagerBase.h"
#include "app/engine/dvd/DvdNavigatorSetup.h"

class CDvdCnvManager : public CCnvManagerBase, public DvdNavigatorLink {
public:
    CDvdCnvManager();
    ~CDvdCnvManager() override;

    [[nodiscard]] HRESULT PrepareDVDConvert(const char* dvdPath, const char* dstFile);
    [[nodiscard]] HRESULT PrepareDVDPreview(const char* dvdPath);
    [[nodiscard]] HRESULT PrepareDVDGraph(const char* dvdPath);
    [[nodiscard]] HRESULT CreateLeftDVDGraph(bool preview);

    // Starts the graph (delivery off for a conversion) and steers the navigator; a graph
    // that does not run fails here.
    [[nodiscard]] HRESULT Run() override;
    [[nodiscard]] HRESULT PlaySelectedTitle();
    void OnDvdEvent(long eventCode, LONG_PTR param1, LONG_PTR param2) override;
    void ReadTitleInfo();
    // Range first, then delivery, so no sample passes before the range is known.
    void ApplyFilterSettings(bool enable);
    [[nodiscard]] HRESULT PrepareTask(CCnvTask& task, ICnvPrepareHost& host) override;
    [[nodiscard]] HRESULT PrepareTaskPreview(CCnvTask& task, ICnvPrepareHost& host) override;
    bool GetTitleNumbers(LONG& title, LONG& count) const override;

    // A navigator jump; true without a navigator.
    bool Seek(REFERENCE_TIME position) override;
    REFERENCE_TIME GetCurrentPosition() override { return m_curTime; }
    REFERENCE_TIME GetDuration() override { return m_titleDuration; }
    // Ends the own filters' delivery (the user's stop, see the base), stops the navigator,
    // then the graph.
    void Stop(bool notify) override;
    std::string& GetProgressText(std::string& text) override;
    // The graph goes, then the navigator's interfaces.
    void DestroyGraph() override;

    LCID m_dvdAudio = 0;
    LCID m_dvdSubpicture = 0;
    LONG m_dvdTitle = 1;
    LONG m_dvdChapter = 0;
    DVD_MenuAttributes m_menuAttr;
    DVD_TitleAttributes m_titleAttr;
    BOOL m_bPreview = FALSE;
    BOOL m_bSeekFailed = FALSE;
    DWORD m_curDomain = 0;
    DWORD m_curTitle = 0;
    DWORD m_curChapter = 0;
    BYTE m_bStarted = 0;
    REFERENCE_TIME m_curTime = 0;
    REFERENCE_TIME m_titleDuration = 0;
    // The disc's title count as the navigator reports it once the graph is built; the
    // progress row shows it beside the title number.
    LONG m_dvdTitleCount = 0;

private:
    // Both preparations: a fresh graph, its source half and the rest.
    [[nodiscard]] HRESULT PrepareDVD(const char* where, const char* dvdPath, bool preview);
    // The chosen piece has begun: streams, jump to the start, delivery.
    void StartChosenPiece();
    // Ends the conversion of the chosen piece when playback leaves it: judged like the end of
    // a file's graph (EC_USERABORT, or EC_ERRORABORT when nothing was delivered), so the file
    // is kept, as at the user's Stop(true).
    void StopFinished();
    // Ends a conversion that the disc cut short as failed: the handler gets EC_ERRORABORT
    // with hr, so a truncated file is not reported like a finished one.
    void StopFailed(HRESULT hr);
    // The frame rate of the chosen title's timecodes.
    double TitleFrameRate(ULONG timecodeFlags) const;

    // The task's start as the shell gave it; each Run starts from it again.
    uint32_t m_taskStartTime = 0;
    bool m_bTaskStartKept = false;
};

// The codes a conversion fails with when the navigator reports an error or an ejected disc.
constexpr HRESULT kDvdPlaybackError = HRESULT_FROM_WIN32(ERROR_READ_FAULT);
constexpr HRESULT kDvdDiscEjected = HRESULT_FROM_WIN32(ERROR_NOT_READY);
