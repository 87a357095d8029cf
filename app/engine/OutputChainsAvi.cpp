// The AVI chain: the video and audio encoders (installed compressors chosen by the options
// VCID and ACID, or the built-in MPEG-4 and MP3 encoders), the AVI multiplexer and the
// File Writer; with the compressor preselection and the file-name step every chain shares.
#include "app/engine/CnvManagerBase.h"

#include "app/engine/CnvRules.h"
#include "app/engine/FilterStep.h"
#include "app/engine/GraphHelpers.h"
#include "app/engine/TextConvert.h"
#include "app/services/MainWindow.h"
#include "app/services/RegistryStore.h"
#include "base/log/StepLog.h"
#include "filters/include/IMP4EncoderConfig.h"

namespace {

// The options page stores -1 for "nothing chosen", which means the built-in encoder as 0 does.
LONG ReadCompressorOption(const char* name)
{
    // The store holds unsigned values, so -1 comes back as 0xFFFFFFFF and the cast makes it -1
    // again; without it, the test for nothing chosen would see a huge positive number.
    return static_cast<LONG>(GetOptionStore()->GetDWORD(name, 0));
}

// The installed compressor an option chooses, or null for the built-in encoder. A number
// past the list selects nothing and leaves the preselection in place.
CComRef<IBaseFilter> ChosenCompressor(CFilterCategoryList* list, LONG option)
{
    if (!list || option <= 0)
        return CComRef<IBaseFilter>();
    // Options count from 1 and the list from 0: option 3 selects entry 2.
    list->Select(static_cast<int>(option - 1));
    return list->GetFilter();
}

} // namespace

// Preselects a compressor in each list, trying the names in order of preference and stopping at
// the first one found. The selection shows only when an option names a number past the list, since
// 0 or less means the built-in encoder. A missing list or no match is no error.
HRESULT CCnvManagerBase::InitAVCodecFilters()
{
    if (m_pVideoCompressors) {
        for (const char* name : {"ffdshow", "divx", "xvid", "indeo"})
            if (m_pVideoCompressors->SelectByName(name, false))
                break;
    }
    if (m_pAudioCompressors) {
        for (const char* name : {"MPEG Layer-3", "MPEG"})
            if (m_pAudioCompressors->SelectByName(name, false))
                break;
    }
    return S_OK;
}

HRESULT CCnvManagerBase::NameOutputFile(const char* where, IBaseFilter* fileWriterFilter)
{
    // Must come before the writer learns the name: it checks whether the file already exists, and
    // a file created by the writer first would be taken for the user's and never removed.
    NoteOutputFile();
    CComRef<IFileSinkFilter2> pFileWriterConfig;
    if (SUCCEEDED(fileWriterFilter->QueryInterface(IID_IFileSinkFilter2, (void**)&pFileWriterConfig)) &&
        pFileWriterConfig) {
        HRESULT hr = KV_STEP_IN(where, pFileWriterConfig->SetFileName(CT2W(m_dstFile), NULL));
        if (FAILED(hr))
            return hr;
        // With this mode an existing file is started anew, so a longer old file leaves no tail
        // behind the new data.
        return KV_STEP_IN(where, pFileWriterConfig->SetMode(AM_FILE_OVERWRITE));
    }
    // A writer without the mode still has to know its file, or the graph writes nowhere.
    CComRef<IFileSinkFilter> pFileSinkConfig;
    HRESULT hr = KV_STEP_IN(where, fileWriterFilter->QueryInterface(IID_IFileSinkFilter, (void **)&pFileSinkConfig));
    if (FAILED(hr))
        return hr;
    return KV_STEP_IN(where, pFileSinkConfig->SetFileName(CT2W(m_dstFile), NULL));
}

// FinishOutputChain looks the writer up by this graph name, so the two must change together.
HRESULT CCnvManagerBase::AddFileWriter(const char* where, CComRef<IBaseFilter>& fileWriterFilter)
{
    return KV_ADD_FILTER(where, m_pGraph, CLSID_FileWriter, fileWriterFilter, L"File Writer");
}

// For chains with nothing to set up between adding the writer and naming it. When naming fails,
// the writer stays in the graph and `fileWriterFilter` still refers to it.
HRESULT CCnvManagerBase::AddNamedFileWriter(const char* where, CComRef<IBaseFilter>& fileWriterFilter)
{
    const HRESULT hr = AddFileWriter(where, fileWriterFilter);
    return FAILED(hr) ? hr : NameOutputFile(where, fileWriterFilter);
}

// Connects `from` through `via` to `to`, first with no media type and then with the given one. A
// failure of the first try is not logged, as the second may still succeed. The log text comes from
// the caller, because the call's own text here would show only the parameter names.
HRESULT CCnvManagerBase::ConnectTwoTries(const char* where, const char* typedCall, const GUID* type, IUnknown* from,
                                         IBaseFilter* via, IBaseFilter* to)
{
    HRESULT hr = m_pBuilder->RenderStream(NULL, NULL, from, via, to);
    if (SUCCEEDED(hr))
        return hr;
    return LogFailedStep(m_pBuilder->RenderStream(NULL, type, from, via, to), where, typedCall);
}

