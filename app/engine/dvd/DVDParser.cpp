/*
 * Learns a DVD's titles, their lengths, chapters and streams by playing the disc through a graph
 * that ends in null renderers. ParseDVD builds and runs that graph, then waits on its event handle
 * while TakeEvents passes the navigator's events to OnGraphEvent. These events record the current
 * domain, title and chapter, fill in the title now playing and send the navigator on to the next
 * unparsed one. Results collect in the disc info given to the constructor, and FinishParse ends
 * the wait by clearing the busy flag and building the titles page.
 */
#include "app/engine/dvd/DVDParser.h"

#include <dvdevcod.h>

#include <cstring>

#include "base/ComRef.h"
#include "base/MessagePump.h"
#include "app/engine/dvd/DvdNavigatorSetup.h"
#include "app/engine/graph/FilterStep.h"
#include "app/engine/graph/GraphHelpers.h"
#include "app/engine/graph/PlainRendererScope.h"
#include "platform/dshow/OutsideFilterIds.h"
#include "app/services/LogFile.h"
#include "app/services/RegistryStore.h"
#include "base/log/StepLog.h"
#include "filters/include/SonquillIds.h"
#include "filters/include/VistrelIds.h"

namespace {

// Block holds the call until the navigator has carried out the jump, so a chapter command follows
// a finished title command; Flush drops data still queued from the old position.
constexpr DWORD kPlayFlags = DVD_CMD_FLAG_Flush | DVD_CMD_FLAG_Block;
constexpr DWORD kEventWaitMs = 100;

// Renders a pin, logging a failure as the step's text.
HRESULT RenderPin(IFilterGraph2* graph, IPin* pin, const char* text)
{
    return LogFailedStep(graph->Render(pin), KV_NAMED(CDVDParser::ParseDVD), text);
}

}  // namespace

// Zero is the "not known yet" mark that later code tests: parsed, numChapters and the frame rate.
// Because the whole struct is cleared bytewise, it must stay plain data, without strings or
// containers.
DvdTitleInfo MakeEmptyTitleInfo()
{
    DvdTitleInfo info;
    std::memset(&info, 0, sizeof(info));
    return info;
}

// The pointer is used without a null test and must stay valid for as long as the parser works.
CDVDParser::CDVDParser(DvdDiscInfo* discInfo) : m_pDiscInfo(discInfo) {}

CDVDParser::~CDVDParser()
{
    CDVDParser::DestroyGraph();
}

void CDVDParser::DestroyGraph()
{
    CDSGraphBase::DestroyGraph();
    ReleaseNavigator();
}

