/*
 * Analyses a media file by running it through a temporary graph. ParseVideoFile clears the
 * results, puts its two own filters in the graph, renders the file into them, replaces what lies
 * behind them with null renderers and runs the graph. It then waits for first samples, reads
 * formats, times and duration into the fields, and takes the graph down. FillMediaInfo copies
 * those fields out, so it belongs after a successful parse. The waits dispatch this thread's
 * messages, so other code on the thread may run during them.
 */
#include "app/engine/analysis/VideoParser.h"

#include <cstdlib>
#include <cstring>

#include "app/engine/model/CnvRules.h"
#include "base/ComRef.h"
#include "base/log/StepLog.h"
#include "app/engine/graph/FilterStep.h"
#include "app/engine/graph/GraphHelpers.h"
#include "app/engine/graph/PlainRendererScope.h"
#include "platform/dshow/OutsideFilterIds.h"
#include "base/MessagePump.h"
#include "base/TextConvert.h"
#include "app/services/LogFile.h"
#include "filters/include/IIPPVideoResizeConfig.h"
#include "filters/include/IDeliveryCount.h"
#include "filters/include/IFirstSampleGate.h"
#include "filters/include/ISonquillConfig.h"
#include "filters/include/StampedPictures.h"

namespace {


// 101 sleeps of 10 ms bound the wait at about 1010 ms, plus the time the calls and dispatched
// messages take.
constexpr int kPollSleeps = 101;
constexpr DWORD kPollStepMs = 10;

}  // namespace

int PollFirstSampleTime(const std::function<HRESULT(REFERENCE_TIME*)>& get, REFERENCE_TIME* time)
{
    int calls = 0;
    for (int sleeps = 0;; ++sleeps) {
        ++calls;
        // The limit is tested after the call and before the sleep, so a last attempt follows the
        // last sleep: sleeps runs from 0 to 101, which makes 102 calls.
        if (SUCCEEDED(get(time)) || sleeps >= kPollSleeps)
            return calls;
        WaitDispatchingMessages(kPollStepMs);
    }
}

bool AwaitFirstSampleTime(IUnknown* filter, const std::function<HRESULT(REFERENCE_TIME*)>& get, REFERENCE_TIME* time)
{
    CComRef<IFirstSampleGate> gate;
    HANDLE arrived = nullptr;
    if (!filter || FAILED(filter->QueryInterface(IID_IFirstSampleGate, reinterpret_cast<void**>(&gate))) ||
        FAILED(gate->GetFirstSampleEvent(&arrived))) {
        bool known = false;
        PollFirstSampleTime(
            [&](REFERENCE_TIME* t) {
                // The poll returns only its number of calls, and a success on the last call gives
                // the same 102 as giving up, so the outcome is caught here.
                const HRESULT hr = get(t);
                known = SUCCEEDED(hr);
                return hr;
            },
            time);
        return known;
    }
    // At the latest after the poll's whole span: its sleeps, one step each.
    const bool came = WaitDispatchingMessages(arrived, kPollSleeps * kPollStepMs);
    get(time);
    // The result of get is ignored on purpose: a sample may have arrived although get reports no
    // time, and then the caller's value stays as it was.
    return came;
}

CVideoParser::CVideoParser()
{
    ClearResults();
}

CVideoParser::~CVideoParser()
{
    // The qualified name fixes which DestroyGraph runs, since a destructor does not dispatch to a
    // further derived class. It also clears up the graph that a failed parse left behind.
    CVideoParser::DestroyGraph();
}

void CVideoParser::ClearResults()
{
    m_hasVideo = FALSE;
    m_hasAudio = FALSE;
    std::memset(&m_videoFormat, 0, sizeof m_videoFormat);
    std::memset(&m_audioFormat, 0, sizeof m_audioFormat);
    std::memset(m_audioFormatSpare, 0, sizeof m_audioFormatSpare);
    m_videoStart = 0;
    m_audioStart = 0;
    m_duration = 0;
    m_videoRefused = FALSE;
}

