// The DVD analysis: plays the disc in a graph around the DVD navigator, one title after the
// other, and learns each title's attributes, chapters and length when its first chapter
// starts; ends with the titles page. Runs on the task's parse thread, which it blocks until
// the analysis is over.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <vector>

#include "app/engine/graph/DSGraphBase.h"
#include "app/engine/dvd/DvdDiscInfo.h"
#include "app/engine/dvd/DvdNavigatorSetup.h"
#include "app/engine/dvd/DvdTitlesPage.h"
#include "app/engine/graph/GraphEventHandler.h"

class CDVDParser : public CDSGraphBase, public CDSGraphEventHandler, public DvdNavigatorLink {
public:
    // The longest an analysis waits for the events that end it, by default.
    static constexpr DWORD kDefaultWaitLimitMs = 120000;

    explicit CDVDParser(DvdDiscInfo* discInfo);
    ~CDVDParser() override;

    // S_OK when the analysis ran to its end, else the failing step's code; kNoDvdTitles when
    // it ended without a single title, which the titles dialog could not offer.
    [[nodiscard]] HRESULT ParseDVD(const char* dvdPath);
    void OnGraphEvent(long eventCode, LONG_PTR param1, LONG_PTR param2) override;
    // The graph goes, then the navigator's interfaces.
    void DestroyGraph() override;

    [[nodiscard]] HRESULT PlayNextUnparsedTitle();
    // PlayNextUnparsedTitle from an event: its failure is logged, not returned.
    void SteerToNextTitle();
    void ReadDiscInfo();
    void ParseCurrentTitle();
    void FinishParse();
    void BuildTitlesPage(std::string& page);

    // The records of the page for these titles.
    static std::vector<DvdPageTitle> PageTitles(const std::vector<DvdTitleInfo>& titles);

    DWORD m_curDomain = 0;
    DWORD m_curTitle = 0;
    DWORD m_curChapter = 0;
    BYTE m_bBusy = 0;
    DvdDiscInfo* m_pDiscInfo;  // not owned
    // The bound of ParseDVD's wait; reaching it ends the analysis as a DVD error does.
    DWORD m_waitLimitMs = kDefaultWaitLimitMs;

private:
    // Takes the graph's queued events and hands each to OnGraphEvent.
    void TakeEvents();
};

// The result of an analysis that ended without a single title.
constexpr HRESULT kNoDvdTitles = VFW_E_DVD_INVALID_DISC;
