// The Windows Media chain (WMV, ASF, WMA): the platform's ASF writer, named before it joins the
// graph, configured with a custom profile of the task's parameters; it encodes the streams
// connected straight to it.
#include "app/engine/chains/OutputChain.h"

#include <nserror.h>

#include "base/log/StepLog.h"
#include "app/engine/graph/GraphHelpers.h"
#include "base/TextConvert.h"
#include "app/engine/wmv/WindowsMediaIds.h"
#include "app/engine/wmv/WmvFormats.h"
#include "app/engine/wmv/WmvHelper.h"

// The step name this file's log lines carry.
constexpr char kFinishWmvGraph[] = "CCnvManagerBase::FinishWmvGraph";

namespace {

// The first media type a pin offers, or null; the caller frees it with DeleteMediaType.
HRESULT FirstMediaType(IPin* pin, const char* where, const char* enumText, AM_MEDIA_TYPE** first)
{
    *first = nullptr;
    // A pin that offers no type is not a failure: S_OK comes back with *first null, so callers
    // test the pointer as well as the result. Only a refused enumeration is an error, logged under
    // the caller's step name and call text.
    CComRef<IEnumMediaTypes> pEnum;
    HRESULT hr = LogFailedStep(pin->EnumMediaTypes(&pEnum), where, enumText);
    if (FAILED(hr))
        return hr;
    if (pEnum && pEnum->Next(1, first, NULL) != S_OK)
        *first = nullptr;
    return S_OK;
}

// Builds the graph's end in a fixed order: create the writer, name its file, add it to the graph,
// describe the streams in a profile, apply the profile, then connect the pins. The writer makes
// its input pins from the profile, so connecting earlier would meet the pins of another profile.
class CWmvChain : public COutputChain {
public:
    using COutputChain::COutputChain;
    [[nodiscard]] HRESULT Finish(IPin* videoPin, IPin* audioPin);
};

HRESULT CWmvChain::Finish(IPin* videoPin, IPin* audioPin)
{
    CComRef<IBaseFilter> pASFWriter;
    HRESULT hr = KV_STEP_IN(kFinishWmvGraph, CoCreateInstance(CLSID_WMAsfWriter, NULL, CLSCTX_INPROC, IID_IBaseFilter, (void **)&pASFWriter));
    if (FAILED(hr))
        return hr;
    CComRef<IFileSinkFilter> pFileSink;
    hr = KV_STEP_IN(kFinishWmvGraph, pASFWriter->QueryInterface(IID_IFileSinkFilter, (void **)&pFileSink));
    if (FAILED(hr))
        return hr;
    // The writer takes its file name before it joins the graph.
    NoteOutputFile();
    hr = KV_STEP_IN(kFinishWmvGraph, pFileSink->SetFileName(CT2W(m_dstFile), NULL));
    if (FAILED(hr))
        return hr;
    hr = KV_STEP_IN(kFinishWmvGraph, m_pGraph->AddFilter(pASFWriter, L"WMV"));
    if (FAILED(hr))
        return hr;
    CComRef<IConfigAsfWriter> pConfigAsfWriter;
    hr = KV_STEP_IN(kFinishWmvGraph, pASFWriter->QueryInterface(IID_IConfigAsfWriter, (void **)&pConfigAsfWriter));
    if (FAILED(hr))
        return hr;

    // The stream descriptions start zeroed, and a codec value of 0 stands for "no such stream":
    // CreateCustomProfile then gets a null format pointer for it.
    VIDEOINFOHEADER vih = {};
    DWORD vcodec = 0;
    if (videoPin) {
        LONG width = m_cnvParams.width;
        LONG height = m_cnvParams.height;
        // In units of 100 ns, 400000 is 40 ms a picture, or 25 pictures a second. It stands unless
        // the pin's own type gives a frame time.
        REFERENCE_TIME sourceFrameTime = 400000;
        AM_MEDIA_TYPE* first = nullptr;
        hr = FirstMediaType(videoPin, kFinishWmvGraph, "videoPin->EnumMediaTypes(&pEnum)", &first);
        if (FAILED(hr))
            return hr;
        // The size the pin offers replaces the task's, so that the profile fits the pictures that
        // will arrive. The tests guard the cast below: a type of another format, or too short a
        // block, leaves the task's width and height and the 40 ms in place.
        if (first && first->majortype == MEDIATYPE_Video && first->formattype == FORMAT_VideoInfo &&
            first->pbFormat && first->cbFormat >= sizeof(VIDEOINFOHEADER)) {
            const VIDEOINFOHEADER* offered = reinterpret_cast<const VIDEOINFOHEADER*>(first->pbFormat);
            width = offered->bmiHeader.biWidth;
            height = offered->bmiHeader.biHeight;
            sourceFrameTime = offered->AvgTimePerFrame;
        }
        // Freed only now because offered points into its format block; first may still be null
        // here, which DeleteMediaType accepts.
        DeleteMediaType(first);
        vih.rcSource = vih.rcTarget = RECT{0, 0, width, height};
        vih.dwBitRate = DWORD(m_cnvParams.videoBitrate);
        vih.dwBitErrorRate = 0;
        vih.AvgTimePerFrame = WmvFrameTime(m_cnvParams.frameRate, sourceFrameTime);
        // The header describes plain 24-bit pictures; the codec travels beside it in vcodec.
        vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        vih.bmiHeader.biWidth = width;
        vih.bmiHeader.biHeight = height;
        vih.bmiHeader.biBitCount = 24;
        vcodec = WmvVideoFourCC(m_cnvParams.videoCodec);
    }

    WAVEFORMATEX wf = {};
    WORD acodec = 0;
    if (audioPin) {
        acodec = WmaFormatTag(m_cnvParams.audioCodec);
        wf.wFormatTag = acodec;
        wf.nChannels = WORD(m_cnvParams.channels);
        wf.nSamplesPerSec = DWORD(m_cnvParams.sampleRate);
        wf.wBitsPerSample = WORD(m_cnvParams.bitsPerSample);
        // The task's rate is in bits, the format's in bytes: 128000 bit/s gives 16000.
        wf.nAvgBytesPerSec = DWORD(m_cnvParams.audioBitrate) / 8;
        // The channel count alone decides this: 0 lets the pin's format replace the task's sample
        // rate as well, while the byte rate stays the task's.
        if (m_cnvParams.channels == 0) {
            // "As the source": what the audio filter delivers.
            AM_MEDIA_TYPE* first = nullptr;
            hr = FirstMediaType(audioPin, kFinishWmvGraph, "audioPin->EnumMediaTypes(&pEnum)", &first);
            if (FAILED(hr))
                return hr;
            if (first && first->majortype == MEDIATYPE_Audio && first->formattype == FORMAT_WaveFormatEx &&
                first->pbFormat && first->cbFormat >= sizeof(WAVEFORMAT)) {
                const WAVEFORMATEX* offered = reinterpret_cast<const WAVEFORMATEX*>(first->pbFormat);
                wf.nChannels = offered->nChannels;
                wf.nSamplesPerSec = offered->nSamplesPerSec;
                wf.wBitsPerSample = offered->wBitsPerSample;
            }
            DeleteMediaType(first);
        }
    }

    {
        CWmvHelper wmvHelper;
        CComRef<IWMProfile> pProfile;
        hr = wmvHelper.CreateCustomProfile(&pProfile, vcodec ? &vih : 0, vcodec, acodec ? &wf : 0, (WORD)acodec);
        // The test reads wf.nChannels, not the task's count, so a mono source taken "as the
        // source" gets here too. This first failure is not logged; only the result of the last
        // attempt is.
        if (hr == NS_E_AUDIO_CODEC_NOT_INSTALLED && acodec && wf.nChannels == 1) {
            // The codecs' mono formats lie far below the profiles' stereo rates: mono takes the
            // nearest mono format, or is made stereo (the audio filter then offers stereo)
            // where the codec has none.
            DWORD bytes = 0;
            // With 16000 bytes/s, a mono format near that rate is sought first, then a stereo one;
            // if neither is found, 16000 is kept with two channels and the second profile attempt
            // decides.
            if (wmvHelper.NearestAudioByteRate(acodec, 1, wf.nAvgBytesPerSec, &bytes) != S_OK) {
                wf.nChannels = 2;
                if (wmvHelper.NearestAudioByteRate(acodec, 2, wf.nAvgBytesPerSec, &bytes) != S_OK)
                    bytes = wf.nAvgBytesPerSec;
            }
            LogProgress(kFinishWmvGraph, "Mono sound written as %u channel(s) at %u bit/s", unsigned(wf.nChannels),
                      unsigned(bytes * 8));
            wf.nAvgBytesPerSec = bytes;
            // Emptied before its address is handed out again, so that a profile left by the first
            // attempt cannot leak.
            pProfile.Release();
            hr = wmvHelper.CreateCustomProfile(&pProfile, vcodec ? &vih : 0, vcodec, &wf, (WORD)acodec);
        }
        hr = LogFailedStep(hr, kFinishWmvGraph,
                           "wmvHelper.CreateCustomProfile(&pProfile, vcodec ? &vih : 0, vcodec, acodec ? &wf : 0, (WORD)acodec)");
        if (FAILED(hr))
            return hr;
        hr = KV_STEP_IN(kFinishWmvGraph, pConfigAsfWriter->ConfigureFilterUsingProfile(pProfile));
        if (FAILED(hr))
            return hr;
    }

    if (videoPin) {
        // The quoted call is text for the log and does not follow the arguments by itself: change
        // both together.
        hr = ConnectTwoTries(kFinishWmvGraph, "m_pBuilder->RenderStream(NULL, &MEDIATYPE_Video, videoPin, NULL, pASFWriter)",
                             &MEDIATYPE_Video, videoPin, NULL, pASFWriter);
        if (FAILED(hr))
            return hr;
    }
    if (audioPin) {
        hr = ConnectTwoTries(kFinishWmvGraph, "m_pBuilder->RenderStream(NULL, &MEDIATYPE_Audio, audioPin, NULL, pASFWriter)",
                             &MEDIATYPE_Audio, audioPin, NULL, pASFWriter);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

}  // namespace

// The chain object lives for this call only; the filters it added stay, held by the graph's own
// references, even when a later step fails.
HRESULT FinishWmvGraph(const OutputChainContext& context, IPin* videoPin, IPin* audioPin)
{
    return CWmvChain(context).Finish(videoPin, audioPin);
}
