// What the DVD analyser and the DVD manager share of the navigator: adding it to the graph
// with its folder and options, and answering its prompts (menus, stills, parental level).
#pragma once

#include <windows.h>
#include <dshow.h>

#include "base/ComRef.h"
#include "app/engine/graph/DSGraphBase.h"
#include "app/engine/model/TimeCode.h"

// The navigator's interfaces, held beside the graph by the graphs built around it (the DVD
// analysis and the DVD manager); released once their graph is destroyed.
struct DvdNavigatorLink {
    CComRef<IDvdControl2> m_pDvdControl;
    CComRef<IDvdInfo2> m_pDvdInfo;

    void ReleaseNavigator()
    {
        m_pDvdControl.Release();
        m_pDvdInfo.Release();
    }
};

// Creates the navigator and adds it to the graph as "DVDNavigator"; when it answers
// IDvdControl2, gives it the folder (a failure is logged under `where` and returned), keeps
// the interface in the link's m_pDvdControl and sets its options: no reset on stop, timecode
// events, the user's menu language. m_pDvdInfo takes IDvdInfo2 when answered.
[[nodiscard]] HRESULT AddDvdNavigator(CDSGraphBase& graph, DvdNavigatorLink& link, const char* where, const char* dvdPath,
                                      CComRef<IBaseFilter>& dsDVD);

// Answers a button change in a menu (activate), a still (activate a still without buttons,
// end any other) and a parental-level question (accept). False for every other event.
bool AnswerNavigatorPrompt(IDvdControl2* control, long eventCode, LONG_PTR param1, DWORD domain);

// DVD timecode conversions on the platform's record.
inline REFERENCE_TIME HmsfToRefTime(const DVD_HMSF_TIMECODE& timecode, double frameRate)
{
    const HmsfTime t = {timecode.bHours, timecode.bMinutes, timecode.bSeconds, timecode.bFrames};
    return HmsfToRefTime(t, frameRate);
}

// RefTimeToHmsf gives the portable record; this turns it into the platform's.
inline DVD_HMSF_TIMECODE ToDvdTimecode(const HmsfTime& t)
{
    DVD_HMSF_TIMECODE timecode = {t.bHours, t.bMinutes, t.bSeconds, t.bFrames};
    return timecode;
}