HRESULT CDVDParser::ParseDVD(const char* dvdPath)
{
    KV_PROGRESS("Parsing DVD : %s", dvdPath);
    m_pDiscInfo->titles.clear();
    m_curDomain = m_curTitle = m_curChapter = 0;

    // A run that returned early leaves its graph in place; it is torn down here or in the
    // destructor.
    if (m_pGraph)
        DestroyGraph();
    // Its failed steps are logged inside; without a graph the preparation fails next.
    static_cast<void>(InitFilterGraph());
    if (!m_pGraph)
        return E_FAIL;

    CComRef<IBaseFilter> dsVistrel;
    CComRef<IBaseFilter> dsSonquill;
    // Both own filters go in before anything is rendered, because Render tries filters already in
    // the graph first. Whether they end up connected later tells if the disc gave video or audio.
    HRESULT hr = KV_ADD_FILTER(KV_HERE, m_pGraph, CLSID_IPPVideoResize, dsVistrel, L"Vistrel");
    if (FAILED(hr))
        return hr;
    hr = KV_ADD_FILTER(KV_HERE, m_pGraph, CLSID_Sonquill, dsSonquill, L"Sonquill");
    if (FAILED(hr))
        return hr;

    CComRef<IBaseFilter> dsDVD;
    hr = AddDvdNavigator(*this, *this, KV_HERE, dvdPath, dsDVD);
    if (FAILED(hr))
        return hr;

    // Pins by index: 0 video, 1 audio, 2 sub-picture; a navigator may lack any of them.
    CComRef<IPin> pinVideo = GetOutPin(dsDVD, 0);
    CComRef<IPin> pinAudio = GetOutPin(dsDVD, 1);
    CComRef<IPin> pinSubpic = GetOutPin(dsDVD, 2);
    // Whatever renderer these renders put behind the own filters is removed below.
    {
        CPlainRendererScope plainRenderer(m_pGraph, KV_HERE);
        if (pinVideo && FAILED(hr = RenderPin(m_pGraph, pinVideo, "m_pGraph->Render(pinVideo)")))
            return hr;
        // Nothing here shows sub-pictures without a mixing renderer: the pin may stay unconnected.
        if (pinSubpic)
            RenderPin(m_pGraph, pinSubpic, "m_pGraph->Render(pinSubpic)");
        // The result is ignored: sound that cannot be rendered does not stop the analysis, whereas
        // a video pin that fails does.
        if (pinAudio)
            m_pGraph->Render(pinAudio);
    }

    // From here on the two variables mean the own filters' output pins; null means that stream is
    // absent and its render below is skipped.
    pinVideo.Release();
    pinAudio.Release();
    if (IsFilterConnected(dsVistrel)) {
        KV_PROGRESS("Has video");
        RemoveDownstream(m_pGraph, dsVistrel, false);
        pinVideo = GetOutPin(dsVistrel, 0);
    }
    if (IsFilterConnected(dsSonquill)) {
        KV_PROGRESS("Has audio");
        RemoveDownstream(m_pGraph, dsSonquill, false);
        pinAudio = GetOutPin(dsSonquill, 0);
    }

    CComRef<IBaseFilter> dsVideoNullRender;
    CComRef<IBaseFilter> dsAudioNullRender;
    // The null renderers must be in the graph before the renders below, so that these pick them
    // and no video window or sound device is opened.
    hr = KV_ADD_FILTER(KV_HERE, m_pGraph, CLSID_NullRenderer, dsVideoNullRender, L"VideoNull");
    if (FAILED(hr))
        return hr;
    hr = KV_ADD_FILTER(KV_HERE, m_pGraph, CLSID_NullRenderer, dsAudioNullRender, L"AudioNull");
    if (FAILED(hr))
        return hr;
    if (pinVideo && FAILED(hr = RenderPin(m_pGraph, pinVideo, "m_pGraph->Render(pinVideo)")))
        return hr;
    if (pinAudio && FAILED(hr = RenderPin(m_pGraph, pinAudio, "m_pGraph->Render(pinAudio)")))
        return hr;

    g_Log.SaveGraphFile(m_pGraph, "CNV_ParseDVD.grf");
    QueryGraphInterfaces();
    if (!m_pEvent)
        return E_NOINTERFACE;
    HANDLE hEvent = nullptr;
    // The wait below takes the events itself; none go to the message window.
    if (FAILED(hr = KV_STEP(m_pEvent->SetNotifyWindow((OAHWND)NULL, 0, 0))))
        return hr;
    if (FAILED(hr = KV_STEP(m_pEvent->GetEventHandle((OAEVENT*)&hEvent))))
        return hr;
    if (FAILED(hr = KV_STEP(Run())))
        return hr;

    // A disc whose volume has no title ends here: nothing would ever be learned.
    m_bBusy = 1;
    // The busy flag is raised first because this call can clear it through FinishParse; then
    // neither the play commands nor the wait loop runs.
    ReadDiscInfo();
    if (m_bBusy && m_pDvdControl) {
        KV_PROGRESS("Try to play from the Chapter#1 of Title#1");
        if (SUCCEEDED(m_pDvdControl->PlayTitle(1, kPlayFlags, nullptr)))
            m_pDvdControl->PlayChapterInTitle(1, 1, kPlayFlags, nullptr);
    }

    // The graph has no thread of its own: its messages are dispatched while waiting.
    const ULONGLONG deadline = GetTickCount64() + m_waitLimitMs;
    while (m_bBusy) {
        const ULONGLONG now = GetTickCount64();
        // The limit covers the whole analysis and is not extended by progress. The page is then
        // built from whatever titles are known.
        if (now >= deadline) {
            KV_PROGRESS("No end of the analysis in %lu ms", static_cast<unsigned long>(m_waitLimitMs));
            FinishParse();
            break;
        }
        // Waits in slices of at most 100 ms, shortened near the deadline: with 5000 ms left it
        // waits 100, with 40 ms left it waits 40.
        const DWORD wait = static_cast<DWORD>(deadline - now < kEventWaitMs ? deadline - now : kEventWaitMs);
        if (WaitDispatchingMessages(hEvent, wait))
            TakeEvents();
    }

    DestroyGraph();
    // The title list decides the result, not how the wait ended. After a timeout or a disc error
    // the call still returns S_OK if titles were listed, and those not reached keep a duration of
    // zero.
    if (m_pDiscInfo->titles.empty())
        return LogFailedStep(kNoDvdTitles, KV_HERE, "no title on the disc");
    KV_PROGRESS("Parse done!");
    return S_OK;
}

