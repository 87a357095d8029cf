// The WAV chain (WavDest and the File Writer; for a DVD task a tee feeding a null renderer
// too) and the MP3 chain, which puts the MP3 encoder in front of the same tail.
#include "app/engine/CnvManagerBase.h"

#include "app/engine/EngineLog.h"
#include "app/engine/FilterStep.h"
#include "app/engine/GraphHelpers.h"
#include "app/engine/OutputFilterIds.h"

// Builds the chain from audioPin down to the file, and also serves as the tail of FinishMp3Graph.
// Each step adds a filter and then renders into it, so the order runs downstream. The first
// failure returns at once, and nothing here takes the filters already added out of m_pGraph.
HRESULT CCnvManagerBase::FinishWavGraph(IPin* audioPin)
{
    static const char kWhere[] = "CCnvManagerBase::FinishWavGraph";
    if (!audioPin)
        return VFW_E_UNSUPPORTED_AUDIO;

    CComRef<IBaseFilter> wavDestFilter;
    HRESULT hr = KV_ADD_FILTER(kWhere, m_pGraph, CLSID_WavDest, wavDestFilter, L"WavDest");
    if (FAILED(hr))
        return hr;
    hr = KV_STEP(kWhere, m_pBuilder->RenderStream(NULL, NULL, audioPin, NULL, wavDestFilter));
    if (FAILED(hr))
        return hr;

    // The match is exact: a source text of "dvd" or a path containing "DVD" takes the plain
    // branch.
    const bool dvdTask = m_srcFile == "DVD";
    // Declared outside the block because the File Writer is connected to the tee further down.
    CComRef<IBaseFilter> pInfTeeFilter;
    if (dvdTask) {
        hr = KV_ADD_FILTER(kWhere, m_pGraph, CLSID_InfTee, pInfTeeFilter, L"InfTee");
        if (FAILED(hr))
            return hr;
        hr = KV_STEP(kWhere, m_pBuilder->RenderStream(NULL, NULL, wavDestFilter, NULL, pInfTeeFilter));
        if (FAILED(hr))
            return hr;
        CComRef<IBaseFilter> pNullRender;
        hr = KV_ADD_FILTER(kWhere, m_pGraph, CLSID_NullRenderer, pNullRender, L"Audio Null Renderer");
        if (FAILED(hr))
            return hr;
        hr = KV_STEP(kWhere, m_pBuilder->RenderStream(NULL, NULL, pInfTeeFilter, NULL, pNullRender));
        if (FAILED(hr))
            return hr;
    }

    CComRef<IBaseFilter> fileWriterFilter;
    hr = AddNamedFileWriter(kWhere, fileWriterFilter);
    if (FAILED(hr))
        return hr;

    // With a tee in place the writer must hang on it, since WavDest's output already feeds the
    // tee. The null renderer was connected first, so the writer gets another of the tee's outputs.
    if (dvdTask)
        hr = ConnectTwoTries(kWhere, "m_pBuilder->RenderStream(NULL, &MEDIATYPE_Audio, pInfTeeFilter, NULL, fileWriterFilter)",
                             &MEDIATYPE_Audio, pInfTeeFilter, NULL, fileWriterFilter);
    else
        hr = ConnectTwoTries(kWhere, "m_pBuilder->RenderStream(NULL, &MEDIATYPE_Audio, wavDestFilter, NULL, fileWriterFilter)",
                             &MEDIATYPE_Audio, wavDestFilter, NULL, fileWriterFilter);
    if (FAILED(hr))
        return hr;
    return S_OK;
}

HRESULT CCnvManagerBase::FinishMp3Graph(IPin* audioPin)
{
    static const char kWhere[] = "CCnvManagerBase::FinishMp3Graph";
    if (!audioPin)
        return VFW_E_UNSUPPORTED_AUDIO;

    CComRef<IBaseFilter> pAudioEncodeFilter = CreateMp3Encoder();
    HRESULT hr = S_OK;
    // Without an encoder the render below would reach a default renderer; the set-up step
    // reports the missing encoder instead.
    if (pAudioEncodeFilter) {
        hr = KV_STEP(kWhere, m_pBuilder->RenderStream(NULL, NULL, audioPin, NULL, pAudioEncodeFilter));
        if (FAILED(hr))
            return hr;
    }
    // Settings are applied once the encoder's input is connected and before its output is, so the
    // tail connects to an encoder already configured.
    hr = KV_STEP(kWhere, ChangeMp3Settings(pAudioEncodeFilter));
    if (FAILED(hr))
        return hr;
    CComRef<IPin> encoderOut = GetOutPin(pAudioEncodeFilter, 0);
    return FinishWavGraph(encoderOut);
}
