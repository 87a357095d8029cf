// The MP4 chain (MP4, 3GP, 3G2, M4A): the outside MP4 multiplexer, which encodes and writes its
// file itself, set up from the parameter block.
#include "app/engine/chains/OutputChain.h"

#include "base/log/StepLog.h"
#include "app/engine/graph/FilterStep.h"
#include "platform/dshow/OutsideFilterIds.h"
#include "base/TextConvert.h"

// The step name this file's log lines carry.
constexpr char kFinishMp4Graph[] = "CCnvManagerBase::FinishMp4Graph";

namespace {

class CMp4Chain : public COutputChain {
public:
    using COutputChain::COutputChain;
    [[nodiscard]] HRESULT Finish(IPin* videoPin, IPin* audioPin);
};

// The multiplexer is named and configured first and connected last, so its settings are made
// before any stream is attached. No File Writer follows it.
HRESULT CMp4Chain::Finish(IPin* videoPin, IPin* audioPin)
{
    CComRef<IBaseFilter> mp4Filter;
    // The chain table holds the same name, "Mp4 Writer"; if the two differ, FinishOutputChain
    // finds no writer and fails the finished graph.
    HRESULT hr = KV_ADD_FILTER(kFinishMp4Graph, m_pGraph, CLSID_Mp4Muxer, mp4Filter, L"Mp4 Writer");
    if (FAILED(hr))
        return hr;

    CComRef<IFileSinkFilter> pFileWriterConfig;
    if (SUCCEEDED(mp4Filter->QueryInterface(IID_IFileSinkFilter, (void**)&pFileWriterConfig)) && pFileWriterConfig) {
        // This chain does not go through NameOutputFile, so it has to give the notice itself
        // before the name is set.
        NoteOutputFile();
        hr = KV_STEP_IN(kFinishMp4Graph, pFileWriterConfig->SetFileName(CT2W(m_dstFile), NULL));
        if (FAILED(hr))
            return hr;
    }
    CComRef<IMp4MuxerConfig> config;
    if (SUCCEEDED(mp4Filter->QueryInterface(IID_IMp4MuxerConfig, (void**)&config)) && config) {
        // 3GP overrides whatever codecs were asked for: a request for H.264 becomes H.263 with
        // AMR, and both coding values below are then 0. The change is written to the caller's
        // parameter block. The other file types keep their codecs.
        if (m_cnvParams.fileType == CNV_FILE_3GP) {
            m_cnvParams.videoCodec = CNV_VCODEC_H263;
            m_cnvParams.audioCodec = CNV_ACODEC_AMR;
        }
        // H.263 gives 0, H.264 gives 1 and any other codec 2.
        const LONG videoCoding = m_cnvParams.videoCodec == CNV_VCODEC_H263 ? 0 : m_cnvParams.videoCodec == CNV_VCODEC_H264 ? 1 : 2;
        // These four results are only noted, never put in hr, so a refused setting does not fail
        // the conversion.
        KV_NOTE_IN(kFinishMp4Graph, config->SetVideoCoding(videoCoding));
        KV_NOTE_IN(kFinishMp4Graph, config->SetVideoBitrate(m_cnvParams.videoBitrate));
        KV_NOTE_IN(kFinishMp4Graph, config->SetAudioCoding(m_cnvParams.audioCodec == CNV_ACODEC_AMR ? 0 : 1));
        KV_NOTE_IN(kFinishMp4Graph, config->SetAudioBitrate(m_cnvParams.audioBitrate));
    }

    // Each stream must reach the multiplexer: rendered anywhere else it would be missing from
    // the file.
    if (videoPin) {
        hr = ConnectTwoTries(kFinishMp4Graph, "m_pBuilder->RenderStream(NULL, &MEDIATYPE_Video, videoPin, NULL, mp4Filter)",
                             &MEDIATYPE_Video, videoPin, NULL, mp4Filter);
        if (FAILED(hr))
            return hr;
    }
    if (audioPin) {
        hr = ConnectTwoTries(kFinishMp4Graph, "m_pBuilder->RenderStream(NULL, &MEDIATYPE_Audio, audioPin, NULL, mp4Filter)",
                             &MEDIATYPE_Audio, audioPin, NULL, mp4Filter);
        if (FAILED(hr))
            return hr;
    }
    // With both pins null this still reports success; FinishOutputChain then finds the writer
    // without a connected input and returns VFW_E_NOT_CONNECTED.
    return S_OK;
}

}  // namespace

HRESULT FinishMp4Graph(const OutputChainContext& context, IPin* videoPin, IPin* audioPin)
{
    return CMp4Chain(context).Finish(videoPin, audioPin);
}