void CDVDParser::TakeEvents()
{
    long code = 0;
    LONG_PTR param1 = 0;
    LONG_PTR param2 = 0;
    // Empties the queue without waiting. Events already queued are still handled after one of them
    // has cleared the busy flag.
    while (m_pEvent && SUCCEEDED(m_pEvent->GetEvent(&code, &param1, &param2, 0))) {
        // The graph's copies of the parameters are freed before the handler sees them.
        CComRef<IMediaEventEx> events = m_pEvent;
        events->FreeEventParams(code, param1, param2);
        OnGraphEvent(code, param1, param2);
    }
}

void CDVDParser::SteerToNextTitle()
{
    // The analysis goes on from the navigator's next event either way; an inhibited jump is the
    // disc's rule, not a failure, and the next menu or chapter steers again.
    const HRESULT hr = PlayNextUnparsedTitle();
    if (hr != VFW_E_DVD_OPERATION_INHIBITED)
        KV_NOTE_AS(CDVDParser::OnGraphEvent, hr);
}

void CDVDParser::OnGraphEvent(long eventCode, LONG_PTR param1, LONG_PTR param2)
{
    (void)param2;
    switch (eventCode) {
    case EC_DVD_DOMAIN_CHANGE:
        m_curDomain = static_cast<DWORD>(param1);
        ReadDiscInfo();
        // The disc's main menu would otherwise wait for a viewer's choice, so the next title is
        // requested directly.
        if (m_curDomain == DVD_DOMAIN_VideoManagerMenu)
            SteerToNextTitle();
        break;
    case EC_DVD_TITLE_CHANGE:
        m_curTitle = static_cast<DWORD>(param1);
        break;
    case EC_DVD_CHAPTER_START:
        m_curChapter = static_cast<DWORD>(param1);
        // Chapter starts count only in the title domain. The title number comes from the preceding
        // title change event, so that event has to be stored first.
        if (m_curDomain == DVD_DOMAIN_Title) {
            ParseCurrentTitle();
            // A refused jump ends the analysis with the titles gathered so far, unless the option
            // is non-zero; then later events or the time limit decide.
            if (PlayNextUnparsedTitle() == VFW_E_DVD_OPERATION_INHIBITED &&
                GetOptionStore()->GetDWORD("mustParseAllTitle", 0) == 0)
                FinishParse();
        }
        break;
    case EC_DVD_VALID_UOPS_CHANGE:
        // The permitted operations have changed, so a jump refused earlier in this menu may now be
        // accepted.
        if (m_curDomain == DVD_DOMAIN_VideoManagerMenu || m_curDomain == DVD_DOMAIN_VideoTitleSetMenu)
            SteerToNextTitle();
        break;
    case EC_DVD_ERROR:
    case EC_DVD_DISC_EJECTED:
        FinishParse();
        break;
    default:
        AnswerNavigatorPrompt(m_pDvdControl, eventCode, param1, m_curDomain);
        break;
    }
}

HRESULT CDVDParser::PlayNextUnparsedTitle()
{
    std::vector<DvdTitleInfo>& titles = m_pDiscInfo->titles;
    if (titles.empty())
        return E_FAIL;
    ULONG next = 0;
    // Titles are numbered from 1 and next == 0 means none found: if only the first entry is
    // parsed, i = 1 gives title 2.
    for (size_t i = 0; i < titles.size() && next == 0; ++i) {
        if (!titles[i].parsed)
            next = static_cast<ULONG>(i + 1);
    }
    if (next == 0) {
        FinishParse();
        return S_OK;
    }
    if (!m_pDvdControl)
        return S_OK;
    const HRESULT hr = m_pDvdControl->PlayTitle(next, kPlayFlags, nullptr);
    if (FAILED(hr)) {
        KV_PROGRESS("PlayTitle() - 0x%08X\n", static_cast<unsigned>(hr));
        return hr;
    }
    // A refusal of the chapter jump is returned too, so callers treat it like a refused title.
    return m_pDvdControl->PlayChapterInTitle(next, 1, kPlayFlags, nullptr);
}

