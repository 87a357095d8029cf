/*
 * Takes a conversion graph from its last connections to its end: it completes the video and audio
 * pins with null renderers or with the output chain of the file type, then drains the graph's
 * events and passes them to the handler. Two pieces of state span the calls. The output fate,
 * judged when an ending event is let through, decides whether the file outlives the graph. The
 * range end can hold back an early abort, with a timer waking the pump until the position catches
 * up or a limit passes.
 */
#include "app/engine/CnvManagerBase.h"

#include "app/engine/CnvRules.h"
#include "app/engine/EngineLog.h"
#include "app/engine/FilterStep.h"
#include "app/engine/OutputFilterIds.h"
#include "app/services/RegistryStore.h"
#include "filters/include/ISonquillConfig.h"

CCnvManagerBase::CCnvManagerBase() = default;

CCnvManagerBase::~CCnvManagerBase()
{
    // The file is closed only once the graph is gone.
    DestroyGraph();
    // Does nothing after Close(), which has already cleared the noted path; it matters for a
    // manager deleted without one.
    DiscardUnfinishedOutput();
}

HRESULT CCnvManagerBase::Run()
{
    return CDSGraphBase::Run();
}

int CCnvManagerBase::GetProgressPercent()
{
    const REFERENCE_TIME position = GetCurrentPosition();
    // Asked of the graph only while no duration is stored; the answer is kept for later calls.
    if (m_mediaInfo.duration == 0)
        m_mediaInfo.duration = GetDuration();
    return ProgressPercent(position, ComputeProgressRange(m_cnvParams, m_mediaInfo.duration));
}

void CCnvManagerBase::Stop(bool notify)
{
    CDSGraphBase::Stop();
    // A pending output becomes failed, so a late EC_COMPLETE can no longer turn it into a kept
    // file: JudgeGraphEnd acts on pending outputs only.
    if (notify)
        CancelOutput();
    // Goes straight to the handler, not through the event queue, so the range-end hold cannot
    // swallow this abort.
    if (notify && m_pEventHandler)
        NotifyHandler(EC_USERABORT, 0, 0);
}

void CCnvManagerBase::Close()
{
    EndHold();
    // Zero switches holding off, as HoldRangeEnd refuses any end that is not positive.
    m_rtRangeEnd = 0;
    DestroyGraph();
    DiscardUnfinishedOutput();
    m_pEventHandler = nullptr;
}

std::string& CCnvManagerBase::GetProgressText(std::string& text)
{
    const REFERENCE_TIME position = GetCurrentPosition();
    // The graph's own duration comes first here and the stored one is the fallback, the reverse of
    // GetProgressPercent.
    REFERENCE_TIME duration = GetDuration();
    if (duration == 0)
        duration = m_mediaInfo.duration;
    text = FormatProgressText(position, duration);
    return text;
}

void CCnvManagerBase::OnDvdEvent(long, LONG_PTR, LONG_PTR) {}

namespace {

const UINT_PTR kHoldTimer = 0x4B56;
const DWORD kHoldPollMs = 40;
// At one look every 40 ms, a hold gets about 125 looks before this limit ends it.
const DWORD kHoldLimitMs = 5000;

// Wakes the pump of the window's graph, which looks at the held range end again.
VOID CALLBACK HoldTimerProc(HWND hwnd, UINT, UINT_PTR, DWORD)
{
    PostMessageA(hwnd, WM_GRAPHNOTIFY, 0, 0);
}

} // namespace

void CCnvManagerBase::OnGraphNotify()
{
    // The pointer is tested again for each event, because the handler called below may have closed
    // the graph. A timeout of 0 makes GetEvent fail at once on an empty queue, which ends the
    // loop.
    while (m_pEvent) {
        long code = 0;
        LONG_PTR param1 = 0, param2 = 0;
        if (FAILED(m_pEvent->GetEvent(&code, &param1, &param2, 0)))
            break;
        m_pEvent->FreeEventParams(code, param1, param2);
        if (code == EC_USERABORT && HoldRangeEnd())
            continue;
        // A real end settles the matter, so the held abort must not be reported a second time.
        if (code == EC_COMPLETE || code == EC_USERABORT || code == EC_ERRORABORT)
            EndHold();
        // May rewrite the event: a completion that delivered no samples reaches the handler as
        // EC_ERRORABORT.
        JudgeGraphEnd(code, param1, param2);
        // On false the manager's members are not touched again, not even for a held range end.
        if (!NotifyHandler(code, param1, param2))
            return;
    }
    ReleaseHeldRangeEnd();
}

