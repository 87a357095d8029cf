// The MKV chain: the own MPEG-4 encoder and the MP3 encoder into the outside MKV multiplexer,
// and the File Writer behind it.
#include "app/engine/chains/OutputChain.h"

#include "app/engine/model/CnvRules.h"
#include "base/log/StepLog.h"
#include "app/engine/graph/FilterStep.h"
#include "platform/dshow/OutsideFilterIds.h"
#include "filters/include/IMP4EncoderConfig.h"
#include "filters/include/VistrelIds.h"

// The step name this file's log lines carry.
constexpr char kFinishMkvGraph[] = "CCnvManagerBase::FinishMkvGraph";

namespace {

class CMkvChain : public COutputChain {
public:
    using COutputChain::COutputChain;
    [[nodiscard]] HRESULT Finish(IPin* videoPin, IPin* audioPin);
};

HRESULT CMkvChain::Finish(IPin* videoPin, IPin* audioPin)
{
    CComRef<IBaseFilter> pVideoEncodeFilter;
    HRESULT hr = KV_ADD_FILTER(kFinishMkvGraph, m_pGraph, CLSID_MP4Encoder, pVideoEncodeFilter, L"Video Encoder");
    if (FAILED(hr))
        return hr;
    CComRef<IMP4EncoderConfig> videoConfig;
    if (SUCCEEDED(pVideoEncodeFilter->QueryInterface(IID_IMP4EncoderConfig, (void**)&videoConfig)) && videoConfig)
        KV_NOTE_IN(kFinishMkvGraph, videoConfig->SetEncoderConfig(m_cnvParams.videoBitrate, EncoderFrameRate(m_cnvParams.frameRate)));

    // Without an audio stream no MP3 encoder is wanted: a missing one must not fail a
    // video-only file, nor may a missing one be set up.
    CComRef<IBaseFilter> pAudioEncodeFilter;
    if (audioPin) {
        pAudioEncodeFilter = CreateMp3Encoder();
        hr = KV_STEP_IN(kFinishMkvGraph, ChangeMp3Settings(pAudioEncodeFilter));
        if (FAILED(hr))
            return hr;
    }

    CComRef<IBaseFilter> mkvMuxFilter;
    hr = KV_ADD_FILTER(kFinishMkvGraph, m_pGraph, CLSID_MkvMuxer, mkvMuxFilter, L"MKV Mux");
    if (FAILED(hr))
        return hr;
    CComRef<IBaseFilter> fileWriterFilter;
    hr = AddNamedFileWriter(kFinishMkvGraph, fileWriterFilter);
    if (FAILED(hr))
        return hr;

    if (videoPin) {
        hr = ConnectTwoTries(kFinishMkvGraph, "m_pBuilder->RenderStream(NULL, &MEDIATYPE_Video, videoPin, pVideoEncodeFilter, mkvMuxFilter)",
                             &MEDIATYPE_Video, videoPin, pVideoEncodeFilter, mkvMuxFilter);
        if (FAILED(hr))
            return hr;
    }
    if (audioPin) {
        hr = ConnectTwoTries(kFinishMkvGraph, "m_pBuilder->RenderStream(NULL, &MEDIATYPE_Audio, audioPin, pAudioEncodeFilter, mkvMuxFilter)",
                             &MEDIATYPE_Audio, audioPin, pAudioEncodeFilter, mkvMuxFilter);
        if (FAILED(hr))
            return hr;
    }
    return KV_STEP_IN(kFinishMkvGraph, m_pBuilder->RenderStream(NULL, NULL, mkvMuxFilter, NULL, fileWriterFilter));
}

}  // namespace

HRESULT FinishMkvGraph(const OutputChainContext& context, IPin* videoPin, IPin* audioPin)
{
    return CMkvChain(context).Finish(videoPin, audioPin);
}
