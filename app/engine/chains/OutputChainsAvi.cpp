// The AVI chain: the video and audio encoders (installed compressors chosen by the options
// VCID and ACID, or the built-in MPEG-4 and MP3 encoders), the AVI multiplexer and the
// File Writer. A compressor the user chose has its property pages shown through the pages the
// shell handed in, before the chain goes on.
#include "app/engine/chains/OutputChain.h"

#include "app/engine/model/CnvRules.h"
#include "app/engine/chains/CompressorPages.h"
#include "base/log/StepLog.h"
#include "app/engine/graph/FilterCategoryList.h"
#include "app/engine/graph/FilterStep.h"
#include "app/services/RegistryStore.h"
#include "filters/include/IMP4EncoderConfig.h"

// The step name this file's log lines carry.
constexpr char kFinishAviGraph[] = "CCnvManagerBase::FinishAviGraph";

namespace {

// The options page stores -1 for "nothing chosen", which means the built-in encoder as 0 does.
LONG ReadCompressorOption(const char* name)
{
    return static_cast<LONG>(GetOptionStore()->GetDWORD(name, 0));
}

// The installed compressor an option chooses, or null for the built-in encoder. A number
// past the list selects nothing and leaves the preselection in place.
CComRef<IBaseFilter> ChosenCompressor(CFilterCategoryList* list, LONG option)
{
    if (!list || option <= 0)
        return CComRef<IBaseFilter>();
    list->Select(static_cast<int>(option - 1));
    return list->GetFilter();
}

class CAviChain : public COutputChain {
public:
    using COutputChain::COutputChain;
    [[nodiscard]] HRESULT Finish(IPin* videoPin, IPin* audioPin);

private:
    // An installed compressor chosen by an option (its property pages shown), else the
    // built-in encoder, handed out through `encoder` once added.
    [[nodiscard]] HRESULT AddAviVideoEncoder(CComRef<IBaseFilter>& encoder);
    [[nodiscard]] HRESULT AddAviAudioEncoder(CComRef<IBaseFilter>& encoder);
    void ShowCompressorPages(IBaseFilter* compressor);
};

void CAviChain::ShowCompressorPages(IBaseFilter* compressor)
{
    if (m_context.compressorPages)
        m_context.compressorPages->ShowCompressorPages(compressor);
}

HRESULT CAviChain::AddAviVideoEncoder(CComRef<IBaseFilter>& encoder)
{
    CComRef<IBaseFilter> pVideoEncodeFilter = ChosenCompressor(m_pVideoCompressors, ReadCompressorOption("VCID"));
    if (pVideoEncodeFilter) {
        HRESULT hr = KV_STEP_IN(kFinishAviGraph, m_pGraph->AddFilter(pVideoEncodeFilter, L"Video Encoder"));
        if (FAILED(hr))
            return hr;
        ShowCompressorPages(pVideoEncodeFilter);
        encoder = pVideoEncodeFilter;
        return S_OK;
    }
    HRESULT hr = KV_ADD_FILTER(kFinishAviGraph, m_pGraph, CLSID_MP4Encoder, pVideoEncodeFilter, L"Video Encoder");
    if (FAILED(hr))
        return hr;
    CComRef<IMP4EncoderConfig> config;
    if (SUCCEEDED(pVideoEncodeFilter->QueryInterface(IID_IMP4EncoderConfig, (void**)&config)) && config)
        KV_NOTE_IN(kFinishAviGraph, config->SetEncoderConfig(m_cnvParams.videoBitrate, EncoderFrameRate(m_cnvParams.frameRate)));
    encoder = pVideoEncodeFilter;
    return S_OK;
}

HRESULT CAviChain::AddAviAudioEncoder(CComRef<IBaseFilter>& encoder)
{
    const CComRef<IBaseFilter> chosen = ChosenCompressor(m_pAudioCompressors, ReadCompressorOption("ACID"));
    if (chosen) {
        const CComRef<IBaseFilter>& pAudioEncodeFilter = chosen;
        HRESULT hr = KV_STEP_IN(kFinishAviGraph, m_pGraph->AddFilter(pAudioEncodeFilter, L"ACM Codec"));
        if (FAILED(hr))
            return hr;
        ShowCompressorPages(pAudioEncodeFilter);
        encoder = pAudioEncodeFilter;
        return S_OK;
    }
    CComRef<IBaseFilter> pAudioEncodeFilter = CreateMp3Encoder();
    HRESULT hr = KV_STEP_IN(kFinishAviGraph, ChangeMp3Settings(pAudioEncodeFilter));
    if (FAILED(hr))
        return hr;
    encoder = pAudioEncodeFilter;
    return S_OK;
}

HRESULT CAviChain::Finish(IPin* videoPin, IPin* audioPin)
{
    CComRef<IBaseFilter> pVideoEncodeFilter;
    HRESULT hr = AddAviVideoEncoder(pVideoEncodeFilter);
    if (FAILED(hr))
        return hr;
    // Without an audio stream no audio encoder is wanted: a missing MP3 encoder must not
    // fail a video-only file.
    CComRef<IBaseFilter> pAudioEncodeFilter;
    hr = audioPin ? AddAviAudioEncoder(pAudioEncodeFilter) : S_OK;
    if (FAILED(hr))
        return hr;

    CComRef<IBaseFilter> aviMuxFilter;
    hr = KV_ADD_FILTER(kFinishAviGraph, m_pGraph, CLSID_AviDest, aviMuxFilter, L"AVI Mux");
    if (FAILED(hr))
        return hr;
    CComRef<IBaseFilter> fileWriterFilter;
    hr = AddFileWriter(kFinishAviGraph, fileWriterFilter);
    if (FAILED(hr))
        return hr;

    CComRef<IConfigAviMux> pConfigAviMux;
    if (SUCCEEDED(aviMuxFilter->QueryInterface(IID_IConfigAviMux, (void**)&pConfigAviMux)) && pConfigAviMux) {
        hr = KV_STEP_IN(kFinishAviGraph, pConfigAviMux->SetOutputCompatibilityIndex(FALSE));
        if (FAILED(hr))
            return hr;
        if (audioPin) {
            hr = KV_STEP_IN(kFinishAviGraph, pConfigAviMux->SetMasterStream(1));
            if (FAILED(hr))
                return hr;
        }
    }
    hr = NameOutputFile(kFinishAviGraph, fileWriterFilter);
    if (FAILED(hr))
        return hr;

    if (videoPin) {
        hr = ConnectTwoTries(kFinishAviGraph, "m_pBuilder->RenderStream(NULL, &MEDIATYPE_Video, videoPin, pVideoEncodeFilter, aviMuxFilter)",
                             &MEDIATYPE_Video, videoPin, pVideoEncodeFilter, aviMuxFilter);
        if (FAILED(hr))
            return hr;
    }
    if (audioPin) {
        hr = ConnectTwoTries(kFinishAviGraph, "m_pBuilder->RenderStream(NULL, &MEDIATYPE_Audio, audioPin, pAudioEncodeFilter, aviMuxFilter)",
                             &MEDIATYPE_Audio, audioPin, pAudioEncodeFilter, aviMuxFilter);
        if (FAILED(hr))
            return hr;
    }
    hr = KV_STEP_IN(kFinishAviGraph, m_pBuilder->RenderStream(NULL, NULL, aviMuxFilter, NULL, fileWriterFilter));
    if (FAILED(hr))
        return hr;
    return S_OK;
}

}  // namespace

HRESULT FinishAviGraph(const OutputChainContext& context, IPin* videoPin, IPin* audioPin)
{
    return CAviChain(context).Finish(videoPin, audioPin);
}
