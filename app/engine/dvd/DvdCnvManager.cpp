// The DVD manager's graph: navigator, decoders, own filters and the output chain.
#include "app/engine/dvd/DvdCnvManager.h"

#include <cstring>

#include "app/engine/model/CnvRules.h"
#include "app/engine/dvd/DvdNavigatorSetup.h"
#include "app/engine/graph/FilterStep.h"
#include "app/engine/graph/GraphHelpers.h"
#include "app/engine/graph/PlainRendererScope.h"
#include "app/engine/graph/ResizerSetup.h"
#include "app/services/LogFile.h"
#include "app/services/RegistryStore.h"
#include "base/log/StepLog.h"
#include "filters/include/IIPPVideoResizeConfig.h"
#include "filters/include/ISonquillConfig.h"
#include "filters/include/SonquillIds.h"
#include "filters/include/VistrelIds.h"

namespace {

// {83E15854-DF2E-4476-A2A0-A6D2484F6B52}
const CLSID CLSID_Mpeg2VideoDecoder = {0x83e15854, 0xdf2e, 0x4476, {0xa2, 0xa0, 0xa6, 0xd2, 0x48, 0x4f, 0x6b, 0x52}};
// {A753A1EC-973E-4718-AF8E-A3F554D45C44}
const CLSID CLSID_Ac3AudioDecoder = {0xa753a1ec, 0x973e, 0x4718, {0xaf, 0x8e, 0xa3, 0xf5, 0x54, 0xd4, 0x5c, 0x44}};


// Gives an empty reference when there is no graph or no filter has that name, so callers test the
// result instead of an HRESULT.
CComRef<IBaseFilter> FindFilter(IFilterGraph* graph, LPCWSTR name)
{
    CComRef<IBaseFilter> filter;
    if (graph)
        graph->FindFilterByName(name, &filter);
    return filter;
}

}  // namespace

// The platform's attribute records have no initialisers of their own. Zeroed, they report no
// streams, so the language loops of StartChosenPiece select nothing until the records are filled.
CDvdCnvManager::CDvdCnvManager()
{
    std::memset(&m_menuAttr, 0, sizeof m_menuAttr);
    std::memset(&m_titleAttr, 0, sizeof m_titleAttr);
}

CDvdCnvManager::~CDvdCnvManager()
{
    // The graph stops and goes while the navigator's interfaces are still held; the base then
    // finds no graph and only settles the output's fate.
    CDvdCnvManager::DestroyGraph();
}

void CDvdCnvManager::DestroyGraph()
{
    CCnvManagerBase::DestroyGraph();
    ReleaseNavigator();
}

// A disc has no single source file, so a fixed word serves as the source name. The output path is
// claimed before the new graph is built; a null dstFile counts as an empty one. The preview claims
// no output.
HRESULT CDvdCnvManager::PrepareDVDConvert(const char* dvdPath, const char* dstFile)
{
    m_srcFile = "DVD";
    m_dstFile = ClaimOutputPath(dstFile ? dstFile : "");
    return PrepareDVD("CDvdCnvManager::PrepareDVDConvert", dvdPath, false);
}

HRESULT CDvdCnvManager::PrepareDVDPreview(const char* dvdPath)
{
    return PrepareDVD("CDvdCnvManager::PrepareDVDPreview", dvdPath, true);
}

// Builds in two halves: PrepareDVDGraph connects the navigator through the decoders to the own
// filters, then CreateLeftDVDGraph cuts off what was rendered behind them and completes the
// output. The first failure is returned at once and leaves the partly built graph in m_pGraph; the
// next preparation closes it first.
HRESULT CDvdCnvManager::PrepareDVD(const char* where, const char* dvdPath, bool preview)
{
    if (m_pGraph)
        Close();
    // Its failed steps are logged inside; without a graph the preparation fails next.
    static_cast<void>(InitFilterGraph());
    // As for a file: a conversion removes the renderers its renders put behind the own filters.
    HRESULT hr;
    {
        // The block limits the scope object's life to the source half: it is gone before
        // CreateLeftDVDGraph builds the endings.
        CPlainRendererScope plainRenderer(m_pGraph, where, !preview);
        hr = LogFailedStep(PrepareDVDGraph(dvdPath), where, "PrepareDVDGraph(dvdPath)");
    }
    if (FAILED(hr))
        return hr;
    hr = LogFailedStep(CreateLeftDVDGraph(preview), where, preview ? "CreateLeftDVDGraph(TRUE)" : "CreateLeftDVDGraph(FALSE)");
    if (FAILED(hr))
        return hr;
    QueryGraphInterfaces();
    return S_OK;
}

