// The running half of the DVD manager: steering the navigator to the chosen title and
// chapter, the event hook, the filters' delivery and range, position and progress.
#include "app/engine/dvd/DvdCnvManager.h"

#include <dvdevcod.h>

#include <cstdio>
#include <cstring>

#include "app/engine/model/CnvRules.h"
#include "app/engine/dvd/DvdNavigatorSetup.h"
#include "app/services/LogFile.h"
#include "base/log/StepLog.h"
#include "filters/include/IIPPVideoResizeConfig.h"
#include "filters/include/ISonquillConfig.h"

namespace {

// Jumps discard what is still queued from the old place; stream choices do not. Both wait until
// the navigator has carried out the command.
constexpr DWORD kPlayFlags = DVD_CMD_FLAG_Flush | DVD_CMD_FLAG_Block;
constexpr DWORD kSelectFlags = DVD_CMD_FLAG_Block;
// Without a jump to the task's start the own filters cut from one second into the piece.
constexpr REFERENCE_TIME kUnjumpedStart = 10000000;

// The event carries the four timecode bytes in the low 32 bits of its parameter. The cast drops
// the upper half on a 64-bit build and the copy keeps memory order, lowest byte first: 0x0C2D1E01
// gives 1 hour, 30 minutes, 45 seconds, frame 12.
DVD_HMSF_TIMECODE UnpackTimecode(LONG_PTR param)
{
    DVD_HMSF_TIMECODE timecode;
    const DWORD packed = static_cast<DWORD>(param);
    std::memcpy(&timecode, &packed, sizeof timecode);
    return timecode;
}

}  // namespace

HRESULT CDvdCnvManager::Run()
{
    m_bSeekFailed = FALSE;
    m_curTime = 0;
    // Zero is no real title or chapter, so PlaySelectedTitle jumps to the title even if an earlier
    // run ended in it.
    m_curDomain = m_curTitle = m_curChapter = 0;
    // The chapter's place in the title is added to the task's start anew on every run.
    if (!m_bTaskStartKept) {
        m_taskStartTime = m_cnvParams.startTime;
        m_bTaskStartKept = true;
    }
    m_cnvParams.startTime = m_taskStartTime;

    const HRESULT hr = KV_STEP(CCnvManagerBase::Run());
    if (FAILED(hr))
        return hr;
    // A conversion's delivery stays off until StartChosenPiece, so menus and opening clips do not
    // reach the file. A preview is left delivering.
    if (!m_bPreview)
        ApplyFilterSettings(false);
    m_bStarted = 0;
    return PlaySelectedTitle();
}

// Called again from the events, so it jumps only where the current place differs from the choice.
// A chapter choice of 0 means the whole title: it needs no chapter jump while no chapter is
// reported, and goes back to chapter 1 when one is. A jump the disc forbids at this moment counts
// as success, because later events try again.
HRESULT CDvdCnvManager::PlaySelectedTitle()
{
    HRESULT hr = S_OK;
    if (!m_pDvdControl)
        return hr;
    if (static_cast<DWORD>(m_dvdTitle) != m_curTitle)
        hr = m_pDvdControl->PlayTitle(static_cast<ULONG>(m_dvdTitle), kPlayFlags, nullptr);
    if (SUCCEEDED(hr) && static_cast<DWORD>(m_dvdChapter) != m_curChapter)
        hr = m_pDvdControl->PlayChapterInTitle(static_cast<ULONG>(m_dvdTitle),
                                               m_dvdChapter ? static_cast<ULONG>(m_dvdChapter) : 1, kPlayFlags, nullptr);
    return hr == VFW_E_DVD_OPERATION_INHIBITED ? S_OK : hr;
}

