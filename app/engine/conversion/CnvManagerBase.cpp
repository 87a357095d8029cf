/*
 * Completes a filter graph with an output chain or with renderers, runs it, reports its progress
 * and tears it down. The end of a run reaches the handler by two paths, from the graph's event
 * queue in OnGraphNotify and from Stop when it is asked to notify; both go through JudgeGraphEnd
 * first. The flags m_bRangeArmed and m_bRangeEndHeld carry the end of a range from one event to a
 * later one, and Close clears them. Close and the destructor destroy the graph before they discard
 * unfinished output.
 */
#include "app/engine/conversion/CnvManagerBase.h"

#include "app/engine/model/CnvRules.h"
#include "app/engine/chains/CompressorPages.h"
#include "base/log/StepLog.h"
#include "app/engine/graph/FilterStep.h"
#include "app/engine/chains/OutputChain.h"
#include "platform/dshow/OutsideFilterIds.h"
#include "app/services/RegistryStore.h"
#include "platform/atl/PathText.h"

CCnvManagerBase::CCnvManagerBase() = default;

CCnvManagerBase::~CCnvManagerBase()
{
    // The file is closed only once the graph is gone.
    DestroyGraph();
    DiscardUnfinishedOutput();
}

HRESULT CCnvManagerBase::Run()
{
    // Cleared before the graph starts, since streams may flow as soon as it does.
    m_bDeliveryEnded = false;
    PaceSoundBehindPictures();
    // A filter that cannot start (an encoder refusing its settings) fails the run: say which.
    return LogFailedStep(CDSGraphBase::Run(), "CCnvManagerBase::Run", "m_pControl->Run()");
}

// A duration of 0 means not known yet: the graph is asked, and a nonzero answer is kept in
// m_mediaInfo so that later calls need not ask again.
int CCnvManagerBase::GetProgressPercent()
{
    const REFERENCE_TIME position = GetCurrentPosition();
    if (m_mediaInfo.duration == 0)
        m_mediaInfo.duration = GetDuration();
    return ProgressPercent(position, ComputeProgressRange(m_cnvParams, m_mediaInfo.duration));
}

// A silent stop (notify false) leaves m_hrStopError as it is and tells the handler nothing.
void CCnvManagerBase::Stop(bool notify)
{
    if (notify)
        EndDeliveryBeforeStop();
    KV_NOTE(CDSGraphBase::Stop());
    if (!notify)
        return;
    // A stored failure is reported once: with E_FAIL in m_hrStopError the handler gets
    // EC_ERRORABORT and E_FAIL, and as the field is then reset, the next stop counts as
    // EC_USERABORT.
    long code = FAILED(m_hrStopError) ? EC_ERRORABORT : EC_USERABORT;
    LONG_PTR param1 = FAILED(m_hrStopError) ? static_cast<LONG_PTR>(m_hrStopError) : 0, param2 = 0;
    m_hrStopError = S_OK;
    JudgeGraphEnd(code, param1, param2);
    if (m_pEventHandler)
        NotifyHandler(code, param1, param2);
}

// The output is marked as cancelled before Stop, because Stop already judges the end and notifies
// the handler.
void CCnvManagerBase::Cancel()
{
    CancelOutput();
    Stop(true);
}

// The handler is dropped without a call, so a manager used again needs it set anew after this.
void CCnvManagerBase::Close()
{
    m_bRangeArmed = false;
    m_bRangeEndHeld = false;
    DestroyGraph();
    DiscardUnfinishedOutput();
    m_pEventHandler = nullptr;
}

// Asks the graph first and falls back on the analysed duration, the reverse of GetProgressPercent.
std::string& CCnvManagerBase::GetProgressText(std::string& text)
{
    const REFERENCE_TIME position = GetCurrentPosition();
    REFERENCE_TIME duration = GetDuration();
    if (duration == 0)
        duration = m_mediaInfo.duration;
    text = FormatProgressText(position, duration);
    return text;
}

void CCnvManagerBase::OnDvdEvent(long, LONG_PTR, LONG_PTR) {}

