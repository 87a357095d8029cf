/*
 * Builds the filter graph of a capture task from the chosen devices. AddSourceDevices comes first:
 * it puts the device filters into the graph and keeps them in the members that PrepareCaptureGraph
 * connects from. PreparePreview and PrepareConvert both go through PrepareCaptureGraph and differ
 * by its flag: a preview gets no audio branch and ends in FinishPreviewGraph, a recording ends in
 * FinishCnvGraph and has its filter ranges set. m_cnvParams steers these steps and is itself
 * changed when no audio gets connected.
 */
#include "app/engine/capture/DevCnvManager.h"

#include <cstring>

#include "app/engine/model/CnvRules.h"
#include "app/engine/graph/FilterStep.h"
#include "app/engine/graph/GraphHelpers.h"
#include "app/engine/chains/OutputChain.h"
#include "app/engine/graph/ResizerSetup.h"
#include "app/services/LogFile.h"
#include "base/log/StepLog.h"
#include "filters/include/IIPPVideoResizeConfig.h"
#include "filters/include/ISonquillConfig.h"

CDevCnvManager::CDevCnvManager() : m_pDeviceList(CDeviceList::GetInstance())
{
    KV_NOTE(m_pDeviceList->Refresh());
}

CDevCnvManager::~CDevCnvManager()
{
    m_pSrcVideoFilter.Release();
    m_pSrcAudioFilter.Release();
}

HRESULT CDevCnvManager::AddSourceDevices()
{
    // A device record hands out the same filter object each time, so an earlier adding has to be
    // undone before the filter goes into the graph again.
    KV_NOTE(RemoveAllFilters(m_pGraph));
    CVideoDevice* video = m_pDeviceList->GetVideoDevice(m_nVideoDevice);
    if (!video)
        return E_FAIL;
    // The record's stream format and tuner look-ups fail until it has a builder.
    video->SetCaptureBuilder(m_pBuilder);
    m_pSrcVideoFilter = video->CreateFilter();
    // Without a record at the audio index no audio device is chosen: the filter of an earlier
    // choice (perhaps a device since unplugged) must not come back.
    CAudioDevice* audio = m_pDeviceList->GetAudioDevice(m_nAudioDevice);
    m_pSrcAudioFilter = audio ? audio->CreateFilter() : CComRef<IBaseFilter>();

    HRESULT hr = m_pGraph ? m_pGraph->AddFilter(m_pSrcVideoFilter, L"Video Device") : E_POINTER;
    if (m_cnvParams.audioEnabled && m_pSrcAudioFilter)
        hr = m_pGraph ? m_pGraph->AddFilter(m_pSrcAudioFilter, L"Audio Device") : E_POINTER;
    return hr;
}

HRESULT CDevCnvManager::PreparePreview()
{
    if (!m_pGraph)
        return E_FAIL;
    const HRESULT hr = KV_STEP(PrepareCaptureGraph(TRUE));
    if (FAILED(hr))
        return hr;
    QueryGraphInterfaces();
    return S_OK;
}

HRESULT CDevCnvManager::PrepareConvert(const char* dstFile)
{
    m_srcFile = "CAPTURE";
    // Another task may have written this name since the task was made.
    m_dstFile = ClaimOutputPath(dstFile ? dstFile : "");
    // The destination is claimed before this test, so m_dstFile is set even when the call fails
    // here.
    if (!m_pGraph)
        return E_FAIL;
    const HRESULT hr = KV_STEP(PrepareCaptureGraph());
    if (FAILED(hr))
        return hr;
    QueryGraphInterfaces();
    return S_OK;
}