HRESULT CDvdCnvManager::PrepareDVDGraph(const char* dvdPath)
{
    if (!m_pGraph)
        return E_FAIL;

    // Decoder and own filters go in before anything is rendered, because the graph builder tries
    // filters already in the graph before it looks in the registry. A decoder that is not
    // installed is passed over and the render must find another; one that exists but cannot be
    // added ends the preparation.
    CComRef<IBaseFilter> dsMp2Dec;
    if (SUCCEEDED(CoCreateInstance(CLSID_Mpeg2VideoDecoder, nullptr, CLSCTX_INPROC, IID_IBaseFilter,
                                   (void**)&dsMp2Dec)) && dsMp2Dec) {
        const HRESULT hr = KV_STEP(m_pGraph->AddFilter(dsMp2Dec, L"MPEG-2 Decoder"));
        if (FAILED(hr))
            return hr;
    }
    CComRef<IBaseFilter> dsVistrel;
    // Vistrel is needed even for an audio-only conversion: CreateLeftDVDGraph fails when it cannot
    // find it by this name.
    HRESULT hr = KV_ADD_FILTER(KV_HERE, m_pGraph, CLSID_IPPVideoResize, dsVistrel, L"Vistrel");
    if (FAILED(hr))
        return hr;
    CComRef<IBaseFilter> dsSonquill;
    if (m_cnvParams.audioEnabled) {
        hr = KV_ADD_FILTER(KV_HERE, m_pGraph, CLSID_Sonquill, dsSonquill, L"Sonquill");
        if (FAILED(hr))
            return hr;
    }

    CComRef<IBaseFilter> dsDVD;
    hr = AddDvdNavigator(*this, *this, KV_HERE, dvdPath, dsDVD);
    if (FAILED(hr))
        return hr;

    // Pins are taken by position: video, audio, sub-picture. A missing video pin is not an error
    // yet; it leaves Vistrel unconnected, and CreateLeftDVDGraph decides whether audio alone will
    // do.
    CComRef<IPin> pinVideo = GetOutPin(dsDVD, 0);
    CComRef<IPin> pinAudio = GetOutPin(dsDVD, 1);
    CComRef<IPin> pinSubpic = GetOutPin(dsDVD, 2);
    if (pinVideo && FAILED(hr = KV_STEP(m_pGraph->Render(pinVideo))))
        return hr;
    // A sub-picture pin that nothing renders stays unconnected: the title converts without it.
    if (pinSubpic)
        KV_STEP(m_pGraph->Render(pinSubpic));

    if (m_cnvParams.audioEnabled && pinAudio) {
        bool connected = false;
        // With the option on, which is the default, the graph builder is free to choose the audio
        // decoder. If the option is off or that render fails, the AC3 decoder is tried below.
        if (GetOptionStore()->GetDWORD("useExtDvdCodec", 1) != 0)
            connected = SUCCEEDED(m_pGraph->Render(pinAudio));
        if (!connected) {
            CComRef<IBaseFilter> dsAc3Dec;
            HRESULT step = CoCreateInstance(CLSID_Ac3AudioDecoder, nullptr, CLSCTX_INPROC, IID_IBaseFilter, (void**)&dsAc3Dec);
            if (SUCCEEDED(step) && dsAc3Dec)
                step = m_pGraph->AddFilter(dsAc3Dec, L"AC3 Decoder");
            else if (SUCCEEDED(step))
                step = E_NOINTERFACE;
            if (SUCCEEDED(step)) {
                // The builder first tries to reach Sonquill by its own choice of filters, now with
                // the AC3 decoder in the graph, and then with that decoder named as the
                // intermediate filter. Failure here does not fail the preparation: it only
                // switches audio off.
                step = m_pBuilder->RenderStream(nullptr, nullptr, pinAudio, nullptr, dsSonquill);
                if (FAILED(step))
                    step = m_pBuilder->RenderStream(nullptr, &MEDIATYPE_Audio, pinAudio, dsAc3Dec, dsSonquill);
            }
            connected = SUCCEEDED(step);
        }
        // A render that ended anywhere but in Sonquill leaves no audio to convert.
        m_cnvParams.audioEnabled = connected && IsFilterConnected(dsSonquill) ? 1 : 0;
    }
    return S_OK;
}