void CCnvManagerBase::OnGraphNotify()
{
    // One notification can stand for several queued events, so the queue is drained; the timeout
    // of 0 makes GetEvent fail at once when it is empty.
    while (m_pEvent) {
        long code = 0;
        LONG_PTR param1 = 0, param2 = 0;
        if (FAILED(m_pEvent->GetEvent(&code, &param1, &param2, 0)))
            break;
        m_pEvent->FreeEventParams(code, param1, param2);
        // With a range armed, EC_USERABORT means that one stream reached its stop while others may
        // still be writing. It is held back, and the later EC_COMPLETE is passed on as
        // EC_USERABORT with zero parameters.
        if (code == EC_USERABORT && m_bRangeArmed) {
            m_bRangeEndHeld = true;
            continue;
        }
        // Every stream has ended and is written; with a stream cut at its range stop, that is
        // the range's end.
        if (code == EC_COMPLETE && m_bRangeEndHeld) {
            code = EC_USERABORT;
            param1 = param2 = 0;
        }
        // A filter that failed while streaming gives its code here: the task's log says why.
        if (code == EC_ERRORABORT)
            LogFailedStep(static_cast<HRESULT>(param1), "CCnvManagerBase::OnGraphNotify", "EC_ERRORABORT");
        JudgeGraphEnd(code, param1, param2);
        // False ends the loop at once, before m_pEvent or any other member is touched again.
        if (!NotifyHandler(code, param1, param2))
            return;
    }
}

HRESULT CCnvManagerBase::FinishPreviewGraph(IPin* videoPin, IPin* audioPin, bool useNullRenderers)
{
    HRESULT hr = S_OK;
    if (videoPin) {
        if (useNullRenderers) {
            // Render tries filters already in the graph before others, so the null renderer takes
            // the stream and no window or sound device is opened. The graph keeps its own
            // reference when this one goes.
            CComRef<IBaseFilter> pNullRender;
            hr = KV_ADD_FILTER(KV_HERE, m_pGraph, CLSID_NullRenderer, pNullRender, L"Video Null Renderer");
            if (FAILED(hr))
                return hr;
        }
        hr = KV_STEP(m_pGraph->Render(videoPin));
        if (FAILED(hr))
            return hr;
    }
    if (audioPin) {
        if (useNullRenderers) {
            CComRef<IBaseFilter> pNullRender;
            hr = KV_ADD_FILTER(KV_HERE, m_pGraph, CLSID_NullRenderer, pNullRender, L"Audio Null Renderer");
            if (FAILED(hr))
                return hr;
        }
        hr = KV_STEP(m_pGraph->Render(audioPin));
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// A picture pin can arrive with video disabled, for the live preview; it is nulled after use so
// that the output chain sees sound alone.
HRESULT CCnvManagerBase::FinishCnvGraph(IPin* videoPin, IPin* audioPin)
{
    if (!m_cnvParams.videoEnabled && videoPin) {
        // The picture keeps flowing through the resizer to its live preview.
        // Its failed steps are logged inside; the conversion of the sound goes on without it.
        static_cast<void>(FinishPreviewGraph(videoPin, nullptr, true));
        videoPin = nullptr;
    }
    const HRESULT hr = FinishOutputChain(ChainContext(), videoPin, audioPin);
    // Runs after a failed chain too, which may have left filters half connected; the chain's
    // result is already saved in hr.
    RemoveUnconnectedFilters(m_pGraph);
    return hr;
}

// The initializers follow the field order of OutputChainContext. The callback captures this, so
// the context must not outlive the manager.
OutputChainContext CCnvManagerBase::ChainContext()
{
    return OutputChainContext{m_pGraph,
                              m_pBuilder,
                              m_cnvParams,
                              m_mediaInfo,
                              m_dstFile,
                              m_srcFile == "DVD",
                              m_pVideoCompressors.get(),
                              m_pAudioCompressors.get(),
                              GetCompressorPages(),
                              [this] { NoteOutputFile(); }};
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
        // Removing a filter also breaks its connections: if an encoder with an open output goes,
        // the filter feeding it now has an open output and goes on the next pass. Each restart
        // follows a removal, so the loop ends.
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
        // An audio capture device's input lines are mixer controls, never connected.
        CComRef<IAMAudioInputMixer> line;
        if (direction == PINDIR_INPUT && SUCCEEDED(pin->QueryInterface(IID_IAMAudioInputMixer, (void**)&line)) && line)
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
    // One connected pin per direction is enough: a tee with one of two outputs in use stays, while
    // a splitter with its input connected and no output in use goes. A filter without pins is
    // kept.
    return (inputs > 0 && !inputConnected) || (outputs > 0 && !outputConnected);
}

// Nothing is created here, so the name is free only at the moment of the call; claim it just
// before the graph is built.
std::string CCnvManagerBase::ClaimOutputPath(const std::string& path)
{
    if (path.empty() || GetOptionStore()->GetDWORD("Overwrite", 0) != 0)
        return path;
    return FirstFreeOutputPath(path, [](const std::string& candidate) {
        return PathAttributes(candidate) != INVALID_FILE_ATTRIBUTES;
    });
}