HRESULT CDevCnvManager::PrepareCaptureGraph(BOOL preview)
{
    if (!m_pGraph)
        return E_FAIL;
    m_bPreview = preview;

    CComRef<IBaseFilter> dsVistrel;
    HRESULT hr = KV_ADD_FILTER(KV_HERE, m_pGraph, CLSID_IPPVideoResize, dsVistrel, L"Vistrel");
    if (FAILED(hr))
        return hr;
    if (m_cnvParams.videoEnabled && m_pSrcVideoFilter) {
        // A refused input choice does not stop the preparation; the device is then connected as it
        // stands.
        RouteChosenInput();
        hr = ConnectTwoTries(m_pBuilder, KV_HERE, "m_pBuilder->RenderStream(NULL, &MEDIATYPE_Video, m_pSrcVideoFilter, NULL, dsVistrel)",
                             &MEDIATYPE_Video, m_pSrcVideoFilter, nullptr, dsVistrel);
        if (FAILED(hr))
            return hr;
    }

    CComRef<IBaseFilter> dsSonquill;
    if (!preview && m_cnvParams.audioEnabled && m_pSrcAudioFilter) {
        hr = KV_ADD_FILTER(KV_HERE, m_pGraph, CLSID_Sonquill, dsSonquill, L"Sonquill");
        if (FAILED(hr))
            return hr;
        hr = ConnectTwoTries(m_pBuilder, KV_HERE, "m_pBuilder->RenderStream(NULL, &MEDIATYPE_Audio, m_pSrcAudioFilter, NULL, dsSonquill)",
                             &MEDIATYPE_Audio, m_pSrcAudioFilter, nullptr, dsSonquill);
        if (FAILED(hr))
            return hr;
    }

    CComRef<IPin> pinVideo;
    // The filter itself is asked because it is added even with video off. It then stays
    // unconnected, pinVideo stays null and an audio-only recording can go on.
    if (IsFilterConnected(dsVistrel)) {
        RemoveDownstream(m_pGraph, dsVistrel, false);
        pinVideo = GetOutPin(dsVistrel, 0);
        CComRef<IIPPVideoResizeConfig> pResizeConfig;
        if (SUCCEEDED(dsVistrel->QueryInterface(IID_IIPPVideoResizeConfig, (void**)&pResizeConfig)) && pResizeConfig) {
            ResizeSettings settings;
            // The record is zeroed, then loaded with the filter's present values, and only then
            // overlaid from the task's parameters, so the order of these three steps matters.
            std::memset(&settings, 0, sizeof settings);
            KV_NOTE(pResizeConfig->GetParams(&settings));
            // A capture graph offers no clock of the resizer's: the devices time the streams.
            FillResizeSettings(settings, m_cnvParams, true);
            // A refused record would leave the resizer at its defaults: a wrong picture that
            // looks like success. The preparation fails instead.
            hr = KV_STEP(ApplyResizeSettings(pResizeConfig, settings));
            if (FAILED(hr))
                return hr;
            // The window is passed on for a recording as well as for a preview, whenever one is
            // set.
            if (m_hPreviewWnd)
                KV_NOTE(pResizeConfig->SetPreviewWindow(m_hPreviewWnd, m_rcPreview.left, m_rcPreview.top,
                                                                m_rcPreview.right, m_rcPreview.bottom));
        }
    } else if (m_cnvParams.videoEnabled) {
        // Video is wanted but nothing feeds Vistrel. A failed connection has already returned
        // above, but a null m_pSrcVideoFilter skips that block with hr still a success and is
        // caught here.
        return VFW_E_UNSUPPORTED_VIDEO;
    }

    CComRef<IPin> pinAudio;
    if (dsSonquill && IsFilterConnected(dsSonquill)) {
        RemoveDownstream(m_pGraph, dsSonquill, false);
        pinAudio = GetOutPin(dsSonquill, 0);
        CComRef<ISonquillConfig> pAudioConfig;
        if (SUCCEEDED(dsSonquill->QueryInterface(IID_ISonquillConfig, (void**)&pAudioConfig)) && pAudioConfig)
            KV_NOTE(pAudioConfig->SetOutputFormat(static_cast<LONG>(m_cnvParams.sampleRate),
                                                          static_cast<LONG>(m_cnvParams.channels),
                                                          static_cast<LONG>(m_cnvParams.bitsPerSample)));
    } else {
        // A preview always comes here, since Sonquill is made only for a recording. The change is
        // made in m_cnvParams itself, so whatever reads the parameters afterwards,
        // ComputeFilterRanges included, finds audio off.
        m_cnvParams.audioEnabled = 0;
    }

    // Missing video is accepted only when video is off and there is an audio pin. Video off
    // without audio fails, and so does video on without a video pin, even if audio is connected.
    if (!pinVideo && (!pinAudio || m_cnvParams.videoEnabled))
        return E_FAIL;

    // Saved before the finishing step, so a graph that fails there still leaves this picture of
    // it; the second file is written only on success.
    g_Log.SaveGraphFile(m_pGraph, "CNV_PrepareDevice.grf");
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
    g_Log.SaveGraphFile(m_pGraph, "CNV_FinalDevice.grf");
    return S_OK;
}

// The crossbar is made anew on each call and belongs to the device record, so it is neither kept
// nor deleted here. A crossbar without routes refuses the index, and that result is only noted.
void CDevCnvManager::RouteChosenInput()
{
    CVideoDevice* video = m_pDeviceList->GetVideoDevice(m_nVideoDevice);
    CCrossbar* crossbar = video ? video->CreateDeviceCrossbar() : nullptr;
    // The crossbar refuses an index past its routes, -1 (an empty input list) among them.
    if (crossbar)
        KV_NOTE(crossbar->SetInputIndex(m_nVideoInput));
}

void CDevCnvManager::ApplyFilterSettings(bool enable)
{
    // A capture graph is never seeked: the ranges count from the moment it runs.
    const FilterRanges ranges = ComputeFilterRanges(m_cnvParams, true);
    // A null pointer tells a preview apart: it gets delivery switched but no ranges.
    SetOwnFilterDelivery(enable, m_bPreview ? nullptr : &ranges);
}

