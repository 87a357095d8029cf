// The MPEG chain (MPEG-1, VCD, MPEG-2, DVD, and the MOV and RM types written the same way): the
// outside MPEG encoder, which also multiplexes, set up from the parameter block, and the File
// Writer behind it.
#include "app/engine/chains/OutputChain.h"

#include "base/log/StepLog.h"
#include "app/engine/graph/FilterStep.h"
#include "app/engine/graph/GraphHelpers.h"
#include "platform/dshow/OutsideFilterIds.h"
#include "app/services/RegistryStore.h"

// The step name this file's log lines carry.
constexpr char kFinishMpegGraph[] = "CCnvManagerBase::FinishMpegGraph";

namespace {

// The encoder's preset of a file type.
LONG MpegPreset(int32_t fileType)
{
    switch (fileType) {
    case CNV_FILE_VCD:
        return 3;
    case CNV_FILE_MPEG2:
        return 2;
    case CNV_FILE_DVD:
        return 5;
    case CNV_FILE_MOV:
        return 10;
    case CNV_FILE_RM:
        return 14;
    default:  // CNV_FILE_MPEG
        return 1;
    }
}

LONG MpegVideoFormat(int32_t videoCodec)
{
    switch (videoCodec) {
    case CNV_VCODEC_MPEG2:
        return 2;
    case CNV_VCODEC_MPEG4:
        return 3;
    case CNV_VCODEC_H263:
        return 4;
    case CNV_VCODEC_H264:
        return 5;
    default:  // mpeg1 and anything else
        return 1;
    }
}

LONG MpegAudioFormat(int32_t audioCodec)
{
    switch (audioCodec) {
    case CNV_ACODEC_PCM:
        return 4;
    case CNV_ACODEC_WAV:
        return 5;
    case CNV_ACODEC_MP2:
        return 2;
    case CNV_ACODEC_AAC:
        return 6;
    case CNV_ACODEC_AC3:
        return 3;
    case CNV_ACODEC_AMR:
        return 7;
    default:  // mp3 and anything else
        return 1;
    }
}

class CMpegChain : public COutputChain {
public:
    using COutputChain::COutputChain;
    [[nodiscard]] HRESULT Finish(IPin* videoPin, IPin* audioPin);

private:
    // The MPEG encoder created and set up from the parameter block; null when it cannot be
    // created.
    CComRef<IBaseFilter> ConfigureMpegEncoder();
};

CComRef<IBaseFilter> CMpegChain::ConfigureMpegEncoder()
{
    // The settings are part of the chain's set-up: a refused one is logged as the chain's.
    CComRef<IBaseFilter> pMpegFilter;
    if (FAILED(CoCreateInstance(CLSID_MpegEncoder, NULL, CLSCTX_INPROC, IID_IBaseFilter, (void**)&pMpegFilter)) ||
        !pMpegFilter)
        return CComRef<IBaseFilter>();
    CComRef<IMpegEncoderModule> module;
    if (FAILED(pMpegFilter->QueryInterface(IID_IMpegEncoderModule, (void**)&module)) || !module)
        return pMpegFilter;

    LONG videoStandard = GetOptionStore()->GetDWORD("isPAL", 1) != 0 ? 3 : 1;
    if (m_cnvParams.videoStandard == 3 || m_cnvParams.videoStandard == 4)
        videoStandard = m_cnvParams.videoStandard;

    CComRef<IMpegEncoderSettings> settings;
    if (FAILED(module->GetSettings(&settings)) || !settings)
        return pMpegFilter;
    const int32_t type = m_cnvParams.fileType;
    const LONG preset = MpegPreset(type);
    KV_NOTE_IN(kFinishMpegGraph, settings->SetPreset(preset));
    KV_NOTE_IN(kFinishMpegGraph, settings->SetPresetStandard(preset, videoStandard));
    if (type == CNV_FILE_VCD || type == CNV_FILE_DVD)
        return pMpegFilter;

    KV_NOTE_IN(kFinishMpegGraph, settings->SetVideoFormat(MpegVideoFormat(m_cnvParams.videoCodec)));
    KV_NOTE_IN(kFinishMpegGraph, settings->SetVideoBitrate(m_cnvParams.videoBitrate));
    KV_NOTE_IN(kFinishMpegGraph, settings->SetVideoRateMode(0));
    KV_NOTE_IN(kFinishMpegGraph, settings->SetVideoMaxBitrate(m_cnvParams.videoBitrate));
    if (type == CNV_FILE_MPEG || type == CNV_FILE_MPEG2) {
        if (m_cnvParams.width != 0 && m_cnvParams.height != 0) {
            KV_NOTE_IN(kFinishMpegGraph, settings->SetWidth(m_cnvParams.width));
            KV_NOTE_IN(kFinishMpegGraph, settings->SetHeight(m_cnvParams.height));
        }
        if (m_cnvParams.frameRate > 0)
            KV_NOTE_IN(kFinishMpegGraph, settings->SetFrameRate(m_cnvParams.frameRate));
    }
    KV_NOTE_IN(kFinishMpegGraph, settings->SetAudioFormat(MpegAudioFormat(m_cnvParams.audioCodec)));
    KV_NOTE_IN(kFinishMpegGraph, settings->SetAudioBitrate(m_cnvParams.audioBitrate));
    KV_NOTE_IN(kFinishMpegGraph, settings->SetAudioRateMode(0));
    KV_NOTE_IN(kFinishMpegGraph, settings->SetAudioMaxBitrate(m_cnvParams.audioBitrate));
    return pMpegFilter;
}

HRESULT CMpegChain::Finish(IPin* videoPin, IPin* audioPin)
{
    CComRef<IBaseFilter> pMpegFilter = ConfigureMpegEncoder();
    if (!pMpegFilter)
        return E_FAIL;
    HRESULT hr = KV_STEP_IN(kFinishMpegGraph, m_pGraph->AddFilter(pMpegFilter, L"MPEG"));
    if (FAILED(hr))
        return hr;
    CComRef<IBaseFilter> fileWriterFilter;
    hr = AddNamedFileWriter(kFinishMpegGraph, fileWriterFilter);
    if (FAILED(hr))
        return hr;

    if (videoPin) {
        hr = KV_STEP_IN(kFinishMpegGraph, m_pBuilder->RenderStream(NULL, NULL, videoPin, pMpegFilter, fileWriterFilter));
        if (FAILED(hr))
            return hr;
    } else {
        // Sound alone still makes a file: the encoder's stream goes to the writer by itself.
        hr = KV_STEP_IN(kFinishMpegGraph, m_pBuilder->RenderStream(NULL, NULL, pMpegFilter, NULL, fileWriterFilter));
        if (FAILED(hr))
            return hr;
    }
    if (audioPin) {
        // Rendered without a target, a stream the encoder refuses would end in a default
        // renderer and be missing from the file: the connection must reach the encoder.
        hr = ConnectTwoTries(kFinishMpegGraph, "m_pBuilder->RenderStream(NULL, &MEDIATYPE_Audio, audioPin, NULL, pMpegFilter)",
                             &MEDIATYPE_Audio, audioPin, NULL, pMpegFilter);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

}  // namespace

HRESULT FinishMpegGraph(const OutputChainContext& context, IPin* videoPin, IPin* audioPin)
{
    return CMpegChain(context).Finish(videoPin, audioPin);
}
