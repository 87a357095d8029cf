#include "app/engine/conversion/CnvManager.h"

#include <cstdint>
#include <cstring>

#include "app/engine/model/CnvRules.h"
#include "app/engine/graph/FilterStep.h"
#include "app/engine/graph/GraphHelpers.h"
#include "app/engine/graph/PlainRendererScope.h"
#include "app/engine/graph/ResizerSetup.h"
#include "base/TextConvert.h"
#include "app/services/LogFile.h"
#include "app/services/RegistryStore.h"
#include "base/log/StepLog.h"
#include "filters/include/IIPPVideoResizeConfig.h"
#include "filters/include/ISonquillConfig.h"

namespace {

// Rows of a source picture stored bottom-up (positive height) or top-down (negative).
int32_t SourceRows(const BITMAPINFOHEADER& bih)
{
    return bih.biHeight < 0 && bih.biHeight != INT32_MIN ? -bih.biHeight : bih.biHeight;
}

} // namespace

CCnvManager::CCnvManager() = default;

CCnvManager::~CCnvManager() = default;

HRESULT CCnvManager::PrepareFileConvert(const char* srcFile, const char* dstFile)
{
    m_srcFile = srcFile ? srcFile : "";
    // Another task may have written this name since the task was made.
    m_dstFile = ClaimOutputPath(dstFile ? dstFile : "");
    if (m_pGraph)
        Close();
    // Its failed steps are logged inside; without a graph the preparation fails next.
    static_cast<void>(InitFilterGraph());
    const HRESULT hr = KV_STEP(PrepareFileGraph(CT2W(srcFile)));
    if (FAILED(hr))
        return hr;
    QueryGraphInterfaces();
    m_bSeekFailed = FALSE;
    return S_OK;
}

HRESULT CCnvManager::PrepareFilePreview(const char* srcFile)
{
    if (m_pGraph)
        Close();
    // Its failed steps are logged inside; without a graph the preparation fails next.
    static_cast<void>(InitFilterGraph());
    const HRESULT hr = KV_STEP(PrepareFileGraph(CT2W(srcFile), TRUE));
    if (FAILED(hr))
        return hr;
    QueryGraphInterfaces();
    return S_OK;
}