// Finds the own filters by the names PrepareDVDGraph gave them; a changed name must change in both
// and in ApplyFilterSettings. Sonquill is absent when audio is off.
HRESULT CDvdCnvManager::CreateLeftDVDGraph(bool preview)
{
    m_bPreview = preview ? TRUE : FALSE;
    CComRef<IBaseFilter> dsVistrel = FindFilter(m_pGraph, L"Vistrel");
    CComRef<IBaseFilter> dsSonquill = FindFilter(m_pGraph, L"Sonquill");
    if (!dsVistrel)
        return E_FAIL;

    CComRef<IPin> pinVideo;
    if (IsFilterConnected(dsVistrel)) {
        RemoveDownstream(m_pGraph, dsVistrel, false);
        pinVideo = GetOutPin(dsVistrel, 0);
        CComRef<IIPPVideoResizeConfig> config;
        if (SUCCEEDED(dsVistrel->QueryInterface(IID_IIPPVideoResizeConfig, (void**)&config)) && config) {
            // The record starts from the filter's current values, so when nothing is filled in
            // below, the filter gets back what GetParams gave.
            ResizeSettings settings;
            std::memset(&settings, 0, sizeof settings);
            KV_NOTE(config->GetParams(&settings));
            // A conversion without video keeps the filter's own settings.
            if (preview || m_cnvParams.videoEnabled) {
                FillResizeSettings(settings, m_cnvParams, preview);
                settings.offerClock = preview ? 0 : 1;
            }
            // A refused record would leave the resizer at its defaults: a wrong picture that
            // looks like success. The preparation fails instead.
            const HRESULT hr = KV_STEP(ApplyResizeSettings(config, settings));
            if (FAILED(hr))
                return hr;
            if (m_hPreviewWnd)
                KV_NOTE(config->SetPreviewWindow(m_hPreviewWnd, m_rcPreview.left, m_rcPreview.top, m_rcPreview.right,
                                                         m_rcPreview.bottom));
        }
    }
    CComRef<IPin> pinAudio;
    if (dsSonquill && IsFilterConnected(dsSonquill)) {
        RemoveDownstream(m_pGraph, dsSonquill, false);
        pinAudio = GetOutPin(dsSonquill, 0);
        CComRef<ISonquillConfig> config;
        if (SUCCEEDED(dsSonquill->QueryInterface(IID_ISonquillConfig, (void**)&config)) && config)
            KV_NOTE(config->SetOutputFormat(static_cast<LONG>(m_cnvParams.sampleRate),
                                                   static_cast<LONG>(m_cnvParams.channels),
                                                   static_cast<LONG>(m_cnvParams.bitsPerSample)));
    }
    // Without a video pin, only an audio pin with video switched off can go on: with video wanted,
    // a lone audio pin still fails.
    if (!pinVideo && (!pinAudio || m_cnvParams.videoEnabled))
        return E_FAIL;

    g_Log.SaveGraphFile(m_pGraph, "CNV_PrepareDVD.grf");
    HRESULT hr = S_OK;
    if (preview) {
        hr = LogFailedStep(FinishPreviewGraph(pinVideo, pinAudio, false), KV_HERE,
                           "FinishPreviewGraph(pinVideo, pinAudio, FALSE)");
        if (FAILED(hr))
            return hr;
    } else {
        // Audio-only conversion of a disc whose video is connected: the video branch gets its own
        // ending, and its pin is then released so that FinishCnvGraph receives audio alone.
        if (!m_cnvParams.videoEnabled && pinVideo) {
            hr = LogFailedStep(FinishPreviewGraph(pinVideo, nullptr, true), KV_HERE,
                               "FinishPreviewGraph(pinVideo, NULL, TRUE)");
            if (FAILED(hr))
                return hr;
            pinVideo.Release();
        }
        hr = LogFailedStep(FinishCnvGraph(pinVideo, pinAudio), KV_HERE, "FinishCnvGraph(pinVideo, pinAudio)");
        if (FAILED(hr))
            return hr;
    }
    g_Log.SaveGraphFile(m_pGraph, "CNV_FinalDVD.grf");
    return S_OK;
}