void CDVDParser::ReadDiscInfo()
{
    // Fills the list once per analysis. While it is still empty, further calls from domain changes
    // and chapter starts try again, which covers a navigator not ready at first.
    if (!m_pDvdInfo || !m_pDiscInfo->titles.empty())
        return;
    KV_NOTE(m_pDvdInfo->GetDiscID(nullptr, &m_pDiscInfo->discId));
    ULONG actual = 0;
    KV_NOTE(m_pDvdInfo->GetDVDDirectory(m_pDiscInfo->dvdDirectory, MAX_PATH, &actual));
    m_pDiscInfo->dvdDirectory[MAX_PATH - 1] = L'\0';
    ULONG volumes = 0;
    ULONG volume = 0;
    DVD_DISC_SIDE side = DVD_SIDE_A;
    ULONG numTitles = 0;
    if (FAILED(m_pDvdInfo->GetDVDVolumeInfo(&volumes, &volume, &side, &numTitles)))
        return;
    // A volume without titles offers nothing to wait for.
    if (numTitles == 0)
        FinishParse();
    // An entry is added even when its queries fail, which keeps title t at index t - 1;
    // ParseCurrentTitle asks again for values left at zero.
    for (ULONG t = 1; t <= numTitles; ++t) {
        DvdTitleInfo info = MakeEmptyTitleInfo();
        KV_NOTE(m_pDvdInfo->GetTitleAttributes(t, &info.menuAttr, &info.titleAttr));
        KV_NOTE(m_pDvdInfo->GetNumberOfChapters(t, &info.numChapters));
        m_pDiscInfo->titles.push_back(info);
    }
}

void CDVDParser::ParseCurrentTitle()
{
    if (!m_pDvdInfo)
        return;
    if (m_pDiscInfo->titles.empty())
        ReadDiscInfo();
    if (m_curTitle < 1 || m_curTitle > m_pDiscInfo->titles.size())
        return;
    DvdTitleInfo& info = m_pDiscInfo->titles[m_curTitle - 1];
    if (info.parsed)
        return;
    if (info.titleAttr.VideoAttributes.ulFrameRate == 0)
        KV_NOTE(m_pDvdInfo->GetTitleAttributes(m_curTitle, &info.menuAttr, &info.titleAttr));
    if (info.numChapters == 0)
        KV_NOTE(m_pDvdInfo->GetNumberOfChapters(m_curTitle, &info.numChapters));
    DVD_HMSF_TIMECODE length = {};
    ULONG flags = 0;
    // The navigator reports the length of the title now playing only, which is why titles have to
    // be played one after another.
    if (SUCCEEDED(m_pDvdInfo->GetTotalTitleTime(&length, &flags)))
        info.duration = HmsfToRefTime(length, DvdTimecodeFrameRate(flags, info.titleAttr.VideoAttributes.ulFrameRate));
    // Set even if the length could not be read, so the same title is not requested again and the
    // search moves on.
    info.parsed = 1;
}

void CDVDParser::FinishParse()
{
    m_bBusy = 0;
    BuildTitlesPage(m_pDiscInfo->titlesPage);
}

void CDVDParser::BuildTitlesPage(std::string& page)
{
    BuildDvdTitlesPage(page, PageTitles(m_pDiscInfo->titles));
}

std::vector<DvdPageTitle> CDVDParser::PageTitles(const std::vector<DvdTitleInfo>& titles)
{
    std::vector<DvdPageTitle> pages;
    for (const DvdTitleInfo& info : titles) {
        const DVD_TitleAttributes& attr = info.titleAttr;
        DvdPageTitle page;
        page.duration = info.duration;
        page.width = attr.VideoAttributes.ulSourceResolutionX;
        page.height = attr.VideoAttributes.ulSourceResolutionY;
        // The attribute arrays hold 8 audio and 32 sub-picture entries, so a larger count is cut:
        // 9 reported audio streams give 8 languages.
        for (ULONG i = 0; i < attr.ulNumberOfAudioStreams && i < 8; ++i)
            page.audioLanguages.push_back(attr.AudioAttributes[i].Language);
        for (ULONG i = 0; i < attr.ulNumberOfSubpictureStreams && i < 32; ++i)
            page.subpictures.push_back({static_cast<uint32_t>(attr.SubpictureAttributes[i].Type),
                                        attr.SubpictureAttributes[i].Language});
        page.numChapters = info.numChapters;
        pages.push_back(page);
    }
    return pages;
}