HRESULT CCnvManager::PrepareFileGraph(LPCWSTR srcFile, BOOL preview)
{
    if (!m_pGraph)
        return E_FAIL;
    m_bPreview = preview;

    CComRef<IBaseFilter> dsVistrel;
    HRESULT hr = KV_ADD_FILTER(KV_HERE, m_pGraph, CLSID_IPPVideoResize, dsVistrel, L"Vistrel");
    if (FAILED(hr))
        return hr;
    CComRef<IBaseFilter> dsSonquill;
    hr = KV_ADD_FILTER(KV_HERE, m_pGraph, CLSID_Sonquill, dsSonquill, L"Sonquill");
    if (FAILED(hr))
        return hr;

    // A conversion removes the renderers the render puts behind the own filters: the cheap
    // plain one serves as well as the Direct3D ones there. A preview keeps the graph's choice.
    HRESULT renderHr;
    {
        CPlainRendererScope plainRenderer(m_pGraph, KV_HERE, !preview);
        renderHr = RenderUserFile(srcFile);
    }
    if (!m_pGraph)
        return LogFailedStep(renderHr, KV_HERE, "m_pGraph->RenderFile(srcFile, NULL)");
    // A preview plays what the render could play; a conversion needs no renderer.
    if (!preview)
        ConnectLeftStreams(dsVistrel, dsSonquill, KV_HERE);

    CComRef<IPin> pinVideo;
    if (!IsFilterConnected(dsVistrel)) {
        if (FAILED(renderHr))
            return LogFailedStep(renderHr, KV_HERE, "m_pGraph->RenderFile(srcFile, NULL)");
        if (m_cnvParams.videoEnabled)
            return LogFailedStep(VFW_E_UNSUPPORTED_VIDEO, KV_HERE,
                                 GraphHasStreamOfType(m_pGraph, MEDIATYPE_Video) ? "video stream taken by no filter"
                                                                                 : "video stream in the source");
    } else if (!m_cnvParams.videoEnabled && !preview && GetOptionStore()->GetDWORD("previewAnyTime", 0) == 0) {
        RemoveDownstream(m_pGraph, dsVistrel, true);
    } else {
        RemoveDownstream(m_pGraph, dsVistrel, false);
        pinVideo.Attach(GetOutPin(dsVistrel, 0).Detach());
        CComRef<IIPPVideoResizeConfig> pResizeConfig;
        if (SUCCEEDED(dsVistrel->QueryInterface(IID_IIPPVideoResizeConfig, (void**)&pResizeConfig)) && pResizeConfig) {
            ResizeSettings settings;
            std::memset(&settings, 0, sizeof settings);
            KV_NOTE(pResizeConfig->GetParams(&settings));
            FillResizeSettings(settings, m_cnvParams, preview != FALSE, m_mediaInfo.frameRate);
            VIDEOINFOHEADER source;
            if (SUCCEEDED(pResizeConfig->GetInputFormat(&source)))
                FillSourceSizedSides(settings, source.bmiHeader.biWidth, SourceRows(source.bmiHeader));
            // A refused record would leave the resizer at its defaults: a wrong picture that
            // looks like success. The preparation fails instead.
            hr = KV_STEP(ApplyResizeSettings(pResizeConfig, settings));
            if (FAILED(hr))
                return hr;
            if (m_hPreviewWnd)
                KV_NOTE(pResizeConfig->SetPreviewWindow(m_hPreviewWnd, m_rcPreview.left, m_rcPreview.top,
                                                                m_rcPreview.right, m_rcPreview.bottom));
        }
    }

    CComRef<IPin> pinAudio;
    if (IsFilterConnected(dsSonquill)) {
        if (m_cnvParams.audioEnabled) {
            RemoveDownstream(m_pGraph, dsSonquill, false);
            pinAudio.Attach(GetOutPin(dsSonquill, 0).Detach());
            CComRef<ISonquillConfig> pAudioConfig;
            if (SUCCEEDED(dsSonquill->QueryInterface(IID_ISonquillConfig, (void**)&pAudioConfig)) && pAudioConfig)
                KV_NOTE(pAudioConfig->SetOutputFormat(static_cast<LONG>(m_cnvParams.sampleRate),
                                                              static_cast<LONG>(m_cnvParams.channels),
                                                              static_cast<LONG>(m_cnvParams.bitsPerSample)));
        } else {
            RemoveDownstream(m_pGraph, dsSonquill, true);
        }
    } else {
        // Sound the analysis found and the profile wants must not vanish from a file that
        // then ends as a success.
        if (!preview && m_cnvParams.audioEnabled && m_mediaInfo.hasAudio)
            return LogFailedStep(VFW_E_UNSUPPORTED_AUDIO, KV_HERE, "audio stream taken by no filter");
        if (m_cnvParams.audioEnabled && GraphHasStreamOfType(m_pGraph, MEDIATYPE_Audio))
            KV_PROGRESS("Audio stream taken by no filter: converted without sound");
        m_cnvParams.audioEnabled = 0;
    }
    // A renderer the render put beside the own filters (sound Sonquill refused, a second
    // stream) would play aloud during the conversion and hold it to playing speed.
    if (!preview)
        RemoveDeadEnds(m_pGraph, dsVistrel, dsSonquill);

    // A source without sound for a type of sound alone says why, as the video case above does.
    if (!pinVideo && !pinAudio && !m_cnvParams.videoEnabled && !preview)
        return LogFailedStep(VFW_E_UNSUPPORTED_AUDIO, KV_HERE,
                             GraphHasStreamOfType(m_pGraph, MEDIATYPE_Audio) ? "audio stream taken by no filter"
                                                                             : "audio stream in the source");
    if (!pinVideo && (!pinAudio || m_cnvParams.videoEnabled))
        return E_FAIL;

    g_Log.SaveGraphFile(m_pGraph, "CNV_PrepareFile.grf");
    if (preview) {
        hr = KV_STEP(FinishPreviewGraph(pinVideo, pinAudio, FALSE));
        if (FAILED(hr))
            return hr;
    } else {
        hr = KV_STEP(FinishCnvGraph(pinVideo, pinAudio));
        if (FAILED(hr))
            return hr;
        ApplyFilterSettings(true);
    }
    g_Log.SaveGraphFile(m_pGraph, "CNV_FinalFile.grf");
    return S_OK;
}

void CCnvManager::ApplyFilterSettings(bool enable)
{
    const FilterRanges ranges = ComputeFilterRanges(m_cnvParams, m_bSeekFailed != FALSE);
    SetOwnFilterDelivery(enable, m_bPreview ? nullptr : &ranges);
}

bool CCnvManager::SeekToStart()
{
    if (m_cnvParams.startTime == 0)
        return true;
    const REFERENCE_TIME start = SecondsToRefTime(m_cnvParams.startTime);
    if (!Seek(start)) {
        m_bSeekFailed = TRUE;
        return false;
    }
    // The graph's seek reaches the source through one stream only, and a parser may restart
    // only the times of the stream it was asked on: the audio would then keep its times
    // from the source's beginning and leave the range early. Each own filter's upstream pin
    // is told the same position, so both streams begin at 0 as the ranges expect.
    for (const wchar_t* name : {L"Vistrel", L"Sonquill"}) {
        CComRef<IBaseFilter> filter;
        m_pGraph->FindFilterByName(name, &filter);
        CComRef<IPin> input = GetInPin(filter, 0);
        CComRef<IPin> upstream;
        CComRef<IMediaSeeking> seeking;
        if (!input || FAILED(input->ConnectedTo(&upstream)) || !upstream ||
            FAILED(upstream->QueryInterface(IID_IMediaSeeking, (void**)&seeking)) || !seeking)
            continue;
        LONGLONG current = start;
        seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    }
    return true;
}
