// The Flash chains (FLV and SWF): the kit's YV12 converter and VP6 encoder filter, the MP3
// encoder, the kit's FLV or SWF multiplexer and the File Writer behind it.
#include "app/engine/chains/OutputChain.h"

#include "app/engine/model/CnvParams.h"
#include "base/log/StepLog.h"
#include "app/engine/graph/GraphHelpers.h"
#include "platform/flvkit/FlvKit.h"

// The step name this file's log lines carry.
constexpr char kFinishFlashGraph[] = "CCnvManagerBase::FinishFlashGraph";

namespace {

class CFlashChain : public COutputChain {
public:
    using COutputChain::COutputChain;
    [[nodiscard]] HRESULT Finish(IPin* videoPin, IPin* audioPin);
};

// Builds the graph from the source towards the file, adding each filter before connecting it,
// since the graph builder connects filters of its own graph. A null videoPin ends the chain once
// the converter is in; a null audioPin only leaves the audio branch out.
HRESULT CFlashChain::Finish(IPin* videoPin, IPin* audioPin)
{
    CComRef<IBaseFilter> dsYV12;
    // The kit's filters come from its own creation functions, not from a CLSID, so creating and
    // adding are two separate steps here.
    HRESULT hr = KV_STEP_IN(kFinishFlashGraph, CreateInstance_YUV12(NULL, IID_IBaseFilter, (void **)&dsYV12));
    if (FAILED(hr))
        return hr;
    hr = KV_STEP_IN(kFinishFlashGraph, m_pGraph->AddFilter(dsYV12, L"Convert_to_YV12"));
    if (FAILED(hr))
        return hr;
    // A task without video hands no pin: the first connection reports it.
    hr = videoPin ? ConnectTwoTries(kFinishFlashGraph, "m_pBuilder->RenderStream(NULL, &MEDIATYPE_Video, videoPin, NULL, dsYV12)",
                                    &MEDIATYPE_Video, videoPin, NULL, dsYV12)
                  : LogFailedStep(E_POINTER, kFinishFlashGraph, "m_pBuilder->RenderStream(NULL, &MEDIATYPE_Video, videoPin, NULL, dsYV12)");
    if (FAILED(hr))
        return hr;

    CComRef<IBaseFilter> dsVP62_FL8_Enc;
    hr = KV_STEP_IN(kFinishFlashGraph, FlvEncVP6CreateInstance(NULL, IID_IBaseFilter, reinterpret_cast<void**>(&dsVP62_FL8_Enc)));
    if (FAILED(hr))
        return hr;
    hr = KV_STEP_IN(kFinishFlashGraph, m_pGraph->AddFilter(dsVP62_FL8_Enc, L"VP62_FL8 Compressor"));
    if (FAILED(hr))
        return hr;
    hr = KV_STEP_IN(kFinishFlashGraph, m_pBuilder->RenderStream(NULL, NULL, dsYV12, NULL, dsVP62_FL8_Enc));
    if (FAILED(hr))
        return hr;

    CComRef<IBaseFilter> dsMux;
    // Only SWF is tested for; every other file type that reaches this chain gets the FLV
    // multiplexer.
    if (m_cnvParams.fileType == CNV_FILE_SWF)
        hr = KV_STEP_IN(kFinishFlashGraph, SwfMuxCreateInstance(NULL, IID_IBaseFilter, reinterpret_cast<void**>(&dsMux)));
    else
        hr = KV_STEP_IN(kFinishFlashGraph, FlvMuxCreateInstance(NULL, IID_IBaseFilter, reinterpret_cast<void**>(&dsMux)));
    if (FAILED(hr))
        return hr;
    hr = KV_STEP_IN(kFinishFlashGraph, m_pGraph->AddFilter(dsMux, L"Mux"));
    if (FAILED(hr))
        return hr;

    CComRef<flvkit::IVP62Flash8E> encoderSettings;
    // The rate is set before the encoder's output is connected. The result is not kept in hr, so
    // an encoder without this interface, or one that refuses the value, does not stop the chain.
    if (SUCCEEDED(dsVP62_FL8_Enc->QueryInterface(flvkit::IID_IVP62Flash8E, (void**)&encoderSettings)) && encoderSettings)
        KV_NOTE_IN(kFinishFlashGraph, encoderSettings->SetValue(flvkit::kVp6SettingBitRate, m_cnvParams.videoBitrate));

    // The metadata interface is asked of the multiplexer's first output pin, not of the filter.
    // Without it the file simply gets no rates from here, but once it is there a failed PutNumber
    // ends the chain.
    CComRef<IPin> muxOut = GetOutPin(dsMux, 0);
    CComRef<FlashKit::IMetadata> dsMetaData;
    if (muxOut && SUCCEEDED(muxOut->QueryInterface(FlashKit::IID_IMetadata, (void**)&dsMetaData)) && dsMetaData) {
        // The parameter block's rates are divided by 1000 for the metadata, so 128000 is written
        // as 128.
        hr = KV_STEP_IN(kFinishFlashGraph, dsMetaData->PutNumber("videodatarate", m_cnvParams.videoBitrate/1000));
        if (FAILED(hr))
            return hr;
        hr = KV_STEP_IN(kFinishFlashGraph, dsMetaData->PutNumber("audiodatarate", m_cnvParams.audioBitrate/1000));
        if (FAILED(hr))
            return hr;
    }

    hr = KV_STEP_IN(kFinishFlashGraph, m_pBuilder->RenderStream(NULL, NULL, dsVP62_FL8_Enc, NULL, dsMux));
    if (FAILED(hr))
        return hr;

    if (audioPin) {
        CComRef<IBaseFilter> dsAudioEnc = CreateMp3Encoder();
        hr = KV_STEP_IN(kFinishFlashGraph, m_pBuilder->RenderStream(NULL, NULL, audioPin, NULL, dsAudioEnc));
        if (FAILED(hr))
            return hr;
        // This runs between the encoder's input and output connections. For an installed
        // compressor ChangeMp3Settings takes the sample rate of the current format and looks for
        // an output format near audioBitrate / 8 bytes per second: 128000 asks for 16000.
        hr = KV_STEP_IN(kFinishFlashGraph, ChangeMp3Settings(dsAudioEnc));
        if (FAILED(hr))
            return hr;
        hr = KV_STEP_IN(kFinishFlashGraph, m_pBuilder->RenderStream(NULL, NULL, dsAudioEnc, NULL, dsMux));
        if (FAILED(hr))
            return hr;
    }

    CComRef<IBaseFilter> dsWriter;
    // The file is named only after both streams have reached the multiplexer, so a failure further
    // up returns before noteOutputFile is called and before a writer knows the destination.
    hr = AddNamedFileWriter(kFinishFlashGraph, dsWriter);
    if (FAILED(hr))
        return hr;
    hr = KV_STEP_IN(kFinishFlashGraph, m_pBuilder->RenderStream(NULL, NULL, dsMux, NULL, dsWriter));
    if (FAILED(hr))
        return hr;
    return S_OK;
}

}  // namespace

HRESULT FinishFlashGraph(const OutputChainContext& context, IPin* videoPin, IPin* audioPin)
{
    // The chain object and its filter references end with this statement; the graph's own
    // references keep the added filters alive.
    return CFlashChain(context).Finish(videoPin, audioPin);
}