// Sets `encoder` only on success. An installed compressor is used when the option chooses one,
// otherwise the built-in MPEG-4 encoder.
HRESULT CCnvManagerBase::AddAviVideoEncoder(CComRef<IBaseFilter>& encoder)
{
    CComRef<IBaseFilter> pVideoEncodeFilter = ChosenCompressor(m_pVideoCompressors.get(), ReadCompressorOption("VCID"));
    if (pVideoEncodeFilter) {
        HRESULT hr =
            KV_STEP_AS(CCnvManagerBase::FinishAviGraph, m_pGraph->AddFilter(pVideoEncodeFilter, L"Video Encoder"));
        if (FAILED(hr))
            return hr;
        // The pages open before the encoder is connected to anything.
        ShowFilterPropertyPages(g_hMainWnd, pVideoEncodeFilter);
        encoder = pVideoEncodeFilter;
        return S_OK;
    }
    HRESULT hr = KV_ADD_FILTER(KV_NAMED(CCnvManagerBase::FinishAviGraph), m_pGraph, CLSID_MP4Encoder, pVideoEncodeFilter,
                               L"Video Encoder");
    if (FAILED(hr))
        return hr;
    CComRef<IMP4EncoderConfig> config;
    // Bitrate and frame rate are optional settings: an encoder without this interface, or one that
    // refuses them, is still used.
    if (SUCCEEDED(pVideoEncodeFilter->QueryInterface(IID_IMP4EncoderConfig, (void**)&config)) && config)
        KV_NOTE_AS(CCnvManagerBase::FinishAviGraph,
                   config->SetEncoderConfig(m_cnvParams.videoBitrate, EncoderFrameRate(m_cnvParams.frameRate)));
    encoder = pVideoEncodeFilter;
    return S_OK;
}

HRESULT CCnvManagerBase::AddAviAudioEncoder(CComRef<IBaseFilter>& encoder)
{
    const CComRef<IBaseFilter> chosen = ChosenCompressor(m_pAudioCompressors.get(), ReadCompressorOption("ACID"));
    if (chosen) {
        const CComRef<IBaseFilter>& pAudioEncodeFilter = chosen;
        HRESULT hr = KV_STEP_AS(CCnvManagerBase::FinishAviGraph, m_pGraph->AddFilter(pAudioEncodeFilter, L"ACM Codec"));
        if (FAILED(hr))
            return hr;
        ShowFilterPropertyPages(g_hMainWnd, pAudioEncodeFilter);
        encoder = pAudioEncodeFilter;
        return S_OK;
    }
    // Creation reports no HRESULT of its own, so the settings step alone decides whether this
    // branch fails.
    CComRef<IBaseFilter> pAudioEncodeFilter = CreateMp3Encoder();
    HRESULT hr = KV_STEP_AS(CCnvManagerBase::FinishAviGraph, ChangeMp3Settings(pAudioEncodeFilter));
    if (FAILED(hr))
        return hr;
    encoder = pAudioEncodeFilter;
    return S_OK;
}

// Adds encoders, multiplexer and writer first, then names the file, and connects from the pins
// towards the writer last. The video encoder is added even without a video pin; FinishCnvGraph
// later sweeps it out as unconnected.
HRESULT CCnvManagerBase::FinishAviGraph(IPin* videoPin, IPin* audioPin)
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
    hr = KV_ADD_FILTER(KV_HERE, m_pGraph, CLSID_AviDest, aviMuxFilter, L"AVI Mux");
    if (FAILED(hr))
        return hr;
    CComRef<IBaseFilter> fileWriterFilter;
    hr = AddFileWriter(KV_HERE, fileWriterFilter);
    if (FAILED(hr))
        return hr;

    CComRef<IConfigAviMux> pConfigAviMux;
    if (SUCCEEDED(aviMuxFilter->QueryInterface(IID_IConfigAviMux, (void**)&pConfigAviMux)) && pConfigAviMux) {
        // FALSE leaves out the additional AVI 1.0 index meant for older readers.
        hr = KV_STEP(pConfigAviMux->SetOutputCompatibilityIndex(FALSE));
        if (FAILED(hr))
            return hr;
        if (audioPin) {
            // Streams count from 0. With both present, video is connected first below and becomes
            // 0, audio becomes 1, so the multiplexer fits the video's rate to the audio. Swapping
            // the two connections would make video the master.
            hr = KV_STEP(pConfigAviMux->SetMasterStream(1));
            if (FAILED(hr))
                return hr;
        }
    }
    // Named only after the encoders, multiplexer and writer are in place, so a failure among those
    // steps notes no output file.
    hr = NameOutputFile(KV_HERE, fileWriterFilter);
    if (FAILED(hr))
        return hr;

    if (videoPin) {
        hr = ConnectTwoTries(KV_HERE, "m_pBuilder->RenderStream(NULL, &MEDIATYPE_Video, videoPin, pVideoEncodeFilter, aviMuxFilter)",
                             &MEDIATYPE_Video, videoPin, pVideoEncodeFilter, aviMuxFilter);
        if (FAILED(hr))
            return hr;
    }
    if (audioPin) {
        hr = ConnectTwoTries(KV_HERE, "m_pBuilder->RenderStream(NULL, &MEDIATYPE_Audio, audioPin, pAudioEncodeFilter, aviMuxFilter)",
                             &MEDIATYPE_Audio, audioPin, pAudioEncodeFilter, aviMuxFilter);
        if (FAILED(hr))
            return hr;
    }
    // No filter goes between: the multiplexer's output is already the byte stream that the writer
    // stores.
    hr = KV_STEP(m_pBuilder->RenderStream(NULL, NULL, aviMuxFilter, NULL, fileWriterFilter));
    if (FAILED(hr))
        return hr;
    return S_OK;
}
