// The WAV chain (WavDest and the File Writer; for a DVD task a tee feeding a null renderer
// too) and the MP3 chain: the MP3 encoder and the MP3 file writer Mp3Dest in front of the same
// tail.
#include "app/engine/chains/OutputChain.h"

#include <cstdio>

#include "base/log/StepLog.h"
#include "app/engine/graph/FilterStep.h"
#include "app/engine/graph/GraphHelpers.h"
#include "platform/dshow/OutsideFilterIds.h"
#include "filters/include/SonquillIds.h"

// The step names this file's log lines carry.
constexpr char kFinishWavGraph[] = "CCnvManagerBase::FinishWavGraph";
constexpr char kFinishMp3Graph[] = "CCnvManagerBase::FinishMp3Graph";

namespace {

// The two chains of a byte-stream writer (WavDest, Mp3Dest) and the tail they share.
class CByteStreamChain : public COutputChain {
public:
    using COutputChain::COutputChain;
    [[nodiscard]] HRESULT FinishWav(IPin* audioPin);
    [[nodiscard]] HRESULT FinishMp3(IPin* audioPin);

private:
    // The tail behind a writer of a byte stream: the File Writer, and for a DVD task a tee
    // with a null renderer in between. writerName names it in the log's calls.
    [[nodiscard]] HRESULT FinishFileWriterTail(const char* where, IBaseFilter* streamWriter, const char* writerName);
};

HRESULT CByteStreamChain::FinishWav(IPin* audioPin)
{
    if (!audioPin)
        return VFW_E_UNSUPPORTED_AUDIO;

    CComRef<IBaseFilter> wavDestFilter;
    HRESULT hr = KV_ADD_FILTER(kFinishWavGraph, m_pGraph, CLSID_WavDest, wavDestFilter, L"WavDest");
    if (FAILED(hr))
        return hr;
    hr = KV_STEP_IN(kFinishWavGraph, m_pBuilder->RenderStream(NULL, NULL, audioPin, NULL, wavDestFilter));
    if (FAILED(hr))
        return hr;
    return FinishFileWriterTail(kFinishWavGraph, wavDestFilter, "wavDestFilter");
}

HRESULT CByteStreamChain::FinishFileWriterTail(const char* kFinishWavGraph, IBaseFilter* streamWriter, const char* writerName)
{
    const bool dvdTask = m_context.dvdTask;
    CComRef<IBaseFilter> pInfTeeFilter;
    HRESULT hr = S_OK;
    char call[160];
    if (dvdTask) {
        hr = KV_ADD_FILTER(kFinishWavGraph, m_pGraph, CLSID_InfTee, pInfTeeFilter, L"InfTee");
        if (FAILED(hr))
            return hr;
        std::snprintf(call, sizeof call, "m_pBuilder->RenderStream(NULL, NULL, %s, NULL, pInfTeeFilter)", writerName);
        hr = LogFailedStep(m_pBuilder->RenderStream(NULL, NULL, streamWriter, NULL, pInfTeeFilter), kFinishWavGraph, call);
        if (FAILED(hr))
            return hr;
        CComRef<IBaseFilter> pNullRender;
        hr = KV_ADD_FILTER(kFinishWavGraph, m_pGraph, CLSID_NullRenderer, pNullRender, L"Audio Null Renderer");
        if (FAILED(hr))
            return hr;
        hr = KV_STEP_IN(kFinishWavGraph, m_pBuilder->RenderStream(NULL, NULL, pInfTeeFilter, NULL, pNullRender));
        if (FAILED(hr))
            return hr;
    }

    CComRef<IBaseFilter> fileWriterFilter;
    hr = AddNamedFileWriter(kFinishWavGraph, fileWriterFilter);
    if (FAILED(hr))
        return hr;

    if (dvdTask)
        return ConnectTwoTries(kFinishWavGraph, "m_pBuilder->RenderStream(NULL, &MEDIATYPE_Audio, pInfTeeFilter, NULL, fileWriterFilter)",
                               &MEDIATYPE_Audio, pInfTeeFilter, NULL, fileWriterFilter);
    std::snprintf(call, sizeof call, "m_pBuilder->RenderStream(NULL, &MEDIATYPE_Audio, %s, NULL, fileWriterFilter)",
                  writerName);
    return ConnectTwoTries(kFinishWavGraph, call, &MEDIATYPE_Audio, streamWriter, NULL, fileWriterFilter);
}

HRESULT CByteStreamChain::FinishMp3(IPin* audioPin)
{
    if (!audioPin)
        return VFW_E_UNSUPPORTED_AUDIO;

    CComRef<IBaseFilter> pAudioEncodeFilter = CreateMp3Encoder();
    HRESULT hr = S_OK;
    // Without an encoder the render below would reach a default renderer; the set-up step
    // reports the missing encoder instead.
    if (pAudioEncodeFilter) {
        hr = KV_STEP_IN(kFinishMp3Graph, m_pBuilder->RenderStream(NULL, NULL, audioPin, NULL, pAudioEncodeFilter));
        if (FAILED(hr))
            return hr;
    }
    hr = KV_STEP_IN(kFinishMp3Graph, ChangeMp3Settings(pAudioEncodeFilter));
    if (FAILED(hr))
        return hr;
    // A file named .MP3 holds the plain MPEG audio stream, not a RIFF/WAVE file around it.
    CComRef<IBaseFilter> mp3DestFilter;
    hr = KV_ADD_FILTER(kFinishMp3Graph, m_pGraph, CLSID_Mp3Dest, mp3DestFilter, L"Mp3Dest");
    if (FAILED(hr))
        return hr;
    hr = KV_STEP_IN(kFinishMp3Graph, m_pBuilder->RenderStream(NULL, NULL, pAudioEncodeFilter, NULL, mp3DestFilter));
    if (FAILED(hr))
        return hr;
    return FinishFileWriterTail(kFinishMp3Graph, mp3DestFilter, "mp3DestFilter");
}

}  // namespace

HRESULT FinishWavGraph(const OutputChainContext& context, IPin*, IPin* audioPin)
{
    return CByteStreamChain(context).FinishWav(audioPin);
}

HRESULT FinishMp3Graph(const OutputChainContext& context, IPin*, IPin* audioPin)
{
    return CByteStreamChain(context).FinishMp3(audioPin);
}