void CDvdCnvManager::OnDvdEvent(long eventCode, LONG_PTR param1, LONG_PTR param2)
{
    switch (eventCode) {
    case EC_DVD_DOMAIN_CHANGE:
        m_curDomain = static_cast<DWORD>(param1);
        // Once the piece has started, leaving the title domain ends it; among these events it is
        // the only one that finishes a whole title. Before the start, reaching the disc's main
        // menu is a cue to repeat the jump.
        if (m_bStarted && m_curDomain != DVD_DOMAIN_Title)
            StopFinished();
        else if (m_curDomain == DVD_DOMAIN_VideoManagerMenu)
            KV_NOTE(PlaySelectedTitle());
        return;
    case EC_DVD_TITLE_CHANGE:
        m_curTitle = static_cast<DWORD>(param1);
        return;
    case EC_DVD_CHAPTER_START:
        m_curChapter = static_cast<DWORD>(param1);
        // With chapter 3 chosen, the start of chapter 3 in the chosen title begins the piece and
        // chapter 4 ends a conversion; with 0, chapter 1 begins it and no chapter ends it. A start
        // of chapter 1 does not end a piece either. Before the piece has begun, another chapter
        // steers a conversion back to the choice, while a preview plays on.
        if (!m_bStarted && m_curTitle == static_cast<DWORD>(m_dvdTitle) && m_curDomain == DVD_DOMAIN_Title &&
            (static_cast<DWORD>(m_dvdChapter) == m_curChapter || (m_dvdChapter == 0 && m_curChapter == 1))) {
            StartChosenPiece();
        } else if (m_bStarted && !m_bPreview && m_dvdChapter != 0 &&
                   m_curChapter != static_cast<DWORD>(m_dvdChapter) && m_curChapter != 1) {
            StopFinished();
        } else if (!m_bPreview && !m_bStarted) {
            KV_NOTE(PlaySelectedTitle());
        }
        return;
    // A jump refused earlier may be allowed now that the permitted operations have changed.
    case EC_DVD_VALID_UOPS_CHANGE:
        if (m_curDomain == DVD_DOMAIN_VideoManagerMenu)
            KV_NOTE(PlaySelectedTitle());
        return;
    case EC_DVD_ERROR: {
        char text[40];
        std::snprintf(text, sizeof text, "EC_DVD_ERROR %ld", static_cast<long>(param1));
        StopFailed(LogFailedStep(kDvdPlaybackError, KV_HERE, text));
        return;
    }
    case EC_DVD_DISC_EJECTED:
        StopFailed(LogFailedStep(kDvdDiscEjected, KV_HERE, "EC_DVD_DISC_EJECTED"));
        return;
    case EC_DVD_CURRENT_HMSF_TIME:
        m_curTime = HmsfToRefTime(UnpackTimecode(param1), TitleFrameRate(static_cast<ULONG>(param2)));
        return;
    default:
        AnswerNavigatorPrompt(m_pDvdControl, eventCode, param1, m_curDomain);
        return;
    }
}