// True when an abort came before the position reached the range end and is to be swallowed. With
// an end of 10 s (100,000,000 units of 100 ns), an abort at 9.6 s starts a hold, while one at 10 s
// passes through.
bool CCnvManagerBase::HoldRangeEnd()
{
    if (m_rtRangeEnd <= 0 || GetCurrentPosition() >= m_rtRangeEnd)
        return false;
    // Further aborts during a hold are swallowed too, without restarting its clock. The unsigned
    // difference stays right when the tick count wraps to 0.
    if (m_bHolding)
        return GetTickCount() - m_dwHoldStart < kHoldLimitMs;
    // The audio raised it: no more of it goes into the file.
    CComRef<IBaseFilter> audio;
    CComRef<ISonquillConfig> config;
    if (m_pGraph && SUCCEEDED(m_pGraph->FindFilterByName(L"Sonquill", &audio)) && audio &&
        SUCCEEDED(audio->QueryInterface(IID_ISonquillConfig, (void**)&config)) && config)
        config->EnableDelivery(FALSE);
    m_bHolding = true;
    m_dwHoldStart = GetTickCount();
    if (m_hMsgWnd)
        SetTimer(m_hMsgWnd, kHoldTimer, kHoldPollMs, HoldTimerProc);
    return true;
}

void CCnvManagerBase::EndHold()
{
    if (!m_bHolding)
        return;
    m_bHolding = false;
    if (m_hMsgWnd)
        KillTimer(m_hMsgWnd, kHoldTimer);
}

// Reports the swallowed abort once the position has reached the range end or the limit has passed.
// The event is rebuilt here, since the original was already freed, and is judged like any other
// end.
void CCnvManagerBase::ReleaseHeldRangeEnd()
{
    if (!m_bHolding || !m_pGraph)
        return;
    if (GetCurrentPosition() < m_rtRangeEnd && GetTickCount() - m_dwHoldStart < kHoldLimitMs)
        return;
    // Ended before the handler runs, so a pump entered from there finds no hold to report again.
    EndHold();
    long code = EC_USERABORT;
    LONG_PTR param1 = 0, param2 = 0;
    JudgeGraphEnd(code, param1, param2);
    NotifyHandler(code, param1, param2);
}