HRESULT CVideoParser::ParseVideoFile(const char* szFileName)
{
    KV_PROGRESS("Parsing %s", szFileName ? szFileName : "");
    ClearResults();

    // The object can be used again: a graph left by an earlier failed parse goes before a new one
    // is made.
    if (m_pGraph)
        DestroyGraph();
    HRESULT hr = InitFilterGraph();
    if (FAILED(hr))
        return hr;

    CComRef<IBaseFilter> dsVistrel;
    CComRef<IBaseFilter> dsSonquill;
    // Both filters must be in the graph before the file is rendered, because DirectShow tries
    // filters already present before it looks for others.
    if (FAILED(hr = KV_ADD_FILTER(KV_HERE, m_pGraph, CLSID_IPPVideoResize, dsVistrel, L"Vistrel")))
        return hr;
    if (FAILED(hr = KV_ADD_FILTER(KV_HERE, m_pGraph, CLSID_Sonquill, dsSonquill, L"Sonquill")))
        return hr;
    // A partial render is fine: whatever reached the own filters is analysed.
    // Whatever renderer the render puts behind the own filters is removed below.
    {
        CPlainRendererScope plainRenderer(m_pGraph, KV_HERE);
        hr = RenderUserFile(CT2W(szFileName));
    }
    if (FAILED(LogFailedStep(hr, KV_HERE, "m_pGraph->RenderFile(CT2W(szFileName), NULL)")))
        return hr;
    ConnectLeftStreams(dsVistrel, dsSonquill, KV_HERE);

    // Looked at before the dead ends go: a renderer the picture went to instead is one.
    if (!IsFilterConnected(dsVistrel) && GraphHasStreamOfType(m_pGraph, MEDIATYPE_Video)) {
        m_videoRefused = TRUE;
        KV_PROGRESS("Video stream that no filter delivers into Vistrel");
    }

    CComRef<IPin> pinVideo;
    CComRef<IPin> pinAudio;
    if (IsFilterConnected(dsVistrel)) {
        RemoveDownstream(m_pGraph, dsVistrel, false);
        // Behind the filter everything has just been removed, so its output pin is free for the
        // null renderer. Detach hands the reference over to pinVideo without counting it twice.
        pinVideo.Attach(GetOutPin(dsVistrel, 0).Detach());
    }
    if (IsFilterConnected(dsSonquill)) {
        RemoveDownstream(m_pGraph, dsSonquill, false);
        pinAudio.Attach(GetOutPin(dsSonquill, 0).Detach());
    }
    // A renderer the render put beside the own filters would play during the analysis.
    RemoveDeadEnds(m_pGraph, dsVistrel, dsSonquill);

    CComRef<IBaseFilter> dsVideoNullRender;
    CComRef<IBaseFilter> dsAudioNullRender;
    if (FAILED(hr = KV_ADD_FILTER(KV_HERE, m_pGraph, CLSID_NullRenderer, dsVideoNullRender, L"VideoNull")))
        return hr;
    if (FAILED(hr = KV_ADD_FILTER(KV_HERE, m_pGraph, CLSID_NullRenderer, dsAudioNullRender, L"AudioNull")))
        return hr;
    // Render finds the null renderer because it already stands in the graph. A null pin means that
    // the stream is absent, and it is skipped.
    if (pinVideo && FAILED(hr = KV_STEP(m_pGraph->Render(pinVideo))))
        return hr;
    if (pinAudio && FAILED(hr = KV_STEP(m_pGraph->Render(pinAudio))))
        return hr;

    g_Log.SaveGraphFile(m_pGraph, "CNV_ParseFile.grf");

    QueryGraphInterfaces();
    if (FAILED(hr = KV_STEP(Run())))
        return hr;

    if (m_pSeeking) {
        LONGLONG duration = 0;
        if (SUCCEEDED(m_pSeeking->GetDuration(&duration)))
            m_duration = duration;
    }

    if (IsFilterConnected(dsVistrel)) {
        KV_PROGRESS("Has video");
        m_hasVideo = TRUE;
        CComRef<IIPPVideoResizeConfig> config;
        if (SUCCEEDED(dsVistrel.QueryInterface(IID_IIPPVideoResizeConfig, config))) {
            AwaitFirstSampleTime(config, [&](REFERENCE_TIME* time) { return config->GetFirstSampleTime(time); },
                                 &m_videoStart);
            // The frame time is the one the decoded format states. Only a format that states
            // none waits for the first pictures, whose time stamps then tell it.
            KV_NOTE(config->GetInputFormat(&m_videoFormat));
            CComRef<IDeliveryCount> count;
            if (m_videoFormat.AvgTimePerFrame <= 0 &&
                SUCCEEDED(dsVistrel.QueryInterface(IID_IDeliveryCount, count))) {
                REFERENCE_TIME unused = 0;
                // The poll is reused as a plain wait: the lambda turns "enough pictures delivered"
                // into S_OK, and no time is written. If it gives up, the format is still read
                // again with what is known by then.
                PollFirstSampleTime(
                    [&](REFERENCE_TIME*) {
                        LONGLONG delivered = 0;
                        return SUCCEEDED(count->GetDeliveredSamples(&delivered)) &&
                                       delivered >= LONGLONG(kv::kStampedPictures)
                                   ? S_OK
                                   : E_FAIL;
                    },
                    &unused);
                KV_NOTE(config->GetInputFormat(&m_videoFormat));
            }
        }
    }
    if (IsFilterConnected(dsSonquill)) {
        KV_PROGRESS("Has audio");
        m_hasAudio = TRUE;
        CComRef<ISonquillConfig> config;
        if (SUCCEEDED(dsSonquill.QueryInterface(IID_ISonquillConfig, config))) {
            AwaitFirstSampleTime(config, [&](REFERENCE_TIME* time) { return config->GetFirstSampleTime(time); },
                                 &m_audioStart);
            KV_NOTE(config->GetInputFormat(&m_audioFormat));
        }
    }

    // A source cut before its first whole sample: a ready task of it would "convert" into a
    // file of headers only.
    if (!HoldsWholeSample(m_duration, m_hasVideo != FALSE, m_hasAudio ? m_audioFormat.nSamplesPerSec : 0))
        return LogFailedStep(VFW_E_INVALID_FILE_FORMAT, KV_HERE, "media duration of a whole sample");

    DestroyGraph();
    KV_PROGRESS("Parse done!");
    return S_OK;
}

void CVideoParser::FillMediaInfo(CnvMediaInfo& info) const
{
    info.hasVideo = m_hasVideo ? 1 : 0;
    if (m_hasVideo) {
        info.width = m_videoFormat.bmiHeader.biWidth;
        // A negative biHeight marks a top-down picture in a bitmap header, so the sign is dropped
        // to get the size.
        info.height = std::abs(m_videoFormat.bmiHeader.biHeight);
        // The frame time is in 100 ns units: 400000 gives 10000000 / 400000 = 25 frames per
        // second. A format still without a frame time counts as 25.
        info.frameRate = m_videoFormat.AvgTimePerFrame > 0 ? 10000000.0 / static_cast<double>(m_videoFormat.AvgTimePerFrame) : 25.0;
        info.videoStart = m_videoStart;
    }
    info.hasAudio = m_hasAudio ? 1 : 0;
    if (m_hasAudio) {
        info.sampleRate = m_audioFormat.nSamplesPerSec;
        info.channels = m_audioFormat.nChannels;
        info.bitsPerSample = m_audioFormat.wBitsPerSample;
        info.audioStart = m_audioStart;
    }
    info.duration = m_duration;
}