// The order matters: attributes are read first because stream choice and frame rate depend on
// them, and the start is settled before ApplyFilterSettings computes the ranges from it. The piece
// counts as started even when the jump fails; m_bSeekFailed tells the range calculation.
void CDvdCnvManager::StartChosenPiece()
{
    ReadTitleInfo();
    if (m_pDvdControl) {
        // The first stream of the chosen language: the one the titles page preselected.
        const ULONG audioStreams = m_titleAttr.ulNumberOfAudioStreams < 8 ? m_titleAttr.ulNumberOfAudioStreams : 8;
        // The attribute record has room for 8 audio and 32 sub-picture streams, so the reported
        // counts are capped before indexing. If no language matches, no stream is selected and the
        // navigator keeps its current one.
        for (ULONG i = 0; i < audioStreams; ++i) {
            if (m_titleAttr.AudioAttributes[i].Language == m_dvdAudio) {
                KV_NOTE(m_pDvdControl->SelectAudioStream(i, kSelectFlags, nullptr));
                break;
            }
        }
        KV_NOTE(
                m_pDvdControl->SetSubpictureState(m_dvdSubpicture != 0 ? TRUE : FALSE, kSelectFlags, nullptr));
        const ULONG subpictures =
            m_titleAttr.ulNumberOfSubpictureStreams < 32 ? m_titleAttr.ulNumberOfSubpictureStreams : 32;
        for (ULONG i = 0; m_dvdSubpicture != 0 && i < subpictures; ++i) {
            if (m_titleAttr.SubpictureAttributes[i].Language == m_dvdSubpicture) {
                KV_NOTE(m_pDvdControl->SelectSubpictureStream(i, kSelectFlags, nullptr));
                break;
            }
        }
    }
    if (m_dvdChapter != 0 && m_cnvParams.startTime > 0) {
        // The chapter's place in the title as the navigator tells it now; the last reported
        // time may still be the one before the jump to the chapter.
        REFERENCE_TIME chapterStart = m_curTime;
        DVD_PLAYBACK_LOCATION2 location;
        if (m_pDvdInfo && SUCCEEDED(m_pDvdInfo->GetCurrentLocation(&location)))
            chapterStart = HmsfToRefTime(location.TimeCode, TitleFrameRate(location.TimeCodeFlags));
        // Counted from the kept task start, not from the sum of an earlier run. A start of 30
        // seconds in a chapter that begins at 600.4 seconds gives 630: the fraction is dropped.
        m_cnvParams.startTime = m_taskStartTime + static_cast<uint32_t>(chapterStart / kRefTimePerSecond);
    }
    if (!m_bPreview && m_cnvParams.startTime > 0 && m_pDvdControl) {
        DVD_HMSF_TIMECODE start = ToDvdTimecode(RefTimeToHmsf(SecondsToRefTime(m_cnvParams.startTime), TitleFrameRate(0)));
        m_bSeekFailed = FAILED(m_pDvdControl->PlayAtTime(&start, kPlayFlags, nullptr)) ? TRUE : FALSE;
    }
    m_bStarted = 1;
    ApplyFilterSettings(true);
}

// Runs when the chosen title is playing, so that the total time, which the navigator gives for the
// current title, belongs to the same title as the attributes. These must be read before the length
// is converted: TitleFrameRate uses them.
void CDvdCnvManager::ReadTitleInfo()
{
    if (!m_pDvdInfo)
        return;
    ULONG volumes = 0, volume = 0, titles = 0;
    DVD_DISC_SIDE side = DVD_SIDE_A;
    if (SUCCEEDED(m_pDvdInfo->GetDVDVolumeInfo(&volumes, &volume, &side, &titles)))
        m_dvdTitleCount = static_cast<LONG>(titles);
    KV_NOTE(
            m_pDvdInfo->GetTitleAttributes(static_cast<ULONG>(m_dvdTitle), &m_menuAttr, &m_titleAttr));
    DVD_HMSF_TIMECODE length = {};
    ULONG flags = 0;
    if (SUCCEEDED(m_pDvdInfo->GetTotalTitleTime(&length, &flags)))
        m_titleDuration = HmsfToRefTime(length, TitleFrameRate(flags));
    const DVD_VideoAttributes& video = m_titleAttr.VideoAttributes;
    m_mediaInfo.width = static_cast<int32_t>(video.ulSourceResolutionX);
    m_mediaInfo.height = static_cast<int32_t>(video.ulSourceResolutionY);
    m_mediaInfo.frameRate = video.ulFrameRate == 50 ? 25.0 : 29.97;
    m_mediaInfo.duration = m_titleDuration;
    const DVD_AudioAttributes& audio = m_titleAttr.AudioAttributes[0];
    m_mediaInfo.sampleRate = audio.dwFrequency;
    m_mediaInfo.channels = audio.bNumberOfChannels;
    m_mediaInfo.bitsPerSample = audio.bQuantization;
}