HRESULT CCnvManagerBase::FinishPreviewGraph(IPin* videoPin, IPin* audioPin, bool useNullRenderers)
{
    static const char kWhere[] = "CCnvManagerBase::FinishPreviewGraph";
    HRESULT hr = S_OK;
    if (videoPin) {
        if (useNullRenderers) {
            CComRef<IBaseFilter> pNullRender;
            hr = KV_ADD_FILTER(kWhere, m_pGraph, CLSID_NullRenderer, pNullRender, L"Video Null Renderer");
            if (FAILED(hr))
                return hr;
        }
        // Render tries filters already in the graph first, which is how the null renderer just
        // added gets the stream. Video is finished before the audio renderer is added.
        hr = KV_STEP(kWhere, m_pGraph->Render(videoPin));
        if (FAILED(hr))
            return hr;
    }
    if (audioPin) {
        if (useNullRenderers) {
            CComRef<IBaseFilter> pNullRender;
            hr = KV_ADD_FILTER(kWhere, m_pGraph, CLSID_NullRenderer, pNullRender, L"Audio Null Renderer");
            if (FAILED(hr))
                return hr;
        }
        hr = KV_STEP(kWhere, m_pGraph->Render(audioPin));
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CCnvManagerBase::FinishCnvGraph(IPin* videoPin, IPin* audioPin)
{
    if (!m_cnvParams.videoEnabled && videoPin) {
        // The picture keeps flowing through the resizer to its live preview.
        FinishPreviewGraph(videoPin, nullptr, true);
        videoPin = nullptr;
    }
    // Stays the result when the file type has no chain.
    HRESULT hr = E_INVALIDARG;
    const CnvChain chain = ChainForFileType(m_cnvParams.fileType);
    if (chain == CnvChain::Avi || chain == CnvChain::Flash) {
        const HRESULT init = KV_STEP("CCnvManagerBase::FinishCnvGraph", InitAVCodecFilters());
        if (FAILED(init))
            return init;
    }
    switch (chain) {
    case CnvChain::Avi:
        hr = FinishAviGraph(videoPin, audioPin);
        break;
    case CnvChain::Mpeg:
        hr = FinishMpegGraph(videoPin, audioPin);
        break;
    case CnvChain::Mp4:
        hr = FinishMp4Graph(videoPin, audioPin);
        break;
    case CnvChain::Wmv:
        hr = FinishWmvGraph(videoPin, audioPin);
        break;
    case CnvChain::Flash:
        hr = FinishFlashGraph(videoPin, audioPin);
        break;
    case CnvChain::Mkv:
        hr = FinishMkvGraph(videoPin, audioPin);
        break;
    case CnvChain::Wav:
        hr = FinishWavGraph(audioPin);
        break;
    case CnvChain::Mp3:
        hr = FinishMp3Graph(audioPin);
        break;
    case CnvChain::None:
        break;
    }
    // Also runs after a failed chain, and clears encoders added for a stream that is absent.
    RemoveUnconnectedFilters(m_pGraph);
    return hr;
}

void CCnvManagerBase::RemoveUnconnectedFilters(IFilterGraph* graph)
{
    CComRef<IEnumFilters> filters;
    if (!graph || FAILED(graph->EnumFilters(&filters)) || !filters)
        return;
    for (;;) {
        CComRef<IBaseFilter> filter;
        HRESULT hr = filters->Next(1, &filter, nullptr);
        if (hr == VFW_E_ENUM_OUT_OF_SYNC) {
            // A removal changed the graph: start over, so filters it left dangling go too.
            filters->Reset();
            hr = filters->Next(1, &filter, nullptr);
        }
        if (hr != S_OK || !filter)
            return;
        // Removing a filter disconnects its neighbours, so an upstream filter can become removable
        // in the next pass. Each restart follows a removal, so the passes come to an end.
        if (IsFilterUnconnected(filter))
            graph->RemoveFilter(filter);
    }
}

bool CCnvManagerBase::IsFilterUnconnected(IBaseFilter* filter)
{
    if (!filter)
        return false;
    CComRef<IEnumPins> pins;
    filter->EnumPins(&pins);
    if (!pins)
        return false;
    int inputs = 0, outputs = 0;
    bool inputConnected = false, outputConnected = false;
    for (;;) {
        CComRef<IPin> pin;
        ULONG fetched = 0;
        if (pins->Next(1, &pin, &fetched) != S_OK || fetched != 1 || !pin)
            break;
        PIN_DIRECTION direction;
        if (FAILED(pin->QueryDirection(&direction)))
            continue;
        CComRef<IPin> peer;
        const bool connected = SUCCEEDED(pin->ConnectedTo(&peer)) && peer;
        if (direction == PINDIR_INPUT) {
            ++inputs;
            inputConnected = inputConnected || connected;
        } else {
            ++outputs;
            outputConnected = outputConnected || connected;
        }
    }
    // One dead side is enough: an encoder fed on its input but with a loose output counts as
    // unconnected. A source has no inputs and a renderer no outputs, so only their existing side
    // is judged; a filter without pins stays.
    return (inputs > 0 && !inputConnected) || (outputs > 0 && !outputConnected);
}

std::string CCnvManagerBase::ClaimOutputPath(const std::string& path)
{
    if (path.empty() || GetOptionStore()->GetDWORD("Overwrite", 0) != 0)
        return path;
    // The test answers true for a name that is taken, by a folder as well as by a file.
    return FirstFreeOutputPath(path, [](const std::string& candidate) {
        return GetFileAttributesA(candidate.c_str()) != INVALID_FILE_ATTRIBUTES;
    });
}
