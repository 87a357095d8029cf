// The MKV chain: the own MPEG-4 encoder and the MP3 encoder into the outside MKV multiplexer,
// and the File Writer behind it.
#include "app/engine/OutputChain.h"
#include "base/log/StepLog.h"

#include "app/engine/CnvRules.h"
#include "app/engine/FilterStep.h"
#include "platform/dshow/OutsideFilterIds.h"
#include "filters/include/IMP4EncoderConfig.h"
#include "filters/include/VistrelIds.h"

namespace {

class CMkvChain : public COutputChain {
public:
    using COutputChain::COutputChain;
    [[nodiscard]] HRESULT Finish(IPin* videoPin, IPin* audioPin);
};

HRESULT CMkvChain::Finish(IPin* videoPin, IPin* audioPin)
{
    CComRef<IBaseFilter> pVideoEncodeFilter;
    HRESULT hr = KV_ADD_FILTER(KV_HERE, m_pGraph, CLSID_MP4Encoder, pVideoEncodeFilter, L"Video Encoder");
    if (FAILED(hr))
        return hr;
    CComRef<IMP4EncoderConfig> videoConfig;
    if (SUCCEEDED(pVideoEncodeFilter->QueryInterface(IID_IMP4EncoderConfig, (void**)&videoConfig)) && videoConfig)
        KV_NOTE(videoConfig->SetEncoderConfig(m_cnvParams.videoBitrate, EncoderFrameRate(m_cnvParams.frameRate)));

    // Without an audio stream no MP3 encoder is wanted: a missing one must not fail a
    // video-only file, nor may a missing one be set up.
    CComRef<IBaseFilter> pAudioEncodeFilter;
    if (audioPin) {
        pAudioEncodeFilter = CreateMp3Encoder();
        hr = KV_STEP(ChangeMp3Settings(pAudioEncodeFilter));
        if (FAILED(hr))
            return hr;
    }

    CComRef<IBaseFilter> mkvMuxFilter;
    hr = KV_ADD_FILTER(KV_HERE, m_pGraph, CLSID_MkvMuxer, mkvMuxFilter, L"MKV Mux");
    if (FAILED(hr))
        return hr;
    CComRef<IBaseFilter> fileWriterFilter;
    hr = AddNamedFileWriter(KV_HERE, fileWriterFilter);
    if (FAILED(hr))
        return hr;

    if (videoPin) {
        hr = ConnectTwoTries(KV_HERE, "m_pBuilder->RenderStream(NULL, &MEDIATYPE_Video, videoPin, pVideoEncodeFilter, mkvMuxFilter)",
                             &MEDIATYPE_Video, videoPin, pVideoEncodeFilter, mkvMuxFilter);
        if (FAILED(hr))
            return hr;
    }
    if (audioPin) {
        hr = ConnectTwoTries(KV_HERE, "m_pBuilder->RenderStream(NULL, &MEDIATYPE_Audio, audioPin, pAudioEncodeFilter, mkvMuxFilter)",
                             &MEDIATYPE_Audio, audioPin, pAudioEncodeFilter, mkvMuxFilter);
        if (FAILED(hr))
            return hr;
    }
    return KV_STEP(m_pBuilder->RenderStream(NULL, NULL, mkvMuxFilter, NULL, fileWriterFilter));
}

}  // namespace

HRESULT FinishMkvGraph(const OutputChainContext& context, IPin* videoPin, IPin* audioPin)
{
    return CMkvChain(context).Finish(videoPin, audioPin);
}