void CDvdCnvManager::ApplyFilterSettings(bool enable)
{
    if (!m_pGraph)
        return;
    FilterRanges ranges = ComputeFilterRanges(m_cnvParams, m_bSeekFailed != FALSE);
    if (!m_bSeekFailed) {
        ranges.videoStart += kUnjumpedStart;
        ranges.videoStop += kUnjumpedStart;
        ranges.audioStart += kUnjumpedStart;
        ranges.audioStop += kUnjumpedStart;
    }
    CComRef<IBaseFilter> video, audio;
    m_pGraph->FindFilterByName(L"Vistrel", &video);
    m_pGraph->FindFilterByName(L"Sonquill", &audio);
    const bool setRange = enable && !m_bPreview;

    CComRef<IIPPVideoResizeConfig> videoConfig;
    if (video && SUCCEEDED(video->QueryInterface(IID_IIPPVideoResizeConfig, (void**)&videoConfig)) && videoConfig) {
        if (setRange)
            KV_NOTE(videoConfig->SetRange(ranges.videoStart, ranges.videoStop));
        KV_NOTE(videoConfig->EnableDelivery(enable));
    }
    CComRef<ISonquillConfig> audioConfig;
    if (audio && SUCCEEDED(audio->QueryInterface(IID_ISonquillConfig, (void**)&audioConfig)) && audioConfig) {
        if (setRange)
            KV_NOTE(audioConfig->SetRange(ranges.audioStart, ranges.audioStop));
        KV_NOTE(audioConfig->EnableDelivery(enable));
    }
    // The end of the range is armed only when a conversion starts delivery and at least one own
    // filter answered; Run's call with delivery off passes false.
    ArmRangeEnd(setRange && (videoConfig || audioConfig));
}

bool CDvdCnvManager::Seek(REFERENCE_TIME position)
{
    if (!m_pDvdControl)
        return true;
    // PlayAtTime counts from the start of the current title, not from the chosen chapter.
    DVD_HMSF_TIMECODE time = ToDvdTimecode(RefTimeToHmsf(position, TitleFrameRate(0)));
    return SUCCEEDED(m_pDvdControl->PlayAtTime(&time, kPlayFlags, nullptr));
}

void CDvdCnvManager::Stop(bool notify)
{
    // What the navigator delivered reaches the file before it stops.
    if (notify)
        EndDeliveryBeforeStop();
    if (m_pDvdControl)
        KV_NOTE(m_pDvdControl->Stop());
    CCnvManagerBase::Stop(notify);
}

// Calls the base's Stop with false, not this class's own, as playback has ended by itself. The
// handler is told last, with the graph already stopped and the codes as JudgeGraphEnd left them.
void CDvdCnvManager::StopFinished()
{
    if (m_pDvdControl)
        KV_NOTE(m_pDvdControl->Stop());
    CCnvManagerBase::Stop(false);
    long code = EC_USERABORT;
    LONG_PTR param1 = 0;
    LONG_PTR param2 = 0;
    JudgeGraphEnd(code, param1, param2);
    if (m_pEventHandler)
        NotifyHandler(code, param1, param2);
}

void CDvdCnvManager::StopFailed(HRESULT hr)
{
    if (m_pDvdControl)
        KV_NOTE(m_pDvdControl->Stop());
    CCnvManagerBase::Stop(false);
    long code = EC_ERRORABORT;
    LONG_PTR param1 = hr;
    LONG_PTR param2 = 0;
    JudgeGraphEnd(code, param1, param2);
    if (m_pEventHandler)
        NotifyHandler(code, param1, param2);
}

std::string& CDvdCnvManager::GetProgressText(std::string& text)
{
    text.clear();
    if (!m_pDvdControl || m_titleDuration == 0)
        return text;
    if (m_titleDuration > 0)
        text = FormatProgressText(m_curTime, m_titleDuration);
    return text;
}

double CDvdCnvManager::TitleFrameRate(ULONG timecodeFlags) const
{
    return DvdTimecodeFrameRate(timecodeFlags, m_titleAttr.VideoAttributes.ulFrameRate);
}
