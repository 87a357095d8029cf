// The MP3 encoder shared by the AVI, MKV, FLV/SWF and MP3 chains: the MP3 encoder filter or
// the preselected audio compressor, and its set-up from the parameter block.
#include "app/engine/chains/OutputChain.h"

#include <vector>

#include "app/engine/model/CnvRules.h"
#include "base/log/StepLog.h"
#include "app/engine/graph/FilterCategoryList.h"
#include "app/engine/graph/GraphHelpers.h"
#include "platform/dshow/OutsideFilterIds.h"

// The step names this file's log lines carry.
constexpr char kCreateMp3Encoder[] = "CCnvManagerBase::CreateMp3Encoder";
constexpr char kChangeMp3Settings[] = "CCnvManagerBase::ChangeMp3Settings";

namespace {

// A capability's format as the search compares it; unusable unless it is a WAVEFORMATEX.
AudioCapability DescribeCapability(const AM_MEDIA_TYPE* type)
{
    AudioCapability cap = {false, 0, 0, 0};
    if (type && type->formattype == FORMAT_WaveFormatEx && type->pbFormat &&
        type->cbFormat >= sizeof(WAVEFORMAT)) {
        const WAVEFORMAT* wf = reinterpret_cast<const WAVEFORMAT*>(type->pbFormat);
        cap = AudioCapability{true, wf->nSamplesPerSec, wf->nChannels, wf->nAvgBytesPerSec};
    }
    return cap;
}

} // namespace

CComRef<IBaseFilter> COutputChain::CreateMp3Encoder()
{
    // The encoder filter may well be missing: its creation is a question, not a step.
    CComRef<IBaseFilter> encoder;
    if (SUCCEEDED(CoCreateInstance(CLSID_LameMp3Encoder, NULL, CLSCTX_INPROC, IID_IBaseFilter, (void**)&encoder)) &&
        encoder) {
        // An encoder outside the graph could never be connected.
        if (FAILED(KV_STEP_IN(kCreateMp3Encoder, m_pGraph->AddFilter(encoder, L"Lame MP3 Encoder(DS)"))))
            return CComRef<IBaseFilter>();
        return encoder;
    }
    CComRef<IBaseFilter> compressor(m_pAudioCompressors ? m_pAudioCompressors->GetFilter() : CComRef<IBaseFilter>());
    if (compressor && FAILED(KV_STEP_IN(kCreateMp3Encoder, m_pGraph->AddFilter(compressor, L"MP3 ACM Codec"))))
        return CComRef<IBaseFilter>();
    return compressor;
}

HRESULT COutputChain::ChangeMp3Settings(IBaseFilter* pAudioEncodeFilter)
{
    // No encoder could be had: neither the MP3 encoder nor a compressor is installed.
    if (!pAudioEncodeFilter)
        return REGDB_E_CLASSNOTREG;

    CComRef<ILameEncoderConfig> lame;
    if (SUCCEEDED(pAudioEncodeFilter->QueryInterface(IID_ILameEncoderConfig, (void**)&lame)) && lame)
        return lame->SetBitrate(Mp3BitrateKbps(m_cnvParams.audioBitrate));

    CComRef<IPin> pPin;
    HRESULT hr = KV_STEP_IN(kChangeMp3Settings, m_pBuilder->FindPin(pAudioEncodeFilter, PINDIR_OUTPUT, NULL, NULL, FALSE, 0, &pPin));
    if (FAILED(hr))
        return hr;
    CComRef<IAMStreamConfig> ConfigInterface;
    hr = KV_STEP_IN(kChangeMp3Settings, pPin->QueryInterface(IID_IAMStreamConfig, (void **)&ConfigInterface));
    if (FAILED(hr))
        return hr;
    int piCount = 0, piSize = 0;
    hr = KV_STEP_IN(kChangeMp3Settings, ConfigInterface->GetNumberOfCapabilities(&piCount, &piSize));
    if (FAILED(hr))
        return hr;
    AM_MEDIA_TYPE* AudioSettings = nullptr;
    hr = KV_STEP_IN(kChangeMp3Settings, ConfigInterface->GetFormat(&AudioSettings));
    if (FAILED(hr))
        return hr;
    const AudioCapability current = DescribeCapability(AudioSettings);
    DeleteMediaType(AudioSettings);
    AudioSettings = nullptr;
    if (!current.usable)
        return E_FAIL;

    const uint32_t channels = m_cnvParams.channels ? m_cnvParams.channels : m_mediaInfo.channels;
    const uint32_t wantedBytes = static_cast<uint32_t>(m_cnvParams.audioBitrate > 0 ? m_cnvParams.audioBitrate / 8 : 0);

    // Each capability is read once; the passes then only compare.
    std::vector<BYTE> caps(static_cast<size_t>(piSize) > sizeof(AUDIO_STREAM_CONFIG_CAPS) ? static_cast<size_t>(piSize)
                                                                                           : sizeof(AUDIO_STREAM_CONFIG_CAPS));
    std::vector<AudioCapability> offered;
    for (int i = 0; i < piCount && i >= 0; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        if (FAILED(ConfigInterface->GetStreamCaps(i, &type, caps.data())))
            type = nullptr;
        offered.push_back(DescribeCapability(type));
        DeleteMediaType(type);
    }
    const int chosen = FindAudioCapability(offered, current.sampleRate, channels, wantedBytes);
    if (chosen < 0)
        return E_FAIL;
    hr = ConfigInterface->GetStreamCaps(chosen, &AudioSettings, caps.data());
    if (FAILED(hr) || !AudioSettings)
        return FAILED(hr) ? hr : E_FAIL;
    hr = KV_STEP_IN(kChangeMp3Settings, ConfigInterface->SetFormat(AudioSettings));
    DeleteMediaType(AudioSettings);
    return FAILED(hr) ? hr : S_OK;
}
